// Replacing every occurrence of a string within one chunk, straight from block to block. A chunk
// that would grow too much is rebuilt as several chunks in its place.
#include <cstring>
#include <optional>
#include <vector>

#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "platform/text_charset.h"
#include "platform/utf8.h"
#include "search/byte_search.h"
#include "store/chunk_table.h"

namespace {

const char kSystemError[] = "System Error";
const char kDispatched[] = "Message Dispatched";
const char kAllocFailed[] = "Failed to allocate global memory chunk";
const char kLockNew[] = "Failed to obtain lock on new memory chunk";
const char kLockOld[] = "Failed to obtain lock on old memory chunk";
const char kLock[] = "Failed to obtain lock on memory chunk";
const char kExceeded[] = "Exceeded size on new memory chunk";
const char kReAlloc[] =
    "Failed to re-allocate global memory chunk.               Some memory may have been mislaid, sorry.";
const char kPieceAlloc[] = "A problem occurred allocating global memory";
const char kTableFull[] = "Too many memory chunks: the chunk could not be split for the replacement";

const int kPieceAllowance = 250;  // room beyond a piece's target for finishing its line
const int kPieceSpare = 10;       // block bytes beyond that
const unsigned char CR = 13;

void stop_box(HWND owner, const char* text, const char* title) {
    MessageBox(owner, text, title, MB_OK | MB_ICONSTOP);
}

// The pattern stands at text[i]; never looks past the text's size bytes.
bool match_at(const unsigned char* text, int i, int size, const ByteSearch& finder) {
    return i + finder.size() <= size && finder.at(text + i);
}

int length(const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

// Where the text of a chunk ends for a scan from i: at its size, or at a zero byte before it.
int scan_end(const unsigned char* text, int i, int size) {
    return i < size ? ByteSearch::text_end(text, i, size) : size;
}

}  // namespace

int mchunk::chunk_replace_strings(const char* str, const char* repl, int chunk, int start,
                                  int case_sensitive) {
    if (chunk < 0 || chunk >= count || !str) return 0;
    const int ls = length(str), lr = length(repl);
    if (lr <= ls) return replace_strings_in_chunk(str, repl, chunk, start, case_sensitive);

    // One scan finds the occurrences for both the count and the replacement, unless the
    // replacement's scan (from one byte before start) could find others than the count's.
    std::vector<int> hits;
    const int found = replacement_hits(str, chunk, start, case_sensitive, hits);
    const long n = found == 1  ? static_cast<long>(hits.size())
                   : found < 0 ? 0
                               : num_matches(str, chunk, start, case_sensitive);
    const long est = n * (lr - ls) + sizes[chunk];
    if (chunk_size <= 0 || 10 * est <= 11L * chunk_size)
        return replace_found(str, repl, chunk, start, case_sensitive, found < 0 ? nullptr : &hits);

    const int pieces = static_cast<int>(est / chunk_size + 1);
    const int target = static_cast<int>(est / pieces + 1);
    const int m = add_replacement_chunks(str, repl, chunk, start, target, pieces, case_sensitive);
    if (m == 0) return 0;
    if (!delete_chunk(chunk)) {
        // The old chunk stays: its pieces go again, so that no text is there twice.
        for (int k = 0; k < m; ++k) delete_chunk(chunk + 1);
        return 0;
    }
    return -m;
}

int mchunk::replacement_hits(const char* str, int chunk, int start, int case_sensitive,
                             std::vector<int>& hits) {
    hits.clear();
    if (chunk < 0 || chunk >= count || !str || length(str) == 0) return 0;
    chunk_view view(*this, chunk);
    const unsigned char* in = view.bytes();
    if (!in) {
        stop_box(nullptr, kLock, kSystemError);
        return -1;
    }
    const int size = sizes[chunk];
    const int i = start > 0 ? (start - 1 < size ? start - 1 : size) : 0;
    const ByteSearch finder(str, case_sensitive == 0, TextIsUtf8());
    finder.all(in, i, scan_end(in, i, size), hits);
    // From one byte before start the scan meets what a scan from start meets, unless that byte
    // is a zero (the end) or an occurrence begins there.
    const bool same = start <= 0 || i >= size || (in[i] != 0 && (hits.empty() || hits[0] != i));
    return same ? 1 : 0;
}

int mchunk::replace_strings_in_chunk(const char* str, const char* repl, int chunk, int start,
                                     int case_sensitive) {
    return replace_found(str, repl, chunk, start, case_sensitive, nullptr);
}

int mchunk::replace_found(const char* str, const char* repl, int chunk, int start, int case_sensitive,
                          const std::vector<int>* hits) {
    if (chunk < 0 || chunk >= count || !str) return 0;
    const int ls = length(str), lr = length(repl);
    if (ls == 0) return 0;  // would match everywhere without moving on
    const int size = sizes[chunk];
    const long cap = 2L * size;

    HGLOBAL fresh = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(cap));
    if (!fresh) {
        stop_box(nullptr, kAllocFailed, kSystemError);
        return 0;
    }
    char* out = static_cast<char*>(GlobalLock(fresh));
    if (!out) {
        stop_box(nullptr, kLockNew, kSystemError);
        GlobalFree(fresh);
        return 0;
    }
    std::optional<chunk_view> view;
    view.emplace(*this, chunk);
    const unsigned char* in = view->bytes();
    if (!in) {
        stop_box(nullptr, kLockOld, kSystemError);
        GlobalUnlock(fresh);
        GlobalFree(fresh);
        return 0;
    }

