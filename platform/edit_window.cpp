// The edit control as a window: the model, its view, and the parent's notifications.
#include <QLineEdit>
#include <QPointer>
#include <cstring>

#include "platform/drawing.h"
#include "platform/edit_control.h"
#include "platform/edit_view.h"
#include "platform/edit_view_accessible.h"
#include "platform/qt_text.h"
#include "platform/window.h"
#include "platform/window_handle.h"

// The QPointer turns null by itself when the toolkit deletes the view, for example along with its
// parent widget, so a stale pointer is never handed out by View().
struct TEdit::ViewRef {
    QPointer<EditView> view;
};

// The model's way back to its TEdit: editNotify becomes a message to the parent window, and the
// other callbacks go to the accessibility code, provided there is a view.
struct TEdit::Owner : EditControlOwner {
    TEdit* self;
    explicit Owner(TEdit* e) : self(e) {}
    void editNotify(UINT code) override {
        // The model can change while there is no window, as when the constructor sets the initial
        // text; such a notification is dropped.
        if (!self->Parent || !IsWindow(self->Parent->HWindow) || !IsWindow(self->HWindow)) return;
        TMessage m;
        m.Message = WM_COMMAND;
        m.WParam = static_cast<UINT>(self->GetId());
        // The low word stays 0 and the code goes in the high word; the control's handle travels in
        // Control.
        m.LParam = MAKELONG(0, code);
        m.Control = self->HWindow;
        SendMessageEx(self->Parent->HWindow, m);
    }
    // What assistive technologies are told of the text and the caret (nothing while none listens).
    void editReplacing(int pos, int removedLen, int) override {
        if (EditView* v = self->View()) edit_view_accessible::textReplacing(v, pos, removedLen);
    }
    void editReplaced(int, int, int) override {
        if (EditView* v = self->View()) edit_view_accessible::textReplaced(v);
    }
    void editCaretMoved() override {
        if (EditView* v = self->View()) edit_view_accessible::caretMoved(v);
    }
};

TEdit::TEdit(TWindowsObject* parent, int id, const char* text, int x, int y, int w, int h, unsigned textLen,
             BOOL multiline, TModule* module)
    : TControl(parent, id, text, x, y, w, h, module),
      model_(new EditControl),
      view_(new ViewRef),
      owner_(new Owner(this)),
      initial_(text ? text : ""),
      textLen_(textLen),
      multiline_(multiline) {
    Attr.Style |= WS_BORDER | ES_LEFT | ES_AUTOHSCROLL;
    if (multiline) Attr.Style |= ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_HSCROLL;
    // The owner and the limit are in place before the initial text goes in. A textLen of 0 leaves
    // the model's own limit as it is.
    model_->SetOwner(owner_);
    if (textLen > 0) model_->SetLimit(static_cast<int>(textLen));
    if (!initial_.empty()) model_->SetText(initial_.c_str());
}

TEdit::TEdit(TWindowsObject* parent, int resourceId, unsigned textLen, TModule* module)
    : TControl(parent, resourceId, "", 0, 0, 0, 0, module),
      model_(new EditControl),
      view_(new ViewRef),
      owner_(new Owner(this)),
      textLen_(textLen),
      multiline_(FALSE),
      field_(true) {
    // No window is made for a field here or in Create(): the dialog binds HWindow to its own
    // widget, and lineOf() then finds the line edit behind it.
    FromResource = true;
    TransferEnabled = true;
    model_->SetOwner(owner_);
}

namespace {

// The line of a dialog field, or null for the multi-line control.
QLineEdit* lineOf(TEdit* e) {
    // The cast gives null for a widget that is not a QLineEdit, and callers then fall through to
    // the model.
    return e->IsDialogField() ? qobject_cast<QLineEdit*>(platform::widgetOf(e->HWindow)) : nullptr;
}

int copyOut(const std::string& t, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    platform::copyToBuffer(t, buffer, size);
    // Measured after the copy, so the result counts what is in the buffer, not the length of the
    // whole text.
    return static_cast<int>(std::strlen(buffer));
}

}  // namespace

// Moves a dialog field's text to or from a transfer buffer and returns the bytes it takes there.
// With a textLen of 20 that is 20, whatever the text's length and even for a direction that copies
// nothing, so a caller can step to the next field. A control that is no field, or has no length,
// takes 0.
int TEdit::Transfer(void* buffer, int direction) {
    if (!field_ || textLen_ == 0) return 0;
    char* b = static_cast<char*>(buffer);
    if (direction == TF_GETDATA)
        GetText(b, static_cast<int>(textLen_));
    else if (direction == TF_SETDATA)
        SetText(b);
    return static_cast<int>(textLen_);
}

