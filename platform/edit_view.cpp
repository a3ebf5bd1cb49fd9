#include "platform/edit_view.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/cp1252.h"
#include "platform/edit_view_glyphs.h"
#include "platform/interaction.h"
#include "platform/key_state.h"
#include "platform/qt_text.h"

namespace {

constexpr int kCaretWidth = 2;

QColor toColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF fromColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// Keys that only change the key state: the press and release handlers return for them before any
// message is sent.
bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_AltGr ||
           key == Qt::Key_Meta || key == Qt::Key_Super_L || key == Qt::Key_Super_R ||
           key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_ScrollLock;
}

// PC scan code (set 1) of a virtual key; extended tells whether it carries the E0 prefix.
int scanOfVk(UINT vk, bool keypad, bool& extended) {
    // The result is 0 for a key with no entry, and keyData then sends scan code 0. vkOfScan is
    // only asked for codes of 1 and up, so that 0 cannot match there.
    extended = false;
    // Indexed by vk - 'A', so the order must stay alphabetical with one byte per letter.
    static const char kLetters[] =
        "\x1E\x30\x2E\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32\x31\x18\x19\x10\x13\x1F\x14\x16\x2F\x11\x2D\x15"
        "\x2C";
    if (vk >= 'A' && vk <= 'Z') return kLetters[vk - 'A'];
    // The digit row runs 1 to 9 and then 0, so '5' gives 0x02 + 4 = 0x06, while '0' cannot follow
    // the formula and has its own line.
    if (vk >= '1' && vk <= '9') return 0x02 + static_cast<int>(vk - '1');
    if (vk == '0') return 0x0B;
    if (vk >= VK_F1 && vk <= VK_F1 + 9) return 0x3B + static_cast<int>(vk - VK_F1);
    // Indexed by the digit, not by place on the pad: 7 gives 0x47 and 0 gives 0x52, the same codes
    // that Home and Insert return below.
    static const int kPad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return kPad[vk - VK_NUMPAD0];
    // Cursor keys exist twice with the same code, and only the prefix tells them apart: the
    // separate Home is 0x47 with E0, the keypad's Home is 0x47 without.
    auto nav = [&](int code) {
        extended = !keypad;
        return code;
    };
    switch (vk) {
        case VK_ESCAPE:
            return 0x01;
        case VK_OEM_MINUS:
            return 0x0C;
        case VK_OEM_PLUS:
            return 0x0D;
        case VK_BACK:
            return 0x0E;
        case VK_TAB:
            return 0x0F;
        case VK_OEM_4:
            return 0x1A;
        case VK_OEM_6:
            return 0x1B;
        case VK_RETURN:
            // Enter works the other way round from the cursor keys: here the keypad's key carries
            // the prefix.
            extended = keypad;
            return 0x1C;
        case VK_CONTROL:
            return 0x1D;
        case VK_OEM_1:
            return 0x27;
        case VK_OEM_7:
            return 0x28;
        case VK_OEM_3:
            return 0x29;
        case VK_SHIFT:
            return 0x2A;
        case VK_OEM_5:
            return 0x2B;
        case VK_OEM_COMMA:
            return 0x33;
        case VK_OEM_PERIOD:
            return 0x34;
        case VK_OEM_2:
            return 0x35;
        case VK_MULTIPLY:
            return 0x37;
        case VK_MENU:
            return 0x38;
        case VK_SPACE:
            return 0x39;
        case VK_CAPITAL:
            return 0x3A;
        case VK_NUMLOCK:
            return 0x45;
        case VK_SCROLL:
            return 0x46;
        case VK_SUBTRACT:
            return 0x4A;
        case VK_ADD:
            return 0x4E;
        case VK_DECIMAL:
            return 0x53;
        case VK_OEM_102:
            return 0x56;
        case VK_F1 + 10:
            return 0x57;
        case VK_F1 + 11:
            return 0x58;
        case VK_DIVIDE:
            // Shares 0x35 with VK_OEM_2, so the prefix is the only difference between the two
            // slashes.
            extended = true;
            return 0x35;
        case VK_HOME:
            return nav(0x47);
        case VK_UP:
            return nav(0x48);
        case VK_PRIOR:
            return nav(0x49);
        case VK_LEFT:
            return nav(0x4B);
        case 0x0C:
            return 0x4C;  // keypad 5 without Num Lock
        case VK_RIGHT:
            return nav(0x4D);
        case VK_END:
            return nav(0x4F);
        case VK_DOWN:
            return nav(0x50);
        case VK_NEXT:
            return nav(0x51);
        case VK_INSERT:
            return nav(0x52);
        case VK_DELETE:
            return nav(0x53);
        default:
            return 0;
    }
}

