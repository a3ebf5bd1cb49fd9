// Dialogs built from the program's templates, their controls and transfer buffers.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "platform/accessibility.h"
#include "platform/interaction.h"
#include "platform/menu.h"
#include "platform/qt_text.h"
#include "platform/window.h"
#include "platform/window_handle.h"

namespace {

// The map is built on the first call, so a registration that runs during static initialisation in
// another source file finds it already constructed.
std::map<std::string, const DialogTemplate*>& dialogResources() {
    static std::map<std::string, const DialogTemplate*> m;
    return m;
}

// A label shows "&" as a mnemonic mark only; "&&" is one ampersand.
QString labelText(const char* t) {
    QString q = platform::textFromBytes(t), out;
    // "&Save && quit" comes out as "Save & quit": at the first mark the loop steps on and keeps
    // the S, at the double one it emits one ampersand and skips both. A lone "&" at the very end
    // is dropped, because the step runs past the last character.
    for (int i = 0; i < q.size(); ++i) {
        if (q[i] == '&') {
            if (i + 1 < q.size() && q[i + 1] == '&') out += '&';
            ++i;
            if (i < q.size() && q[i] != '&') out += q[i];
            continue;
        }
        out += q[i];
    }
    return out;
}

// Qt property under which MakeDialogWindow stores an item's template name. It stays on the widget,
// so nameControl can still fall back on it when the text is changed to a blank one later.
const char kBlankName[] = "oxeBlankName";

// What assistive technologies call a control of text t: the text without the mnemonic mark and
// the spaces around it; a blank one, the name its template gave it.
void nameControl(QWidget* w, const char* t) {
    QString name = labelText(t).trimmed();
    if (name.isEmpty()) name = w->property(kBlankName).toString();
    w->setAccessibleName(name);
}

// A dialog whose system menu has Close greyed cannot be closed from its frame.
bool closeGreyed(HWND dialog) {
    // A dialog without a system menu counts as not greyed, so a close request still goes through.
    HMENU sys = GetSystemMenu(dialog, FALSE);
    if (!sys) return false;
    UINT state = GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND);
    // 0xFFFFFFFF means that the menu has no such item. It has to be ruled out first, because with
    // all its bits set it would also pass the MF_GRAYED test.
    return state != 0xFFFFFFFF && (state & MF_GRAYED);
}

// The Qt window behind a TDialog. It does not let Qt close the dialog: Escape, the close box and
// Enter become messages to owner, and the dialog object decides what follows. MakeDialogWindow
// fills in owner once the handle exists, so each use checks it with IsWindow.
class DialogWidget : public QDialog {
public:
    explicit DialogWidget(QWidget* parent) : QDialog(parent) {}
    HWND owner = nullptr;
    int defaultId = IDOK;

    // QDialog::reject is not called, so Escape alone hides nothing; closing is left to whatever
    // answers the IDCANCEL command.
    void reject() override {
        // Escape and the close box go through the dialog's own responses.
        if (IsWindow(owner)) ClickDlgButton(owner, IDCANCEL);
    }

protected:
    void closeEvent(QCloseEvent* e) override {
        // The event is refused in every case. The window goes away only if the answer to WM_CLOSE
        // ends the dialog, which lets a dialog refuse to close.
        e->ignore();
        if (IsWindow(owner) && !closeGreyed(owner)) SendMessage(owner, WM_CLOSE, 0, 0);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && e->modifiers() == Qt::NoModifier) {
            // A push button with the focus wins over the default button, so Enter presses what the
            // user has tabbed to.
            if (auto* b = qobject_cast<QPushButton*>(focusWidget())) {
                b->click();
                return;
            }
            // The id is used instead of Qt's own default button, so DM_SETDEFID takes effect here
            // and a dialog without a DI_DEFBUTTON still answers with IDOK.
            if (IsWindow(owner)) ClickDlgButton(owner, defaultId);
            return;
        }
        QDialog::keyPressEvent(e);
    }
};

// Sends the notification of a pressed button: the id in WParam, BN_CLICKED in the high word of
// LParam. The button's handle travels in Control, as LParam has only a zero low word left for it.
void sendClick(HWND dialog, HWND button, int id) {
    TMessage m;
    m.Message = WM_COMMAND;
    m.WParam = static_cast<UINT>(id);
    m.LParam = MAKELONG(0, BN_CLICKED);
    m.Control = button;
    SendMessageEx(dialog, m);
}

}  // namespace