    // The bytes up to start - 2 stay as they are; the scan begins one byte before start.
    long o = 0;
    int i = 0;
    if (start > 0) {
        int keep = start - 1 < size ? start - 1 : size;
        std::memcpy(out, in, static_cast<size_t>(keep));
        o = keep;
        i = keep;
    }

    // Leftmost occurrences, each taken whole, up to the end of the text or its first zero byte.
    // A gap is copied in one piece and fails (PE2) when it reaches the end of the block; a
    // replacement fails (PE1) when it would pass it.
    const int end = scan_end(in, i, size);
    std::vector<int> found;
    if (!hits) {
        ByteSearch(str, case_sensitive == 0, TextIsUtf8()).all(in, i, end, found);
        hits = &found;
    }
    int replaced = 0;
    const char* failed = nullptr;
    for (size_t next = 0; i < end; ++next) {
        const int hit = next < hits->size() ? (*hits)[next] : -1;
        const int gap = (hit < 0 ? end : hit) - i;
        if (gap > 0) {
            if (o + gap >= cap) {
                failed = "Program Error PE2";
                break;
            }
            std::memcpy(out + o, in + i, static_cast<size_t>(gap));
            o += gap;
            i += gap;
        }
        if (hit < 0) break;
        ++replaced;
        if (o + lr > cap) {
            failed = "Program Error PE1";
            break;
        }
        if (lr > 0) std::memcpy(out + o, repl, static_cast<size_t>(lr));  // repl may be null when empty
        o += lr;
        i += ls;
    }
    view.reset();
    GlobalUnlock(fresh);
    if (failed) {
        stop_box(nullptr, kExceeded, failed);
        GlobalFree(fresh);
        return 0;
    }

    // Down to the text and its slack; up to that when a replacement filled the block to its very
    // end, so that a zero byte still follows the text.
    const long want = o + slack;
    if (want < cap || o >= cap) {
        HGLOBAL resized = GlobalReAlloc(fresh, static_cast<DWORD>(want), GMEM_MOVEABLE | GMEM_ZEROINIT);
        if (!resized) {
            stop_box(nullptr, kReAlloc, kSystemError);
            GlobalFree(fresh);
            return 0;
        }
        fresh = resized;
    }
    if (handles[chunk]) GlobalFree(handles[chunk]);
    handles[chunk] = fresh;
    sizes[chunk] = static_cast<int>(o);
    touch(chunk);
    return replaced + 1;
}

int mchunk::num_matches(const char* str, int chunk, int start, int case_sensitive) {
    if (chunk < 0 || chunk >= count || !str) return 0;
    const int ls = length(str);
    if (ls == 0) return 0;
    chunk_view view(*this, chunk);
    const unsigned char* in = view.bytes();
    if (!in) {
        stop_box(nullptr, kLock, kSystemError);
        return 0;
    }
    const int size = sizes[chunk];
    const int i = start > 0 ? start : 0;
    std::vector<int> hits;
    ByteSearch(str, case_sensitive == 0, TextIsUtf8()).all(in, i, scan_end(in, i, size), hits);
    return static_cast<int>(hits.size());
}

