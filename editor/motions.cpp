// Motions: vertical moves with a remembered column, keystroke moves, word moves, paging and
// scrolling across chunks, going to a line of the whole file.
#include "editor/motions.h"

#include <algorithm>
#include <cstring>

#include "editor/editor.h"
#include "platform/clock.h"
#include "platform/edit_control.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "platform/key_state.h"
#include "platform/utf8.h"

int char_class(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
        return CC_WORD;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') return CC_SPACE;
    if (c >= 0xC0) return (c == 0xD7 || c == 0xF7) ? CC_PUNCT : CC_WORD;
    switch (c) {
        case 0x83:  // f with hook
        case 0x8A:  // S caron
        case 0x8C:  // OE
        case 0x8E:  // Z caron
        case 0x9A:  // s caron
        case 0x9C:  // oe
        case 0x9E:  // z caron
        case 0x9F:  // Y diaeresis
        case 0xAA:  // feminine ordinal
        case 0xB5:  // micro
        case 0xBA:  // masculine ordinal
            return CC_WORD;
        default:
            return CC_PUNCT;
    }
}

int char_class_of(unsigned cp) {
    if (cp < 0x80) return char_class(static_cast<unsigned char>(cp));
    if (cp < 0x100) return char_class(static_cast<unsigned char>(cp)) == CC_WORD ? CC_WORD : CC_PUNCT;
    struct Range {
        unsigned first, last;
    };
    // The gaps between the full-width ranges are deliberate: digits (0xFF10 to 0xFF19) and letters
    // (0xFF21 to 0xFF3A, 0xFF41 to 0xFF5A) fall through to CC_WORD.
    static const Range kPunct[] = {{0x2000, 0x206F}, {0x20A0, 0x20CF}, {0x2100, 0x2BFF},
                                   {0x3000, 0x303F}, {0xFE30, 0xFE4F}, {0xFF01, 0xFF0F},
                                   {0xFF1A, 0xFF20}, {0xFF3B, 0xFF40}, {0xFF5B, 0xFF65}};
    for (const Range& r : kPunct)
        if (cp >= r.first && cp <= r.last) return CC_PUNCT;
    return CC_WORD;
}

namespace {

// The text a word motion walks: a byte at a time in a Windows-1252 text, a character at a time
// in a UTF-8 text. The byte at the text's length is its NUL.
struct WordText {
    const unsigned char* t;
    int length;
    bool utf8;

    // Safe to ask at p == length, where the NUL gives CC_PUNCT. Bytes that do not decode as UTF-8
    // are classed singly by their Windows-1252 value.
    int cls(int p) const {
        if (!utf8 || t[p] < 0x80 || p >= length) return char_class(t[p]);
        unsigned cp;
        return Utf8Decode(t + p, length - p, &cp) ? char_class_of(cp) : char_class(t[p]);
    }
    // Advances by at least one byte even on a malformed sequence, which is what lets the scanning
    // loops end.
    int next(int p) const {
        if (!utf8 || t[p] < 0x80) return p + 1;
        int n = Utf8SequenceLength(t + p, length - p);
        return p + (n > 0 ? n : 1);
    }
    // Needs p > 0; word_left tests that before each call.
    int prev(int p) const { return utf8 ? Utf8StartBefore(t, p) : p - 1; }
    bool white(int p) const { return cls(p) == CC_SPACE; }
};

// Times a word motion runs for its count_mode.
int word_repeats(const medit& ed, int count_mode) {
    if (count_mode == COUNT_TYPED) return repeat_of(ed.cmd.count);
    if (count_mode == COUNT_LAST) return repeat_of(ed.last_change.last_count);
    return 1;
}

// Locks the control's text for one scan.
class TextLock {
public:
    explicit TextLock(HANDLE h) : handle_(h), text_(h ? LocalLock(h) : nullptr) {}
    // Unlocks only what was locked, so a null handle or a failed lock leaves nothing to undo.
    ~TextLock() {
        if (text_) LocalUnlock(handle_);
    }
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(text_); }
    explicit operator bool() const { return text_ != nullptr; }
    // A copy would unlock the same handle a second time.
    TextLock(const TextLock&) = delete;
    TextLock& operator=(const TextLock&) = delete;

private:
    HANDLE handle_;
    char* text_;
};