void RegisterDialogResource(const char* name, const DialogTemplate* t) {
    // Only the pointer is stored, so the template must outlive its use by dialogs. A second
    // registration under the same name replaces the first, and a null name counts as the empty
    // one.
    dialogResources()[name ? name : ""] = t;
}

const DialogTemplate* FindDialogResource(const char* name) {
    auto it = dialogResources().find(name ? name : "");
    return it == dialogResources().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
TDialog::TDialog(TWindowsObject* parent, const char* name, TModule* module)
    : TWindowsObject(parent, module), IsModal(FALSE), TransferBuffer(nullptr), name_(name ? name : "") {}

TDialog::~TDialog() = default;

// Builds the window and its controls from the registered template, but neither fills nor shows
// them: Create and runModal call SetupWindow afterwards. Returns FALSE, with nothing made, when no
// template has the dialog's name.
BOOL TDialog::MakeDialogWindow(bool modal) {
    const DialogTemplate* t = FindDialogResource(name_.c_str());
    if (!t) return FALSE;
    IsModal = modal;
    // Cleared so that the same object can be run again; runModal would otherwise take the result
    // of the previous run for a new one.
    ended_ = false;
    QWidget* parent = Parent ? platform::topLevelWidgetOf(Parent->HWindow) : nullptr;
    auto* d = new DialogWidget(parent);
    d->setModal(modal);
    d->setWindowTitle(platform::textFromBytes(t->caption));
    QFontMetrics fm(d->font());
    const int bx = fm.averageCharWidth(), by = fm.height();
    // Dialog units are quarters of the average character width and eighths of the character
    // height. With a font 8 wide and 16 high, 40 by 16 units become 80 by 32 pixels. Multiplying
    // before dividing keeps the rounding loss below one pixel.
    auto X = [bx](int du) { return du * bx / 4; };
    auto Y = [by](int du) { return du * by / 8; };
    if (t->style & WS_THICKFRAME)
        d->resize(X(t->w), Y(t->h));
    else
        d->setFixedSize(X(t->w), Y(t->h));
    if (t->style & WS_MINIMIZEBOX) d->setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    // The handle has to exist before the steps below, which store the class name in it, give it to
    // the widget as owner and attach the system menu to it.
    HWindow = platform::makeHandle(this, d, d, true);
    WNDCLASS wc{};
    GetWindowClass(wc);
    HWindow->className = wc.lpszClassName ? wc.lpszClassName : GetClassName();
    // The icon name only switches the icon on; whichever name is given, the program's icon is
    // used.
    if (wc.lpszIconName) d->setWindowIcon(platform::programIcon());
    d->owner = HWindow;
    if (t->style & WS_SYSMENU) {
        // A dialog's system menu: Close, and Minimize with a minimize box.
        platform::attachSystemMenu(HWindow);
        HMENU sys = GetSystemMenu(HWindow, FALSE);
        RemoveMenu(sys, SC_RESTORE, MF_BYCOMMAND);
        RemoveMenu(sys, SC_MAXIMIZE, MF_BYCOMMAND);
        if (!(t->style & WS_MINIMIZEBOX)) {
            RemoveMenu(sys, SC_MINIMIZE, MF_BYCOMMAND);
            // Position 0 counts what the removals above have left, so this one has to stay after
            // them.
            RemoveMenu(sys, 0, MF_BYPOSITION);  // the separator
        }
    }

    // The latest label with a mnemonic that has not met its control yet. Template order therefore
    // matters: a label must come before the field it belongs to.
    QLabel* waitingLabel = nullptr;
    for (const DialogItemTemplate* it = t->items; it && it->kind != DI_END; ++it) {
        QWidget* w = nullptr;
        switch (it->kind) {
            case DI_STATIC: {
                auto* l = new QLabel(platform::textFromBytes(it->text), d);
                l->setTextFormat(Qt::PlainText);
                if (it->text && std::strchr(it->text, '&')) {
                    // The mnemonic moves the focus to the control that follows the label.
                    l->setBuddy(l);
                    // If another marked label follows before any control, it takes this place, and
                    // the earlier one keeps itself as its buddy.
                    waitingLabel = l;
                }
                if (it->style & SS_CENTER) l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
                w = l;
                break;
            }
            case DI_EDIT: {
                auto* e = new QLineEdit(d);
                if (it->limit > 0) e->setMaxLength(it->limit);
                if (it->style & ES_READONLY) e->setReadOnly(true);
                w = e;
                break;
            }
            case DI_CHECKBOX:
                w = new QCheckBox(platform::textFromBytes(it->text), d);
                break;
            case DI_BUTTON:
            case DI_DEFBUTTON: {
                auto* b = new QPushButton(platform::textFromBytes(it->text), d);
                // Qt makes push buttons in a dialog auto-default, so the default would move with
                // the focus. Switched off, it stays on the button the template or DM_SETDEFID
                // chose.
                b->setAutoDefault(false);
                if (it->kind == DI_DEFBUTTON) {
                    b->setDefault(true);
                    // Kept in step with setDefault, so that Enter triggers the button that is
                    // drawn as the default.
                    d->defaultId = it->id;
                }
                w = b;
                break;
            }
            case DI_GROUPBOX:
                w = new QGroupBox(labelText(it->text), d);
                break;
            case DI_FRAME: {
                auto* f = new QFrame(d);
                f->setFrameStyle(QFrame::Box | QFrame::Plain);
                // A plain frame draws its line in the palette's WindowText colour, so this role
                // makes it black whatever the application's palette.
                QPalette p = f->palette();
                p.setColor(QPalette::WindowText, Qt::black);
                f->setPalette(p);
                platform::setAccessibleRole(f, ACCESSIBLE_ROLE_GROUPING);
                w = f;
                break;
            }
            case DI_END:
                break;
        }
        if (!w) continue;
        // Has to come before nameControl, which reads this property when the text is blank.
        if (it->name) w->setProperty(kBlankName, QString::fromUtf8(it->name));
        if (it->kind == DI_EDIT)
            w->setAccessibleName(it->name ? QString::fromUtf8(it->name) : QString());
        else if (it->kind != DI_FRAME)
            nameControl(w, it->text);
        // The first item after the label that is neither static text nor a group box becomes its
        // buddy. An edit without a template name also takes over the label's accessible name,
        // already free of the mnemonic mark.
        if (waitingLabel && w != waitingLabel && it->kind != DI_STATIC && it->kind != DI_GROUPBOX) {
            waitingLabel->setBuddy(w);
            // A field is called by its label.
            if (it->kind == DI_EDIT && !it->name) w->setAccessibleName(waitingLabel->accessibleName());
            waitingLabel = nullptr;
        }
        // Dialog units follow the font's average width only roughly: a text that does not fit its
        // box in this font gets the width it needs.
        int width = X(it->w);
        if (it->kind == DI_STATIC || it->kind == DI_CHECKBOX) width = std::max(width, w->sizeHint().width());
        w->setGeometry(X(it->x), Y(it->y), width, Y(it->h));
        if (it->kind == DI_GROUPBOX || it->kind == DI_FRAME) {
            // Boxes and frames go behind their siblings, so they cannot cover the controls placed
            // inside them, whatever the template order. They get no control object or handle.
            w->lower();
            continue;
        }
        // An item with a negative id is only shown: it gets no control object, and if it is a
        // button its clicks send no command.
        if (it->id < 0) continue;

        // Bind the program's control object, or make one so that the item can be addressed.
        TControl* c = dynamic_cast<TControl*>(ChildWithId(it->id));
        // The program's own control object with this id is preferred. A made edit gets a length
        // one above the template's limit, so 10 gives 11, or 256 without a limit.
        if (!c) {
            if (it->kind == DI_EDIT)
                c = new TEdit(this, it->id, static_cast<unsigned>(it->limit > 0 ? it->limit + 1 : 256));
            else if (it->kind == DI_CHECKBOX)
                c = new TCheckBox(this, it->id);
            else if (it->kind == DI_STATIC)
                c = new TStatic(this, it->id, 0);
            else
                c = new TButton(this, it->id);
            // The program's transfer buffer has no field for a control it did not declare. Left
            // enabled, a made check box would take two bytes and shift every field after it.
            DisableTransfer(c);
        }
        c->HWindow = platform::makeHandle(c, w, w, false);
        c->HWindow->className = c->GetClassName();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            // The handles are captured by value and the dialog is checked at click time, as it may
            // be gone by then. Qt emits clicked after a check box has toggled, so a handler that
            // asks for the state gets the new one.
            HWND dlg = HWindow, self = c->HWindow;
            int id = it->id;
            QObject::connect(b, &QAbstractButton::clicked, b, [dlg, self, id](bool) {
                if (IsWindow(dlg)) sendClick(dlg, self, id);
            });
        }
    }
    return TRUE;
}

