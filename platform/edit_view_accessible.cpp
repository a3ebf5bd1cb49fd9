#include "platform/edit_view_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <algorithm>
#include <functional>
#include <string>

#include "platform/cp1252.h"
#include "platform/edit_control.h"
#include "platform/edit_view.h"
#include "platform/utf8.h"

namespace {

std::function<void(QAccessibleEvent*)>& testSink() {
    static std::function<void(QAccessibleEvent*)> sink;
    return sink;
}

bool listening() { return QAccessible::isActive() || testSink(); }

// Notifications that came while nobody listened: what the last events told may be out of date.
unsigned long unheard = 0;

void send(QAccessibleEvent* e) {
    if (testSink())
        testSink()(e);
    else
        QAccessible::updateAccessibility(e);
}

// The control's bytes where they are held (either side of its gap), for one call in which the
// text does not change.
class Bytes {
public:
    explicit Bytes(const EditControl& m) : utf8_(m.IsUtf8()) {
        const char *first, *second;
        m.GetPieces(first, firstLen_, second, secondLen_);
        first_ = reinterpret_cast<const unsigned char*>(first);
        second_ = reinterpret_cast<const unsigned char*>(second);
        len_ = firstLen_ + secondLen_;
    }
    int size() const { return len_; }
    int operator[](int i) const {
        if (i < 0 || i >= len_) return -1;
        return i < firstLen_ ? first_[i] : second_[i - firstLen_];
    }
    bool crLf(int i) const { return (*this)[i] == '\r' && (*this)[i + 1] == '\n'; }

    // The character at pos as a reader is given it, in *cp; answers its length in bytes.
    int charAt(int pos, unsigned* cp) const {
        const int b = (*this)[pos];
        if (b < 0) {
            *cp = 0;
            return 0;
        }
        if (b == '\r' && (*this)[pos + 1] == '\n') {
            *cp = '\n';
            return 2;
        }
        if (b == '\t') {
            *cp = '\t';
            return 1;
        }
        if (b < 32) {
            *cp = 0x2400 + static_cast<unsigned>(b);  // a control picture, as the view draws a mark
            return 1;
        }
        if (b == 127) {
            *cp = 0x2421;
            return 1;
        }
        if (!utf8_ || b < 0x80) {
            *cp = Cp1252ToUnicode(static_cast<unsigned char>(b));
            return 1;
        }
        unsigned char s[4];
        int n = 0;
        for (; n < 4 && pos + n < len_; ++n) s[n] = static_cast<unsigned char>((*this)[pos + n]);
        int k = Utf8Decode(s, n, cp);
        if (k > 0) return k;
        *cp = 0xFFFD;
        return 1;
    }
    // The start of the character that holds the byte at pos (pos itself at a boundary).
    int charStart(int pos) const {
        if (pos > 0 && crLf(pos - 1)) return pos - 1;
        if (!utf8_) return pos;
        for (int back = 1; back <= 3 && pos - back >= 0; ++back) {
            const int b = (*this)[pos - back];
            if (b < 0x80 || !Utf8IsContinuation(static_cast<unsigned char>(b))) {
                unsigned cp;
                if (b >= 0xC0 && charAt(pos - back, &cp) > back) return pos - back;
                break;
            }
        }
        return pos;
    }
    // The start of the character before the boundary pos.
    int prevStart(int pos) const { return pos <= 0 ? 0 : charStart(pos - 1); }
    // The end of the character at the boundary pos.
    int nextEnd(int pos) const {
        unsigned cp;
        return pos + charAt(pos, &cp);
    }

    static int unitsOf(unsigned cp) { return cp > 0xFFFF ? 2 : 1; }