// Virtual key of a PC scan code, for keys the toolkit names in no way we know.
UINT vkOfScan(int scan) {
    // Searches scanOfVk backwards and takes the lowest match without a prefix. For 0x47 it passes
    // over VK_HOME, which is extended when keypad is false, and ends at VK_NUMPAD7.
    for (UINT vk = 1; vk < 256; ++vk) {
        bool ext;
        if (scanOfVk(vk, false, ext) == scan && !ext) return vk;
    }
    return 0;
}

// What WM_CHAR carries for the typed unit at i: its Windows-1252 byte, or in a UTF-8 text the
// character (a surrogate pair taken together, i moved past it); -1 when the text cannot hold it.
int charToSend(const std::vector<unsigned short>& units, size_t& i, bool utf8) {
    unsigned u = units[i];
    // Control characters pass unchanged in both encodings, so Enter and Backspace do not depend on
    // the code page lookup.
    if (u < 32) return static_cast<int>(u);
    if (!utf8) return UnicodeToCp1252(static_cast<unsigned short>(u));
    // The pair D83D DE00 becomes the single value 0x1F600. The ++i uses up the low half, so the
    // caller's own step moves on to the next character.
    if (QChar::isHighSurrogate(u) && i + 1 < units.size() && QChar::isLowSurrogate(units[i + 1]))
        return static_cast<int>(QChar::surrogateToUcs4(static_cast<char16_t>(u), units[++i]));
    // Half a surrogate pair and the control range 0x80 to 0x9F are refused in a UTF-8 text.
    if (QChar::isSurrogate(u) || (u >= 0x80 && u < 0xA0)) return -1;
    return static_cast<int>(u);
}

// A scroll bar that keeps its last picture: a repaint in the same state (size, range, position,
// steps, palette, style states) copies it instead of drawing the bar again, which costs more
// than the text. While the mouse is over the bar or a button is down, it draws as usual.
class KeptScrollBar : public QScrollBar {
public:
    KeptScrollBar(Qt::Orientation o, QWidget* parent) : QScrollBar(o, parent) {}

protected:
    void paintEvent(QPaintEvent* e) override {
        // State does not record which part of the bar is hovered or pressed, so a kept picture
        // could not show it. Dropping the pictures here makes the next idle repaint draw them
        // afresh.
        if (underMouse() || isSliderDown() || QApplication::mouseButtons() != Qt::NoButton) {
            pictures_.clear();
            QScrollBar::paintEvent(e);
            return;
        }
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        // Describes an idle bar: every part is drawn and none is highlighted, whatever the option
        // held before.
        opt.subControls = QStyle::SC_All;
        opt.activeSubControls = QStyle::SC_None;
        const qreal dpr = devicePixelRatioF();
        // Filled by position, so the order must match the fields of State. Anything that changes
        // the bar's look has to be listed here, or a stale picture would be copied.
        const State now{opt.rect,
                        static_cast<int>(opt.state),
                        opt.minimum,
                        opt.maximum,
                        opt.sliderPosition,
                        opt.sliderValue,
                        opt.pageStep,
                        opt.singleStep,
                        opt.upsideDown,
                        static_cast<int>(opt.direction),
                        palette().cacheKey(),
                        dpr,
                        style()};
        if (pictures_.empty() || !(now == state_)) {
            pictures_.clear();
            for (const QRect& band : bands(rect(), dpr)) {
                // The pixmap is sized in device pixels and then told its ratio, so the style can
                // go on drawing in widget coordinates.
                QPixmap pm((QSizeF(band.size()) * dpr).toSize());
                pm.setDevicePixelRatio(dpr);
                // A new pixmap's contents are undefined; clearing it lets the parts the style
                // leaves unpainted show what lies beneath.
                pm.fill(Qt::transparent);
                QPainter pp(&pm);
                // The style draws the whole bar each time, and the shift brings this band's part
                // to the top of its pixmap: for a band starting at 128, widget row 130 lands on
                // row 2.
                pp.translate(0, -band.top());
                pp.setClipRect(band);
                style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &pp, this);
                pp.end();
                pictures_.push_back({band, pm});
            }
            // Stored only after the pictures are drawn, so state_ describes what pictures_ holds.
            state_ = now;
        }
        // Copies just the bands that touch the exposed area.
        QPainter p(this);
        for (const Band& b : pictures_)
            if (b.area.intersects(e->rect())) p.drawPixmap(b.area.topLeft(), b.picture);
    }

