// Motions: vertical moves with a remembered column, keystroke moves, word moves, paging and
// scrolling across chunks, going to a line of the whole file.
#include "editor/motions.h"

#include <cstring>

#include "editor/editor.h"
#include "platform/clock.h"
#include "platform/edit_control.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "platform/key_state.h"

int goal_column = 0;
DWORD last_vertical_move = 0;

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

namespace {

// Times a word motion runs for its count_mode.
int word_repeats(const medit& ed, int count_mode) {
    if (count_mode == COUNT_TYPED) return repeat_of(ed.count);
    if (count_mode == COUNT_LAST) return repeat_of(ed.last_count);
    return 1;
}

// Locks the control's text for one scan.
class TextLock {
public:
    explicit TextLock(HANDLE h) : handle_(h), text_(h ? LocalLock(h) : nullptr) {}
    ~TextLock() {
        if (text_) LocalUnlock(handle_);
    }
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(text_); }
    explicit operator bool() const { return text_ != nullptr; }
    TextLock(const TextLock&) = delete;
    TextLock& operator=(const TextLock&) = delete;

private:
    HANDLE handle_;
    char* text_;
};

// j and k: direction +1 is down, -1 up.
void vertical_move(medit& ed, int use_count, int direction) {
    int start, end;
    ed.GetSelection(start, end);
    int line = ed.GetLineFromPos(-1);
    int line_start = ed.GetLineIndex(line);
    int lines = ed.GetNumLines();

    // The tick count starts with the program, so 0 stands for "no vertical move yet".
    DWORD now = GetTickCount();
    if (last_vertical_move == 0 || now - last_vertical_move > GOAL_COLUMN_MS) {
        goal_column = start - line_start;
        if (goal_column < 0) goal_column = 0;
    }
    last_vertical_move = now;

    int target;
    if (!use_count) {
        target = line + direction;
        if (target < 0 || target >= lines) return;
    } else {
        int n = repeat_of(ed.count);
        target = direction > 0 ? (n >= lines - line ? lines - 1 : line + n) : (n >= line ? 0 : line - n);
    }
    int target_start = ed.GetLineIndex(target);
    int target_len = ed.GetLineLength(target);
    int column = goal_column < target_len ? goal_column : target_len;
    ed.SetSelection(target_start + column, target_start + column);
    if (use_count) ed.reset(RESET_ONLY);
}

// The caret's position in the control's client area, in pixels.
POINT caret_point(medit& ed) { return ed.Model().GetCaretPoint(); }

}  // namespace

void medit::cursor_down(int use_count) { vertical_move(*this, use_count, +1); }

void medit::cursor_up(int use_count) { vertical_move(*this, use_count, -1); }

void medit::cursor_right(int use_count) {
    int n = use_count ? repeat_of(count) : 1;
    for (int i = 0; i < n; ++i) send_key(VK_RIGHT, KC_RIGHT, false);
    if (use_count) reset(RESET_ONLY);
}

void medit::cursor_left(int use_count) {
    int n = use_count ? repeat_of(count) : 1;
    for (int i = 0; i < n; ++i) send_key(VK_LEFT, KC_LEFT, false);
    if (use_count) reset(RESET_ONLY);
}

void medit::beg_line() { send_key(VK_HOME, KC_HOME, false); }

void medit::end_line() { send_key(VK_END, KC_END, false); }

void medit::end_word(int select, int count_mode) {
    int p;
    int start, end;
    {
        TextLock lock(text_handle);
        if (!lock) return;
        const unsigned char* t = lock.bytes();
        GetSelection(start, end);
        p = end;
        int length = GetTextLen();
        int n = word_repeats(*this, count_mode);
        for (int r = 0; r < n && p < length; ++r) {
            int state = char_class(t[p]);
            for (++p; p < length; ++p) {
                int c = char_class(t[p]);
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
        int n = word_repeats(*this, count_mode);
        for (int r = 0; r < n && p < length; ++r) {
            int state = char_class(t[p]);
            for (++p; p < length; ++p) {
                unsigned char b = t[p];
                int c = char_class(b);
                if (state == CC_SPACE) {
                    if (c != CC_SPACE) break;
                    if (line_stop == LINE_STOP && b == '\r') break;
                } else if (c == CC_SPACE) {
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

void medit::word_left(int select, int count_mode) {
    int p;
    int start, end;
    {
        TextLock lock(text_handle);
        if (!lock) return;
        const unsigned char* t = lock.bytes();
        GetSelection(start, end);
        p = end;
        int n = word_repeats(*this, count_mode);
        for (int r = 0; r < n; ++r) {
            unsigned char c = t[p];
            unsigned char b = p > 0 ? t[p - 1] : 0;
            if (is_white(c) || (p > 0 && is_white(b))) {
                if (p > 0) {
                    --p;
                    while (p > 0 && is_white(t[p])) --p;
                }
                c = t[p];
            } else if (p > 0 && (char_class(b) == CC_WORD) != (char_class(c) == CC_WORD)) {
                --p;
                c = b;
            }
            int cls = char_class(c);
            while (p > 0 && char_class(t[p - 1]) == cls) --p;
        }
    }
    if (select == MOTION_SELECT)
        SetSelection(p, start);
    else
        SetSelection(p, p);
    if (count_mode != COUNT_ONCE) reset(RESET_ONLY);
}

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
    if (line == 0 && v < 0 && current_chunk > 0) {
        int r = set_chunk_and_position(current_chunk - 1, -1, 0);
        return r == 1 ? 2 : r;
    }
    if (line >= lines - 1 && v > 0 && current_chunk < chunk_count() - 1) {
        int r = set_chunk_and_position(current_chunk + 1, 0, 0);
        return r == 1 ? 3 : r;
    }
    return 1;
}

namespace {

void page_forward(medit& ed, int use_count, int step) {
    POINT at = caret_point(ed);
    int n = use_count ? repeat_of(ed.count) : 1;
    int result = 1;
    for (int i = 0; i < n; ++i) result = ed.medit_Scroll(0, step);
    if (use_count) ed.reset(RESET_ONLY);
    if (result == 1) ed.click_at(at.x, at.y + ed.line_height / 2);
}

void page_backward(medit& ed, int use_count, int step) {
    POINT at = caret_point(ed);
    int first_before = ed.GetFirstVisibleLine();
    int n = use_count ? repeat_of(ed.count) : 1;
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
        long lines = (i == current_chunk && IsModified()) ? GetNumLines() - 1 : chunk_line_ends(i);
        if (before <= line && line < before + lines) {
            set_chunk_and_line(i, static_cast<int>(line - before));
            return;
        }
        before += lines;
    }
    set_chunk_and_position(last, -1, 0);
}