    // The units from the boundary from to pos (a position inside a character counts up to its
    // start).
    int units(int from, int pos) const {
        pos = std::max(0, std::min(pos, len_));
        int n = 0;
        unsigned cp;
        for (int p = from; p < pos;) {
            const int k = charAt(p, &cp);
            if (p + k > pos) break;
            n += unitsOf(cp);
            p += k;
        }
        return n;
    }
    // The byte position of the unit offset (the end of the text past its last unit), counted
    // from the boundary from, which is at fromUnits.
    int posOfUnits(int units, int from, int fromUnits) const {
        int p = from, u = fromUnits;
        unsigned cp;
        while (p < len_ && u < units) {
            const int n = charAt(p, &cp);
            if (u + unitsOf(cp) > units) break;
            u += unitsOf(cp);
            p += n;
        }
        return p;
    }
    // The characters of [from, to), from a boundary.
    QString text(int from, int to) const {
        QString q;
        to = std::min(to, len_);
        if (from < to) q.reserve(to - from);
        unsigned cp;
        for (int p = std::max(0, from); p < to;) {
            const int n = charAt(p, &cp);
            if (cp > 0xFFFF) {
                q += QChar(QChar::highSurrogate(cp));
                q += QChar(QChar::lowSurrogate(cp));
            } else {
                q += QChar(static_cast<char16_t>(cp));
            }
            p += n;
        }
        return q;
    }

private:
    const unsigned char* first_;
    const unsigned char* second_;
    int firstLen_;
    int secondLen_;
    int len_;
    bool utf8_;
};

// A reader's text as the control's bytes: "\n" as CR LF, characters in the text's set; false
// when a character has no place in it.
bool bytesOf(const QString& text, bool utf8, std::string& out) {
    out.clear();
    for (char32_t cp : text.toUcs4()) {
        if (cp == '\n') {
            out += "\r\n";
            continue;
        }
        if (cp == 0) return false;
        if (utf8) {
            char b[4];
            int k = Utf8Encode(static_cast<unsigned>(cp), b);
            if (k == 0) return false;
            out.append(b, static_cast<size_t>(k));
        } else {
            int b = cp > 0xFFFF ? -1 : UnicodeToCp1252(static_cast<unsigned short>(cp));
            if (b <= 0) return false;
            out += static_cast<char>(b);
        }
    }
    return true;
}

class EditViewAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit EditViewAccessible(EditView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiLine = true;
        s.selectableText = true;
        s.focusable = true;
        if (model().IsReadOnly())
            s.readOnly = true;
        else
            s.editable = true;
        return s;
    }