private:
    // Qt's raster painter splits a fill of more than about 96 rows over its thread pool, and on
    // a bar the hand-offs cost more than the fill: the picture is drawn and kept in bands of
    // fewer rows, each on a pixmap of its own and clipped to it (the style sets clips of its
    // own, which a clip alone would not hold to the band).
    static std::vector<QRect> bands(const QRect& r, qreal dpr) {
        // A bar of 200 rows gives bands of 64, 64, 64 and 8. With a pixel ratio other than 1 the
        // bar is kept as one picture.
        const int kBand = 64;
        if (dpr != 1.0) return {r};
        std::vector<QRect> out;
        // QRect's bottom() is the last row inside it, hence the + 1: with bottom 199 and y at 192,
        // the last band has 8 rows.
        for (int y = r.top(); y <= r.bottom(); y += kBand)
            out.push_back(QRect(r.left(), y, r.width(), std::min(kBand, r.bottom() + 1 - y)));
        return out;
    }

    struct Band {
        QRect area;
        QPixmap picture;
    };

    struct State {
        QRect rect;
        int flags = 0, minimum = 0, maximum = 0, position = 0, value = 0, page = 0, step = 0;
        bool upsideDown = false;
        int direction = 0;
        qint64 palette = 0;
        qreal dpr = 0;
        const QStyle* style = nullptr;
        // Compares every field; one added to State but left out here would not cause a redraw.
        bool operator==(const State& o) const {
            return rect == o.rect && flags == o.flags && minimum == o.minimum && maximum == o.maximum &&
                   position == o.position && value == o.value && page == o.page && step == o.step &&
                   upsideDown == o.upsideDown && direction == o.direction && palette == o.palette &&
                   dpr == o.dpr && style == o.style;
        }
    };
    // Has a meaning only while pictures_ is not empty.
    State state_;
    std::vector<Band> pictures_;
};

// Tells whether native scan codes are X keycodes, which holds on the xcb and Wayland platforms.
// The answer is worked out once, on the first call, so the application object must exist by then.
bool nativeIsKeycode() {
    static const bool keycodes = [] {
        const QString p = QGuiApplication::platformName();
        return p == QLatin1String("xcb") || p.startsWith(QLatin1String("wayland"));
    }();
    return keycodes;
}

}  // namespace

EditView::EditView(EditControl* model, QWidget* parent, const QFont* font)
    : QWidget(parent),
      model_(model),
      vbar_(new KeptScrollBar(Qt::Vertical, this)),
      hbar_(new KeptScrollBar(Qt::Horizontal, this)),
      blink_(new QTimer(this)),
      glyphs_(new Glyphs),
      lineBuf_(EditControl::kMaxText + 1) {
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Dead keys, the compose key and input method editors type through the input method.
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::IBeamCursor);
    fg_ = palette().color(QPalette::Text);
    bg_ = palette().color(QPalette::Base);
    sink_ = modelSink(model_);
    vbar_->setFocusPolicy(Qt::NoFocus);
    hbar_->setFocusPolicy(Qt::NoFocus);
    vbar_->setCursor(Qt::ArrowCursor);
    hbar_->setCursor(Qt::ArrowCursor);
    connect(vbar_, &QScrollBar::actionTriggered, this, [this](int a) { barAction(true, a); });
    connect(hbar_, &QScrollBar::actionTriggered, this, [this](int a) { barAction(false, a); });
    // A bar the user moved is put back where the model is (the model moves it, by the messages).
    auto putBack = [this](int) {
        bars_.fill(-1);
        syncBars();
    };
    connect(vbar_, &QScrollBar::valueChanged, this, putBack);
    connect(hbar_, &QScrollBar::valueChanged, this, putBack);
    connect(blink_, &QTimer::timeout, this, [this]() {
        if (caretHeld_) {
            caretHeld_ = false;
            return;
        }
        caretOn_ = !caretOn_;
        update(caretRect());
    });
    flashTime_ = QApplication::cursorFlashTime();
    connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this, [this](int ms) {
        flashTime_ = ms;
        blink_->stop();
        restartBlink();
    });
    readStyle();
    model_->SetView(this);
    if (font) setFont(*font);
    updateMetrics();
    layoutBars();
}

EditView::~EditView() {
    // Detaches first, so that the model does not go on notifying a view that is gone.
    if (model_) model_->SetView(nullptr);
    delete glyphs_;
}

EditView::Sink EditView::modelSink(EditControl* model) {
    return [model](TMessage& m) { model->HandleMessage(m); };
}

// An empty sink restores direct delivery to the model, which is how a caller removes its own.
void EditView::setSink(Sink sink) { sink_ = sink ? std::move(sink) : modelSink(model_); }

void EditView::setColors(COLORREF text, COLORREF background) {
    QColor f = toColor(text), b = toColor(background);
    if (f == fg_ && b == bg_) return;
    fg_ = f;
    bg_ = b;
    if (painting_)
        recoloured_ = true;  // the paint under way uses them
    else
        update();
}

