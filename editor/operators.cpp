// Operators, buffers and insertion: delete, change, yank, put, join, open line, replace,
// auto-indent, the editor's own undo and the right mouse button.
#include "editor/buffers.h"

#include <cstring>
#include <new>
#include <vector>

#include "editor/editor.h"
#include "editor/motions.h"
#include "editor/growable_string.h"
#include "platform/clipboard.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "platform/key_state.h"

namespace {

int fail_at = 0;  // 0 = never

char* allocate_buffer(int size) {
    if (fail_at > 0 && --fail_at == 0) return nullptr;
    return new (std::nothrow) char[size]();
}

int repeat_of(int n) { return n > 0 ? n : 1; }

// n whole lines from the start of the caret's line; each line counts with its CR LF.
void line_range(medit& ed, int n, int& start, int& end) {
    int line = ed.GetLineFromPos(-1);
    int lines = ed.GetNumLines();
    start = ed.GetLineIndex(line);
    end = start;
    for (int i = 0; i < n && line + i < lines; ++i) end += ed.GetLineLength(line + i) + 2;
    int length = ed.GetTextLen();
    if (end > length) end = length;
}

// Cuts the selection into the buffer named for the command.
void cut_selection(medit& ed) {
    int start, end;
    ed.GetSelection(start, end);
    InsertModeScope scope(ed);
    ed.cut_to_buffer(start, end);
}

bool buffer_has_text(const medit& ed, int buffer) {
    if (buffer < 0) return !ClipboardGetText().empty();
    return ed.named_text[buffer] && ed.named_text[buffer][0];
}

TMessage char_message(medit& ed, int ch, int key_code_index) {
    TMessage m;
    m.Receiver = ed.HWindow;
    m.Message = WM_CHAR;
    m.WParam = static_cast<UINT>(ch);
    m.LParam = ed.key_codes[key_code_index];
    return m;
}

}  // namespace

namespace named_buffer_test {
void failAllocation(int n) { fail_at = n; }
void reset() { fail_at = 0; }
}  // namespace named_buffer_test

InsertModeScope::InsertModeScope(medit& ed) : ed_(ed), saved_(ed.insert_mode) { ed_.insert_mode = 1; }
InsertModeScope::~InsertModeScope() { ed_.insert_mode = saved_; }

void set_buffer_flag(medit& ed, int buffer, int chars) {
    if (buffer < 0)
        ed.buffer_chars = chars;
    else
        ed.named_chars[buffer] = chars;
}

int buffer_flag(const medit& ed, int buffer) { return buffer < 0 ? ed.buffer_chars : ed.named_chars[buffer]; }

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
    if (named_buffer < 0) {
        Cut();
        return;
    }
    if (store_named_buffer(*this, named_buffer, start, end)) DeleteSubText(start, end);
}

void medit::copy_to_buffer(int start, int end, int buffer) {
    if (buffer < 0) {
        Copy();
        return;
    }
    store_named_buffer(*this, buffer, start, end);
}

void medit::paste_from_buffer() {
    insert_text->clear();
    int n = repeat_of(count);
    if (named_buffer < 0) {
        for (int i = 0; i < n; ++i) Paste();
        return;
    }
    prog_insert(named_text[named_buffer], 0);
    for (int i = 1; i < n; ++i) prog_insert(named_text[named_buffer], 1);
}

void medit::prog_insert(const char* text, int append) {
    if (!text) return;
    int start, end;
    GetSelection(start, end);
    int length = static_cast<int>(std::strlen(text));
    int before = GetTextLen();
    std::string replaced;
    if (end > start) {
        replaced.resize(static_cast<size_t>(end - start) + 1);
        GetSubText(&replaced[0], start, end);
        replaced.resize(static_cast<size_t>(end - start));
    }
    Insert(text);
    // An insertion refused for want of space must not leave a range that u would delete.
    if (GetTextLen() != before - (end - start) + length) {
        if (!append) undo_valid = 0;
        return;
    }
    undo_valid = 1;
    undo_end = start + length;
    if (!append) {
        undo_start = start;
        undo_replaced = replaced;
    }
}

void medit::prog_undo() {
    if (undo_valid == 1) {
        undo_valid = 0;
        DeleteSubText(undo_start, undo_end);
        // A put over a selection gives the selected text back.
        if (!undo_replaced.empty()) {
            SetSelection(undo_start, undo_start);
            Insert(undo_replaced.c_str());
            SetSelection(undo_start, undo_start);
            undo_replaced.clear();
        }
    } else {
        Undo();
    }
}

void medit::del_ete(char c) {
    switch (c) {
    case 'd': {
        if (!pending_delete) {
            pending_delete = 1;
            pending_change = pending_yank = 0;
            return;
        }
        history_code = 2;
        clear_undo();
        set_buffer_flag(*this, named_buffer, 0);
        int start, end;
        GetSelection(start, end);
        if (start == end) {
            line_range(*this, repeat_of(count), start, end);
            SetSelection(start, end);
        }
        cut_selection(*this);
        reset(1);
        return;
    }
    case 'w': {
        set_buffer_flag(*this, named_buffer, 1);
        // The motion ends the command state; the cut and the repeat still need its count and buffer.
        int saved_count = count;
        int saved_buffer = named_buffer;
        word_right(1, 1, 1);
        count = saved_count;
        named_buffer = saved_buffer;
        cut_selection(*this);
        reset(1);
        return;
    }
    case 's': {
        set_buffer_flag(*this, named_buffer, 1);
        int n = repeat_of(count);
        for (int i = 0; i < n; ++i) send_key(VK_RIGHT, KC_RIGHT, true);
        cut_selection(*this);
        reset(1);
        return;
    }
    case 'D':
        set_buffer_flag(*this, named_buffer, 1);
        send_key(VK_END, KC_END, true);
        cut_selection(*this);
        reset(1);
        return;
    default:
        return;
    }
}

