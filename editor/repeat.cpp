// The replays of the last change that . runs (from the rows of the command table): with the count
// and buffer saved with it and the text of the last INSERT stay. They work at the caret and
// leave the command state alone, so a count typed before . stays pending.
#include <cstdio>
#include <cstring>

#include "editor/buffers.h"
#include "editor/editor.h"
#include "editor/growable_string.h"
#include "platform/clipboard.h"
#include "platform/edit_control.h"
#include "platform/interaction.h"
#include "platform/utf8.h"

namespace {

// After one insertion that replaced a selection, u must give the replaced text back: the
// control's own undo does, the editor's range would only take the new text away.
void undo_through_control(medit& ed, int selection_start, int selection_end) {
    if (selection_start != selection_end) ed.undo_valid = 0;
}

// The recording of the last INSERT stay, put in at the caret in place of any selection.
void insert_recording(medit& ed) {
    int start, end;
    ed.GetSelection(start, end);
    InsertModeScope scope(ed);
    ed.prog_insert(ed.last_change.insert_text->get_string(), 0);
    undo_through_control(ed, start, end);
}

// Cuts the selection into buffer b.
void cut_selection(medit& ed, int b) {
    int start, end;
    ed.GetSelection(start, end);
    InsertModeScope scope(ed);
    ed.cut_to_buffer_hist(start, end, b);
}

// The characters of a UTF-8 recording, a CR LF as one.
int typed_characters(const char* s) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(s);
    const int n = static_cast<int>(std::strlen(s));
    int count = 0;
    for (int i = 0; i < n; ++count) {
        if (b[i] == '\r' && b[i + 1] == '\n') {
            i += 2;
            continue;
        }
        int k = Utf8SequenceLength(b + i, n - i);
        i += k > 0 ? k : 1;
    }
    return count;
}

TMessage return_message(medit& ed) {
    TMessage m;
    m.Receiver = ed.HWindow;
    m.Message = WM_CHAR;
    m.WParam = '\r';
    m.LParam = ed.key_codes[KC_RETURN];
    return m;
}

}  // namespace

void medit::cut_to_buffer_hist(int start, int end, int buffer) {
    if (buffer == UNNAMED_BUFFER) {
        Cut();
        return;
    }
    if (store_named_buffer(*this, buffer, start, end)) DeleteSubText(start, end);
}

void medit::paste_from_buffer_hist(int buffer) {
    last_change.insert_text->clear();
    int n = repeat_of(last_change.last_count);
    if (buffer == UNNAMED_BUFFER && ClipboardFirstUnfit() != 0) {
        Paste();  // refused, with its message, once
        return;
    }
    if (buffer == UNNAMED_BUFFER) {
        for (int i = 0; i < n; ++i) Paste();
        return;
    }
    prog_insert(named_text[buffer], 0);
    for (int i = 1; i < n; ++i) prog_insert(named_text[buffer], 1);
}

void medit::insert_hist() { insert_recording(*this); }

void medit::open_line_hist(int above) {
    un_hilite();
    if (above == OPEN_BELOW) {
        // The recording starts with the line end (and the indentation) of the opened line.
        InsertModeScope scope(*this);
        end_line();
        prog_insert(last_change.insert_text->get_string(), 0);
        return;
    }
    if (above != OPEN_ABOVE) return;

    int p = GetLineIndex(-1);
    SetSelection(p, p);
    insert_mode = MODE_INSERT;
    int before = GetTextLen();
    if (config.autoindent) {
        int blanks = 0;
        get_indent(-1, &blanks);
        p += blanks;
        SetSelection(p, p);
        // Split the line after its indentation and indent the lower part, unrecorded.
        last_change.record_insert = false;
        TMessage m = return_message(*this);
        WMChar(m);
        last_change.record_insert = true;
        int opened = GetTextLen() - before;
        SetSelection(p, p);
        prog_insert(last_change.insert_text->get_string(), 0);
        // u takes the line break and the lower line's new indentation away with the text.
        if (undo_valid && opened > 0) undo_end += opened;
    } else {
        prog_insert(last_change.insert_text->get_string(), 0);
        int inserted = GetTextLen() - before;
        send_char('\r', KC_RETURN);
        int opened = GetTextLen() - before - inserted;
        // u takes the line break away with the text.
        if (undo_valid && opened > 0) undo_end += opened;
    }
    insert_mode = MODE_COMMAND;
    SetSelection(p, p);
}

void medit::m_put_hist(int before) {
    if (before != PUT_AFTER && before != PUT_BEFORE) return;
    int b = last_change.last_named_buffer;
    int start, end;
    GetSelection(start, end);
    InsertModeScope scope(*this);
    if (start != end) {
        paste_from_buffer_hist(b);
        if (repeat_of(last_change.last_count) == 1) undo_through_control(*this, start, end);
    } else {
        put_at_caret(*this, before, b, repeat_of(last_change.last_count),
                     [this, b] { paste_from_buffer_hist(b); });
    }
}

void medit::change_hist(int code) {
    un_hilite();
    if (code == REPEAT_CHANGE_TO_END)
        send_key(VK_END, KC_END, true);
    else if (code == REPEAT_CHANGE_WORD)
        end_word(MOTION_SELECT, COUNT_ONCE);
    else
        return;
    insert_recording(*this);
}

void medit::replace_hist(int overtype) {
    int start, end;
    GetSelection(start, end);
    if (start == end) {
        const char* typed = last_change.insert_text->get_string();
        int length = GetTextLen();
        if (encoding == ENCODING_UTF8) {
            // As many characters as were typed, each overtyping one (a line end counts once).
            int n = overtype == OVERTYPE ? typed_characters(typed) : 1;
            for (int i = 0; i < n && end < length; ++i) end = Model().NextCharPos(end);
        } else {
            int n = overtype == OVERTYPE ? static_cast<int>(std::strlen(typed)) : 1;
            end = start + n > length ? length : start + n;
            // A line end is overtyped whole: the selection never ends between its CR and LF.
            if (end > start && end < length) {
                char pair[3] = {0, 0, 0};
                GetSubText(pair, end - 1, end + 1);
                if (pair[0] == '\r' && pair[1] == '\n') ++end;
            }
        }
        SetSelection(start, end);
    }
    insert_recording(*this);
}

void medit::del_ete_hist(int code) {
    int b = last_change.last_named_buffer;
    int m = repeat_of(last_change.last_count);
    switch (code) {
        case REPEAT_DELETE_LINES: {
            set_buffer_flag(*this, b, BUFFER_LINES);
            int start, end;
            GetSelection(start, end);
            if (start == end) {
                line_range(*this, m, start, end);
                SetSelection(start, end);
            }
            cut_selection(*this, b);
            return;
        }
        case REPEAT_DELETE_WORD: {
            set_buffer_flag(*this, b, BUFFER_CHARS);
            // The word motion ends with a reset; the replay leaves the command state as it was.
            const CommandState state = cmd;
            word_right(MOTION_SELECT, COUNT_LAST, LINE_STOP);
            cmd = state;
            cut_selection(*this, b);
            return;
        }
        case REPEAT_DELETE_CHARS:
            set_buffer_flag(*this, b, BUFFER_CHARS);
            for (int i = 0; i < m; ++i) send_key(VK_RIGHT, KC_RIGHT, true);
            cut_selection(*this, b);
            return;
        case REPEAT_DELETE_TO_END:
            set_buffer_flag(*this, b, BUFFER_CHARS);
            send_key(VK_END, KC_END, true);
            cut_selection(*this, b);
            return;
        default:
            return;
    }
}
