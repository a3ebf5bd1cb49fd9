// Window functions: messages, focus, showing, geometry, text, dropped files.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstring>
#include <unordered_set>

#include "platform/backing_prefault.h"
#include "platform/window.h"
#include "platform/window_handle.h"

namespace {

// Shared end of SendMessage and SendMessageEx. A dead or null handle gives 0, the same answer a
// handler may give. After Dispatch the result is read from the message and not through w, so a
// handler may destroy its own window.
LONG deliver(HWND w, TMessage& m) {
    if (!IsWindow(w)) return 0;
    m.Receiver = w;
    w->object->Dispatch(m);
    return m.Result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Window functions
LONG SendMessage(HWND w, UINT message, UINT wParam, LONG lParam) {
    TMessage m;
    m.Message = message;
    m.WParam = wParam;
    m.LParam = lParam;
    return deliver(w, m);
}

// The caller's own message object is dispatched, so fields such as Handle reach the handler and
// whatever it writes there stays readable after the call.
LONG SendMessageEx(HWND w, TMessage& m) { return deliver(w, m); }

BOOL PostMessage(HWND w, UINT message, UINT wParam, LONG lParam) {
    if (!IsWindow(w) || !qApp) return FALSE;
    QWidget* target = w->widget;
    // The widget is the timer's context, so a widget deleted before the event loop gets here takes
    // the pending call with it. SendMessage checks the handle again on delivery. The arguments are
    // copied but not what lParam may refer to, which must live until then.
    QTimer::singleShot(0, target,
                       [w, message, wParam, lParam]() { SendMessage(w, message, wParam, lParam); });
    return TRUE;
}

void PostQuitMessage(int code) {
    // Only a running loop can end; asked with none, the toolkit would end the next one at once.
    if (qApp)
        QTimer::singleShot(0, qApp, [code]() {
            // Tested when the callback runs, not when it is queued: PumpMessages can run it while
            // no loop is active.
            if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(code);
        });
}

// The order matters: the handle is looked up in the set by its pointer value before anything is
// read through it, so a stale pointer is rejected without being dereferenced.
BOOL IsWindow(HWND w) { return w && platform::allHandles().count(w) && !w->destroyed && w->object; }
TWindowsObject* GetObjectPtr(HWND w) { return IsWindow(w) ? w->object : nullptr; }
HWND GetParent(HWND w) {
    TWindowsObject* o = GetObjectPtr(w);
    return o && o->Parent ? o->Parent->HWindow : nullptr;
}

HWND SetFocus(HWND w) {
    // Read before focus moves, since the previous holder is the return value, even when w has no
    // widget and nothing changes.
    HWND old = GetFocus();
    QWidget* q = platform::widgetOf(w);
    if (q) {
        if (w->topLevel) {
            q->activateWindow();
        } else {
            q->setFocus(Qt::OtherFocusReason);
        }
    }
    return old;
}

HWND GetFocus() {
    QWidget* f = QApplication::focusWidget();
    if (!f) return nullptr;
    // Needs an exact match: focus on a widget that has no handle of its own gives null, even if it
    // lies inside a window that has one.
    for (HWND h : platform::allHandles())
        if (h->widget == f) return h;
    return nullptr;
}

BOOL ShowWindow(HWND w, int cmd) {
    QWidget* q = platform::widgetOf(w);
    if (!q) return FALSE;
    // The return value is the visibility before the call, not success; FALSE also stands for a
    // handle without a widget.
    BOOL wasVisible = q->isVisible();
    const bool shownAtSize = cmd != SW_HIDE && cmd != SW_SHOWMINIMIZED && cmd != SW_MINIMIZE &&
                             cmd != SW_SHOWMINNOACTIVE && cmd != SW_SHOWMAXIMIZED;
    // Has to come before the switch, which is where the widget gets shown. Hiding, minimizing and
    // maximizing skip it.
    if (w->topLevel && shownAtSize) platform::prefaultBackingStore(q);
    switch (cmd) {
        case SW_HIDE:
            q->hide();
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            q->showMinimized();
            break;
        case SW_SHOWMAXIMIZED:
            q->showMaximized();
            break;
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
            // Set just around show() and cleared again, otherwise later shows of this widget would
            // not activate it either.
            q->setAttribute(Qt::WA_ShowWithoutActivating, true);
            q->show();
            q->setAttribute(Qt::WA_ShowWithoutActivating, false);
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
            if (q->isMinimized() || q->isMaximized())
                q->showNormal();
            else
                q->show();
            // This is where the two commands differ: SW_RESTORE leaves stacking and activation
            // alone.
            if (cmd == SW_SHOWNORMAL && w->topLevel) {
                q->raise();
                q->activateWindow();
            }
            break;
        default:
            q->show();
            break;
    }
    return wasVisible;
}

BOOL IsIconic(HWND w) {
    QWidget* q = platform::widgetOf(w);
    return q && q->isMinimized();
}
BOOL IsZoomed(HWND w) {
    QWidget* q = platform::widgetOf(w);
    return q && q->isMaximized();
}
BOOL IsWindowVisible(HWND w) {
    QWidget* q = platform::widgetOf(w);
    return q && q->isVisible();
}

void GetClientRect(HWND w, RECT* r) {
    if (!r) return;
    *r = RECT{0, 0, 0, 0};
    QWidget* c = platform::clientOf(w);
    if (!c) return;
    r->right = c->width();
    r->bottom = c->height();
}

void GetWindowRect(HWND w, RECT* r) {
    if (!r) return;
    *r = RECT{0, 0, 0, 0};
    QWidget* q = platform::widgetOf(w);
    if (!q) return;
    // A child's pos() is relative to its parent, so its origin is mapped to the desktop instead. A
    // child at desktop (100, 50) sized 80 by 20 yields 100, 50, 180, 70.
    QPoint p = w->topLevel ? q->pos() : q->mapToGlobal(QPoint(0, 0));
    r->left = p.x();
    r->top = p.y();
    r->right = p.x() + q->width();
    r->bottom = p.y() + q->height();
}

BOOL MoveWindow(HWND w, int x, int y, int width, int height, BOOL repaint) {
    QWidget* q = platform::widgetOf(w);
    if (!q) return FALSE;
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    // For a top-level widget move() places the frame, while setGeometry() would place the area
    // inside it. This matches the pos() that GetWindowRect reports.
    if (w->topLevel) {
        q->move(x, y);
        q->resize(width, height);
    } else {
        q->setGeometry(x, y, width, height);
    }
    if (repaint) q->update();
    return TRUE;
}

BOOL SetWindowPos(HWND w, HWND after, int x, int y, int width, int height, UINT flags) {
    QWidget* q = platform::widgetOf(w);
    if (!q) return FALSE;
    if (!(flags & SWP_NOMOVE)) q->move(x, y);
    if (!(flags & SWP_NOSIZE)) q->resize(width, height);
    if (!(flags & SWP_NOZORDER)) {
        if (after == HWND_BOTTOM) {
            q->lower();
            // windowHandle() is null until the native window has been created.
            if (w->topLevel && q->windowHandle()) q->windowHandle()->lower();
        } else if (after == HWND_TOP) {
            q->raise();
        }
    }
    return TRUE;
}

namespace {

// What setUpdatesEnabled(true) does to a widget and its children, without asking each of them
// for a repaint of its own (Qt's way paints the whole tree twice).
void enableUpdates(QWidget* w) {
    w->setAttribute(Qt::WA_UpdatesDisabled, false);
    for (QObject* o : w->children()) {
        QWidget* c = qobject_cast<QWidget*>(o);
        // Recursion stops at child windows and at widgets whose updates were turned off
        // explicitly; whatever lies below those stays as it is.
        if (c && !c->isWindow() && !c->testAttribute(Qt::WA_ForceUpdatesDisabled)) enableUpdates(c);
    }
}

}  // namespace

BOOL LockWindowUpdate(HWND w) {
    // One lock for the whole program: a second one is refused until a null handle releases the
    // first. QPointer clears itself if the widget is deleted while locked, so the unlock then has
    // nothing to touch and a new lock can be taken.
    static QPointer<QWidget> locked;
    if (!w) {
        if (locked) {
            // One repaint of the window, its children in it.
            locked->setAttribute(Qt::WA_ForceUpdatesDisabled, false);
            // Under a parent whose updates are still off, the widget must stay off too. With its
            // explicit flag cleared, it comes back when the parent is enabled.
            if (!locked->parentWidget() || locked->isWindow() || locked->parentWidget()->updatesEnabled()) {
                enableUpdates(locked);
                locked->update();
            }
        }
        locked = nullptr;
        return TRUE;
    }
    if (locked) return FALSE;
    QWidget* q = platform::widgetOf(w);
    if (!q) return FALSE;
    locked = q;
    q->setUpdatesEnabled(false);
    return TRUE;
}

void InvalidateRect(HWND w, const RECT* r, BOOL) {
    QWidget* q = platform::widgetOf(w);
    if (!q) return;
    // right and bottom are exclusive, so the differences are the size: 10, 20, 60, 50 becomes 50
    // by 30 at (10, 20). update() only schedules the paint; UpdateWindow paints at once.
    if (r)
        q->update(QRect(r->left, r->top, r->right - r->left, r->bottom - r->top));
    else
        q->update();
}

void UpdateWindow(HWND w) {
    QWidget* q = platform::widgetOf(w);
    if (q) q->repaint();
}

BOOL SetWindowText(HWND w, const char* text) {
    QWidget* q = platform::widgetOf(w);
    if (!q) return FALSE;
    if (w->topLevel) {
        q->setWindowTitle(QString::fromLocal8Bit(text ? text : ""));
        return TRUE;
    }
    TMessage m;
    m.Message = WM_SETTEXT;
    // The cast is there because Handle is not const; a WM_SETTEXT handler must not write through
    // it.
    m.Handle = const_cast<char*>(text ? text : "");
    SendMessageEx(w, m);
    return TRUE;
}

int GetWindowText(HWND w, char* buf, int size) {
    if (!buf || size <= 0) return 0;
    // Leaves an empty string for the early return below.
    buf[0] = 0;
    QWidget* q = platform::widgetOf(w);
    if (!q) return 0;
    if (w->topLevel) {
        QByteArray b = q->windowTitle().toLocal8Bit();
        std::strncpy(buf, b.constData(), static_cast<size_t>(size - 1));
        // strncpy adds no terminator when the title fills the space. With size 5, "Editor" is
        // stored as "Edit" and 4 is returned.
        buf[size - 1] = 0;
        return static_cast<int>(std::strlen(buf));
    }
    TMessage m;
    m.Message = WM_GETTEXT;
    m.WParam = static_cast<UINT>(size);
    m.Handle = buf;
    return SendMessageEx(w, m);
}

BOOL DestroyWindow(HWND w) {
    TWindowsObject* o = GetObjectPtr(w);
    if (!o) return FALSE;
    o->Destroy();
    return TRUE;
}

BOOL EnableWindow(HWND w, BOOL enable) {
    QWidget* q = platform::widgetOf(w);
    if (!q) return FALSE;
    // Answers whether the window was disabled before, so enabling a disabled one returns TRUE.
    BOOL was = !q->isEnabled();
    q->setEnabled(enable != 0);
    return was;
}

BOOL BringWindowToTop(HWND w) {
    QWidget* q = platform::widgetOf(w);
    if (!q) return FALSE;
    q->raise();
    q->activateWindow();
    return TRUE;
}

int GetSystemMetrics(int index) {
    // Without an application object there is no style or screen to ask, and the fixed fallbacks
    // below are used.
    QStyle* s = qApp ? QApplication::style() : nullptr;
    switch (index) {
        case SM_CXSCREEN:
            return qApp && QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size().width()
                                                            : 1024;
        case SM_CYSCREEN:
            return qApp && QGuiApplication::primaryScreen()
                       ? QGuiApplication::primaryScreen()->size().height()
                       : 768;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CXHTHUMB:
            return s ? s->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
        case SM_CYCAPTION:
            return s ? s->pixelMetric(QStyle::PM_TitleBarHeight) : 20;
        default:
            return 0;
    }
}

std::vector<RECT> GetScreenRects() {
    std::vector<RECT> rects;
    if (!qApp) return rects;
    QScreen* primary = QGuiApplication::primaryScreen();
    auto add = [&rects](QScreen* s) {
        QRect g = s->geometry();
        // Built from left plus width because QRect::right() is one less: a screen 1920 wide at 0
        // gets right 1920, keeping RECT's exclusive edge.
        rects.push_back(RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
    };
    if (primary) add(primary);
    for (QScreen* s : QGuiApplication::screens())
        if (s != primary) add(s);
    return rects;
}

HWND GetDlgItem(HWND dialog, int id) {
    TWindowsObject* o = GetObjectPtr(dialog);
    if (!o) return nullptr;
    TWindowsObject* c = o->ChildWithId(id);
    return c ? c->HWindow : nullptr;
}

LONG SendDlgItemMessage(HWND dialog, int id, UINT message, UINT wParam, LONG lParam) {
    // A missing control gives a null handle, which SendMessage answers with 0.
    return SendMessage(GetDlgItem(dialog, id), message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Dropped files
struct HDROP__ {
    std::vector<std::string> files;
};

HDROP MakeDrop(const std::vector<std::string>& files) {
    // The caller owns the drop, with its own copy of the names, until DragFinish deletes it.
    auto* d = new HDROP__;
    d->files = files;
    return d;
}

void DragAcceptFiles(HWND w, BOOL accept) {
    QWidget* q = platform::widgetOf(w);
    if (q) q->setAcceptDrops(accept != 0);
}

UINT DragQueryFile(HDROP d, UINT index, char* buf, UINT size) {
    if (!d) return 0;
    // Either all-ones index, 16 or 32 bits wide, asks for the number of files.
    if (index == 0xFFFF || index == 0xFFFFFFFF) return static_cast<UINT>(d->files.size());
    if (index >= d->files.size()) return 0;
    const std::string& f = d->files[index];
    // A null buffer asks for the length without the terminator, so the caller needs one byte more.
    if (!buf) return static_cast<UINT>(f.size());
    if (size == 0) return 0;
    // Keeps a byte for the terminator: "notes.txt" with size 5 copies "note" and returns 4. size
    // is not 0 here, so the subtraction cannot wrap.
    size_t n = f.size() < size - 1 ? f.size() : size - 1;
    std::memcpy(buf, f.data(), n);
    buf[n] = 0;
    return static_cast<UINT>(n);
}

void DragFinish(HDROP d) { delete d; }

void PumpMessages() {
    // Keeps handling events for at most about 20 ms, so a steady stream cannot hold up the long
    // operation. Handlers run inside this call and may destroy windows the caller is using.
    if (qApp) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

BOOL PumpPendingMessages() {
    // The dispatcher is called directly because its processEvents reports whether anything was
    // handled, which QCoreApplication's does not.
    QAbstractEventDispatcher* dispatcher = qApp ? QAbstractEventDispatcher::instance() : nullptr;
    return dispatcher && dispatcher->processEvents(QEventLoop::AllEvents) ? TRUE : FALSE;
}
