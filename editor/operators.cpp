// The operators and insertion: delete, change, yank, put, join, open line, replace,
// auto-indent and the right mouse button.
#include "editor/buffers.h"

#include <cstring>
#include <new>
#include <vector>

#include "editor/editor.h"
#include "editor/growable_string.h"
#include "editor/motions.h"
#include "platform/clipboard.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "platform/key_state.h"

namespace {

// Cuts the selection into the buffer named for the command.
void cut_selection(medit& ed) {
    int start, end;
    ed.GetSelection(start, end);
    InsertModeScope scope(ed);
    ed.cut_to_buffer(start, end);
}

// Builds the message for a direct call to WMChar, with the lParam taken from the editor's table of
// key codes, as a real key press would carry one.
TMessage char_message(medit& ed, int ch, int key_code_index) {
    TMessage m;
    m.Receiver = ed.HWindow;
    m.Message = WM_CHAR;
    m.WParam = static_cast<UINT>(ch);
    m.LParam = ed.key_codes[key_code_index];
    return m;
}

}  // namespace

// One operator sets all three flags, so at most one is pending; OPERATOR_NONE clears them.
void medit::begin_operator(PendingOperator op) {
    cmd.pending_change = op == OPERATOR_CHANGE;
    cmd.pending_delete = op == OPERATOR_DELETE;
    cmd.pending_yank = op == OPERATOR_YANK;
}

void medit::delete_lines() {
    set_buffer_flag(*this, cmd.named_buffer, BUFFER_LINES);
    int start, end;
    GetSelection(start, end);
    // An existing selection is cut exactly as it stands, though the buffer is still flagged as
    // lines. The count matters only without one.
    if (start == end) {
        line_range(*this, repeat_of(cmd.count), start, end);
        SetSelection(start, end);
    }
    cut_selection(*this);
    reset(RESET_SAVING_FOR_REPEAT);
}

void medit::delete_word() {
    set_buffer_flag(*this, cmd.named_buffer, BUFFER_CHARS);
    // The motion ends the command state; the cut and the repeat still need its count and buffer.
    int saved_count = cmd.count;
    int saved_buffer = cmd.named_buffer;
    // LINE_STOP keeps the line end out of a single dw. On "one two" from 0 the motion stops at 4
    // and "one " goes; on "one" before a CR it stops at 3. With a count of 2 the second round
    // starts on that CR and takes the line break.
    word_right(MOTION_SELECT, COUNT_TYPED, LINE_STOP);
    cmd.count = saved_count;
    cmd.named_buffer = saved_buffer;
    cut_selection(*this);
    reset(RESET_SAVING_FOR_REPEAT);
}

void medit::delete_chars() {
    set_buffer_flag(*this, cmd.named_buffer, BUFFER_CHARS);
    int n = repeat_of(cmd.count);
    for (int i = 0; i < n; ++i) send_key(VK_RIGHT, KC_RIGHT, true);
    cut_selection(*this);
    reset(RESET_SAVING_FOR_REPEAT);
}

void medit::delete_to_end() {
    set_buffer_flag(*this, cmd.named_buffer, BUFFER_CHARS);
    send_key(VK_END, KC_END, true);
    cut_selection(*this);
    reset(RESET_SAVING_FOR_REPEAT);
}

void medit::yank_lines() {
    int start, end;
    GetSelection(start, end);
    if (start != end) {
        set_buffer_flag(*this, cmd.named_buffer, BUFFER_CHARS);
        copy_to_buffer(start, end, cmd.named_buffer);
        SetSelection(start, start);
    } else {
        set_buffer_flag(*this, cmd.named_buffer, BUFFER_LINES);
        // line_range overwrites start, so the caret is kept here to be put back after the copy.
        int caret = start;
        line_range(*this, repeat_of(cmd.count), start, end);
        SetSelection(start, end);
        copy_to_buffer(start, end, cmd.named_buffer);
        SetSelection(caret, caret);
    }
    cmd.pending_yank = false;
    reset(RESET_ONLY);
}

void medit::yank_word() {
    set_buffer_flag(*this, cmd.named_buffer, BUFFER_CHARS);
    un_hilite();
    // end_word stops at the end of the word, so from 0 in "one two" only "one" is copied. It does
    // not reset the command state, so named_buffer needs no saving here, unlike in delete_word.
    end_word(MOTION_SELECT, COUNT_TYPED);
    int start, end;
    GetSelection(start, end);
    copy_to_buffer(start, end, cmd.named_buffer);
    SetSelection(start, start);
    cmd.pending_yank = false;
    reset(RESET_ONLY);
}

// After cc, C or cw the editor types in INSERT mode; Escape ends the change.
void medit::change_to_end() {
    int start, end;
    GetSelection(start, end);
    if (start == end) send_key(VK_END, KC_END, true);
    begin_change();
}

void medit::change_word() {
    // COUNT_ONCE takes one word whatever count was typed. Nothing is cut here: the word is still
    // selected when INSERT mode begins.
    end_word(MOTION_SELECT, COUNT_ONCE);
    begin_change();
}

