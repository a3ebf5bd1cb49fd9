// Searching: / ? n N in the control, then across the chunks of a split file.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "editor/editor.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "platform/progress.h"
#include "platform/window.h"
#include "search/byte_search.h"
#include "store/chunk_table.h"
#include "store/current_chunk.h"

namespace {

const char kWarning[] = "Warning";
const char kSearching[] = "Searching...";
const char kLockFailed[] = "Failed to get a lock pointer to a global chunk";
const char kStoreFailed[] =
    "Failed to copy local buffer to global storage when          \ntrying to load new chunk.";

// The wait cursor of the search command under way, if any: message boxes are shown without it.
std::optional<WaitCursor>* running_wait = nullptr;

// Shows the wait cursor for one scope and publishes it through running_wait so that box can
// suspend it. Scopes may nest: previous_ makes the outer cursor current again when the inner scope
// ends.
class RunningWait {
public:
    RunningWait() : previous_(running_wait) {
        wait_.emplace();
        running_wait = &wait_;
    }
    ~RunningWait() {
        // The pointer is put back before the cursor goes, so running_wait is not left pointing at
        // a dying member.
        running_wait = previous_;
        wait_.reset();
    }
    RunningWait(const RunningWait&) = delete;
    RunningWait& operator=(const RunningWait&) = delete;

private:
    std::optional<WaitCursor> wait_;
    std::optional<WaitCursor>* previous_;
};

int box(HWND owner, const char* text, const char* title, UINT style) {
    std::optional<WaitCursor>* wait = running_wait;
    bool paused = wait && wait->has_value();
    if (paused) wait->reset();
    int answer = MessageBox(owner, text, title, style);
    if (paused) wait->emplace();
    return answer;
}

// The empty pattern stands at any position but the zero after a text.
int empty_pattern_at(const unsigned char* text, int p) { return p >= 0 && text[p] != 0 ? p : -1; }

}  // namespace

void medit::search(int kind) {
    int s = 0, e = 0;
    GetSelection(s, e);
    int direction = 0;  // 0: nothing to search
    if (kind == SEARCH_FORWARD || kind == SEARCH_BACKWARD) {
        // Stored before the prompt runs, so a cancelled prompt also sets the way later repeats go.
        search_direction = kind == SEARCH_FORWARD ? 1 : -1;
        TApplication* app = GetApplication();
        int answer = IDCANCEL;
        if (app)
            answer =
                app->ExecDialog(new TInputDialog(this, kind == SEARCH_FORWARD ? "SEARCH" : "SEARCH BACKWARD",
                                                 "Search for:", search_pattern, sizeof search_pattern));
        if (answer == IDOK) direction = search_direction;
    } else if (kind == SEARCH_NEXT) {
        direction = search_direction == 1 ? 1 : -1;
    } else if (kind == SEARCH_PREVIOUS) {
        // Reverses the stored direction for this one search and leaves it unchanged: after a
        // backward prompt (-1) this looks forward, however often it is repeated.
        direction = search_direction == 1 ? -1 : 1;
    }
    if (direction != 0) {
        int r;
        {
            RunningWait wait;
            // Forward starts one past the selection start, or the hit at the caret would be found
            // again. Backward passes s itself, as the limit a match must end at.
            r = direction > 0 ? search_shell(s + 1, search_pattern, 0, 1)
                              : search_shell(s, search_pattern, 0, -1);
        }
        if (r == -1) MessageBeep(static_cast<UINT>(-1));
    }
    un_hilite();
    focus_control();
}

int medit::search_shell(int start, char* pattern, int case_sensitive, int direction) {
    int first_before = GetFirstVisibleLine();
    int step = direction > 0 ? 1 : -1;
    int r = step > 0 ? Search(start, pattern, case_sensitive) : search_bak(start, pattern, case_sensitive);
    if (r != -1) {
        centre_caret(*this, true, first_before);
        return 1;
    }
    if (!is_split()) return -1;
    // Past the chunk in view the search goes through the whole table (cancelled: as a search).
    if (step > 0 && !whole_table()) return 0;

    int found = 0;
    int c = current_chunk() + step;
    {
        progress_scope progress(HWindow, kSearching, step > 0 ? chunks->count - c : c + 1, true);
        for (; c >= 0 && c < chunks->count; c += step) {
            if (step > 0 && (c = next_chunk_to_search(c, pattern, case_sensitive)) >= chunks->count) break;
            if (search_global(c, pattern, case_sensitive, direction, &found, 0) == 1) break;
            if (!progress.step(step > 0 ? c - current_chunk() : current_chunk() - c)) return 0;  // cancelled
        }
    }
    if (c < 0 || c >= chunks->count) return -1;

    ChunkSwitch how;
    how.store_failed = kStoreFailed;
    how.show = box;  // the running search's wait cursor lifted while it is shown
    if (!switch_to_chunk(c, how)) return -1;
    SetSelection(found, found);
    centre_caret(*this, false, first_before);
    return 1;
}