// Columns of j and k: bytes from the line's start, in a UTF-8 text characters.
int column_of(medit& ed, int line_start, int pos) {
    if (ed.encoding != ENCODING_UTF8) return pos - line_start;
    int n = 0;
    for (int p = line_start; p < pos; p = ed.Model().NextCharPos(p)) ++n;
    return n;
}

// The position of a column in a line, at most its end.
int at_column(medit& ed, int line_start, int line_end, int column) {
    // A short line clamps the column: column 10 on a line of 4 bytes gives the line's end, while
    // goal_column stays 10 for the next, longer line.
    if (ed.encoding != ENCODING_UTF8)
        return line_start + (column < line_end - line_start ? column : line_end - line_start);
    int p = line_start;
    for (int n = 0; n < column && p < line_end; ++n) p = ed.Model().NextCharPos(p);
    return p < line_end ? p : line_end;
}

// j and k: direction +1 is down, -1 up.
void vertical_move(medit& ed, int use_count, int direction) {
    int start, end;
    ed.GetSelection(start, end);
    int line = ed.GetLineFromPos(-1);
    int line_start = ed.GetLineIndex(line);
    int lines = ed.GetNumLines();

    // The tick count starts with the program, so 0 stands for "no vertical move yet".
    DWORD now = GetTickCount();
    if (ed.last_vertical_move == 0 || now - ed.last_vertical_move > GOAL_COLUMN_MS) {
        ed.goal_column = column_of(ed, line_start, start);
        if (ed.goal_column < 0) ed.goal_column = 0;
    }
    ed.last_vertical_move = now;

    int target;
    if (!use_count) {
        target = line + direction;
        if (target < 0 || target >= lines) return;
    } else {
        int n = repeat_of(ed.cmd.count);
        target = direction > 0 ? (n >= lines - line ? lines - 1 : line + n) : (n >= line ? 0 : line - n);
    }
    int target_start = ed.GetLineIndex(target);
    int p = at_column(ed, target_start, target_start + ed.GetLineLength(target), ed.goal_column);
    ed.SetSelection(p, p);
    if (use_count) ed.reset(RESET_ONLY);
}

// The caret's position in the control's client area, in pixels.
POINT caret_point(medit& ed) { return ed.Model().GetCaretPoint(); }

}  // namespace

void medit::cursor_down(int use_count) { vertical_move(*this, use_count, +1); }

void medit::cursor_up(int use_count) { vertical_move(*this, use_count, -1); }

void medit::cursor_right(int use_count) {
    int n = use_count ? repeat_of(cmd.count) : 1;
    for (int i = 0; i < n; ++i) send_key(VK_RIGHT, KC_RIGHT, false);
    if (use_count) reset(RESET_ONLY);
}

void medit::cursor_left(int use_count) {
    int n = use_count ? repeat_of(cmd.count) : 1;
    for (int i = 0; i < n; ++i) send_key(VK_LEFT, KC_LEFT, false);
    if (use_count) reset(RESET_ONLY);
}

void medit::beg_line() { send_key(VK_HOME, KC_HOME, false); }

void medit::end_line() { send_key(VK_END, KC_END, false); }

// Skips white space, then runs to the end of the next stretch of one class, leaving p just past
// it. In "ab  cd" a start at 0 stops at 2; a second round crosses the spaces, takes the class of
// "c" and stops at 6.
void medit::end_word(int select, int count_mode) {
    int p;
    int start, end;
    {
        // The inner block releases the text before the selection is changed below.
        TextLock lock(text_handle);
        if (!lock) return;
        GetSelection(start, end);
        p = end;
        int length = GetTextLen();
        const WordText w{lock.bytes(), length, encoding == ENCODING_UTF8};
        int n = word_repeats(*this, count_mode);
        for (int r = 0; r < n && p < length; ++r) {
            int state = w.cls(p);
            for (p = w.next(p); p < length; p = w.next(p)) {
                int c = w.cls(p);
                if (state == CC_SPACE) {
                    if (c != CC_SPACE) state = c;
                } else if (c != state) {
                    break;
                }
            }
        }
    }
    if (select == MOTION_SELECT)
        SetSelection(start, p);
    else
        SetSelection(p, p);
}

