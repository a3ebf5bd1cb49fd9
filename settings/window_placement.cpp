// The stored window rectangle checked against the screens: a window that cannot be reached
// (empty, or off every screen) starts at the default place on the primary screen.
#include "settings/window_placement.h"

#include <algorithm>

namespace {

bool is_empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Width and height of the part of r on screen s (0 when they do not meet).
bool shows_usable_part(const RECT& r, const RECT& s) {
    long w = static_cast<long>(std::min(r.right, s.right)) - std::max(r.left, s.left);
    long h = static_cast<long>(std::min(r.bottom, s.bottom)) - std::max(r.top, s.top);
    return w >= USABLE_WIDTH && h >= USABLE_HEIGHT;
}

}  // namespace

RECT usable_window_rect(const RECT& stored, const RECT& default_rect, const std::vector<RECT>& screens) {
    if (screens.empty()) return is_empty(stored) ? default_rect : stored;
    if (!is_empty(stored))
        for (const RECT& s : screens)
            if (shows_usable_part(stored, s)) return stored;
    const RECT& primary = screens[0];
    return RECT{primary.left + default_rect.left, primary.top + default_rect.top,
                primary.left + default_rect.right, primary.top + default_rect.bottom};
}