COLORREF EditView::textColor() const { return fromColor(fg_); }
COLORREF EditView::backgroundColor() const { return fromColor(bg_); }

// Room for both bars is set aside at the right and bottom even when there is nothing to scroll:
// 300 by 200 with an extent of 16 leaves 284 by 184. A widget smaller than the bars gives 0, not a
// negative size.
QRect EditView::textArea() const {
    return QRect(0, 0, std::max(0, width() - barExtent_), std::max(0, height() - barExtent_));
}

void EditView::readStyle() { barExtent_ = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }

// A direct call, not a posted event: the sink runs before this returns, and may notify the view
// meanwhile. Whatever it writes into the message is dropped.
void EditView::send(UINT message, UINT wParam, LONG lParam) {
    TMessage m;
    m.Message = message;
    m.WParam = wParam;
    m.LParam = lParam;
    if (sink_) sink_(m);
}

// ---------------------------------------------------------------------------------------------
// Metrics and scroll bars

void EditView::layoutBars() {
    const int ext = barExtent_;
    QRect a = textArea();
    vbar_->setGeometry(a.width(), 0, ext, a.height());
    hbar_->setGeometry(0, a.height(), a.width(), ext);
    // The model learns the new size before syncBars asks it for the number of visible lines.
    model_->SetViewSize(a.width(), a.height());
    syncBars();
}

void EditView::syncBars() {
    const int ave = model_->GetAveCharWidth();
    const int chars = (model_->GetMaxLineWidth() + ave - 1) / ave;
    // A bar's range ends where the last page begins (a text shorter than the window has none to
    // scroll through, its thumb fills the track), or where the view is when it went past it.
    const int lines = model_->GetVisibleLines(), first = model_->GetFirstVisibleLine();
    const int columns = std::max(1, textArea().width() / ave);
    const int offset = (model_->GetHorizontalOffset() + ave - 1) / ave;
    const std::array<int, 6> bars = {std::max(first, model_->GetNumLines() - lines),     lines,   first,
                                     std::max(offset, std::min(chars, 32767) - columns), columns, offset};
    if (bars == bars_) return;  // most edits change none of them
    bars_ = bars;
    QSignalBlocker bv(vbar_), bh(hbar_);
    vbar_->setRange(0, bars[0]);
    vbar_->setPageStep(bars[1]);
    vbar_->setSingleStep(1);
    vbar_->setValue(bars[2]);
    hbar_->setRange(0, bars[3]);
    hbar_->setPageStep(bars[4]);
    hbar_->setSingleStep(1);
    hbar_->setValue(bars[5]);
}

// Turns a slider action into a scroll message. The bar's own move does not last: once its value
// changes, the handler connected in the constructor sets it to where the model stands.
void EditView::barAction(bool vertical, int action) {
    QScrollBar* bar = vertical ? vbar_ : hbar_;
    UINT code;
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            // The vertical codes serve both bars, since the Windows horizontal ones, such as
            // SB_LINERIGHT, have the same numbers.
            code = SB_LINEDOWN;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            code = SB_LINEUP;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = SB_PAGEDOWN;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = SB_PAGEUP;
            break;
        case QAbstractSlider::SliderToMinimum:
            code = SB_TOP;
            break;
        case QAbstractSlider::SliderToMaximum:
            code = SB_BOTTOM;
            break;
        case QAbstractSlider::SliderMove:
            code = SB_THUMBTRACK;
            break;
        default:
            return;
    }
    // When actionTriggered is emitted, sliderPosition already holds the target while value() is
    // still the old one.
    send(vertical ? WM_VSCROLL : WM_HSCROLL, code, MAKELONG(bar->sliderPosition(), 0));
}

// ---------------------------------------------------------------------------------------------
// Notifications from the model