// Leaves the current run and the white space after it. In "foo  bar, baz" a start at 0 stops at 5,
// and the next round stops at 8, on the comma, because a change of class ends a run even without a
// space.
void medit::word_right(int select, int count_mode, int line_stop) {
    int p;
    int start, end;
    {
        TextLock lock(text_handle);
        if (!lock) return;
        const unsigned char* t = lock.bytes();
        GetSelection(start, end);
        p = end;
        int length = GetTextLen();
        const WordText w{t, length, encoding == ENCODING_UTF8};
        int n = word_repeats(*this, count_mode);
        for (int r = 0; r < n && p < length; ++r) {
            int state = w.cls(p);
            for (p = w.next(p); p < length; p = w.next(p)) {
                unsigned char b = t[p];
                int c = w.cls(p);
                if (state == CC_SPACE) {
                    if (c != CC_SPACE) break;
                    // Only CR is tested here. A move that starts on the CR of a CR LF pair must
                    // pass the LF to reach the next line; stopping on LF too would leave the caret
                    // between the two.
                    if (line_stop == LINE_STOP && b == '\r') break;
                } else if (c == CC_SPACE) {
                    // Stops at the line end directly after a word, so the motion does not take in
                    // the line break.
                    if (line_stop == LINE_STOP && (b == '\r' || b == '\n')) break;
                    state = CC_SPACE;
                } else if (c != state) {
                    break;
                }
            }
        }
    }
    if (select == MOTION_SELECT)
        SetSelection(start, p);
    else
        SetSelection(p, p);
    if (count_mode != COUNT_ONCE) reset(RESET_ONLY);
}

// Steps back over white space or a class boundary first, then to the start of the run it lands in.
// In "foo  bar" position 7 goes to 5, and 5 goes to 0; in "foo,bar" position 4 goes to 3, the
// comma.
void medit::word_left(int select, int count_mode) {
    int p;
    int start, end;
    {
        TextLock lock(text_handle);
        if (!lock) return;
        GetSelection(start, end);
        p = end;
        const WordText w{lock.bytes(), GetTextLen(), encoding == ENCODING_UTF8};
        int n = word_repeats(*this, count_mode);
        for (int r = 0; r < n; ++r) {
            int c = w.cls(p);
            // At the start of the text there is no previous character; the NUL's class stands in,
            // and the p > 0 tests keep it from being acted on.
            int b = p > 0 ? w.cls(w.prev(p)) : char_class(0);
            if (c == CC_SPACE || (p > 0 && b == CC_SPACE)) {
                if (p > 0) {
                    p = w.prev(p);
                    while (p > 0 && w.white(p)) p = w.prev(p);
                }
                c = w.cls(p);
            } else if (p > 0 && (b == CC_WORD) != (c == CC_WORD)) {
                p = w.prev(p);
                c = b;
            }
            while (p > 0 && w.cls(w.prev(p)) == c) p = w.prev(p);
        }
    }
    if (select == MOTION_SELECT)
        SetSelection(p, start);
    else
        SetSelection(p, p);
    if (count_mode != COUNT_ONCE) reset(RESET_ONLY);
}

// Hands a button press and release straight to the base class's default handling, so the control
// itself finds the character at that pixel and drops any selection.
void medit::click_at(int x, int y) {
    TMessage m;
    m.Receiver = HWindow;
    m.Message = WM_LBUTTONDOWN;
    m.WParam = MK_LBUTTON;
    m.LParam = MAKELONG(x, y);
    TEdit::DefWndProc(m);
    m.Message = WM_LBUTTONUP;
    m.WParam = 0;
    m.Result = 0;
    TEdit::DefWndProc(m);
}