    // Selection and caret.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        int lo, hi;
        model().GetSelection(lo, hi);
        if (index != 0 || lo == hi) return;
        Bytes b(model());
        *start = unitsAt(b, lo);
        *end = *start + b.units(lo, hi);
    }
    int selectionCount() const override {
        int lo, hi;
        model().GetSelection(lo, hi);
        return lo == hi ? 0 : 1;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index != 0) return;
        const int caret = model().GetCaret();
        model().SetSelection(caret, caret);
    }
    void setSelection(int index, int start, int end) override {
        if (index != 0) return;
        Bytes b(model());
        const int from = posAt(b, start), to = posAt(b, end);
        model().SetSelection(from, to);
    }
    int cursorPosition() const override { return unitsAt(Bytes(model()), model().GetCaret()); }
    void setCursorPosition(int position) override {
        const int p = posAt(Bytes(model()), position);
        model().SetSelection(p, p);
    }

    // Text.
    QString text(int start, int end) const override {
        Bytes b(model());
        if (end < 0) end = unitsAt(b, b.size());
        if (start < 0 || end <= start) return QString();
        const int from = posAt(b, start);
        return b.text(from, posAt(b, end));
    }
    int characterCount() const override {
        Bytes b(model());
        return unitsAt(b, b.size());
    }
    QRect characterRect(int offset) const override {
        const EditControl& m = model();
        Bytes b(m);
        const int p = posAt(b, offset);
        const POINT at = m.PointFromPos(p);
        int w = m.GetAveCharWidth();
        unsigned cp;
        if (p < b.size() && !b.crLf(p)) {
            const int next = p + b.charAt(p, &cp);
            const POINT after = m.PointFromPos(next);
            if (after.y == at.y && after.x > at.x) w = after.x - at.x;
        }
        const QPoint topLeft = view()->mapToGlobal(QPoint(at.x, at.y));
        return QRect(topLeft, QSize(w, m.GetLineHeight()));
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = view()->mapFromGlobal(point);
        if (!view()->textArea().contains(local)) return -1;
        const EditControl& m = model();
        int p = m.PosFromPoint(local.x(), local.y());
        // The nearest boundary may be after the character under the point.
        const int line = m.GetLineFromPos(p);
        if (p > m.GetLineIndex(line) && m.PointFromPos(p).x > local.x()) p = m.PrevCharPos(p);
        return unitsAt(Bytes(m), p);
    }
    void scrollToSubstring(int start, int end) override {
        EditControl& m = model();
        Bytes b(m);
        const int from = posAt(b, start);
        const int to = posAt(b, std::max(start, end));
        int first, last;
        m.GetVisibleRange(first, last);
        const int top = m.GetLineFromPos(from), bottom = m.GetLineFromPos(to);
        if (top < first)
            m.Scroll(0, top - first);
        else if (bottom > last)
            m.Scroll(0, std::min(top - first, bottom - last));
    }
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = std::max(0, offset);
        return QString();
    }

    // Editing, refused in a read-only text.
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        EditControl& m = model();
        if (m.IsReadOnly()) return;
        std::string bytes;
        if (!bytesOf(text, m.IsUtf8(), bytes)) return;
        Bytes b(m);
        const int from = posAt(b, start);
        const int to = posAt(b, std::max(start, end));
        m.SetSelection(from, to);
        if (bytes.empty())
            m.DeleteSubText(from, to);
        else
            m.Insert(bytes.c_str());
    }

    // Events. After notifications nobody heard, the selection is taken as it is (before a
    // change: as it was), and the next caret position is told whatever it is.
    void catchUp() {
        if (heard_ == unheard) return;
        heard_ = unheard;
        int lo, hi;
        model().GetSelection(lo, hi);
        Bytes b(model());
        selStart_ = unitsAt(b, lo);
        selEnd_ = selStart_ + b.units(lo, hi);
        caret_ = -1;
    }

    void replacing(int pos, int removedLen) {
        catchUp();
        Bytes b(model());
        // The span takes a character more on either side: a change can join a CR to an LF, or
        // part them, at its ends.
        start_ = b.prevStart(b.charStart(pos));
        int end = b.charStart(std::min(b.size(), pos + removedLen));
        if (end < pos + removedLen) end = b.nextEnd(end);
        if (end < b.size()) end = b.nextEnd(end);
        while (end < b.size() && Utf8IsContinuation(static_cast<unsigned char>(b[end]))) ++end;
        startUnits_ = unitsAt(b, start_);  // and nothing changes before that line's start
        tail_ = b.size() - end;
        before_ = b.text(start_, end);
        pending_ = true;
    }

    void replaced() {
        if (!pending_) return;
        pending_ = false;
        Bytes b(model());
        const QString after = b.text(start_, b.size() - tail_);
        QString before;
        before.swap(before_);
        // Only what differs.
        int head = 0;
        const int most = static_cast<int>(std::min(before.size(), after.size()));
        while (head < most && before[head] == after[head]) ++head;
        if (head > 0 && before[head - 1].isHighSurrogate()) --head;
        int tail = 0;
        while (tail < most - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
            ++tail;
        if (tail > 0 && before[before.size() - tail].isLowSurrogate()) --tail;
        const QString removed = before.mid(head, before.size() - head - tail);
        const QString inserted = after.mid(head, after.size() - head - tail);
        const int at = startUnits_ + head;
        if (!removed.isEmpty() && !inserted.isEmpty()) {
            QAccessibleTextUpdateEvent e(view(), at, removed, inserted);
            send(&e);
        } else if (!removed.isEmpty()) {
            QAccessibleTextRemoveEvent e(view(), at, removed);
            send(&e);
        } else if (!inserted.isEmpty()) {
            QAccessibleTextInsertEvent e(view(), at, inserted);
            send(&e);
        }
    }

    void caretMoved() {
        catchUp();
        const EditControl& m = model();
        Bytes b(m);
        int lo, hi;
        m.GetSelection(lo, hi);
        const int loUnits = unitsAt(b, lo);
        const int hiUnits = loUnits + b.units(lo, hi);
        const int caret = m.GetCaret() == lo ? loUnits : hiUnits;
        if (loUnits != selStart_ || hiUnits != selEnd_) {
            const bool was = selStart_ != selEnd_;
            selStart_ = loUnits;
            selEnd_ = hiUnits;
            if (was || loUnits != hiUnits) {
                QAccessibleTextSelectionEvent e(view(), loUnits, hiUnits);
                e.setCursorPosition(caret);
                send(&e);
            }
        }
        if (caret != caret_) {
            caret_ = caret;
            QAccessibleTextCursorEvent e(view(), caret);
            send(&e);
        }
    }

private:
    EditView* view() const { return static_cast<EditView*>(widget()); }
    EditControl& model() const { return *view()->model(); }

    // The units before pos, counted from the line start seen last (which moves to pos's line):
    // a change is heard before it is made and moves it to the change's line first, so the text
    // before it never changes unseen; after notifications nobody heard it starts again at 0.
    int unitsAt(const Bytes& b, int pos) const {
        checkKnown();
        const EditControl& m = model();
        pos = std::max(0, std::min(pos, b.size()));
        const int line = m.GetLineIndex(m.GetLineFromPos(pos));
        if (line >= knownPos_)
            knownUnits_ += b.units(knownPos_, line);
        else
            knownUnits_ -= b.units(line, knownPos_);
        knownPos_ = line;
        return knownUnits_ + b.units(line, pos);
    }
    // The byte position of a unit offset.
    int posAt(const Bytes& b, int units) const {
        checkKnown();
        units = std::max(0, units);
        return units >= knownUnits_ ? b.posOfUnits(units, knownPos_, knownUnits_) : b.posOfUnits(units, 0, 0);
    }
    void checkKnown() const {
        if (knownAt_ == unheard && knownUtf8_ == model().IsUtf8()) return;
        knownAt_ = unheard;
        knownUtf8_ = model().IsUtf8();
        knownPos_ = knownUnits_ = 0;
    }
    mutable int knownPos_ = 0;
    mutable int knownUnits_ = 0;
    mutable unsigned long knownAt_ = ~0ul;
    mutable bool knownUtf8_ = false;

    // A change under way: the span's first byte, the units before it, the bytes after it
    // (which the change leaves alone) and its characters before the change.
    bool pending_ = false;
    int start_ = 0;
    int startUnits_ = 0;
    int tail_ = 0;
    QString before_;
    // What the last events told, and the count of unheard notifications they are up to.
    unsigned long heard_ = ~0ul;
    int caret_ = -1;
    int selStart_ = 0;
    int selEnd_ = 0;
};

EditViewAccessible* accessibleOf(EditView* view) {
    if (!view) return nullptr;
    if (!listening()) {
        ++unheard;
        return nullptr;
    }
    return dynamic_cast<EditViewAccessible*>(QAccessible::queryAccessibleInterface(view));
}

}  // namespace

namespace edit_view_accessible {

QAccessibleInterface* factory(const QString& key, QObject* object) {
    if (key != QLatin1String("EditView")) return nullptr;
    auto* view = qobject_cast<EditView*>(object);
    return view ? new EditViewAccessible(view) : nullptr;
}

void textReplacing(EditView* view, int pos, int removedLen) {
    if (EditViewAccessible* a = accessibleOf(view)) a->replacing(pos, removedLen);
}

void textReplaced(EditView* view) {
    if (EditViewAccessible* a = accessibleOf(view)) a->replaced();
}

void caretMoved(EditView* view) {
    if (EditViewAccessible* a = accessibleOf(view)) a->caretMoved();
}

}  // namespace edit_view_accessible

namespace edit_view_accessible_test {

void listen(std::function<void(QAccessibleEvent*)> sink) { testSink() = std::move(sink); }

}  // namespace edit_view_accessible_test
