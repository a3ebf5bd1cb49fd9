/*
 * Maps an OWL-style object tree onto Qt widgets. Create makes a widget and a handle that ties it
 * to its object; the widgets then turn Qt events into window messages, and Dispatch hands those to
 * registered handlers or, failing that, to DefWndProc. Closing runs the other way: WM_CLOSE leads
 * to CanClose, and consent leads to ShutDownWindow and Destroy. Parents own their child objects,
 * the application owns its main window, and the set of live handles is shared by the platform
 * functions.
 */
#include "platform/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <cstring>
#include <unordered_set>

#include "platform/cp1252.h"
#include "platform/drawing.h"
#include "platform/edit_view.h"
#include "platform/interaction.h"
#include "platform/menu.h"
#include "platform/window_handle.h"

namespace {

// Set by the latest TApplication constructed and cleared by its destructor, so code that uses it
// must allow for null.
TApplication* theApplication = nullptr;

// Client area of a frame: children are placed on it at absolute positions.
class ClientArea : public QWidget {
public:
    explicit ClientArea(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }
    // Null until Create has made the handle; events that arrive earlier are not passed on.
    HWND owner = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (!IsWindow(owner)) return;
        QWidget* top = owner->widget;
        UINT kind = 0;  // SIZE_RESTORED
        if (top && top->isMinimized())
            kind = 1;
        else if (top && top->isMaximized())
            kind = 2;
        // The size travels with the width in the low word and the height in the high one: 800 by
        // 600 gives 0x02580320.
        SendMessage(owner, WM_SIZE, kind, MAKELONG(width(), height()));
    }
};

// A top-level window: a menu bar over a client area.
class FrameWidget : public QWidget {
public:
    FrameWidget() : QWidget(nullptr) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        client = new ClientArea(this);
        layout->addWidget(client, 1);
        setFocusPolicy(Qt::NoFocus);
    }
    ClientArea* client;
    HWND owner = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override {
        // Qt must not close the window itself, as CanClose may refuse. If closing is agreed,
        // Destroy hides and deletes the widget.
        e->ignore();
        if (IsWindow(owner)) SendMessage(owner, WM_CLOSE, 0, 0);
    }
    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        if (e->type() == QEvent::ActivationChange && isActiveWindow() && IsWindow(owner))
            SendMessage(owner, WM_SETFOCUS, 0, 0);
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (e->mimeData()->hasUrls()) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        std::vector<std::string> files;
        // The drag was accepted for any URL, so web addresses are sorted out here; a drop without
        // a local file sends no message.
        for (const QUrl& u : e->mimeData()->urls())
            if (u.isLocalFile()) files.push_back(u.toLocalFile().toStdString());
        if (files.empty() || !IsWindow(owner)) return;
        e->acceptProposedAction();
        TMessage m;
        m.Message = WM_DROPFILES;
        m.Handle = MakeDrop(files);
        SendMessageEx(owner, m);
    }
    // Keys that reach the frame itself (no child has the focus) go to its object as messages,
    // Shift, Ctrl and Alt of their own included.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Space && (e->modifiers() & Qt::AltModifier)) {
            platform::popupSystemMenu(owner);
            return;
        }
        const UINT vk = EditView::virtualKey(e);
        const LONG data = EditView::keyData(e, vk, false);
        // Alt together with Ctrl is not a system key: many layouts report AltGr that way, and its
        // characters must arrive as ordinary WM_CHAR.
        const bool sys = (e->modifiers() & Qt::AltModifier) && !(e->modifiers() & Qt::ControlModifier);
        if (vk && IsWindow(owner)) SendMessage(owner, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, data);
        for (unsigned short u : EditView::typedChars(e)) {
            // Control codes pass unchanged; other characters go through Windows-1252, and one it
            // lacks gives a negative value and is dropped.
            int b = u < 32 ? u : UnicodeToCp1252(u);
            // Asked again for each character, because the handler of the message before may have
            // destroyed the window.
            if (b >= 0 && IsWindow(owner))
                SendMessage(owner, sys ? WM_SYSCHAR : WM_CHAR, static_cast<UINT>(b), data);
        }
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        const UINT vk = EditView::virtualKey(e);
        // Auto-repeat makes Qt report releases while the key is still held; dropping them leaves
        // several key-downs and a single key-up.
        if (!vk || e->isAutoRepeat() || !IsWindow(owner)) return;
        const bool sys = (e->modifiers() & Qt::AltModifier) && !(e->modifiers() & Qt::ControlModifier);
        SendMessage(owner, sys ? WM_SYSKEYUP : WM_KEYUP, vk, EditView::keyData(e, vk, true));
    }
};

