// Marks: m and a name remember the caret's line (and chunk); an apostrophe and the name go
// back to it, or, after d or y, delete or yank the whole lines from the caret's line to it.
#include "editor/buffers.h"
#include "editor/editor.h"
#include "platform/interaction.h"

namespace {

const char kWarning[] = "Warning";

// Whole lines from the caret's line to mark i's line: from the first byte of the upper line
// to the first byte of the line after the lower one, or to the end of the text.
void mark_range(medit& ed, int i, int& start, int& end) {
    int caret_line = ed.GetLineFromPos(-1);
    int mark_line = ed.mark_pos[i];
    int first = caret_line < mark_line ? caret_line : mark_line;
    int last = caret_line < mark_line ? mark_line : caret_line;
    start = ed.GetLineIndex(first);
    if (last >= ed.GetNumLines() - 1)
        end = ed.GetTextLen();
    else
        end = ed.GetLineIndex(last + 1);
}

// A delete or yank to a mark stays inside the chunk in view.
bool in_this_chunk(medit& ed, int i, const char* message) {
    if (ed.global_storage() == 1 && ed.mark_chunk[i] != ed.current_chunk()) {
        MessageBox(ed.HWindow, message, "Message Dispatched", MB_OK);
        ed.focus_control();
        ed.reset(RESET_ONLY);
        return false;
    }
    return true;
}

}  // namespace

void medit::mark(int ch, int mode) {
    int i = name_slot(ch);
    if (i < 0) {
        reset(RESET_ONLY);
        return;
    }
    if (mode == MARK_SET) {
        mark_pos[i] = GetLineFromPos(-1);
        if (global_storage() == 1) mark_chunk[i] = current_chunk();
        cmd.mark_prefix = MARK_NONE;
        return;
    }
    if (mode != MARK_GO) {
        cmd.mark_prefix = MARK_NONE;
        return;
    }
    if (mark_pos[i] == -1) {
        MessageBox(HWindow, "The mark is not defined, action aborted.", "Message Dispatched", MB_OK);
        focus_control();
        reset(RESET_ONLY);
        return;
    }
    if (cmd.pending_change) {
        cmd.mark_prefix = MARK_NONE;
        return;
    }
    if (cmd.pending_delete) {
        del_ete_mark(i, cmd.named_buffer);
        reset(RESET_ONLY);
        return;
    }
    if (cmd.pending_yank) {
        yank_mark(i, cmd.named_buffer);
        un_hilite();
        reset(RESET_ONLY);
        return;
    }

    // Go to the mark. A mark whose chunk is not in the table moves nothing, and the prefix
    // stays, as it does when the chunk cannot be shown.
    if (global_storage() == 1) {
        int c = mark_chunk[i];
        if (c < 0 || c >= chunk_count()) return;
        if (c != current_chunk()) {
            WaitCursor wait;
            ChunkSwitch how;
            how.changed_before_store = true;
            how.load_failed = "Failed to load local buffer with memory chunk.";
            how.wait = &wait;
            if (!switch_to_chunk(c, how)) return;
        }
    }
    int first_before = GetFirstVisibleLine();
    int p = GetLineIndex(mark_pos[i]);
    SetSelection(p, p);
    int first = GetFirstVisibleLine();
    if (first != first_before) {
        // Bring the marked line towards the middle of the window.
        if (mark_pos[i] == first)
            Scroll(0, -(half_page - 1));
        else if (first + window_lines - 2 <= mark_pos[i])
            Scroll(0, half_page - 1);
    }
    cmd.mark_prefix = MARK_NONE;
}

void medit::del_ete_mark(int i, int buffer) {
    if (!in_this_chunk(*this, i, "Delete_to_mark must be within a single chunk")) return;
    set_buffer_flag(*this, buffer, BUFFER_LINES);
    int start, end;
    mark_range(*this, i, start, end);
    SetSelection(start, end);
    int length = GetTextLen();
    InsertModeScope scope(*this);
    cut_to_buffer_hist(start, end, buffer);
    // The editor's own undo range no longer describes the text: u takes the control's undo,
    // which gives the lines back.
    if (GetTextLen() != length) undo_valid = 0;
}

void medit::yank_mark(int i, int buffer) {
    if (!in_this_chunk(*this, i, "Yank_to_mark must be within a single chunk")) return;
    set_buffer_flag(*this, buffer, BUFFER_LINES);
    int start, end;
    mark_range(*this, i, start, end);
    SetSelection(start, end);
    InsertModeScope scope(*this);
    copy_to_buffer(start, end, buffer);
}