void EditView::editChanged(int firstLine, int lastLine) {
    // The rectangle's right and bottom lie just outside it, so plain differences give the width
    // and height. The bars are checked too, as an edit can change the line count or the widest
    // line.
    RECT r = model_->LinesRect(firstLine, lastLine);
    update(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    syncBars();
}

void EditView::editScrolled() {
    update();
    syncBars();
}

void EditView::editCaretMoved() {
    update(lastCaret_);
    caretOn_ = true;
    lastCaret_ = caretRect();
    update(lastCaret_);
    restartBlink();
    if (!preedit_.isEmpty()) update(preeditRect());
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

QRect EditView::caretRect() const {
    POINT p = model_->GetCaretPoint();
    return QRect(p.x, p.y, kCaretWidth, model_->GetLineHeight());
}

void EditView::restartBlink() {
    // A flash time of 0 or less means the platform wants no blinking.
    if (!hasFocus() || flashTime_ <= 0) {
        blink_->stop();
    } else if (blink_->isActive()) {
        // A running timer is not restarted on each move; the flag makes its next tick pass without
        // effect.
        caretHeld_ = true;
    } else {
        caretHeld_ = false;
        // The flash time covers one on and one off phase, so 1000 ms gives a tick every 500 ms.
        blink_->start(flashTime_ / 2);
    }
}

void EditView::resizeEvent(QResizeEvent*) { layoutBars(); }

void EditView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateMetrics();
    if (event->type() == QEvent::StyleChange) {
        // The extent may differ in the new style and must be read before the bars are placed by
        // it.
        readStyle();
        layoutBars();
    }
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Keys

UINT EditView::virtualKey(const QKeyEvent* e) {
    // Order matters here: keypad keys are tried first, because Qt gives Plus or Minus the same
    // code on both parts of the keyboard. Keypad keys not listed there, such as Home, go on to the
    // general switch. A result of 0 means that no key message is sent, though the key may still
    // type characters.
    const int key = e->key();
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>(key);
    // Qt's digit and letter codes equal the Windows ones, so only keypad digits need converting:
    // keypad 7 gives VK_NUMPAD0 + 7.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? VK_NUMPAD0 + static_cast<UINT>(key - Qt::Key_0) : static_cast<UINT>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    if (keypad) {
        switch (key) {
            case Qt::Key_Asterisk:
                return VK_MULTIPLY;
            case Qt::Key_Plus:
                return VK_ADD;
            case Qt::Key_Minus:
                return VK_SUBTRACT;
            case Qt::Key_Period:
            case Qt::Key_Comma:
                return VK_DECIMAL;
            case Qt::Key_Slash:
                return VK_DIVIDE;
            case Qt::Key_Clear:
                return 0x0C;
            default:
                break;
        }
    }
    switch (key) {
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as a key of its own; for the control it is Tab with Shift down.
        case Qt::Key_Backtab:
            return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Space:
            return VK_SPACE;
        case Qt::Key_PageUp:
            return VK_PRIOR;
        case Qt::Key_PageDown:
            return VK_NEXT;
        case Qt::Key_End:
            return VK_END;
        case Qt::Key_Home:
            return VK_HOME;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Insert:
            return VK_INSERT;
        case Qt::Key_Delete:
            return VK_DELETE;
        case Qt::Key_Pause:
            return VK_PAUSE;
        case Qt::Key_Shift:
            return VK_SHIFT;
        case Qt::Key_Control:
            return VK_CONTROL;
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
            return VK_MENU;
        case Qt::Key_CapsLock:
            return VK_CAPITAL;
        case Qt::Key_NumLock:
            return VK_NUMLOCK;
        case Qt::Key_ScrollLock:
            return VK_SCROLL;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return VK_LWIN;
        case Qt::Key_Semicolon:
        case Qt::Key_Colon:
            return VK_OEM_1;
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            return VK_OEM_PLUS;
        case Qt::Key_Comma:
        case Qt::Key_Less:
            return VK_OEM_COMMA;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            return VK_OEM_MINUS;
        case Qt::Key_Period:
        case Qt::Key_Greater:
            return VK_OEM_PERIOD;
        case Qt::Key_Slash:
        case Qt::Key_Question:
            return VK_OEM_2;
        case Qt::Key_QuoteLeft:
        case Qt::Key_AsciiTilde:
            return VK_OEM_3;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft:
            return VK_OEM_4;
        case Qt::Key_Backslash:
        case Qt::Key_Bar:
            return VK_OEM_5;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight:
            return VK_OEM_6;
        case Qt::Key_Apostrophe:
        case Qt::Key_QuoteDbl:
            return VK_OEM_7;
        // Qt names a shifted key by its symbol, Windows by the key itself; the symbols are put
        // back on the digits where a US keyboard has them, so Shift+1 is '1'.
        case Qt::Key_Exclam:
            return '1';
        case Qt::Key_At:
            return '2';
        case Qt::Key_NumberSign:
            return '3';
        case Qt::Key_Dollar:
            return '4';
        case Qt::Key_Percent:
            return '5';
        case Qt::Key_AsciiCircum:
            return '6';
        case Qt::Key_Ampersand:
            return '7';
        case Qt::Key_Asterisk:
            return '8';
        case Qt::Key_ParenLeft:
            return '9';
        case Qt::Key_ParenRight:
            return '0';
        default:
            break;
    }
    // A key of another layout: name it by its place on the keyboard.
    quint32 native = e->nativeScanCode();
    if (native > 8 && nativeIsKeycode()) return vkOfScan(static_cast<int>(native - 8));
    return 0;
}

// Builds the lParam of a key message. Pressing A, scan code 0x1E, gives 0x001E0001: a repeat count
// of 1 and the scan code in bits 16 to 23. Its release gives 0xC01E0001.
LONG EditView::keyData(const QKeyEvent* e, UINT vk, bool release) {
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    int scan = 0;
    bool extended = false;
    quint32 native = e->nativeScanCode();
    if (native > 8 && nativeIsKeycode()) {
        // X keycodes are the kernel's key codes plus 8; below 89 those equal the PC scan codes.
        int s = static_cast<int>(native) - 8;
        // Higher codes differ from the PC ones and go through the table instead: Home has keycode
        // 110, so s is 102, and scanOfVk gives 0x47 with the prefix.
        if (s >= 1 && s <= 88) scan = s;
    }
    if (scan == 0) scan = scanOfVk(vk, keypad, extended);
    DWORD d = 1u | (static_cast<DWORD>(scan & 0xFF) << 16);
    if (extended) d |= KF_EXTENDED_BIT;
    if (e->modifiers() & Qt::AltModifier) d |= 1u << 29;
    // A release sets bit 31 and also bit 30, which says the key was down before; a repeated press
    // sets bit 30 alone.
    if (release)
        d |= 3u << 30;
    else if (e->isAutoRepeat())
        d |= 1u << 30;
    return static_cast<LONG>(d);
}

std::vector<unsigned short> EditView::typedChars(const QKeyEvent* e) {
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;
    // These keys are decided by key code, not by the event's text, and before the Ctrl rules
    // below: Ctrl+Enter types 10, Ctrl+Backspace 127 and Ctrl+Tab nothing.
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return {static_cast<unsigned short>(ctrl ? 10 : 13)};
        case Qt::Key_Backspace:
            return {static_cast<unsigned short>(ctrl ? 127 : 8)};
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (ctrl) return {};
            return {9};
        case Qt::Key_Escape:
            return {27};
        case Qt::Key_Space:
            return {32};
        default:
            break;
    }
    const QString text = e->text();
    // Ctrl together with Alt is left out, so that a character typed with the pair comes from the
    // text below. Ctrl alone with C gives 3.
    if (ctrl && !alt) {
        // Ctrl with a letter types the control character, whether or not the toolkit gave it.
        if (key >= Qt::Key_A && key <= Qt::Key_Z) return {static_cast<unsigned short>(key - Qt::Key_A + 1)};
        if (key == Qt::Key_BracketLeft) return {27};
        if (key == Qt::Key_Backslash) return {28};
        if (key == Qt::Key_BracketRight) return {29};
        if (!text.isEmpty() && text[0].unicode() < 32) return {text[0].unicode()};
        return {};
    }
    std::vector<unsigned short> out;
    // One key can type several units; a surrogate pair stays as two here and is joined by
    // charToSend.
    for (QChar ch : text) {
        unsigned short u = ch.unicode();
        if (u < 32 || u == 127) continue;  // Delete and the like type nothing
        out.push_back(u);
    }
    return out;
}

