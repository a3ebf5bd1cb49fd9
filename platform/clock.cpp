/*
 * Gives milliseconds since start-up from the steady clock, or from a counter that the test hooks
 * set and move.
 */
#include "platform/clock.h"

#include <chrono>

namespace {
bool manual = false;
DWORD manualNow = 0;
DWORD stepPerRead = 0;
const auto started = std::chrono::steady_clock::now();
}  // namespace

DWORD GetTickCount() {
    if (manual) {
        const DWORD now = manualNow;
        // Stepped after the read: from 100 with step 5, reads give 100, then 105.
        manualNow += stepPerRead;
        return now;
    }
    auto d = std::chrono::steady_clock::now() - started;
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

namespace clock_test {
void useManualClock(DWORD start) {
    manual = true;
    manualNow = start;
    stepPerRead = 0;
}
void advance(DWORD ms) { manualNow += ms; }
// Call after useManualClock, which zeroes the step.
void advanceOnEveryRead(DWORD ms) { stepPerRead = ms; }
void useRealClock() {
    manual = false;
    stepPerRead = 0;
}
}  // namespace clock_test