// A child window painted through its object's Paint.
class ChildWidget : public QWidget {
public:
    explicit ChildWidget(QWidget* parent) : QWidget(parent) {}
    HWND owner = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!IsWindow(owner)) return;
        QPainter p(this);
        // The painter lives on this stack frame, so the handle may hold it only while WM_PAINT is
        // being handled.
        owner->painter = &p;
        SendMessage(owner, WM_PAINT, 0, 0);
        owner->painter = nullptr;
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (IsWindow(owner)) SendMessage(owner, WM_SIZE, 0, MAKELONG(width(), height()));
    }
};

// Alt+Space anywhere in a frame opens its system menu.
class SystemMenuFilter : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        // Qt sends ShortcutOverride ahead of the key press. Accepting it keeps a shortcut from
        // taking the key, and the menu opens on KeyPress only, so it opens once.
        if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Space && (k->modifiers() & Qt::AltModifier)) {
                auto* w = qobject_cast<QWidget*>(o);
                QWidget* top = w ? w->window() : nullptr;
                for (HWND h : platform::allHandles()) {
                    if (h->topLevel && h->widget == top) {
                        if (e->type() == QEvent::KeyPress) platform::popupSystemMenu(h);
                        e->accept();
                        // Leaves the loop straight after the menu, whose commands may destroy
                        // windows and so change the set being walked.
                        return true;
                    }
                }
            }
        }
        return false;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
namespace platform {

// Built on first use, so it is ready whatever the order in which static objects are set up.
std::unordered_set<HWND>& allHandles() {
    static std::unordered_set<HWND> s;
    return s;
}

HWND makeHandle(TWindowsObject* object, QWidget* widget, QWidget* client, bool topLevel) {
    HWND h = new HWND__;
    h->object = object;
    h->widget = widget;
    h->client = client;
    h->topLevel = topLevel;
    // The id is copied once; a later change in the object does not reach the handle.
    h->id = object ? object->GetId() : 0;
    platform::allHandles().insert(h);
    return h;
}

// Frees the handle and both its menus but not the widget. Callers must fetch the widget first and
// dispose of it themselves, and must clear their own pointer to h.
void releaseHandle(HWND h) {
    if (!h) return;
    platform::allHandles().erase(h);
    h->destroyed = true;
    freeMenu(h->menu);
    freeMenu(h->sysMenu);
    delete h;
}

QWidget* widgetOf(HWND h) { return IsWindow(h) ? h->widget.data() : nullptr; }
QWidget* clientOf(HWND h) { return IsWindow(h) ? h->client.data() : nullptr; }
QWidget* topLevelWidgetOf(HWND h) {
    QWidget* w = widgetOf(h);
    return w ? w->window() : nullptr;
}

}  // namespace platform

// ---------------------------------------------------------------------------------------------
// Application
TApplication::TApplication(const char* name, HINSTANCE instance, HINSTANCE prev, const char* cmdLine,
                           int cmdShow)
    : name_(name ? name : ""), cmdLine_(cmdLine ? cmdLine : "") {
    // Name and lpCmdLine point into strings held by this object, so they are valid only as long as
    // it lives.
    Name = name_.c_str();
    hInstance = instance;
    hPrevInstance = prev;
    lpCmdLine = &cmdLine_[0];
    nCmdShow = cmdShow;
    Status = 0;
    MainWindow = nullptr;
    HAccTable = nullptr;
    theApplication = this;
}

TApplication::~TApplication() {
    if (MainWindow) {
        TWindowsObject* w = MainWindow;
        // Cleared before the window goes, so code run by its WM_DESTROY or destructor cannot reach
        // it through the application.
        MainWindow = nullptr;
        // The user may have closed the window already; then only the object is left to delete.
        if (IsWindow(w->HWindow)) w->Destroy();
        delete w;
    }
    if (theApplication == this) theApplication = nullptr;
}

