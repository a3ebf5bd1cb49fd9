// Brace matching: from the bracket after the caret to its partner, in the control and, for a
// file held in chunks, in the chunks before or after it.
#include "editor/editor.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "platform/window.h"
#include "store/chunk_table.h"
#include "store/current_chunk.h"

namespace {

// Indexed together by the bracket kind.
const char match_start[6] = {'{', '}', '(', ')', '[', ']'};
const char match_end[6] = {'}', '{', ')', '(', ']', '['};
// The way to the partner: forward from an opening bracket, backward from a closing one.
const short match_dir[6] = {1, -1, 1, -1, 1, -1};

const char kWarning[] = "Warning";
const char kLockFailed[] = "Failed to get a lock pointer to a global chunk";
const char kStoreFailed[] =
    "Failed to copy local buffer to global storage when             \ntrying to load new chunk.";

// Answers the index shared by the three tables, or -1 for any other byte: ')' gives 3, hence
// partner '(' and direction -1.
int bracket_kind(unsigned char c) {
    if (c == 0) return -1;
    for (int k = 0; k < 6; ++k)
        if (static_cast<unsigned char>(match_start[k]) == c) return k;
    return -1;
}

void beep() { MessageBeep(static_cast<UINT>(-1)); }

}  // namespace

// Counts nesting from the bracket at the selection's start, first through the control's text, then
// through neighbouring chunks with the same depth carried on. Only brackets of the same kind
// count: in "{a{b}c}" from offset 0 the depth goes 2, 1, 0 and the match is offset 6.
void medit::match_brace() {
    int len = GetTextLen();
    int pos = 0, sel_end = 0;
    GetSelection(pos, sel_end);
    int depth = 1;
    int match = -1;
    if (!text_handle) return;
    const unsigned char* text = reinterpret_cast<const unsigned char*>(LocalLock(text_handle));
    if (!text) return;

    int kind = pos >= 0 && pos < len ? bracket_kind(text[pos]) : -1;
    if (kind < 0) {
        LocalUnlock(text_handle);
        beep();
        return;
    }
    const unsigned char open = static_cast<unsigned char>(match_start[kind]);
    const unsigned char partner = static_cast<unsigned char>(match_end[kind]);
    const int dir = match_dir[kind];

    // Starts one past the bracket itself, which the initial depth of 1 already counts.
    for (int p = pos + dir; p >= 0 && p < len; p += dir) {
        unsigned char b = text[p];
        if (b == open) {
            ++depth;
        } else if (b == partner) {
            if (--depth <= 0) {
                match = p;
                break;
            }
        } else if (b == 0) {
            break;
        }
    }
    LocalUnlock(text_handle);
    if (match >= 0) {
        SetSelection(match, match);
        return;
    }

    if (!global_storage() || !chunks || chunks->count <= 1) {
        beep();
        return;
    }
    // Only a forward walk depends on the chunks that follow, so only it asks for the whole table;
    // a refusal ends the command without a beep.
    if (dir > 0 && !whole_table()) return;
    int found = 0;
    // The current chunk was searched in the control, so the walk begins at its neighbour; reading
    // it again would count its brackets twice.
    int k = current_chunk() + dir;
    int r = 0;
    // A chunk that cannot be read (-1, said already) ends the walk: past it the nesting is unknown.
    for (; k >= 0 && k < chunks->count; k += dir)
        if ((r = match_brace_global(k, kind, &depth, &found)) != 0) break;
    if (r != 1) {
        if (r == 0) beep();
        return;
    }

    ChunkSwitch how;
    how.store_failed = kStoreFailed;
    // The offset found belongs to chunk k, so the caret moves only once that chunk is in the
    // control.
    if (switch_to_chunk(k, how)) SetSelection(found, found);
}

// Answers 1 with the offset in found, 0 when the chunk ends first, -1 when it cannot be read. On
// 0, depth keeps the nesting for the next chunk: entering at 2, a chunk with one partner leaves 1.
// Invalid arguments also give 0.
int medit::match_brace_global(int chunk, int kind, int* depth, int* found) {
    if (!chunks || chunk < 0 || chunk >= chunks->count || kind < 0 || kind > 5 || !depth) return 0;
    const unsigned char open = static_cast<unsigned char>(match_start[kind]);
    const unsigned char partner = static_cast<unsigned char>(match_end[kind]);
    const int dir = match_dir[kind];
    const int size = chunks->sizes[chunk];
    // A backward search enters at the chunk's last byte; an empty chunk skips the loop and leaves
    // depth unchanged.
    int offset = dir > 0 ? 0 : size - 1;

    chunk_view view(*chunks, chunk);
    const unsigned char* text = view.bytes();
    if (!text) {
        MessageBox(HWindow, kLockFailed, kWarning, MB_OK);
        return -1;
    }
    for (; offset >= 0 && offset < size; offset += dir) {
        unsigned char b = text[offset];
        if (b == open) {
            ++*depth;
        } else if (b == partner) {
            if (--*depth <= 0) {
                if (found) *found = offset;
                return 1;
            }
        }
    }
    return 0;
}
