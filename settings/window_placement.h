// Where the main window goes: the rectangle stored in the initialization file, unless the window
// could not be reached there.
#pragma once

#include <vector>

#include "platform/wintypes.h"

// The part of the window that must show on one screen for a stored rectangle to be used.
enum : int { USABLE_WIDTH = 100, USABLE_HEIGHT = 50 };

// stored, unless it is empty (right <= left or bottom <= top) or shows less than
// USABLE_WIDTH x USABLE_HEIGHT of the window on every screen; then the default placement:
// default_rect at its offset from the desktop's origin, on the primary screen (screens[0]).
// Without screens only an empty rectangle is replaced, by default_rect as it is.
RECT usable_window_rect(const RECT& stored, const RECT& default_rect, const std::vector<RECT>& screens);

// The rectangle put in place of an unusable stored one during a run.
struct placement_correction {
    int corrected = 0;
    RECT rect{0, 0, 0, 0};
};