int medit::medit_Scroll(int h, int v) {
    int line = GetLineFromPos(-1);
    int lines = GetNumLines();
    if (!is_split()) {
        Scroll(h, v);
        return 1;
    }
    if ((v <= 0 && line > 0) || (v >= 0 && line < lines - 1)) {
        Scroll(h, v);
        return 1;
    }
    if (line == 0 && v < 0 && current_chunk() > 0) {
        int r = set_chunk_and_position(current_chunk() - 1, -1, 0);
        return r == 1 ? 2 : r;
    }
    if (line >= lines - 1 && v > 0 && chunk_after(current_chunk())) {
        int r = set_chunk_and_position(current_chunk() + 1, 0, 0);
        return r == 1 ? 3 : r;
    }
    return 1;
}

// The wheel scrolls the view; in a split file it goes on past the chunk's last line into the next
// chunk and above its first line into the one before, as paging does.
void medit::WMMouseWheel(TMessage& msg) {
    const int lines = -static_cast<short>(HIWORD(msg.WParam)) / WHEEL_DELTA * EditControl::kWheelLines;
    if (!is_split() || lines == 0) {
        TEdit::DefWndProc(msg);
        return;
    }
    const int first = GetFirstVisibleLine();
    const int below = GetNumLines() - first - Model().GetVisibleLines();  // lines under the window
    if (lines > 0 && below <= 0) {
        if (chunk_after(current_chunk())) set_chunk_and_position(current_chunk() + 1, 0, 0);
    } else if (lines < 0 && first == 0) {
        if (current_chunk() > 0) set_chunk_and_position(current_chunk() - 1, -1, 0);
    } else {
        Scroll(0, lines > 0 ? std::min(lines, below) : std::max(lines, -first));
    }
}

namespace {

void page_forward(medit& ed, int use_count, int step) {
    POINT at = caret_point(ed);
    int n = use_count ? repeat_of(ed.cmd.count) : 1;
    int result = 1;
    for (int i = 0; i < n; ++i) result = ed.medit_Scroll(0, step);
    if (use_count) ed.reset(RESET_ONLY);
    if (result == 1) ed.click_at(at.x, at.y + ed.line_height / 2);
}

void page_backward(medit& ed, int use_count, int step) {
    POINT at = caret_point(ed);
    int first_before = ed.GetFirstVisibleLine();
    int n = use_count ? repeat_of(ed.cmd.count) : 1;
    int result = 1;
    for (int i = 0; i < n; ++i) result = ed.medit_Scroll(0, -step);
    if (use_count) ed.reset(RESET_ONLY);
    if (result != 1) return;
    if (ed.GetFirstVisibleLine() != first_before)
        ed.click_at(at.x, at.y + ed.line_height / 2);
    else
        ed.SetSelection(0, 0);
}

}  // namespace

void medit::page_down(int use_count) { page_forward(*this, use_count, page_step); }

void medit::page_up(int use_count) { page_backward(*this, use_count, page_step); }

void medit::page_down_2(int use_count) { page_forward(*this, use_count, half_page); }

void medit::page_up_2(int use_count) { page_backward(*this, use_count, half_page); }

namespace {}  // namespace

void medit::goto_line(int line) {
    WaitCursor wait;
    if (!is_split()) {
        int target = line < 0 ? GetNumLines() - 1 : line;
        int p = GetLineIndex(target);
        SetSelection(p, p);
        return;
    }
    // A line past the first is counted from the whole table.
    if (line != 0 && !whole_table()) return;
    int last = chunk_count() - 1;
    if (line == 0) {
        set_chunk_and_position(0, 0, 0);
        return;
    }
    if (line < 0) {
        set_chunk_and_position(last, -1, 0);
        return;
    }
    long before = 0;
    for (int i = 0; i <= last; ++i) {
        // Lines are numbered by the line ends in each chunk. The stored count of a chunk that
        // was copied back from the control holds one more (its last, open line), so the
        // ends are counted in the text itself; the shown chunk, once edited, in the control.
        long lines = (i == current_chunk() && IsModified()) ? GetNumLines() - 1 : chunk_line_ends(i);
        if (before <= line && line < before + lines) {
            set_chunk_and_line(i, static_cast<int>(line - before));
            return;
        }
        before += lines;
    }
    set_chunk_and_position(last, -1, 0);
}