void TDialog::GetWindowClass(WNDCLASS& wc) {
    wc.style = 0;
    wc.hIcon = nullptr;
    wc.hCursor = nullptr;
    wc.hbrBackground = nullptr;
    wc.lpszClassName = GetClassName();
    wc.lpszIconName = nullptr;
}

// Makes the dialog modeless. A second call while the window exists changes nothing and returns
// TRUE.
BOOL TDialog::Create() {
    if (HWindow) return TRUE;
    if (!MakeDialogWindow(false)) return FALSE;
    SetupWindow();
    // SetupWindow may already have closed the dialog. It was created all the same, so this still
    // counts as success.
    if (!IsWindow(HWindow)) return TRUE;
    // Tested after SetupWindow, where a dialog can grey its Close item, and before show, because
    // changing window flags hides a visible widget.
    if (closeGreyed(HWindow)) {
        QWidget* w = HWindow->widget;
        w->setWindowFlags((w->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                          ~Qt::WindowCloseButtonHint);
    }
    HWindow->widget->show();
    return TRUE;
}

int TDialog::Execute() {
    IsModal = TRUE;
    return GetInteraction()->execDialog(this);
}

void TDialog::SetupWindow() {
    if (TransferBuffer) TransferData(TF_SETDATA);
}

// The buffer is a packed record with one field for each enabled control, in the order of
// Children(). Each Transfer returns its field's size, which moves p on: a static text with a
// TextLen of 20 followed by a check box puts the check at offset 20 and the next field at 22.
// Adding or reordering controls means changing the record too.
void TDialog::TransferData(int direction) {
    if (!TransferBuffer) return;
    char* p = static_cast<char*>(TransferBuffer);
    for (TWindowsObject* o : Children()) {
        auto* c = dynamic_cast<TControl*>(o);
        if (c && c->TransferEnabled) p += c->Transfer(p, direction);
    }
}

void TDialog::WMCommand(TMessage& m) {
    int id = static_cast<int>(m.WParam);
    // A response registered by the program goes before the built-in ones, so Ok and Cancel run
    // here only for an IDOK or IDCANCEL that nobody else claims.
    if (HasChildResponse(id) || HasCommandResponse(id) || (id != IDOK && id != IDCANCEL)) {
        TWindowsObject::WMCommand(m);
        return;
    }
    if (id == IDOK)
        Ok(m);
    else
        Cancel(m);
}

void TDialog::DefWndProc(TMessage& m) {
    if (m.Message == DM_SETDEFID || m.Message == DM_GETDEFID) {
        auto* d = dynamic_cast<DialogWidget*>(platform::widgetOf(HWindow));
        if (!d) return;
        if (m.Message == DM_SETDEFID) {
            d->defaultId = static_cast<int>(m.WParam);
            // Every push button is updated, so the old default loses its mark as the new one gains
            // it.
            for (TWindowsObject* o : Children())
                if (auto* b = qobject_cast<QPushButton*>(platform::widgetOf(o->HWindow)))
                    b->setDefault(o->GetId() == d->defaultId);
            m.Result = TRUE;
        } else {
            m.Result = MAKELONG(d->defaultId, 0x534B);  // DC_HASDEFID
        }
        return;
    }
    if (m.Message == WM_SYSCOMMAND) {
        // The low four bits of a system command are reserved for the system and must be masked
        // off: 0xF063 is still SC_CLOSE, 0xF060. Commands other than close and minimise end here
        // without effect.
        if ((m.WParam & 0xFFF0) == SC_CLOSE && !closeGreyed(HWindow)) SendMessage(HWindow, WM_CLOSE, 0, 0);
        if ((m.WParam & 0xFFF0) == SC_MINIMIZE)
            if (QWidget* w = platform::widgetOf(HWindow)) w->showMinimized();
        return;
    }
    if (m.Message == WM_CLOSE) {
        // A modal dialog has to end with a result for runModal, so closing it counts as Cancel; a
        // modeless one takes the ordinary window route.
        if (IsModal) {
            TMessage c;
            Cancel(c);
        } else {
            CloseWindow();
        }
    }
}

void TDialog::Ok(TMessage&) {
    // Asked before the transfer, so a refused OK leaves both the dialog open and the caller's
    // buffer unchanged. Cancel never writes the buffer.
    if (!CanClose()) return;
    TransferData(TF_GETDATA);
    EndDlg(IDOK);
}

void TDialog::Cancel(TMessage&) { EndDlg(IDCANCEL); }

void TDialog::EndDlg(int result) {
    // Recorded before the window is touched, because runModal reads these two fields, not Qt's
    // return value. For a modal dialog, done only leaves the event loop; runModal destroys the
    // window.
    ended_ = true;
    result_ = result;
    if (IsModal) {
        if (auto* d = qobject_cast<QDialog*>(platform::widgetOf(HWindow))) d->done(result);
        return;
    }
    ShutDownWindow();
}

namespace platform {

// Runs a dialog from creation to destruction, with drive as the part in between. Returns -1 if the
// window could not be made.
int runModal(TDialog* d, const std::function<void(TDialog*)>& drive) {
    if (!d->MakeDialogWindow(true)) return -1;
    d->SetupWindow();
    // SetupWindow may have called EndDlg already; driving the dialog then would wait for an end
    // that has passed.
    if (!d->Ended()) drive(d);
    // A drive that returns without ending the dialog counts as Cancel. The result is read before
    // Destroy.
    int r = d->Ended() ? d->Result() : IDCANCEL;
    d->Destroy();
    return r;
}

void execModal(TDialog* d) {
    // Shows the dialog and blocks in Qt's event loop until EndDlg calls done.
    if (auto* q = qobject_cast<QDialog*>(widgetOf(d->HWindow))) q->exec();
}

}  // namespace platform

// ---------------------------------------------------------------------------------------------
// Controls
void EnableTransfer(TWindowsObject* o) {
    // Null and windows that are not controls fail the cast and are ignored.
    if (auto* c = dynamic_cast<TControl*>(o)) c->TransferEnabled = true;
}
void DisableTransfer(TWindowsObject* o) {
    if (auto* c = dynamic_cast<TControl*>(o)) c->TransferEnabled = false;
}

TStatic::TStatic(TWindowsObject* parent, int id, unsigned textLen, TModule* module)
    : TControl(parent, id, "", 0, 0, 0, 0, module), TextLen(textLen) {
    FromResource = true;
}

TStatic::TStatic(TWindowsObject* parent, int id, const char* title, int x, int y, int w, int h,
                 unsigned textLen, TModule* module)
    : TControl(parent, id, title, x, y, w, h, module), TextLen(textLen) {}

BOOL TStatic::Create() {
    if (HWindow) return TRUE;
    QWidget* parentClient = Parent ? platform::clientOf(Parent->HWindow) : nullptr;
    // A label declared for a template gets its widget from MakeDialogWindow, so it is never
    // created on its own.
    if (FromResource || !parentClient) return FALSE;
    auto* l = new QLabel(parentClient);
    l->setTextFormat(Qt::PlainText);
    l->setBuddy(l);  // a label with a buddy shows its mnemonic
    l->setText(platform::textFromBytes(Title));
    nameControl(l, Title);
    l->setGeometry(Attr.X, Attr.Y, Attr.W, Attr.H);
    HWindow = platform::makeHandle(this, l, l, false);
    HWindow->className = GetClassName();
    // Qt keeps a child added to a visible parent hidden until it is shown explicitly.
    if (Attr.Style & WS_VISIBLE) l->show();
    return TRUE;
}

void TStatic::SetText(const char* text) {
    if (auto* l = qobject_cast<QLabel*>(platform::widgetOf(HWindow))) {
        l->setText(platform::textFromBytes(text));
        nameControl(l, text);
    }
}

int TStatic::GetText(char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // Emptied first, so the caller has a valid string even without a widget. The returned length
    // is that of the text that fitted, with its mnemonic marks still in it.
    buffer[0] = 0;
    auto* l = qobject_cast<QLabel*>(platform::widgetOf(HWindow));
    if (!l) return 0;
    platform::copyToBuffer(platform::bytesFromText(l->text()), buffer, size);
    return static_cast<int>(std::strlen(buffer));
}

int TStatic::Transfer(void* buffer, int direction) {
    // A length of 0 means that the label has no field in the buffer. Otherwise the field takes
    // TextLen bytes however short the text is, so "Paris" in a field of 20 still moves the buffer
    // on by 20.
    if (TextLen == 0) return 0;
    char* b = static_cast<char*>(buffer);
    if (direction == TF_GETDATA)
        GetText(b, static_cast<int>(TextLen));
    else if (direction == TF_SETDATA)
        SetText(b);
    return static_cast<int>(TextLen);
}

void TStatic::DefWndProc(TMessage& m) {
    if (m.Message == WM_SETTEXT) {
        SetText(static_cast<const char*>(m.Handle));
        m.Result = TRUE;
    } else if (m.Message == WM_GETTEXT) {
        m.Result = GetText(static_cast<char*>(m.Handle), static_cast<int>(m.WParam));
    }
}

TButton::TButton(TWindowsObject* parent, int id, TModule* module)
    : TControl(parent, id, "", 0, 0, 0, 0, module) {
    FromResource = true;
}

// Makes nothing: a button's widget comes from MakeDialogWindow, and this only reports whether it
// has been bound.
BOOL TButton::Create() { return HWindow != nullptr; }

void TButton::DefWndProc(TMessage& m) {
    auto* b = qobject_cast<QAbstractButton*>(platform::widgetOf(HWindow));
    if (!b) return;
    switch (m.Message) {
        case BM_GETCHECK:
            m.Result = b->isChecked() ? BF_CHECKED : BF_UNCHECKED;
            break;
        case BM_SETCHECK:
            // setChecked does not emit clicked, so setting the state from the program sends no
            // WM_COMMAND.
            b->setChecked(m.WParam != 0);
            break;
        case WM_SETTEXT:
            b->setText(platform::textFromBytes(static_cast<const char*>(m.Handle)));
            nameControl(b, static_cast<const char*>(m.Handle));
            m.Result = TRUE;
            break;
        case WM_GETTEXT: {
            char* buf = static_cast<char*>(m.Handle);
            int size = static_cast<int>(m.WParam);
            if (!buf || size <= 0) break;
            platform::copyToBuffer(platform::bytesFromText(b->text()), buf, size);
            m.Result = static_cast<LONG>(std::strlen(buf));
            break;
        }
        default:
            break;
    }
}

TCheckBox::TCheckBox(TWindowsObject* parent, int id, TModule* module) : TButton(parent, id, module) {
    // Check boxes take part in the transfer unless told otherwise; MakeDialogWindow turns this off
    // for those it makes itself.
    TransferEnabled = true;
}

void TCheckBox::SetCheck(int state) {
    SendMessage(HWindow, BM_SETCHECK, static_cast<UINT>(state ? 1 : 0), 0);
}

int TCheckBox::GetCheck() { return SendMessage(HWindow, BM_GETCHECK, 0, 0); }

int TCheckBox::Transfer(void* buffer, int direction) {
    // The field is a 16-bit integer, so the buffer must hold a short here, not a bool or an int.
    short* w = static_cast<short*>(buffer);
    if (direction == TF_GETDATA)
        *w = static_cast<short>(GetCheck());
    else if (direction == TF_SETDATA)
        SetCheck(*w);
    return static_cast<int>(sizeof(short));
}

// ---------------------------------------------------------------------------------------------
BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
    TMessage m;
    m.Message = WM_SETTEXT;
    // Handle is not const, hence the cast. A null text is sent as an empty string.
    m.Handle = const_cast<char*>(text ? text : "");
    return SendMessageEx(GetDlgItem(dialog, id), m) != 0;
}

int GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // A control that does not answer WM_GETTEXT thus leaves an empty string.
    buffer[0] = 0;
    TMessage m;
    m.Message = WM_GETTEXT;
    m.WParam = static_cast<UINT>(size);
    m.Handle = buffer;
    return SendMessageEx(GetDlgItem(dialog, id), m);
}

BOOL CheckDlgButton(HWND dialog, int id, int state) {
    SendMessage(GetDlgItem(dialog, id), BM_SETCHECK, static_cast<UINT>(state), 0);
    return TRUE;
}

int IsDlgButtonChecked(HWND dialog, int id) { return SendMessage(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0); }

void ClickDlgButton(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    // A real click toggles the box before its handler runs, and this does the same. setChecked
    // emits no clicked signal, so the command goes out once, from sendClick.
    if (auto* b = qobject_cast<QCheckBox*>(platform::widgetOf(button))) b->setChecked(!b->isChecked());
    sendClick(dialog, button, id);
}

// ---------------------------------------------------------------------------------------------
TInputDialog::TInputDialog(TWindowsObject* parent, const char* title, const char* prompt, char* buffer,
                           int size, TModule* module)
    : TDialog(parent, "", module),
      DialogTitle(title ? title : ""),
      Prompt(prompt ? prompt : ""),
      Buffer(buffer),
      BufferSize(size) {}

// The prompt is run by the interaction point; nothing to make here.
void TInputDialog::SetupWindow() {}