TEdit::~TEdit() {
    if (HWindow) {
        HWND h = HWindow;
        // Cleared before the release, so that code reached from releaseHandle() finds no window in
        // this object.
        HWindow = nullptr;
        platform::releaseHandle(h);
    }
    // The view goes first: it paints from the model. A view whose window was destroyed may
    // still wait for its deferred deletion.
    delete view_->view.data();
    delete view_;
    // The model is detached from its owner and view before the owner is deleted, so its own
    // destructor cannot call into either.
    model_->SetOwner(nullptr);
    model_->SetView(nullptr);
    delete owner_;
    delete model_;
}

BOOL TEdit::Create() {
    // A second call keeps the existing window and does not run SetupWindow() again.
    if (HWindow) return TRUE;
    if (field_) return FALSE;  // bound by its dialog
    QWidget* parentClient = Parent ? platform::clientOf(Parent->HWindow) : nullptr;
    const QFont font = platform::systemFont();
    auto* view = new EditView(model_, parentClient, &font);
    HWindow = platform::makeHandle(this, view, view, parentClient == nullptr);
    HWindow->className = "EDIT";
    HWND self = HWindow;
    view->setSink([self](TMessage& m) { SendMessageEx(self, m); });
    // Runs at the start of each paintEvent of the view, before any text is drawn, so the colours
    // set here already hold for that paint.
    view->setBeforePaint([this, self]() {
        // The parent chooses the colours, as it does for a standard control.
        if (!Parent || !IsWindow(Parent->HWindow)) return;
        HDC dc = GetDC(self);
        TMessage m;
        m.Message = WM_CTLCOLOR;
        m.LParam = MAKELONG(0, CTLCOLOR_EDIT);
        m.Control = self;
        // Handle starts as the device context; the parent may replace it with a background brush,
        // and the comparison below tells the two apart. With a brush the background is the brush's
        // colour, otherwise the context's background colour. A Result of 0 leaves the view's
        // colours alone.
        m.Handle = dc;
        SendMessageEx(Parent->HWindow, m);
        if (m.Result) {
            COLORREF fg = GetTextColor(dc);
            COLORREF bg =
                m.Handle && m.Handle != dc ? GetBrushColor(static_cast<HBRUSH>(m.Handle)) : GetBkColor(dc);
            if (View()) View()->setColors(fg, bg);
        }
        ReleaseDC(self, dc);
    });
    view->setGeometry(Attr.X, Attr.Y, Attr.W, Attr.H);
    if (Attr.Style & WS_VISIBLE) view->show();
    // Until this assignment View() is null; it comes before SetupWindow() so that code run from
    // there can reach the view.
    view_->view = view;
    SetupWindow();
    return TRUE;
}

// A dialog field answers the few messages its line edit can serve and ignores the others; for the
// multi-line window, whatever is not handled here goes to the model.
void TEdit::DefWndProc(TMessage& m) {
    if (QLineEdit* l = lineOf(this)) {
        switch (m.Message) {
            case WM_SETTEXT:
                SetText(static_cast<const char*>(m.Handle));
                m.Result = TRUE;
                break;
            case WM_GETTEXT:
                m.Result = GetText(static_cast<char*>(m.Handle), static_cast<int>(m.WParam));
                break;
            case WM_GETTEXTLENGTH:
                m.Result = GetTextLen();
                break;
            case EM_SETSEL:
                // The casts to short keep the sign: a high word of 0xFFFF arrives as -1, which
                // SetSelection() takes as the end of the text.
                SetSelection(static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam)));
                break;
            case EM_LIMITTEXT:
                // A limit of 0 asks for the largest one, 32767, which is also the line edit's
                // default.
                l->setMaxLength(m.WParam ? static_cast<int>(m.WParam) : 32767);
                break;
            default:
                break;
        }
        return;
    }
    switch (m.Message) {
        case WM_SETFONT:
            if (IsWindow(HWindow)) {
                // Kept in the handle as well, since WM_GETFONT answers from there.
                HWindow->font = static_cast<HFONT>(m.Handle);
                if (View()) View()->setFont(platform::fontOf(HWindow->font));
            }
            return;
        case WM_GETFONT:
            m.Handle = IsWindow(HWindow) ? HWindow->font : nullptr;
            return;
        // These stop here and are not passed to the model.
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_PAINT:
        case WM_SIZE:
        case WM_DESTROY:
            return;
        default:
            model_->HandleMessage(m);
            return;
    }
}

