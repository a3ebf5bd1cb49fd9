// What assistive technologies (screen readers, magnifiers) are told of the program's windows,
// beyond what the toolkit tells of its own: a top-level window is a frame, a child window has
// the role it is given and the name it is given, the edit view and the menus have interfaces of
// their own (platform/edit_view_accessible.h, platform/menu_accessible.h).
#pragma once

#include "platform/wintypes.h"

enum AccessibleRole : int {
    ACCESSIBLE_ROLE_CLIENT = 0,  // a plain child window
    ACCESSIBLE_ROLE_STATUS_BAR,  // a panel of a status row
    ACCESSIBLE_ROLE_GROUPING,    // a box drawn around controls that belong together
};

// The role of a child window (a TWindow's, or a box of a dialog).
void SetAccessibleRole(HWND window, AccessibleRole role);
// The name a window is told by (null or "": none). Changing it tells those who listen.
void SetAccessibleName(HWND window, const char* name);

class QWidget;
namespace platform {
// Makes the toolkit ask for the program's interfaces; once the application object is made.
void installAccessibility();
void setAccessibleRole(QWidget* widget, AccessibleRole role);
}  // namespace platform