void TApplication::InitInstance() {
    InitMainWindow();
    if (!MainWindow || !MakeWindow(MainWindow)) {
        MainWindow = nullptr;
        // A non-zero Status makes Run return without entering the event loop.
        Status = -1;
        return;
    }
    ShowWindow(MainWindow->HWindow, nCmdShow);
}

void TApplication::Run() {
    InitInstance();
    if (Status != 0) return;
    // Done after InitInstance, when the main window has a handle to attach the table to.
    if (HAccTable && MainWindow) platform::installAccelerators(MainWindow->HWindow, HAccTable);
    Status = QApplication::exec();
}

BOOL TApplication::CanClose() { return MainWindow ? MainWindow->CanClose() : TRUE; }

TWindowsObject* TApplication::MakeWindow(TWindowsObject* w) {
    if (!w) return nullptr;
    if (!w->Create()) return nullptr;
    return w;
}

// Takes ownership of d, which must come from new and is gone on return; anything wanted from it
// besides the result has to be saved while Execute runs. A null dialog counts as cancelled.
int TApplication::ExecDialog(TDialog* d) {
    if (!d) return IDCANCEL;
    int r = d->Execute();
    delete d;
    return r;
}

TApplication* GetApplicationObject() { return theApplication; }

// ---------------------------------------------------------------------------------------------
// TWindowsObject
TWindowsObject::TWindowsObject(TWindowsObject* parent, TModule*)
    : HWindow(nullptr), Parent(parent), Title(nullptr), Status(0) {
    if (Parent) Parent->children_.push_back(this);
}

TWindowsObject::~TWindowsObject() {
    // Children are owned by their parent object.
    std::vector<TWindowsObject*> kids;
    // The list is emptied and each child's Parent cleared before the delete, so that a child's
    // destructor does not erase itself from a vector that is being walked.
    kids.swap(children_);
    for (TWindowsObject* c : kids) {
        c->Parent = nullptr;
        delete c;
    }
    if (Parent) {
        auto& v = Parent->children_;
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] == this) {
                v.erase(v.begin() + static_cast<long>(i));
                break;
            }
    }
    // Reached with a handle only if Destroy has not run. The widget is read before the handle is
    // freed, and HWindow is cleared so that nothing finds the dead handle through this object.
    if (HWindow) {
        QWidget* w = HWindow->widget;
        HWND h = HWindow;
        HWindow = nullptr;
        platform::releaseHandle(h);
        delete w;
    }
}

void TWindowsObject::SetTitle(const char* t) {
    title_ = t ? t : "";
    // Renewed with each title, since the assignment may move the string's buffer.
    Title = &title_[0];
}

BOOL TWindowsObject::Create() { return FALSE; }

void TWindowsObject::SetupWindow() {
    // Dialogs are left out because they open when executed, and children that already have a
    // window are not made twice.
    for (TWindowsObject* c : children_)
        if (!c->HWindow && !dynamic_cast<TDialog*>(c)) c->Create();
}

BOOL TWindowsObject::CanClose() {
    for (TWindowsObject* c : children_)
        if (c->HWindow && !c->CanClose()) return FALSE;
    return TRUE;
}

void TWindowsObject::CloseWindow() {
    if (this == (theApplication ? theApplication->MainWindow : nullptr)) {
        // The main window asks through the application, whose CanClose may be overridden to cover
        // more than this window; by default it comes back to the window's own.
        if (theApplication->CanClose()) ShutDownWindow();
    } else if (CanClose()) {
        ShutDownWindow();
    }
}

void TWindowsObject::ShutDownWindow() {
    Destroy();
    if (theApplication && theApplication->MainWindow == this) {
        // The application deletes its main window when it ends.
        return;
    }
    // The object is gone after this, so callers of CloseWindow and ShutDownWindow must not touch
    // it again.
    delete this;
}

void TWindowsObject::Destroy() {
    if (!IsWindow(HWindow)) return;
    // Children go first, and WM_DESTROY is sent while HWindow is still valid, so handlers can
    // still use the window. Clearing HWindow afterwards makes a second call return at once.
    for (TWindowsObject* c : children_) c->Destroy();
    SendMessage(HWindow, WM_DESTROY, 0, 0);
    HWND h = HWindow;
    HWindow = nullptr;
    QWidget* w = h->widget;
    platform::releaseHandle(h);
    if (w) {
        w->hide();
        // Destroy may be running inside an event of this very widget, as when closeEvent sends
        // WM_CLOSE, so deletion waits for the event loop.
        w->deleteLater();
    }
}