bool EditView::event(QEvent* event) {
    // A key that types a character is the control's: the window's shortcuts (accelerators,
    // the menus' Alt letters) are not looked through for it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(event);
        const QString text = k->text();
        // Shift is missing from the mask on purpose of the test: capitals and shifted symbols are
        // typed characters too. Once accepted, the key arrives as an ordinary KeyPress.
        if (!(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
            !text.isEmpty() && text.at(0).isPrint()) {
            event->accept();
            return true;
        }
    }
    // Tab is a character for the control, not a move of the focus.
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QWidget::event(event);
}

// The key state is brought up to date first, then the key-down message goes out, then one
// character message for each character typed, so a handler that asks for Shift or Ctrl sees them
// as they were for this key.
void EditView::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    const UINT vk = virtualKey(e);
    e->accept();
    if (isModifierKey(key)) {
        if (vk) SetKeyDown(static_cast<int>(vk), true);
        // The lock flips once per press; auto-repeat would flip it back and forth while the key is
        // held.
        if (key == Qt::Key_CapsLock && !e->isAutoRepeat())
            SetKeyToggled(VK_CAPITAL, !(GetKeyState(VK_CAPITAL) & 1));
        return;
    }
    const Qt::KeyboardModifiers mods = e->modifiers();
    // Taken from the event each time, because a modifier may have been pressed or released while
    // another window had the focus.
    SetKeyDown(VK_SHIFT, mods & Qt::ShiftModifier);
    SetKeyDown(VK_CONTROL, mods & Qt::ControlModifier);
    SetKeyDown(VK_MENU, mods & Qt::AltModifier);
    const QString text = e->text();
    if (key >= Qt::Key_A && key <= Qt::Key_Z && text.size() == 1 && text[0].isLetter()) {
        // The letter's case against Shift tells the Caps Lock state.
        bool upper = text[0].isUpper();
        // 'A' without Shift or 'a' with Shift means the lock is on; 'A' with Shift means it is
        // off. This corrects the tracked state if the lock was changed elsewhere.
        SetKeyToggled(VK_CAPITAL, upper != bool(mods & Qt::ShiftModifier));
    }
    // Alt alone makes it a system key; Ctrl+Alt counts as ordinary typing, in line with
    // typedChars.
    const bool sys = (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier);
    const LONG data = keyData(e, vk, false);
    if (vk) {
        SetKeyDown(static_cast<int>(vk), true);
        send(sys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, data);
    }
    const std::vector<unsigned short> units = typedChars(e);
    for (size_t i = 0; i < units.size(); ++i) {
        int ch = charToSend(units, i, model_->IsUtf8());
        if (ch < 0) {
            // A character the text cannot hold beeps and is skipped, and the rest of the key's
            // characters are still sent.
            MessageBeep(0);
            continue;
        }
        send(sys ? WM_SYSCHAR : WM_CHAR, static_cast<UINT>(ch), data);
    }
}

