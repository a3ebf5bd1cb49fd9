// Splitting the chunk in view in two, or the unnamed text into chunks, and removing a chunk;
// the marks follow the lines they were set on.
#include <cstring>

#include "editor/editor.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "store/chunk_table.h"

namespace {

const char kWarning[] = "Warning";

}  // namespace

int medit::split_chunk() {
    if (!whole_table()) return 0;
    if (!chunks) {
        // Single-buffer mode: the control's text becomes a table of chunks.
        int was_modified = IsModified() ? 1 : 0;
        int total_lines = GetNumLines();
        int result = load_file_global(nullptr, 15000, nullptr);
        if (was_modified) view_.chunks_changed = 1;
        if (chunks) {
            for (int i = 0; i < kNameSlots; ++i) {
                if (mark_pos[i] == -1) continue;
                int before = 0;
                int k = 0;
                for (; k < chunks->count; ++k) {
                    if (before + chunks->line_counts[k] > mark_pos[i]) break;
                    before += chunks->line_counts[k];
                }
                if (k >= chunks->count && mark_pos[i] < total_lines) {
                    // The last line of a text that does not end with a line end is not
                    // counted by the table, but it is in the last chunk.
                    k = chunks->count - 1;
                    before -= chunks->line_counts[k];
                }
                if (k < chunks->count) {
                    mark_chunk[i] = k;
                    mark_pos[i] -= before;
                    if (mark_pos[i] < 0) mark_pos[i] = 0;
                } else if (mark_chunk[i] == -1) {
                    mark_pos[i] = -1;
                }
            }
        }
        return result;
    }

    WaitCursor wait;
    int n = GetNumLines();
    if (n < 2) return 1;
    int half = n / 2;
    int start = 0, end = 0;
    GetSelection(start, end);
    int caret_line = GetLineFromPos(-1);
    int split = GetLineIndex(half);
    int len = GetTextLen();
    int old = current_chunk();
    int result = 0;
    bool added = false;

    char* text = LocalLock(text_handle);
    if (!text) return 0;

    // Copies one half of the text into a block of its own; the messages name what failed.
    auto copy_half = [&](const char* from, int bytes, const char* alloc_failed) -> HGLOBAL {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(bytes + chunks->slack));
        if (!block) {
            wait.restore();
            MessageBox(HWindow, alloc_failed, kWarning, MB_ICONSTOP);
            return nullptr;
        }
        char* dest = static_cast<char*>(GlobalLock(block));
        if (!dest) {
            wait.restore();
            MessageBox(HWindow, "Failed to lock global memory chunk for data transfer", kWarning,
                       MB_ICONSTOP);
            GlobalFree(block);
            return nullptr;
        }
        std::memcpy(dest, from, static_cast<size_t>(bytes));
        GlobalUnlock(block);
        return block;
    };

    if (caret_line >= half) {
        // The first half moves out into a new chunk in front of this one.
        HGLOBAL block = copy_half(text, split, "Failed to allocate global memory chunk");
        LocalUnlock(text_handle);
        if (block) {
            if (!chunks->add_chunk_after(block, old - 1, half, split)) {
                GlobalFree(block);
            } else {
                added = true;
                view_.current_chunk = old + 1;
                insert_mode = MODE_INSERT;
                result = DeleteSubText(0, split) ? 1 : 0;
                insert_mode = MODE_COMMAND;
                indicate_chunk();
                int caret = start - split < 0 ? 0 : start - split;
                SetSelection(caret, caret);
            }
        }
    } else {
        // The second half moves out into a new chunk after this one.
        HGLOBAL block = copy_half(text + split, len - split, "Failed to create allocate global memory chunk");
        LocalUnlock(text_handle);
        if (block) {
            if (!chunks->add_chunk_after(block, old, n - half, len - split)) {
                GlobalFree(block);
            } else {
                added = true;
                insert_mode = MODE_INSERT;
                result = DeleteSubText(split, len) ? 1 : 0;
                insert_mode = MODE_COMMAND;
                indicate_chunk();
                SetSelection(start, start);
            }
        }
    }

    if (added) {
        // The half that moved out is in the table now: u must not put it back into the control.
        clear_undo();
        for (int i = 0; i < kNameSlots; ++i) {
            if (mark_pos[i] == -1) continue;
            if (mark_chunk[i] > old) {
                mark_chunk[i] += 1;
            } else if (mark_chunk[i] == old && mark_pos[i] >= half) {
                mark_chunk[i] += 1;
                mark_pos[i] -= half;
                if (mark_pos[i] < 0) mark_pos[i] = 0;
            }
        }
    }
    return result;
}

int medit::remove_chunk() {
    if (!whole_table()) return 1;
    // With the history the removal is one step that u takes back.
    const char* ask = config.undo_classic
                          ? "Are you sure you wish to remove this chunk?\nThis operation cannot be undone."
                          : "Are you sure you wish to remove this chunk?";
    int answer = MessageBox(HWindow, ask, "System Message", MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES) return 1;

    if (!global_storage() || !chunks || chunks->count == 1) {
        SetText("");
        Insert(" ");
        DeleteLine(-1);
        clear_undo();  // the removal cannot be undone
        return 1;
    }

    WaitCursor wait;
    int old = current_chunk();
    if (old < 0 || old >= chunks->count) return 0;
    // The chunk that takes its place is shown first: when it cannot be, nothing is removed.
    int next = old == chunks->count - 1 ? old - 1 : old + 1;
    ChunkSwitch how;
    how.store_first = false;
    how.load_failed = "Failed to load local buffer with memory chunk.";
    how.wait = &wait;
    if (!switch_to_chunk(next, how)) return 0;
    chunks->delete_chunk(old);
    view_.chunks_changed = 1;
    view_.current_chunk = next > old ? old : next;
    indicate_chunk();
    for (int i = 0; i < kNameSlots; ++i) {
        if (mark_pos[i] == -1) continue;
        if (mark_chunk[i] > old) {
            mark_chunk[i] -= 1;
        } else if (mark_chunk[i] == old) {
            mark_pos[i] = -1;
            mark_chunk[i] = -1;
        }
    }
    return 1;
}