void TEdit::GetSelection(int& start, int& end) {
    if (QLineEdit* l = lineOf(this)) {
        // Without a selection the line edit reports a start of -1, so the caret's position is
        // given as an empty range.
        start = l->hasSelectedText() ? l->selectionStart() : l->cursorPosition();
        end = l->hasSelectedText() ? l->selectionEnd() : start;
        return;
    }
    model_->GetSelection(start, end);
}
void TEdit::SetSelection(int start, int end) {
    if (QLineEdit* l = lineOf(this)) {
        int n = l->text().size();
        // A negative or too large position means the end: in a text of 5 characters, (0, -1)
        // selects 0 to 5. A start after the end gives a negative length, which selects backwards:
        // (4, 1) becomes a length of -3 and leaves the caret at 1.
        if (start < 0 || start > n) start = n;
        if (end < 0 || end > n) end = n;
        l->setSelection(start, end - start);
        return;
    }
    model_->SetSelection(start, end);
}
int TEdit::GetLineFromPos(int pos) { return model_->GetLineFromPos(pos); }
int TEdit::GetLineIndex(int line) { return model_->GetLineIndex(line); }
int TEdit::GetLineLength(int line) { return model_->GetLineLength(line); }
int TEdit::GetNumLines() { return model_->GetNumLines(); }
void TEdit::GetSubText(char* buffer, int start, int end) { model_->GetSubText(buffer, start, end); }
int TEdit::GetTextLen() {
    if (QLineEdit* l = lineOf(this)) return l->text().size();
    return model_->GetTextLength();
}
int TEdit::GetText(char* buffer, int size) {
    if (QLineEdit* l = lineOf(this)) return copyOut(platform::bytesFromText(l->text()), buffer, size);
    return model_->GetText(buffer, size);
}
void TEdit::SetText(const char* text) {
    if (QLineEdit* l = lineOf(this)) {
        l->setText(platform::textFromBytes(text));
        // Text set by the program does not count as the user's change, so IsModified() is false
        // afterwards.
        l->setModified(false);
        return;
    }
    model_->SetText(text);
}
void TEdit::Insert(const char* text) {
    if (QLineEdit* l = lineOf(this)) {
        // Replaces the selected text, if there is any, and leaves the caret after the new text.
        l->insert(platform::textFromBytes(text));
        return;
    }
    model_->Insert(text);
}
int TEdit::DeleteSubText(int start, int end) { return model_->DeleteSubText(start, end); }
int TEdit::DeleteLine(int line) { return model_->DeleteLine(line); }
void TEdit::Cut() { model_->Cut(); }
void TEdit::Copy() { model_->Copy(); }
void TEdit::Paste() { model_->Paste(); }
void TEdit::OfferSelection() { model_->OfferSelection(); }
void TEdit::Undo() { model_->Undo(); }
BOOL TEdit::CanUndo() { return model_->CanUndo(); }
void TEdit::EmptyUndoBuffer() { model_->EmptyUndoBuffer(); }
BOOL TEdit::IsModified() {
    if (QLineEdit* l = lineOf(this)) return l->isModified();
    return model_->IsModified();
}
void TEdit::ClearModify() {
    // There is no return here: for a field both the line's flag, which IsModified() reads, and the
    // model's are cleared.
    if (QLineEdit* l = lineOf(this)) l->setModified(false);
    model_->ClearModify();
}
int TEdit::Search(int start, const char* pattern, BOOL caseSensitive) {
    return model_->Search(start, pattern, caseSensitive);
}
void TEdit::Scroll(int h, int v) { model_->Scroll(h, v); }
int TEdit::GetFirstVisibleLine() { return model_->GetFirstVisibleLine(); }
void TEdit::SetReadOnly(BOOL readOnly) { model_->SetReadOnly(readOnly != 0); }
void TEdit::SetTabStops(int dialogUnits) { model_->SetTabStops(dialogUnits); }
// The colours are held by the view alone, so a call made before Create() has no effect, and the
// parent's answer at the next paint can replace them.
void TEdit::SetColors(COLORREF fg, COLORREF bg) {
    if (View()) View()->setColors(fg, bg);
}

// Null before Create(), and again once the toolkit has deleted the view; callers have to test it.
EditView* TEdit::View() { return view_->view.data(); }