void medit::begin_change() {
    last_change.insert_text->clear();
    insert_mode = MODE_INSERT;
    begin_operator(OPERATOR_NONE);  // no operator stays pending
}

void medit::m_put(int before) {
    if (before != PUT_AFTER && before != PUT_BEFORE) {
        reset(RESET_SAVING_FOR_REPEAT);
        return;
    }
    int start, end;
    GetSelection(start, end);
    InsertModeScope scope(*this);
    // Over a selection the buffer is pasted by a single call, and neither before nor the count is
    // passed on.
    if (start != end)
        paste_from_buffer();
    else
        put_at_caret(*this, before, cmd.named_buffer, repeat_of(cmd.count), [this] { paste_from_buffer(); });
    reset(RESET_SAVING_FOR_REPEAT);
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
    // The line break is taken as two bytes, CR and LF, so a starts on the CR. In "ab", two blanks,
    // CR LF, two blanks, "cd", next_start is 6; a goes from 4 back to 2 and b from 6 on to 8. The
    // blank at 7 is kept, 2 to 7 is deleted, and "ab cd" remains. No byte from 0x80 up counts as
    // white, so neither walk splits a UTF-8 character.
    int a = next_start - 2;
    int b = next_start;
    int next_end = next_start + GetLineLength(line + 1);
    while (a > line_start && is_white(t[a - 1])) --a;
    while (b < next_end && is_white(t[b])) ++b;
    bool space_kept = b > next_start && t[b - 1] == ' ';
    // t must not be read past this point, and the lock is released before the text is edited.
    LocalUnlock(text_handle);
    InsertModeScope scope(*this);
    if (space_kept) {
        DeleteSubText(a, b - 1);
    } else {
        SetSelection(a, b);
        // With no blank before the next line's text, or a tab there, the whole gap is replaced by
        // one typed space.
        send_char(' ', KC_SPACE);
    }
}

void medit::new_line(int above) {
    if (above == OPEN_BELOW) {
        insert_mode = MODE_INSERT;
        last_change.insert_text->clear();
        end_line();
        TMessage m = char_message(*this, '\r', KC_RETURN);
        WMChar(m);
    } else if (above == OPEN_ABOVE) {
        int p = GetLineIndex(-1);
        SetSelection(p, p);
        insert_mode = MODE_INSERT;
        if (config.autoindent) {
            int blanks = 0;
            get_indent(-1, &blanks);
            // The break goes in after the indentation. For a line with four leading blanks p
            // becomes 4, so those blanks stay on the opened line and the caret returns to their
            // end.
            p += blanks;
            SetSelection(p, p);
            TMessage m = char_message(*this, '\r', KC_RETURN);
            WMChar(m);
        } else {
            send_char('\r', KC_RETURN);
        }
        // Clearing after the Return also drops any blanks add_space recorded for it, so the
        // recorded text starts empty.
        last_change.insert_text->clear();
        SetSelection(p, p);
    }
    reset(RESET_ONLY);
}

// Returns the width in columns and, if blank_count is not null, the number of blank bytes. Each
// tab counts as a full tab_size wherever it stands: with a tab_size of 4, a tab and two spaces
// give width 6 and 3 blanks.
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
                width += config.tab_size;
            else
                break;
        }
    }
    if (blank_count) *blank_count = blanks;
    return width;
}

void medit::auto_indent(TMessage& msg) {
    int blanks = 0;
    // Measured before the Return is handled, because afterwards the caret is on the new line. The
    // indentation is rebuilt from spaces alone, tabs included.
    int width = get_indent(-1, &blanks);
    TEdit::DefWndProc(msg);
    add_space(width);
}

void medit::add_space(int n) {
    for (int i = 0; i < n; ++i) {
        send_char(' ', KC_SPACE);
        // While an insert is being recorded, the indentation is added to its text too.
        if (last_change.record_insert) last_change.insert_text->add(' ');
    }
}

void medit::replace(int overtype) {
    last_change.insert_text->clear();
    insert_mode = MODE_INSERT;
    int start, end;
    GetSelection(start, end);
    // With a selection replace_state is left alone, and only INSERT mode begins.
    if (start == end) cmd.replace_state = overtype == OVERTYPE ? REPLACE_OVERTYPE : REPLACE_ONE;
}

// Shift pastes and a plain click copies; the message is not passed on to the control's default
// handling.
void medit::WMRButtonDown(TMessage& msg) {
    InsertModeScope scope(*this);
    if (msg.WParam & MK_SHIFT) {
        clear_undo();
        Paste();
        last_change.history_code = REPEAT_PASTE;
    } else {
        Copy();
    }
}

void medit::WMMButtonDown(TMessage& msg) {
    // The PRIMARY selection goes in at the click as one change that u takes back; the mode stays.
    clear_undo();
    InsertModeScope scope(*this);
    DefWndProc(msg);
}
