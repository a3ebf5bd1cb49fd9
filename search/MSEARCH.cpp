// Search and the placement of the caret in a given chunk.
#include "MSEARCH.h"

#include "MCHUNK1.h"
#include "MEDIT.h"
#include "interact.h"

void centre_caret(medit& ed, bool same_chunk, int first_before) {
    int first = ed.GetFirstVisibleLine();
    int line = ed.GetLineFromPos(-1);
    if (same_chunk && first == first_before) return;
    if (line == first)
        ed.Scroll(0, 1 - ed.half_page);
    else if (line >= first + ed.window_lines - 2)
        ed.Scroll(0, ed.half_page - 1);
}

namespace {

void caret_to_last_line(medit& ed) {
    int p = ed.GetLineIndex(ed.GetNumLines() - 1);
    ed.SetSelection(p, p);
}

}  // namespace

// Answers 1 once the caret is placed and 0 when the chunk could not be changed. A negative pos
// means the start of the last line. For a text that is not split, chunk is ignored.
int medit::set_chunk_and_position(int chunk, int pos, int len) {
    int first_before = GetFirstVisibleLine();
    bool split = global_storage && chunks && chunks->count > 1;
    if (split && chunk != current_chunk) {
        if (chunk < 0 || chunk >= chunks->count) return 0;
        // Edits exist only in the control, so they must be stored before it is emptied for the
        // other chunk.
        if (IsModified()) {
            if (!save_current_chunk()) {
                MessageBox(HWindow, "Failed to copy local buffer to global memory", "System Error",
                           MB_OK | MB_ICONSTOP);
                focus_control();
                return 0;
            }
            chunks_changed = 1;
        }
        empty_control();
        if (!load_chunk(chunk)) {
            ClearModify();
            return 0;
        }
        // Set only after the load succeeded, so that a failure leaves the old index.
        current_chunk = chunk;
        if (pos >= 0) {
            SetSelection(pos, pos + len);
            centre_caret(*this, false, first_before);
        } else {
            caret_to_last_line(*this);
        }
        indicate_chunk();
        ClearModify();
        return 1;
    }
    if (pos >= 0) {
        SetSelection(pos, pos + len);
        centre_caret(*this, true, first_before);
    } else {
        caret_to_last_line(*this);
    }
    return 1;
}

// A line index holds only for the chunk in the control, so the chunk is loaded first and the line
// is turned into a position afterwards.
int medit::set_chunk_and_line(int chunk, int line) {
    if (chunk != current_chunk) {
        int r = set_chunk_and_position(chunk, 0, 0);
        if (!r) return r;
    }
    int p = GetLineIndex(line);
    return set_chunk_and_position(chunk, p, 0);
}

// The search commands and brace matching come in a later change; until then they find nothing.
void medit::search(int) {}

int medit::search_bak(int, char*, int) { return -1; }

int medit::search_global(int, char*, int, int, int*, int) { return 0; }

int medit::search_shell(int, char*, int, int) { return -1; }

void medit::match_brace() {}
