// Milliseconds since start; tests can step a clock of their own.
#pragma once

#include "platform/wintypes.h"

DWORD GetTickCount();
namespace clock_test {
void useManualClock(DWORD start);  // from now on GetTickCount answers the manual clock
void advance(DWORD ms);
void advanceOnEveryRead(DWORD ms);  // each reading of the manual clock then moves it on by ms
void useRealClock();
}  // namespace clock_test