void EditView::keyReleaseEvent(QKeyEvent* e) {
    const UINT vk = virtualKey(e);
    e->accept();
    if (isModifierKey(e->key())) {
        if (vk && vk != VK_CAPITAL) SetKeyDown(static_cast<int>(vk), false);
        return;
    }
    if (e->isAutoRepeat()) return;  // a held key is released once, at the end
    // Modifiers are refreshed here as on a press, before the message goes out.
    SetKeyDown(VK_SHIFT, e->modifiers() & Qt::ShiftModifier);
    SetKeyDown(VK_CONTROL, e->modifiers() & Qt::ControlModifier);
    SetKeyDown(VK_MENU, e->modifiers() & Qt::AltModifier);
    if (!vk) return;
    SetKeyDown(static_cast<int>(vk), false);
    const bool sys = (e->modifiers() & Qt::AltModifier) && !(e->modifiers() & Qt::ControlModifier);
    send(sys ? WM_SYSKEYUP : WM_KEYUP, vk, keyData(e, vk, true));
}

// ---------------------------------------------------------------------------------------------
// Input method

void EditView::inputMethodEvent(QInputMethodEvent* e) {
    e->accept();
    // The composition goes before the commit is typed: the caret it is shown at moves.
    setPreedit(e->preeditString());
    if (!e->commitString().isEmpty()) typeCommitted(e->commitString());
}

void EditView::typeCommitted(const QString& text) {
    std::vector<unsigned short> units;
    for (QChar ch : text) {
        const unsigned short u = ch.unicode();
        if (u >= 32 && u != 127) units.push_back(u);  // line breaks and controls type nothing
    }
    const bool utf8 = model_->IsUtf8();
    std::vector<int> chars;
    for (size_t i = 0; i < units.size(); ++i) {
        const size_t at = i;
        const int ch = charToSend(units, i, utf8);
        if (ch >= 0) {
            chars.push_back(ch);
            continue;
        }
        if (utf8) {
            MessageBeep(0);
            continue;
        }
        // A Windows-1252 text takes none of it, as it takes no paste of such a character.
        unsigned cp = units[at];
        if (QChar::isHighSurrogate(cp) && at + 1 < units.size() && QChar::isLowSurrogate(units[at + 1]))
            cp = QChar::surrogateToUcs4(static_cast<char16_t>(cp), units[at + 1]);
        model_->RefuseTyped(cp);
        return;
    }
    for (int ch : chars) send(WM_CHAR, static_cast<UINT>(ch), 1);
}

QRect EditView::preeditRect() const {
    const QRect c = caretRect();
    return QRect(c.left(), c.top(), QFontMetrics(font()).horizontalAdvance(preedit_) + kCaretWidth,
                 c.height());
}

void EditView::setPreedit(const QString& text) {
    if (text == preedit_) return;
    if (!preedit_.isEmpty()) update(preeditRect());
    preedit_ = text;
    if (!preedit_.isEmpty()) update(preeditRect());
}

