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
    return buffer == UNNAMED_BUFFER ? ed.buffer_chars : ed.named_chars[buffer];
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
    if (named_buffer == UNNAMED_BUFFER) {
        Cut();
        return;
    }
    if (store_named_buffer(*this, named_buffer, start, end)) DeleteSubText(start, end);
}

void medit::copy_to_buffer(int start, int end, int buffer) {
    if (buffer == UNNAMED_BUFFER) {
        Copy();
        return;
    }
    store_named_buffer(*this, buffer, start, end);
}

void medit::paste_from_buffer() {
    insert_text->clear();
    int n = repeat_of(count);
    if (named_buffer == UNNAMED_BUFFER) {
        for (int i = 0; i < n; ++i) Paste();
        return;
    }
    prog_insert(named_text[named_buffer], 0);
    for (int i = 1; i < n; ++i) prog_insert(named_text[named_buffer], 1);
}

void put_at_caret(medit& ed, int before, int buffer, const std::function<void()>& paste) {
    if (buffer_flag(ed, buffer) != 0) {
        paste();
        return;
    }
    if (before == PUT_AFTER) {
        int line = ed.GetLineFromPos(-1);
        int p;
        bool opened = false;
        if (line + 1 < ed.GetNumLines()) {
            p = ed.GetLineIndex(line + 1);
        } else if (!buffer_has_text(ed, buffer)) {
            p = ed.GetTextLen();
        } else {
            // No line below: the lines go on a new line after the end of the text.
            int length = ed.GetTextLen();
            ed.SetSelection(length, length);
            ed.Insert("\r\n");
            p = ed.GetTextLen();
            opened = p == length + 2;
        }
        ed.SetSelection(p, p);
        paste();
        if (opened && ed.undo_valid) ed.undo_start = p - 2;
        ed.SetSelection(p, p);
    } else {
        int p = ed.GetLineIndex(-1);
        ed.SetSelection(p, p);
        paste();
    }
}

int medit::ClearNamedBuffers() {
    for (int i = 0; i < 50; ++i) {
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