void medit::yank(char c) {
    switch (c) {
    case 'y': {
        if (!pending_yank) {
            pending_yank = 1;
            pending_delete = pending_change = 0;
            return;
        }
        int start, end;
        GetSelection(start, end);
        if (start != end) {
            set_buffer_flag(*this, named_buffer, 1);
            copy_to_buffer(start, end, named_buffer);
            SetSelection(start, start);
        } else {
            set_buffer_flag(*this, named_buffer, 0);
            int caret = start;
            line_range(*this, repeat_of(count), start, end);
            SetSelection(start, end);
            copy_to_buffer(start, end, named_buffer);
            SetSelection(caret, caret);
        }
        pending_yank = 0;
        reset(0);
        return;
    }
    case 'w': {
        set_buffer_flag(*this, named_buffer, 1);
        un_hilite();
        end_word(1, 1);
        int start, end;
        GetSelection(start, end);
        copy_to_buffer(start, end, named_buffer);
        SetSelection(start, start);
        pending_yank = 0;
        reset(0);
        return;
    }
    default:
        return;
    }
}

void medit::change(char c) {
    switch (c) {
    case 'c': {
        if (!pending_change) {
            pending_change = 1;
            pending_delete = pending_yank = 0;
            return;
        }
        history_code = 1;
        int start, end;
        GetSelection(start, end);
        if (start == end) send_key(VK_END, KC_END, true);
        break;
    }
    case 'w':
        end_word(1, 0);
        break;
    default:
        return;
    }
    insert_text->clear();
    insert_mode = 1;
    pending_change = 0;
}

void put_at_caret(medit& ed, int before, int buffer, const std::function<void()>& paste) {
    if (buffer_flag(ed, buffer) != 0) {
        paste();
        return;
    }
    if (before == 0) {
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

void medit::m_put(int before) {
    if (before != 0 && before != 1) {
        reset(1);
        return;
    }
    int start, end;
    GetSelection(start, end);
    InsertModeScope scope(*this);
    if (start != end)
        paste_from_buffer();
    else
        put_at_caret(*this, before, named_buffer, [this] { paste_from_buffer(); });
    reset(1);
}

void medit::join() {
    int start, end;
    GetSelection(start, end);
    int line = GetLineFromPos(-1);
    if (start != end || line >= GetNumLines() - 1) {
        MessageBeep(0);
        return;
    }
    char* text = LocalLock(text_handle);
    if (!text) return;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    int line_start = GetLineIndex(line);
    int next_start = GetLineIndex(line + 1);
    int a = next_start - 2;
    int b = next_start;
    int next_end = next_start + GetLineLength(line + 1);
    while (a > line_start && is_white(t[a - 1])) --a;
    while (b < next_end && is_white(t[b])) ++b;
    bool space_kept = b > next_start && t[b - 1] == ' ';
    LocalUnlock(text_handle);
    InsertModeScope scope(*this);
    if (space_kept) {
        DeleteSubText(a, b - 1);
    } else {
        SetSelection(a, b);
        send_char(' ', KC_SPACE);
    }
}

void medit::new_line(int above) {
    if (above == 0) {
        insert_mode = 1;
        insert_text->clear();
        end_line();
        TMessage m = char_message(*this, '\r', KC_RETURN);
        WMChar(m);
    } else if (above == 1) {
        int p = GetLineIndex(-1);
        SetSelection(p, p);
        insert_mode = 1;
        if (autoindent) {
            int blanks = 0;
            get_indent(-1, &blanks);
            p += blanks;
            SetSelection(p, p);
            TMessage m = char_message(*this, '\r', KC_RETURN);
            WMChar(m);
        } else {
            send_char('\r', KC_RETURN);
        }
        insert_text->clear();
        SetSelection(p, p);
    }
    reset(0);
}

int medit::get_indent(int line, int* blank_count) {
    int start = GetLineIndex(line);
    int length = GetLineLength(line);
    int width = 0;
    int blanks = 0;
    if (start >= 0 && length > 0) {
        std::vector<char> buf(length + 1);
        GetSubText(buf.data(), start, start + length);
        for (; blanks < length; ++blanks) {
            if (buf[blanks] == ' ')
                width += 1;
            else if (buf[blanks] == '\t')
                width += tab_size;
            else
                break;
        }
    }
    if (blank_count) *blank_count = blanks;
    return width;
}

void medit::auto_indent(TMessage& msg) {
    int blanks = 0;
    int width = get_indent(-1, &blanks);
    TEdit::DefWndProc(msg);
    add_space(width);
}

void medit::add_space(int n) {
    for (int i = 0; i < n; ++i) {
        send_char(' ', KC_SPACE);
        if (record_insert == 1) insert_text->add(' ');
    }
}

void medit::replace(int overtype) {
    history_code = overtype ? 13 : 12;
    clear_undo();
    insert_text->clear();
    insert_mode = 1;
    int start, end;
    GetSelection(start, end);
    if (start == end) replace_state = overtype ? 2 : 1;
}

void medit::WMRButtonDown(TMessage& msg) {
    InsertModeScope scope(*this);
    if (msg.WParam & MK_SHIFT) {
        clear_undo();
        Paste();
        history_code = 15;
    } else {
        Copy();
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
