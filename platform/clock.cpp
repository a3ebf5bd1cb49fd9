/*
 * Counts milliseconds from a steady clock read when the program's statics are set up, or answers a
 * stored value that moves only by advance while the manual clock is on.
 */
#include "platform/clock.h"

#include <chrono>

namespace {
bool manual = false;
DWORD manualNow = 0;
const auto started = std::chrono::steady_clock::now();
}  // namespace

DWORD GetTickCount() {
    if (manual) return manualNow;
    auto d = std::chrono::steady_clock::now() - started;
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

namespace clock_test {
void useManualClock(DWORD start) {
    manual = true;
    manualNow = start;
}
void advance(DWORD ms) { manualNow += ms; }
void useRealClock() { manual = false; }
}  // namespace clock_test