// Selects the nearest match that ends at or before start and returns its offset, or -1. With start
// 10 and a pattern of 3 bytes, the highest offset tried is 7. Case is ignored whatever the caller
// passes.
int medit::search_bak(int start, char* pattern, int) {
    if (!pattern || !text_handle) return -1;
    const ByteSearch finder(pattern, true, encoding == ENCODING_UTF8);
    const int n = finder.size();
    const unsigned char* text = reinterpret_cast<const unsigned char*>(LocalLock(text_handle));
    if (!text) return -1;
    int len = GetTextLen();
    if (start > len) start = len;
    // Down from start - n, up to the first zero byte met.
    int p = n == 0 ? empty_pattern_at(text, start) : finder.last(text, 0, start - n);
    LocalUnlock(text_handle);
    if (p < 0) return -1;
    SetSelection(p, p + n);
    return p;
}

int medit::next_chunk_to_search(int chunk, const char* pattern, int case_sensitive) {
    if (!chunks || !pattern) return chunk;
    return chunks->next_possible_chunk(
        chunk, pattern, ByteSearch::cached(pattern, case_sensitive == 0, encoding == ENCODING_UTF8));
}

int mchunk::next_possible_chunk(int chunk, const char* pattern, const ByteSearch& finder) const {
    const mchunk& t = *this;
    const std::size_t c = static_cast<std::size_t>(chunk);
    if (!pattern || !*pattern || std::strpbrk(pattern, "\r\n") || chunk < 0 || chunk >= t.count ||
        t.handles[c] || !t.origins[c].from_file() || !t.source_searchable())
        return chunk;
    const int n = finder.size();
    // The run of unchanged chunks from here that are one range of the file.
    int end_chunk = chunk;
    const long long start = t.origins[c].offset;
    long long end = start;
    while (end_chunk < t.count && !t.handles[static_cast<std::size_t>(end_chunk)]) {
        const chunk_origin& o = t.origins[static_cast<std::size_t>(end_chunk)];
        if (!o.from_file() || o.offset != end) break;
        end = o.offset + o.length;
        ++end_chunk;
    }
    // Scanned in large reads that overlap by the pattern's size less one.
    // The buffer is not cleared first: zeroing 4 MB of fresh memory costs more than the scan of
    // a file of a megabyte or two.
    const long long piece = 4 << 20;
    const long long room = std::min(piece + n - 1, end - start);
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<std::size_t>(room) + 1]);
    if (!buffer) return chunk;
    int k = chunk;
    for (long long pos = start; pos < end;) {
        const long long want = std::min(room, end - pos);
        if (t.read_source(pos, buffer.get(), static_cast<std::size_t>(want)) != want) return k;
        buffer[static_cast<std::size_t>(want)] = '\0';
        const int hit =
            finder.first(reinterpret_cast<const unsigned char*>(buffer.get()), 0, static_cast<int>(want));
        if (hit >= 0) {
            // The chunk where it starts (the search there tells whether it lies within it).
            while (k + 1 < end_chunk && t.origins[static_cast<std::size_t>(k + 1)].offset <= pos + hit) ++k;
            return k;
        }
        if (pos + want >= end) break;
        pos += want - (n - 1);
        while (k + 1 < end_chunk && t.origins[static_cast<std::size_t>(k + 1)].offset <= pos) ++k;
        if (pos - start >= 4 * piece) return k;  // the caller's progress moves on between calls
    }
    return end_chunk;
}

int medit::search_global(int chunk, char* pattern, int case_sensitive, int direction, int* found, int start) {
    if (!pattern || !chunks || chunk < 0 || chunk >= chunks->count) return 0;
    const ByteSearch& finder = ByteSearch::cached(pattern, case_sensitive == 0, encoding == ENCODING_UTF8);
    const int n = finder.size();
    int size = chunks->sizes[chunk];
    if (start < 0) start = 0;
    if (start > size) start = size;
    int first = direction > 0 ? start : (start != 0 ? start : size) - n;

    chunk_view view(*chunks, chunk);
    const unsigned char* text = view.bytes();
    if (!text) {
        box(HWindow, kLockFailed, kWarning, MB_OK);
        return 0;
    }
    // Forward up to the first zero byte (looked for only before the hit: no occurrence holds a
    // zero byte); backward from first down to the first zero byte met.
    int hit;
    if (n == 0) {
        hit = empty_pattern_at(text, first);
    } else if (direction > 0) {
        hit = finder.first(text, first, size);
        if (hit >= 0 && ByteSearch::text_end(text, first, hit) < hit) hit = -1;
    } else {
        hit = finder.last(text, 0, first);
    }
    if (hit < 0) return 0;
    if (found) *found = hit;
    return 1;
}