int mchunk::add_replacement_chunks(const char* str, const char* repl, int chunk, int start, int target,
                                   int pieces, int case_sensitive) {
    if (chunk < 0 || chunk >= count || !str || !repl) return 0;
    const int ls = length(str), lr = length(repl);
    if (ls == 0 || target < 1 || pieces < 1) return 0;
    const int limit = target + kPieceAllowance;
    const ByteSearch finder(str, case_sensitive == 0, TextIsUtf8());
    // The old chunk's bytes stay readable while the pieces go in after it.
    std::optional<chunk_view> old_view;
    old_view.emplace(*this, chunk);
    const unsigned char* in = old_view->bytes();
    if (!in) {
        stop_box(nullptr, kLock, kSystemError);
        return 0;
    }
    const int size = sizes[chunk];
    int i = 0;
    int after = chunk;
    int made = 0;

    // On a failure the pieces already inserted go again: the table holds the old chunk only.
    auto give_up = [&](HGLOBAL piece) {
        if (piece) {
            GlobalUnlock(piece);
            GlobalFree(piece);
        }
        old_view.reset();
        for (int k = 0; k < made; ++k) delete_chunk(chunk + 1);
        return 0;
    };
    auto at_end = [&]() { return i >= size || in[i] == 0; };

    bool end = false;
    for (int k = 0; k < pieces && !end; ++k) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(limit + kPieceSpare));
        if (!block) {
            stop_box(owner, kPieceAlloc, kDispatched);
            return give_up(nullptr);
        }
        char* out = static_cast<char*>(GlobalLock(block));
        if (!out) {
            stop_box(nullptr, kLockNew, kSystemError);
            GlobalFree(block);
            return give_up(nullptr);
        }
        int o = 0, lines = 0;

        // About target bytes.
        for (int step = 0; step < target && o < target; ++step) {
            if (at_end()) {
                end = true;
                break;
            }
            if (in[i] == CR) ++lines;
            if (i < start) {
                out[o++] = static_cast<char>(in[i++]);
            } else if (match_at(in, i, size, finder)) {
                for (int r = 0; r < lr; ++r) {
                    if (o >= limit) {
                        stop_box(nullptr, kExceeded, "Program Error PE3");
                        return give_up(block);
                    }
                    out[o++] = repl[r];
                }
                i += ls;
            } else {
                out[o++] = static_cast<char>(in[i++]);
                if (o >= limit) {
                    stop_box(nullptr, kExceeded, "Program Error PE4");
                    return give_up(block);
                }
            }
        }
        ++lines;

        // Then the rest of the line, while there is room.
        while (!end && o < limit - 1) {
            if (at_end()) {
                end = true;
                break;
            }
            if (in[i] == CR) {
                out[o++] = static_cast<char>(in[i++]);
                if (!at_end()) out[o++] = static_cast<char>(in[i++]);
                break;
            }
            if (i < start) {
                out[o++] = static_cast<char>(in[i++]);
            } else if (match_at(in, i, size, finder)) {
                if (o + lr >= limit) break;  // the occurrence goes to the next piece
                if (lr > 0) std::memcpy(out + o, repl, static_cast<size_t>(lr));
                o += lr;
                i += ls;
            } else {
                out[o++] = static_cast<char>(in[i++]);
            }
        }
        // A piece cut inside a line ends after a whole character (the block's spare bytes take it).
        while (!end && !at_end() && o < limit + kPieceSpare - 1 && Utf8IsContinuation(in[i]))
            out[o++] = static_cast<char>(in[i++]);
        // A piece that took the last line of the text is the last piece.
        if (at_end()) end = true;

        GlobalUnlock(block);
        if (!add_chunk_after(block, after, lines, o)) {
            GlobalFree(block);
            stop_box(owner, kTableFull, kDispatched);
            return give_up(nullptr);
        }
        ++after;
        ++made;
    }
    if (!end) {
        // Text left over that the planned pieces could not take: the old chunk must stay.
        stop_box(nullptr, kExceeded, "Program Error PE4");
        return give_up(nullptr);
    }
    old_view.reset();
    return made;
}
