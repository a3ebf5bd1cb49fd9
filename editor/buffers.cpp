// The clipboard and the 36 named buffers: cutting, copying and putting their text, and their
// line-wise flags.
#include "editor/buffers.h"

#include <cstring>
#include <new>

#include "editor/editor.h"
#include "editor/growable_string.h"
#include "platform/clipboard.h"
#include "platform/interaction.h"

namespace {

int fail_at = 0;  // 0 = never

char* allocate_buffer(int size) {
    if (fail_at > 0 && --fail_at == 0) return nullptr;
    return new (std::nothrow) char[size]();
}

// The clipboard holds a character the text cannot: one Paste, which refuses it and says so,
// stands for the whole put.
bool clipboard_refused(medit& ed, int buffer) {
    if (buffer != UNNAMED_BUFFER || ClipboardFirstUnfit() == 0) return false;
    ed.Paste();
    return true;
}

bool buffer_has_text(const medit& ed, int buffer) {
    if (buffer == UNNAMED_BUFFER) return !ClipboardGetText().empty();
    return ed.named_text[buffer] && ed.named_text[buffer][0];
}

}  // namespace

namespace named_buffer_test {
void failAllocation(int n) { fail_at = n; }
void reset() { fail_at = 0; }
}  // namespace named_buffer_test

InsertModeScope::InsertModeScope(medit& ed) : ed_(ed), saved_(ed.insert_mode) {
    ed_.insert_mode = MODE_INSERT;
}
InsertModeScope::~InsertModeScope() { ed_.insert_mode = saved_; }

void set_buffer_flag(medit& ed, int buffer, int chars) {
    if (buffer == UNNAMED_BUFFER)
        ed.buffer_chars = chars;
    else
        ed.named_chars[buffer] = chars;
}

int buffer_flag(const medit& ed, int buffer) {
    if (buffer != UNNAMED_BUFFER) return ed.named_chars[buffer];
    // The clipboard holds whole lines only while it still holds the program's own text: what
    // another program copied since is characters.
    if (ed.buffer_chars == BUFFER_LINES && !ClipboardHoldsOwnText()) return BUFFER_CHARS;
    return ed.buffer_chars;
}

int store_named_buffer(medit& ed, int buffer, int start, int end) {
    delete[] ed.named_text[buffer];
    ed.named_text[buffer] = nullptr;
    int length = end > start ? end - start : 0;
    char* text = allocate_buffer(length + 10);
    if (!text) {
        MessageBox(ed.HWindow, "Unable to allocate buffer", "Message Dispatched", MB_OK);
        ed.focus_control();
        return 0;
    }
    if (length > 0) ed.GetSubText(text, start, end);
    ed.named_text[buffer] = text;
    return 1;
}

void medit::cut_to_buffer(int start, int end) {
    if (cmd.named_buffer == UNNAMED_BUFFER) {
        Cut();
        return;
    }
    if (store_named_buffer(*this, cmd.named_buffer, start, end)) DeleteSubText(start, end);
}

void medit::copy_to_buffer(int start, int end, int buffer) {
    if (buffer == UNNAMED_BUFFER) {
        Copy();
        return;
    }
    store_named_buffer(*this, buffer, start, end);
}

void medit::paste_from_buffer() {
    last_change.insert_text->clear();
    int n = repeat_of(cmd.count);
    if (clipboard_refused(*this, cmd.named_buffer)) return;
    if (cmd.named_buffer == UNNAMED_BUFFER) {
        for (int i = 0; i < n; ++i) Paste();
        return;
    }
    prog_insert(named_text[cmd.named_buffer], 0);
    for (int i = 1; i < n; ++i) prog_insert(named_text[cmd.named_buffer], 1);
}

namespace {

bool line_end_before(medit& ed, int pos) {
    if (pos < 2) return false;
    char pair[3] = {0, 0, 0};
    ed.GetSubText(pair, pos - 2, pos);
    return pair[0] == '\r' && pair[1] == '\n';
}

}  // namespace

void put_at_caret(medit& ed, int before, int buffer, int times, const std::function<void()>& paste) {
    if (clipboard_refused(ed, buffer)) return;
    if (buffer_flag(ed, buffer) != 0) {
        paste();
        return;
    }
    int length = ed.GetTextLen();
    int line = ed.GetLineFromPos(-1);
    int p;
    if (before == PUT_AFTER) {
        if (line + 1 < ed.GetNumLines()) {
            p = ed.GetLineIndex(line + 1);
        } else if (!buffer_has_text(ed, buffer) || (length > 0 && ed.GetLineLength(line) == 0)) {
            // Nothing to put, or the caret is on the empty line after the last line end: the
            // lines go there.
            p = length;
        } else {
            // No line below: the lines go on a new line after the end of the text.
            ed.SetSelection(length, length);
            ed.Insert("\r\n");
            p = ed.GetTextLen() == length + 2 ? length + 2 : length;
        }
    } else {
        p = ed.GetLineIndex(-1);
    }
    bool fixed = p > length;  // a line end was opened in front of the put
    int first = fixed ? length : p;
    ed.SetSelection(p, p);
    paste();
    int caret = 0, end = 0;
    ed.GetSelection(caret, end);

    // The last line of a text without a final line end makes a buffer of lines without one: each
    // copy of it gets a line end where more text follows.
    int n = times > 0 ? times : 1;
    int piece = (end - p) / n;
    if (piece > 0 && (end - p) % n == 0 && !line_end_before(ed, p + piece)) {
        for (int i = 1; i <= n; ++i) {
            int at = p + i * piece + (i - 1) * 2;
            int before_insert = ed.GetTextLen();
            if (i == n && at >= before_insert) break;
            ed.SetSelection(at, at);
            ed.Insert("\r\n");
            if (ed.GetTextLen() != before_insert + 2) break;  // no room left
            end += 2;
            fixed = true;
        }
        ed.SetSelection(end, end);
    }
    // u takes the whole put back, with the line ends it added.
    if (fixed && end > first) {
        ed.undo_valid = 1;
        ed.undo_start = first;
        ed.undo_end = end;
        ed.undo_replaced.clear();
    }
    if (before == PUT_AFTER) ed.SetSelection(p, p);
}

int medit::ClearNamedBuffers() {
    for (int i = 0; i < kNameSlots; ++i) {
        delete[] named_text[i];
        named_text[i] = nullptr;
        named_chars[i] = 0;
    }
    return 1;
}

void line_range(medit& ed, int n, int& start, int& end) {
    int line = ed.GetLineFromPos(-1);
    int lines = ed.GetNumLines();
    start = ed.GetLineIndex(line);
    end = start;
    for (int i = 0; i < n && line + i < lines; ++i) end += ed.GetLineLength(line + i) + 2;
    int length = ed.GetTextLen();
    if (end > length) end = length;
}
