// Inside the platform layer: what a window handle stands for.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

#include "platform/wintypes.h"

class TWindowsObject;
class QPainter;

struct HWND__ {
    TWindowsObject* object = nullptr;
    QPointer<QWidget> widget;  // the window itself (the frame of a top-level window)
    QPointer<QWidget> client;  // where children live and what the client rectangle measures
    HMENU menu = nullptr;
    HMENU sysMenu = nullptr;
    QPainter* painter = nullptr;  // while the window paints
    HFONT font = nullptr;         // set with WM_SETFONT; null = the system font
    int id = 0;
    bool topLevel = false;
    bool destroyed = false;
    std::string className;
};

#include <unordered_set>

namespace platform {
std::unordered_set<HWND>& allHandles();
HWND makeHandle(TWindowsObject* object, QWidget* widget, QWidget* client, bool topLevel);
void releaseHandle(HWND window);
QWidget* widgetOf(HWND window);
QWidget* clientOf(HWND window);
QWidget* topLevelWidgetOf(HWND window);  // for parenting dialogs; may be null
// Menus (menu.cpp): builds a menu bar for a frame, and the system menu.
class QMenuBarHolder;
void attachMenuBar(HWND window, HMENU menu);
void attachSystemMenu(HWND window);
void popupSystemMenu(HWND window);
void installAccelerators(HWND window, HACCEL table);
void freeMenu(HMENU menu);  // the menu and its popups
}  // namespace platform

#include <functional>
class TDialog;
namespace platform {
// Makes a modal dialog's window, sets it up, lets drive run it, destroys the window and
// answers how it ended (IDCANCEL when it did not end; -1 without a template).
int runModal(TDialog* dialog, const std::function<void(TDialog*)>& drive);
void execModal(TDialog* dialog);  // the toolkit's modal loop until the dialog ends
// Fonts (drawing.cpp).
class QFontHolder;
}  // namespace platform

#include <QFont>
namespace platform {
QFont systemFont();
QFont fontOf(HFONT font);  // the system font for null
HFONT fontFromQFont(const QFont& font);
}  // namespace platform

#include <QIcon>
namespace platform {
QIcon programIcon();  // the program's own icon (menu.cpp)
}  // namespace platform