void TWindowsObject::DefWndProc(TMessage&) {}
void TWindowsObject::DefCommandProc(TMessage& m) { DefWndProc(m); }
void TWindowsObject::DefChildProc(TMessage& m) { DefWndProc(m); }

void TWindowsObject::WMCommand(TMessage& m) {
    // WParam holds an id in both cases; Control decides whether it is looked up among the commands
    // or among the child controls, so the same number may serve in both tables.
    bool notification = m.Control != nullptr;
    if (!notification) {
        auto it = commands_.find(static_cast<int>(m.WParam));
        if (it != commands_.end()) {
            // Called through a copy, so a handler that changes the table does not destroy the
            // function it is running in.
            Handler h = it->second;
            h(m);
            return;
        }
        DefCommandProc(m);
        return;
    }
    auto it = childIds_.find(static_cast<int>(m.WParam));
    if (it != childIds_.end()) {
        Handler h = it->second;
        h(m);
        return;
    }
    DefChildProc(m);
}

void TWindowsObject::Dispatch(TMessage& m) {
    // Commands have tables of their own; an entry for WM_COMMAND in messages_ would not be
    // consulted here.
    if (m.Message == WM_COMMAND) {
        WMCommand(m);
        return;
    }
    auto it = messages_.find(m.Message);
    if (it != messages_.end()) {
        Handler h = it->second;  // the handler may replace its own entry
        h(m);
        return;
    }
    DefWndProc(m);
}

// Looks at direct children only; of several with the same id, the one attached first is returned.
TWindowsObject* TWindowsObject::ChildWithId(int id) const {
    for (TWindowsObject* c : children_)
        if (c->GetId() == id) return c;
    return nullptr;
}

TApplication* TWindowsObject::GetApplication() const { return theApplication; }

// ---------------------------------------------------------------------------------------------
// TWindow
TWindow::TWindow(TWindowsObject* parent, const char* title, TModule* module)
    : TWindowsObject(parent, module) {
    SetTitle(title);
    if (parent) Attr.Style = WS_CHILD | WS_VISIBLE;
}

TWindow::~TWindow() = default;

void TWindow::GetWindowClass(WNDCLASS& wc) {
    wc.style = 0;
    wc.hIcon = nullptr;
    wc.hCursor = nullptr;
    wc.hbrBackground = nullptr;
    // Of these fields Create reads just the class name and the icon name; any non-null icon name
    // selects the program's icon.
    wc.lpszClassName = GetClassName();
    wc.lpszIconName = nullptr;
}

BOOL TWindow::Create() {
    // A repeated call succeeds and changes nothing.
    if (HWindow) return TRUE;
    WNDCLASS wc{};
    GetWindowClass(wc);
    // A popup is a window of its own, kept above its parent's window.
    const bool popup = Parent && (Attr.Style & WS_POPUP);
    QWidget* parentClient = Parent && !popup ? platform::clientOf(Parent->HWindow) : nullptr;
    // A child needs its parent's client area to sit in, so the parent must have been created
    // before it.
    if (Parent && !popup && !parentClient) {
        Status = -1;
        return FALSE;
    }
    if (!Parent || popup) {
        // One filter on the application serves every frame. It is installed with the first and
        // stays for the rest of the process.
        static SystemMenuFilter* filter = nullptr;
        if (!filter) {
            filter = new SystemMenuFilter;
            qApp->installEventFilter(filter);
        }
        auto* f = new FrameWidget;
        if (popup)
            if (QWidget* above = platform::topLevelWidgetOf(Parent->HWindow)) f->setParent(above, Qt::Window);
        HWindow = platform::makeHandle(this, f, f->client, true);
        // Both widgets need the handle: the frame for closing, keys and drops, the client area for
        // WM_SIZE.
        f->owner = HWindow;
        f->client->owner = HWindow;
        f->setWindowTitle(QString::fromLocal8Bit(Title ? Title : ""));
        if (wc.lpszIconName) f->setWindowIcon(platform::programIcon());
        if (Attr.Menu) {
            HMENU m = LoadMenu(nullptr, Attr.Menu);
            if (m) platform::attachMenuBar(HWindow, m);
        }
        platform::attachSystemMenu(HWindow);
        f->move(Attr.X, Attr.Y);
        // Each side falls back on its own: a width of 200 with height 0 gives 200 by 300.
        f->resize(Attr.W > 0 ? Attr.W : 400, Attr.H > 0 ? Attr.H : 300);
        if (popup) {
            HWindow->className = wc.lpszClassName ? wc.lpszClassName : GetClassName();
            SetupWindow();
            // Shown after SetupWindow, so the children are in place, and only if that call has not
            // destroyed the window. A frame without a parent is not shown here; InitInstance does
            // that for the main window.
            if (IsWindow(HWindow) && (Attr.Style & WS_VISIBLE)) f->show();
            return TRUE;
        }
    } else {
        auto* c = new ChildWidget(parentClient);
        HWindow = platform::makeHandle(this, c, c, false);
        c->owner = HWindow;
        c->setGeometry(Attr.X, Attr.Y, Attr.W, Attr.H);
        if (Attr.Style & WS_VISIBLE) c->show();
    }
    HWindow->className = wc.lpszClassName ? wc.lpszClassName : GetClassName();
    SetupWindow();
    return TRUE;
}

