// The widget that shows an EditControl and turns the toolkit's input into the control's messages.
//
// Painting: only the lines in the repaint area, in the widget's font and the colours given by
// setColors; the selection in inverted colours; bytes 128..255 as Windows-1252 characters, or in
// a UTF-8 text its characters (in the font the desktop falls back to where the widget's font
// lacks one; combining marks over the character before them) and any byte that is no UTF-8
// character as a box; a lone CR or LF (and any other control byte) as a small drawn mark; the
// caret; two scroll bars kept in step with the model. The model's byte widths, line height,
// average width and the widths of UTF-8 characters come from the font.
//
// Input: nothing is handled here. Each key and mouse event becomes a message handed to the sink:
//   key press    WM_KEYDOWN (WM_SYSKEYDOWN with Alt) with the virtual key, then WM_CHAR
//                (WM_SYSCHAR) for each character the key types, as its Windows-1252 byte (a
//                character that has none is refused with MessageBeep(0)) or, in a UTF-8
//                text, as the character itself;
//   key release  WM_KEYUP (WM_SYSKEYUP);
//   key data     repeat count 1, PC scan code in bits 16..23, bit 24 for the extended
//                (navigation) keys, bit 29 with Alt, bit 30 when repeated, bits 30 and 31 on release;
//   Shift, Ctrl and Alt alone only update the key state table; Caps Lock's state goes there too;
//   mouse        WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
//                WM_RBUTTONUP with MK_ flags and MAKELONG(x, y) in client coordinates;
//   scroll bars  WM_VSCROLL / WM_HSCROLL with SB_ codes (positions in lines and characters);
//   wheel        WM_MOUSEWHEEL a notch (touchpad steps added up to notches), MK_ flags and the
//                turn in WParam; sideways (or with Shift) WM_HSCROLL SB_LINEUP / SB_LINEDOWN,
//                three per notch.
//   input method each character the input method commits as WM_CHAR, as a typed one (key data 1);
//                in a Windows-1252 text a commit holding a character the text cannot hold is
//                refused whole, with the message of such a paste. What it is composing is shown
//                underlined at the caret until it is committed.
// The default sink passes the message to the model's HandleMessage.
//
// Tab reaches the control as a character rather than moving the focus. Drops are not accepted,
// so files dropped on the view reach the window below it.
#pragma once

#include <QFont>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "platform/edit_control.h"

class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;
class QScrollBar;
class QTimer;
class QPainter;

class EditView : public QWidget, public EditControlOwner {
    Q_OBJECT
public:
    using Sink = std::function<void(TMessage&)>;

    // With a font, the view starts in it (its metrics measured once, for it alone).
    explicit EditView(EditControl* model, QWidget* parent = nullptr, const QFont* font = nullptr);
    ~EditView() override;

    EditControl* model() const { return model_; }

    // Where the messages go; an empty function restores the default sink.
    void setSink(Sink sink);
    static Sink modelSink(EditControl* model);
    // Called at the start of every paint (the window layer asks the parent for colours there).
    void setBeforePaint(std::function<void()> hook) { beforePaint_ = std::move(hook); }

    void setColors(COLORREF text, COLORREF background);
    COLORREF textColor() const;
    COLORREF backgroundColor() const;

    QRect textArea() const;  // the client part that shows text (without the scroll bars)
    QScrollBar* verticalBar() const { return vbar_; }
    QScrollBar* horizontalBar() const { return hbar_; }

    // Translation of key events, public for tests and the window layer.
    static UINT virtualKey(const QKeyEvent* event);
    static LONG keyData(const QKeyEvent* event, UINT virtualKey, bool release);
    static std::vector<unsigned short> typedChars(const QKeyEvent* event);  // UTF-16 units the key types

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // EditControlOwner
    void editChanged(int firstLine, int lastLine) override;
    void editScrolled() override;
    void editCaretMoved() override;
    int editCharWidth(unsigned codePoint) override;
    int editByteWidth(int byte) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void send(UINT message, UINT wParam, LONG lParam);
    void sendMouse(UINT message, QMouseEvent* event);
    void updateMetrics();
    void layoutBars();
    void syncBars();
    void barAction(bool vertical, int action);
    QRect caretRect() const;
    void restartBlink();
    void readStyle();
    struct Paint;
    void paintArea(const QRect& dirty, bool canvas);
    void paintText(Paint& d, const QRect& dirty);
    void paintPreedit(Paint& d, const QRect& dirty);
    QRect preeditRect() const;
    void setPreedit(const QString& text);
    void typeCommitted(const QString& text);
    void paintLine(Paint& d, int line, int y, int selLo, int selHi);
    void paintUtf8Line(Paint& d, int line, int y, int selLo, int selHi);
    void drawMark(QPainter& p, int byte, const QRect& r, const QColor& colour);
    void openCanvas(Paint& d, const QRect& dirty);

    EditControl* model_;
    Sink sink_;
    std::function<void()> beforePaint_;
    QScrollBar* vbar_;
    QScrollBar* hbar_;
    // The caret blinks at half the desktop's flash time (read once, and again when it changes). A
    // caret that moves shows at once and stays on through the next tick of the running timer,
    // rather than the timer being started over at every key.
    QTimer* blink_;
    int flashTime_ = 0;
    bool caretOn_ = true;
    bool caretHeld_ = false;  // the next tick leaves the caret on
    QRect lastCaret_;
    int barExtent_ = 0;  // the scroll bars' thickness in the style, read when the style changes
    std::array<int, 6> bars_ = {-1, -1, -1, -1, -1, -1};  // what syncBars last set
    QColor fg_;
    QColor bg_;
    int ascent_ = 12;
    QFont measured_;  // the font the metrics are of
    bool hasMetrics_ = false;
    bool painting_ = false;    // the colours are being asked for at the start of a paint
    bool recoloured_ = false;  // and they changed
    bool painted_ = false;     // the first paint is done
    QString preedit_;          // what the input method is composing, shown at the caret
    int wheelY_ = 0;
    int wheelX_ = 0;
    struct Glyphs;
    Glyphs* glyphs_;
    std::vector<char> lineBuf_;
};

// For tests: whether paints copy whole byte cells into the picture (on) or draw every glyph.
namespace edit_view_test {
void glyphCells(bool on);
long cellsCopied();  // since the program began
}  // namespace edit_view_test