QVariant EditView::inputMethodQuery(Qt::InputMethodQuery query) const {
    const int caret = model_->GetCaret();
    const int line = model_->GetLineFromPos(caret);
    const int start = model_->GetLineIndex(line);
    // Positions in the caret's line, in the toolkit's units.
    auto textOf = [&](int from, int to) {
        std::vector<char> bytes(static_cast<size_t>(std::max(0, to - from)) + 1);
        model_->GetSubText(bytes.data(), from, to);
        return model_->IsUtf8() ? platform::utf8TextFromBytes(bytes.data(), std::strlen(bytes.data()))
                                : platform::cp1252TextFromBytes(bytes.data(), std::strlen(bytes.data()));
    };
    auto inLine = [&](int pos) {
        pos = std::max(start, std::min(pos, start + model_->GetLineLength(line)));
        return static_cast<int>(textOf(start, pos).size());
    };
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImCursorRectangle:
            return preedit_.isEmpty() ? caretRect() : preeditRect();
        case Qt::ImFont:
            return font();
        case Qt::ImCursorPosition:
            return inLine(caret);
        case Qt::ImAnchorPosition:
            return inLine(model_->GetAnchor());
        case Qt::ImSurroundingText:
            return textOf(start, start + model_->GetLineLength(line));
        case Qt::ImCurrentSelection: {
            int lo, hi;
            model_->GetSelection(lo, hi);
            return textOf(lo, hi);
        }
        case Qt::ImHints:
            return static_cast<int>(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
        default:
            return QWidget::inputMethodQuery(query);
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse and focus

void EditView::sendMouse(UINT message, QMouseEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers();
    SetKeyDown(VK_SHIFT, mods & Qt::ShiftModifier);
    SetKeyDown(VK_CONTROL, mods & Qt::ControlModifier);
    // Qt's buttons() gives the state after the event, so a button's flag is set in its press
    // message and clear in its release.
    UINT flags = 0;
    if (e->buttons() & Qt::LeftButton) flags |= MK_LBUTTON;
    if (e->buttons() & Qt::RightButton) flags |= MK_RBUTTON;
    if (e->buttons() & Qt::MiddleButton) flags |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) flags |= MK_SHIFT;
    if (mods & Qt::ControlModifier) flags |= MK_CONTROL;
    QPoint pt = e->position().toPoint();
    // Each coordinate travels in 16 bits and a drag can leave the widget on any side: 40000 would
    // arrive as -25536, so it is held at 32767.
    int x = std::max(-32768, std::min(pt.x(), 32767));
    int y = std::max(-32768, std::min(pt.y(), 32767));
    send(message, flags, MAKELONG(x, y));
}

void EditView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        sendMouse(WM_LBUTTONDOWN, e);
    else if (e->button() == Qt::RightButton)
        sendMouse(WM_RBUTTONDOWN, e);
    else if (e->button() == Qt::MiddleButton)
        sendMouse(WM_MBUTTONDOWN, e);
    e->accept();
}

void EditView::mouseMoveEvent(QMouseEvent* e) {
    sendMouse(WM_MOUSEMOVE, e);
    e->accept();
}

void EditView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        sendMouse(WM_LBUTTONUP, e);
    else if (e->button() == Qt::RightButton)
        sendMouse(WM_RBUTTONUP, e);
    e->accept();
}

void EditView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        sendMouse(WM_LBUTTONDBLCLK, e);
    else if (e->button() == Qt::RightButton)
        sendMouse(WM_RBUTTONDOWN, e);
    e->accept();
}

void EditView::wheelEvent(QWheelEvent* e) {
    QPoint d = e->angleDelta();
    // A touchpad that tells only pixels: a notch is the lines it scrolls.
    if (d.isNull() && !e->pixelDelta().isNull())
        d = e->pixelDelta() * WHEEL_DELTA / (EditControl::kWheelLines * model_->GetLineHeight());
    bool horizontal = (e->modifiers() & Qt::ShiftModifier) && d.x() == 0;
    bool sideways = horizontal || d.x() != 0;
    int& acc = sideways ? wheelX_ : wheelY_;
    acc += horizontal ? d.y() : (d.x() != 0 ? d.x() : d.y());
    // A touchpad turns in small steps: they add up to notches.
    while (acc >= WHEEL_DELTA || acc <= -WHEEL_DELTA) {
        const int notch = acc > 0 ? WHEEL_DELTA : -WHEEL_DELTA;
        acc -= notch;
        if (sideways) {
            for (int i = 0; i < EditControl::kWheelLines; ++i)
                send(WM_HSCROLL, notch > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
        } else {
            UINT flags = 0;
            if (e->modifiers() & Qt::ShiftModifier) flags |= MK_SHIFT;
            if (e->modifiers() & Qt::ControlModifier) flags |= MK_CONTROL;
            send(WM_MOUSEWHEEL, MAKELONG(flags, notch), 0);
        }
    }
    e->accept();
}

// Only the caret shows the focus: no repaint of the whole view (QWidget's own handlers).
void EditView::focusInEvent(QFocusEvent*) {
    // Starts lit, so the caret shows as soon as the focus arrives and not after the first tick.
    caretOn_ = true;
    restartBlink();
    update(caretRect());
}

void EditView::focusOutEvent(QFocusEvent*) {
    // Without the focus the timer has nothing to toggle; repainting the caret's rectangle brings
    // the screen in line with the lost focus.
    blink_->stop();
    update(caretRect());
}