void TWindow::Paint(HDC, PAINTSTRUCT&) {}

void TWindow::DefWndProc(TMessage& m) {
    switch (m.Message) {
        case WM_CLOSE:
            CloseWindow();
            break;
        case WM_QUERYENDSESSION:
            // Result 1 agrees to the end of the session and 0 objects; nothing is closed here.
            m.Result = (theApplication ? theApplication->CanClose() : CanClose()) ? 1 : 0;
            break;
        case WM_SYSCOMMAND: {
            QWidget* w = platform::widgetOf(HWindow);
            // Windows reserves the low four bits of the command for itself, so 0xF063 must still
            // count as SC_CLOSE, 0xF060.
            switch (m.WParam & 0xFFF0) {
                case SC_CLOSE:
                    // Sent as a message instead of calling CloseWindow, so a registered WM_CLOSE
                    // handler is asked here too.
                    SendMessage(HWindow, WM_CLOSE, 0, 0);
                    break;
                case SC_MINIMIZE:
                    if (w) w->showMinimized();
                    break;
                case SC_MAXIMIZE:
                    if (w) w->showMaximized();
                    break;
                case SC_RESTORE:
                    if (w) w->showNormal();
                    break;
                default:
                    break;
            }
            break;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps{};
            HDC dc = BeginPaint(HWindow, &ps);
            // Without a DC nothing was begun, so both Paint and EndPaint are skipped.
            if (dc) {
                Paint(dc, ps);
                EndPaint(HWindow, &ps);
            }
            break;
        }
        default:
            break;
    }
}

BOOL TWindow::AssignMenu(const char* name) {
    // Before the window exists the name is just remembered and Create loads the menu, so the
    // string must stay valid until then. On an existing frame the menu is replaced at once, and
    // FALSE means that it could not be loaded.
    Attr.Menu = name;
    if (IsWindow(HWindow) && HWindow->topLevel && name) {
        HMENU m = LoadMenu(nullptr, name);
        if (!m) return FALSE;
        platform::attachMenuBar(HWindow, m);
    }
    return TRUE;
}

void TWindow::SetCaption(const char* caption) {
    SetTitle(caption);
    // Before Create the title is only stored; Create reads it for a frame's caption.
    if (IsWindow(HWindow)) SetWindowText(HWindow, caption);
}

// ---------------------------------------------------------------------------------------------
TControl::TControl(TWindowsObject* parent, int id, const char* title, int x, int y, int w, int h,
                   TModule* module)
    : TWindow(parent, title, module) {
    id_ = id;
    Attr.Id = id;
    // Position and size take effect when Create runs; changing Attr afterwards does not move the
    // widget.
    Attr.X = x;
    Attr.Y = y;
    Attr.W = w;
    Attr.H = h;
    Attr.Style = WS_CHILD | WS_VISIBLE;
}

int TControl::Transfer(void*, int) { return 0; }
