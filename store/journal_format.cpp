// The edit journal's file format: encoding the header and the records, and replaying a journal.
#include "store/journal_format.h"

#include "store/journal_codec.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// Turns a text and its edits into checksummed records and rebuilds the text from them. After the
// header, a journal is a row of frames: length, type, payload, checksum. A table record gives a
// whole text, its chunks taken from the state before, named as ranges of the loaded file, or
// carried as bytes; an edit record replaces bytes in one chunk. replay applies them in order to
// one journal_text, because a record may lean on the state its predecessors left. The encoders and
// the apply functions must agree field by field, and both checksum methods must give the same
// value.
#define OXE_CRC_CLMUL 1
#else
#define OXE_CRC_CLMUL 0
#endif

namespace {

const char kMagic[8] = {'O', 'X', 'E', 'J', 'R', 'N', 'L', '\n'};
// Also the limit for lengths read back from a journal, so that a damaged length is refused before
// it is used.
const std::size_t kMaxRecord = 1u << 28;  // beyond any text the chunk table can hold

// CRC-32 eight bytes at a time (slicing by eight).
struct crc_tables {
    // t[s][n] is what byte n does to the register when s zero bytes follow it; t[0] alone is the
    // usual table for one byte at a time.
    std::uint32_t t[8][256];
    crc_tables() {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            // One turn for each bit, lowest first; a 1 shifted out brings in the reflected
            // polynomial.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        // Each row adds one more zero byte to the row before it. The step looks up entries all
        // over t[0], so that row has to be complete before this loop starts.
        for (std::uint32_t n = 0; n < 256; ++n)
            for (int s = 1; s < 8; ++s) t[s][n] = (t[s - 1][n] >> 8) ^ t[0][t[s - 1][n] & 0xFF];
    }
};

// Built at the first call; the language makes that initialisation happen once even when threads
// meet here.
const crc_tables& tables() {
    static const crc_tables tables;
    return tables;
}

// The register of a CRC-32 (inverted) after size more bytes, eight at a time (slicing by eight).
std::uint32_t crc_sliced(const unsigned char* p, std::size_t size, std::uint32_t crc) {
    const std::uint32_t(*t)[256] = tables().t;
    while (size >= 8) {
        std::uint32_t lo, hi;
        // memcpy because p may have any alignment.
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        // The register mixes with the first four bytes only. The first byte has seven after it and
        // so uses t[7]; the eighth uses t[0]. This rests on the low byte of lo being the first in
        // memory, as it is on a little-endian machine.
        lo ^= crc;
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    while (size-- > 0) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if OXE_CRC_CLMUL
// The same register after size bytes (a multiple of 16, at least 64) by carry-less multiplication:
// four 16-byte lanes folded over the text, then into one, then reduced to 32 bits (Barrett), with
// the constants of the reflected polynomial 0xEDB88320 (x^n mod P for the fold distances).
#define OXE_CLMUL __attribute__((target("pclmul,sse4.1")))

OXE_CLMUL inline __m128i load(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x carried 128 bits further on (by k's distance) and added to the next 16 bytes.
OXE_CLMUL inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    // The low halves are multiplied together and the high halves together, since each half of x
    // lies at its own distance from the target and needs its own constant.
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)),
                         next);
}

OXE_CLMUL std::uint32_t crc_clmul(const unsigned char* p, std::size_t size, std::uint32_t crc) {
    // k1k2 carries a lane 64 bytes on, past the other three; k3k4 carries one 16 bytes on. k5 and
    // poly serve the final reduction.
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124LL);
    const __m128i poly = _mm_set_epi64x(0x1f7011641LL, 0x1db710641LL);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    // The register so far goes into the first four bytes, as in crc_sliced, so the result
    // continues an earlier checksum.
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    p += 64;
    size -= 64;
    // For 160 bytes, 64 are loaded above, one turn here takes 64 more, and the 16-byte loop below
    // takes the last 32 in two turns.
    for (; size >= 64; p += 64, size -= 64) {
        x1 = fold(x1, k1k2, load(p));
        x2 = fold(x2, k1k2, load(p + 16));
        x3 = fold(x3, k1k2, load(p + 32));
        x4 = fold(x4, k1k2, load(p + 48));
    }
    // The lanes are joined in the order of the text: x1 is the earliest and is carried onto x2,
    // then x3, then x4. Another order would give another checksum.
    x1 = fold(x1, k3k4, x2);
    x1 = fold(x1, k3k4, x3);
    x1 = fold(x1, k3k4, x4);
    for (; size >= 16; p += 16, size -= 16) x1 = fold(x1, k3k4, load(p));
    // 128 bits to 64, with 32 zero bits appended, then to 32.
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(k3k4, x1, 0x01), _mm_srli_si128(x1, 8));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), _mm_srli_si128(x1, 4));
    // Barrett reduction: the high half of poly gives the quotient, the low half multiplies it back
    // by the polynomial, and the xor below leaves the remainder in the second 32-bit word.
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

// The processor is asked once. crc_clmul is compiled for instructions that it may lack, so this
// must be true before a call.
bool has_clmul() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

using journal_codec::get_u32;
using journal_codec::put_u32;
using journal_codec::put_var;
using journal_codec::reader;

// Zigzag coding keeps small negative numbers short: 0, -1, 1, -2 become 0, 1, 2, 3. Written
// plainly, -1 would take ten bytes. reader::signed_var undoes it.
void put_signed(std::string& out, long long v) {
    put_var(out, (static_cast<unsigned long long>(v) << 1) ^ static_cast<unsigned long long>(v >> 63));
}

void put_bytes(std::string& out, const char* p, std::size_t n) {
    put_var(out, n);
    out.append(p, n);
}

// A record is built in place: five bytes for its length and type, the payload, the checksum.
void start_record(std::string& r) { r.assign(5, '\0'); }

// Fills in the five bytes that start_record kept free. The length counts the payload alone, while
// the checksum covers length, type and payload, so it has to come last. A payload of 3 bytes gives
// a length of 3 and a record of 12 bytes.
void finish_record(std::string& r, std::uint8_t type) {
    const std::uint32_t length = static_cast<std::uint32_t>(r.size() - 5);
    for (int i = 0; i < 4; ++i) r[static_cast<size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
    r[4] = static_cast<char>(type);
    put_u32(r, journal_format::crc32(r.data(), r.size()));
}

// The kinds of a table record's chunk entries.
enum : unsigned {
    // These numbers are stored in journals: a changed value would make existing ones unreadable.
    kBefore = 0,     // chunk j of the state before, with its line count
    kBytes = 1,      // its line count and bytes
    kBeforeRun = 2,  // count chunks of the state before from j, with their line counts
    kNamedRun = 3,   // count chunks a cut of the loaded file from offset gives over [offset, offset + length)
    kNamedRest = 4,  // after the chunks: the loaded file's chunks that cover [offset, offset + length)
    kNamedRange = 5,  // one chunk, the loaded file's [offset, offset + length), after a CR or not
};

// The fields that open a table record, in the order in which apply_table reads them. Of these,
// load_kind and chunk_size are read only from version 2 on.
void put_text_head(std::string& p, const journal_text& t) {
    put_var(p, t.chunked ? 1 : 0);
    put_var(p, t.chunks.size());
    put_var(p, static_cast<unsigned long long>(t.current));
    put_var(p, static_cast<unsigned long long>(t.sel_start));
    put_var(p, static_cast<unsigned long long>(t.sel_end));
    put_var(p, static_cast<unsigned long long>(t.line_ends));
    put_var(p, static_cast<unsigned long long>(t.encoding));
    put_var(p, static_cast<unsigned long long>(t.load_kind));
    // A negative size would be written as a huge number, which the reader's limit refuses, so it
    // is written as 0.
    put_var(p, static_cast<unsigned long long>(t.chunk_size > 0 ? t.chunk_size : 0));
}

// origins may be shorter than chunks; a chunk without an entry gets a default origin.
chunk_origin origin_of(const journal_text& t, std::size_t i) {
    return i < t.origins.size() ? t.origins[i] : chunk_origin();
}

// Chunk i of after is chunk j of before: both named by the same range, or both bytes and equal.
bool same_chunk(const journal_text& before, std::size_t j, const journal_text& after, std::size_t i) {
    // A named chunk and one held as bytes count as different even if their contents agree, as
    // finding out would mean reading the file.
    const bool named = after.named(i);
    if (named != before.named(j)) return false;
    if (named)
        return before.origins[j].offset == after.origins[i].offset &&
               before.origins[j].length == after.origins[i].length;
    return before.chunks[j] == after.chunks[i];
}

int line_count(const journal_text& t, std::size_t i) { return i < t.lines.size() ? t.lines[i] : 0; }

// A table record applied to the text; false (and the text unchanged) when it does not make sense.
bool apply_table(reader& r, journal_text& text, bool have_text, std::uint32_t version,
                 journal_source* source) {
    // The new state is built aside and moved into text at the very end: entries still copy chunks
    // from the old state, and a failure must leave that state whole.
    journal_text next;
    next.chunked = r.var() != 0;
    const int n = r.count(1u << 26);
    next.current = r.count(1u << 30);
    next.sel_start = r.count(1u << 30);
    next.sel_end = r.count(1u << 30);
    next.line_ends = r.count(1000);
    next.encoding = r.count(1000);
    if (version >= 2) {
        // The limit is the last value of line_end_kind, so the cast cannot give a value outside
        // it.
        const int kind = r.count(static_cast<unsigned long long>(line_end_kind::cr_run_lf));
        next.load_kind = static_cast<line_end_kind>(kind);
        next.chunk_size = r.count(1u << 30);
    }
    if (!r.ok) return false;
    next.chunks.reserve(static_cast<std::size_t>(n));
    next.lines.reserve(static_cast<std::size_t>(n));
    next.origins.reserve(static_cast<std::size_t>(n));
    auto from_before = [&](std::size_t j, int lines) {
        next.chunks.push_back(text.chunks[j]);
        next.lines.push_back(lines);
        next.origins.push_back(origin_of(text, j));
    };
    while (static_cast<int>(next.chunks.size()) < n && r.ok) {
        const unsigned long long kind = r.var();
        // The chunks still missing. It limits the runs below, so that no entry can take the table
        // past n.
        const int left = n - static_cast<int>(next.chunks.size());
        if (kind == kBefore) {
            const int j = r.count(1u << 26);
            const int lines = r.count(1u << 30);
            // Without a state before there is nothing to point at, so a journal's first table has
            // to do without such entries.
            if (!r.ok || !have_text || j >= static_cast<int>(text.chunks.size())) return false;
            from_before(static_cast<std::size_t>(j), lines);
        } else if (kind == kBytes) {
            const int lines = r.count(1u << 30);
            // If the bytes cannot be read, an empty chunk is added, but r.ok is now false: the
            // loop ends and the done() test below refuses the record.
            next.chunks.push_back(r.bytes(kMaxRecord));
            next.lines.push_back(lines);
            next.origins.push_back(chunk_origin());
        } else if (kind == kBeforeRun && version >= 2) {
            const int j = r.count(1u << 26);
            const int k = r.count(static_cast<unsigned long long>(left));
            // A run of no chunks is refused, as it would add nothing to the table. The sum stays
            // within an int, both numbers being at most 2^26.
            if (!r.ok || !have_text || k < 1 || j + k > static_cast<int>(text.chunks.size())) return false;
            for (int m = 0; m < k; ++m)
                from_before(static_cast<std::size_t>(j + m), text.lines[static_cast<std::size_t>(j + m)]);
        } else if (kind == kNamedRun && version >= 2) {
            const int k = r.count(static_cast<unsigned long long>(left));
            const long long offset = static_cast<long long>(r.var());
            const long long length = static_cast<long long>(r.var());
            // A number of 2^63 or more turns negative in the cast and is caught here.
            if (!r.ok || k < 1 || offset < 0 || length < 0) return false;
            if (source) {
                // The source must add exactly k chunks and keep the three lists equally long,
                // since they are read by the same index.
                const std::size_t had = next.chunks.size();
                if (!source->expand(offset, length, k, next) ||
                    next.chunks.size() != had + static_cast<std::size_t>(k) ||
                    next.lines.size() != next.chunks.size() || next.origins.size() != next.chunks.size())
                    return false;
            } else {
                // Without the file the cuts are unknown, so the first chunk stands for the whole
                // range and the others are empty at its end. For offset 0, length 300 and 3
                // chunks: (0, 300), (300, 0), (300, 0). Both the number of chunks and the text's
                // size stay right.
                for (int m = 0; m < k; ++m) {
                    chunk_origin o;
                    o.offset = m == 0 ? offset : offset + length;
                    o.length = m == 0 ? length : 0;
                    next.chunks.emplace_back();
                    next.lines.push_back(0);
                    next.origins.push_back(o);
                }
            }
        } else if (kind == kNamedRange && version >= 3) {
            // Such a range is taken as it is. cut is false so that a later encoding writes it as a
            // single range again and does not join it to a run.
            chunk_origin o;
            o.offset = static_cast<long long>(r.var());
            o.length = static_cast<long long>(r.var());
            o.after_cr = r.var() != 0;
            o.cut = false;
            if (!r.ok || o.offset < 0 || o.length < 0) return false;
            if (source) {
                const std::size_t had = next.chunks.size();
                if (!source->range(o, next) || next.chunks.size() != had + 1 ||
                    next.lines.size() != next.chunks.size() || next.origins.size() != next.chunks.size())
                    return false;
            } else {
                next.chunks.emplace_back();
                next.lines.push_back(0);
                next.origins.push_back(o);
            }
        } else {
            return false;
        }
    }
    if (version >= 2 && r.ok && !r.done()) {
        // The chunks not measured yet when it was written: the rest of the file.
        if (r.var() != kNamedRest) return false;
        // These chunks come on top of n, so the table may end up longer than its stated count.
        chunk_origin rest;
        rest.offset = static_cast<long long>(r.var());
        rest.length = static_cast<long long>(r.var());
        // An empty rest is refused; encode_gathered writes none.
        if (!r.ok || rest.offset < 0 || rest.length <= 0) return false;
        if (source) {
            if (!source->expand(rest.offset, rest.length, 0, next) ||
                next.lines.size() != next.chunks.size() || next.origins.size() != next.chunks.size())
                return false;
        } else {
            next.chunks.emplace_back();
            next.lines.push_back(0);
            next.origins.push_back(rest);
        }
    }
    if (!r.done()) return false;
    // A text has at least one chunk, current is one of the n listed, and a text that is not
    // chunked has just one.
    if (n == 0 || next.current >= n || (!next.chunked && n != 1)) return false;
    text = std::move(next);
    return true;
}

// An edit record applied to the text; false (and the text unchanged) when it does not fit it.
bool apply_edit(reader& r, journal_text& text, bool have_text, journal_source* source) {
    const int chunk = r.count(1u << 26);
    const int offset = r.count(kMaxRecord);
    const int removed = r.count(kMaxRecord);
    std::string inserted = r.bytes(kMaxRecord);
    const int sel_start = r.count(1u << 30);
    const int sel_end = r.count(1u << 30);
    // done() also refuses bytes left over after the last field, so the whole payload must have
    // been understood before anything changes.
    if (!r.done() || !have_text || chunk >= static_cast<int>(text.chunks.size())) return false;
    const std::size_t k = static_cast<std::size_t>(chunk);
    if (text.named(k)) {
        // The chunk as loaded, read from the file; without it the edit is left out.
        if (!source) {
            // The chunk keeps its origin and gets a byte of its own. replay takes this pair, named
            // but not empty, as the sign that edits were lost. The position and selection are
            // still followed.
            text.chunks[k].assign(1, '\0');  // edited: its bytes unknown
            text.current = chunk;
            text.sel_start = sel_start;
            text.sel_end = sel_end;
            return true;
        }
        // Loaded into a local string and checked against the edit first, so that a failure leaves
        // the chunk named as it was.
        std::string loaded;
        if (!source->bytes(text.origins[k], loaded)) return false;
        if (static_cast<std::size_t>(offset) + static_cast<std::size_t>(removed) > loaded.size())
            return false;
        text.chunks[k] = std::move(loaded);
        // From here on the chunk is held as bytes and no longer stands for its range of the file.
        text.origins[k] = chunk_origin();
    }
    std::string& c = text.chunks[k];
    // Both numbers are at most 2^28, so their sum cannot wrap. An edit may reach the chunk's end
    // but not go past it.
    if (static_cast<std::size_t>(offset) + static_cast<std::size_t>(removed) > c.size()) return false;
    c.replace(static_cast<std::size_t>(offset), static_cast<std::size_t>(removed), inserted);
    text.current = chunk;
    text.sel_start = sel_start;
    text.sel_end = sel_end;
    return true;
}

bool fits(const journal_text& t) {
    for (const std::string& c : t.chunks)
        if (c.size() > static_cast<std::size_t>(journal_format::kMaxChunkBytes)) return false;
    return true;
}

// Whether a record frame with a valid length, type and checksum starts anywhere from at on.
bool record_follows(const char* data, std::size_t size, std::size_t at) {
    // Tries each byte position, as a damaged length gives no hint where the next record starts.
    // Nine bytes are the smallest frame: 4 of length, 1 of type, 4 of checksum.
    for (std::size_t p = at; p + 9 <= size; ++p) {
        const std::uint8_t type = static_cast<std::uint8_t>(data[p + 4]);
        // The type is looked at first because it rules out a position without the cost of a
        // checksum.
        if (type != journal_format::kTableRecord && type != journal_format::kEditRecord && type != 4 &&
            type != 5)
            continue;
        const std::size_t length = get_u32(data + p);
        // Both limits come before the checksum, which would otherwise read past the end of data.
        if (length > kMaxRecord || length + 9 > size - p) continue;
        if (journal_format::crc32(data + p, 5 + length) == get_u32(data + p + 5 + length)) return true;
    }
    return false;
}

bool all_zero(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// A table record (see encode_table), its large chunks left outside its own bytes as r says.
void encode_gathered(const journal_text& t, const std::vector<int>* from,
                     journal_format::gathered_record& r) {
    std::string& p = r.own;
    const std::size_t outside_from = r.outside_from;
    r.start();
    // Used for the reservation only: the bytes that go into r.own, and a rough allowance for each
    // entry's numbers.
    long long inline_bytes = 0;
    for (std::size_t i = 0; i < t.chunks.size(); ++i)
        if (!t.named(i) && t.chunks[i].size() < outside_from)
            inline_bytes += static_cast<long long>(t.chunks[i].size());
    p.reserve(static_cast<size_t>(inline_bytes) + 16 * t.chunks.size() + 64);
    put_text_head(p, t);
    const std::size_t n = t.chunks.size();
    // The chunk of the state before that chunk i repeats, or -1. A missing or short list means
    // that there is none.
    auto ref = [&](std::size_t i) { return from && i < from->size() ? (*from)[i] : -1; };
    for (std::size_t i = 0; i < n;) {
        // A reference to the state before is preferred, then a range of the file; bytes are
        // written when neither will do.
        const int j = ref(i);
        std::size_t k = 1;
        if (j >= 0) {
            // A run of the state before's chunks in order is one entry; their line counts are
            // the ones before, as a chunk's line count goes with its bytes.
            while (i + k < n && ref(i + k) == j + static_cast<int>(k)) ++k;
            // A single entry carries its own line count, whereas a run leaves the reader to take
            // the counts of the state before.
            if (k == 1) {
                put_var(p, kBefore);
                put_var(p, static_cast<unsigned long long>(j));
                put_var(p, static_cast<unsigned long long>(line_count(t, i)));
            } else {
                put_var(p, kBeforeRun);
                put_var(p, static_cast<unsigned long long>(j));
                put_var(p, k);
            }
        } else if (t.named(i) && !t.origins[i].cut) {
            // A range that a cut from its start would not give: named as it is.
            const chunk_origin& o = t.origins[i];
            put_var(p, kNamedRange);
            put_var(p, static_cast<unsigned long long>(o.offset));
            put_var(p, static_cast<unsigned long long>(o.length));
            put_var(p, o.after_cr ? 1 : 0);
        } else if (t.named(i)) {
            // Named chunks that follow one another in the file are one entry.
            const chunk_origin& first = t.origins[i];
            // Chunks at (0, 100), (100, 120) and (220, 80) become one entry with count 3, offset 0
            // and length 300. A gap, a chunk that refers to the state before or one without cut
            // ends the run.
            long long end_at = first.offset + first.length;
            while (i + k < n && ref(i + k) < 0 && t.named(i + k) && t.origins[i + k].cut &&
                   t.origins[i + k].offset == end_at) {
                end_at += t.origins[i + k].length;
                ++k;
            }
            put_var(p, kNamedRun);
            put_var(p, k);
            put_var(p, static_cast<unsigned long long>(first.offset));
            put_var(p, static_cast<unsigned long long>(end_at - first.offset));
        } else {
            put_var(p, kBytes);
            put_var(p, static_cast<unsigned long long>(line_count(t, i)));
            r.put_bytes(t.chunks[i].data(), t.chunks[i].size());
        }
        i += k;
    }
    // Written after the n entries, where apply_table looks for it once the count is reached.
    if (t.chunked && t.rest.from_file() && t.rest.length > 0) {
        put_var(p, kNamedRest);
        put_var(p, static_cast<unsigned long long>(t.rest.offset));
        put_var(p, static_cast<unsigned long long>(t.rest.length));
    }
    r.finish(journal_format::kTableRecord);
}

}  // namespace

bool journal_text::any_named() const {
    for (const chunk_origin& o : origins)
        if (o.from_file()) return true;
    return rest.from_file() && rest.length > 0;
}

// Counts named chunks by the length of their range and includes the rest, so it needs no access to
// the file.
long long journal_text::size() const {
    long long n = rest.from_file() ? rest.length : 0;
    for (std::size_t i = 0; i < chunks.size(); ++i)
        n += named(i) ? origins[i].length : static_cast<long long>(chunks[i].size());
    return n;
}

// Only what is held in memory as bytes: named chunks and the rest count nothing.
long long journal_text::held_size() const {
    long long n = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i)
        if (!named(i)) n += static_cast<long long>(chunks[i].size());
    return n;
}

// Joins the strings as they are held; a named range is not read from the file here.
std::string journal_text::joined() const {
    std::string s;
    s.reserve(static_cast<std::size_t>(size()));
    for (const std::string& c : chunks) s += c;
    return s;
}

// current, the selection, load_kind, chunk_size and rest are not compared, so texts that differ
// only there count as the same.
bool journal_text::same_text(const journal_text& o) const {
    if (chunked != o.chunked || chunks.size() != o.chunks.size() || lines != o.lines ||
        line_ends != o.line_ends || encoding != o.encoding)
        return false;
    for (std::size_t i = 0; i < chunks.size(); ++i)
        if (!same_chunk(o, i, *this, i)) return false;
    return true;
}

namespace journal_format {

// The register is inverted on entry and again on return, so calls can be chained: the result for
// one part, given as crc for the next, yields the checksum of both together.
// gathered_record::finish depends on this.
std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    crc = ~crc;
#if OXE_CRC_CLMUL
    if (size >= 64 && has_clmul()) {
        // Rounded down to a multiple of 16, as crc_clmul requires. Of 100 bytes it takes 96, and
        // the tables take the last 4.
        const std::size_t whole = size & ~static_cast<std::size_t>(15);
        crc = crc_clmul(p, whole, crc);
        p += whole;
        size -= whole;
    }
#endif
    return ~crc_sliced(p, size, crc);
}

// The plain method with t[0] alone, which gives the same value as crc32 for the same bytes.
std::uint32_t crc32_bytewise(const void* data, std::size_t size, std::uint32_t crc) {
    const std::uint32_t(*t)[256] = tables().t;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    crc = ~crc;
    while (size-- > 0) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The payload is built first because its length stands before it. The field order must match
// read_header.
std::string encode_header(const journal_header& h) {
    std::string payload;
    put_var(payload, h.pid);
    put_var(payload, h.start_ticks);
    put_bytes(payload, h.boot_id.data(), h.boot_id.size());
    put_signed(payload, h.created);
    put_var(payload, h.loaded.exists ? 1 : 0);
    put_var(payload, h.loaded.device);
    put_var(payload, h.loaded.inode);
    put_signed(payload, h.loaded.size);
    put_signed(payload, h.loaded.mtime_ns);
    put_bytes(payload, h.path.data(), h.path.size());
    // The magic, version and length take 16 bytes at fixed places, so a reader can tell the
    // version before it interprets the payload.
    std::string out(kMagic, sizeof kMagic);
    put_u32(out, kVersion);
    put_u32(out, static_cast<std::uint32_t>(payload.size()));
    out += payload;
    // The checksum covers the magic, version and length as well as the payload.
    put_u32(out, crc32(out.data(), out.size()));
    return out;
}

std::string encode_snapshot(const journal_text& t) {
    std::string p;
    encode_snapshot(t, p);
    return p;
}

void encode_snapshot(const journal_text& t, std::string& p) { encode_table(t, nullptr, p); }

std::string encode_table(const journal_text& before, const journal_text& after) {
    std::string p;
    encode_table(before, after, p);
    return p;
}

void encode_table(const journal_text& before, const journal_text& after, std::string& p) {
    const long n_before = static_cast<long>(before.chunks.size());
    // How far chunks after a change have moved. With 10 chunks before and 11 after, it is -1:
    // chunk 5 of the new table is looked for at 5, then at 4. If chunk 4 was inserted, the table
    // becomes a run of 4, one new chunk and a run of 6.
    const long shift = n_before - static_cast<long>(after.chunks.size());
    std::vector<int> from(after.chunks.size(), -1);
    for (std::size_t i = 0; i < after.chunks.size(); ++i) {
        const long at = static_cast<long>(i);
        // Where an unchanged chunk would be after an insertion, a removal or in place.
        for (long j : {at, at + shift, at - 1, at + 1}) {
            // The line counts must agree too, because a run entry does not store them. A chunk
            // that finds no match keeps -1 and is written in full or by its range.
            if (j >= 0 && j < n_before && same_chunk(before, static_cast<std::size_t>(j), after, i) &&
                before.lines[static_cast<std::size_t>(j)] == line_count(after, i)) {
                from[i] = static_cast<int>(j);
                break;
            }
        }
    }
    encode_table(after, &from, p);
}

void encode_table(const journal_text& t, const std::vector<int>* from, std::string& p) {
    gathered_record r;
    r.own.swap(p);  // its memory used again
    // No size reaches this limit, so all bytes go into own and the record comes out in one piece.
    r.outside_from = static_cast<std::size_t>(-1);
    encode_gathered(t, from, r);
    p.swap(r.own);
}

void encode_table(const journal_text& t, const std::vector<int>* from, gathered_record& r) {
    encode_gathered(t, from, r);
}

void gathered_record::start() {
    start_record(own);
    outside.clear();
}

// Small pieces are copied. For a large one, only the length goes into own and the data stays where
// it is; the record keeps a pointer, so the chunk must neither change nor go away until the record
// has been written or joined.
void gathered_record::put_bytes(const char* data, std::size_t n) {
    if (n < outside_from) {
        ::put_bytes(own, data, n);
        return;
    }
    put_var(own, n);
    // The position is noted after the length was put into own, since the outside bytes belong
    // right behind it.
    outside.push_back({own.size(), data, n});
}

void gathered_record::finish(std::uint8_t type) {
    if (outside.empty()) {
        finish_record(own, type);
        return;
    }
    // size() counts the outside pieces too. This has to be worked out before the checksum is added
    // to own.
    const std::uint32_t length = static_cast<std::uint32_t>(size() - 5);
    for (int i = 0; i < 4; ++i) own[static_cast<size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
    own[4] = static_cast<char>(type);
    std::uint32_t crc = 0;
    std::size_t at = 0;
    // The checksum follows the order of the finished record. With 20 bytes in own and 1000 outside
    // at position 12, it takes own's first 12, the 1000, then own's last 8; the length stored is
    // 1015.
    for (const piece& o : outside) {
        crc = crc32(own.data() + at, o.at - at, crc);
        crc = crc32(o.data, o.size, crc);
        at = o.at;
    }
    crc = crc32(own.data() + at, own.size() - at, crc);
    put_u32(own, crc);
}

std::size_t gathered_record::size() const {
    std::size_t n = own.size();
    for (const piece& o : outside) n += o.size;
    return n;
}

void gathered_record::clear() {
    own.clear();
    outside.clear();
}

// Gives the record as one string, each outside piece put in at its position, in the same order as
// the checksum in finish.
std::string gathered_record::joined() const {
    std::string s;
    s.reserve(size());
    std::size_t at = 0;
    for (const piece& o : outside) {
        s.append(own, at, o.at - at);
        s.append(o.data, o.size);
        at = o.at;
    }
    s.append(own, at, std::string::npos);
    return s;
}

// The fields are in the order that apply_edit reads. With chunk 0, offset 200, nothing removed,
// "ab" inserted and the selection at 202, the payload takes 11 bytes and the record 20: numbers
// from 128 on need a second byte.
std::string encode_edit(int chunk, int offset, int removed, const char* inserted, int inserted_size,
                        int sel_start, int sel_end) {
    std::string p;
    start_record(p);
    put_var(p, static_cast<unsigned long long>(chunk));
    put_var(p, static_cast<unsigned long long>(offset));
    put_var(p, static_cast<unsigned long long>(removed));
    put_bytes(p, inserted, static_cast<std::size_t>(inserted_size));
    put_var(p, static_cast<unsigned long long>(sel_start));
    put_var(p, static_cast<unsigned long long>(sel_end));
    finish_record(p, kEditRecord);
    return p;
}

// The status starts as bad_header and becomes ok only after the last test, so each early return
// reports a failure.
replay_result read_header(const char* data, std::size_t size) {
    replay_result res;
    res.status = replay_status::bad_header;
    if (size < sizeof kMagic + 8 || std::memcmp(data, kMagic, sizeof kMagic) != 0) return res;
    const std::uint32_t version = get_u32(data + 8);
    const std::uint32_t length = get_u32(data + 12);
    // The version is judged before the length and checksum, so a journal of an unknown version is
    // reported as such, not as damaged.
    if (version != kVersion && version != 2 && version != 1) {
        res.status = replay_status::other_version;
        return res;
    }
    // The 16 fixed bytes, the payload and the checksum. A payload of 60 bytes makes 80, of which
    // the checksum covers the first 76; records start at 80.
    const std::size_t whole = 16 + static_cast<std::size_t>(length) + 4;
    if (length > 1u << 20 || whole > size) return res;
    if (crc32(data, whole - 4) != get_u32(data + whole - 4)) return res;
    // The reader ends where the payload does, so a wrong length inside it cannot reach the
    // checksum or the records.
    reader r{data + 16, data + 16 + length};
    journal_header& h = res.header;
    h.pid = static_cast<unsigned long>(r.var());
    h.start_ticks = r.var();
    h.boot_id = r.bytes(256);
    h.created = r.signed_var();
    h.loaded.exists = r.var() != 0;
    h.loaded.device = r.var();
    h.loaded.inode = r.var();
    h.loaded.size = r.signed_var();
    h.loaded.mtime_ns = r.signed_var();
    h.path = r.bytes(1u << 16);
    if (!r.done()) return res;
    res.status = replay_status::ok;
    res.version = version;
    res.good_size = whole;
    return res;
}

// Applies the records one after another and stops at the first that fails. good_size then marks
// the end of the last record applied, and the text is the state at that point.
replay_result replay(const char* data, std::size_t size, journal_source* source) {
    replay_result res = read_header(data, size);
    if (res.status != replay_status::ok) return res;
    std::size_t at = res.good_size;
    bool have_text = false;
    // Replay stops at the first record that is not whole and valid. A torn last write (cut short,
    // or zeros after it) is left out without a word; anything else there is damage.
    while (at < size) {
        const std::size_t left = size - at;
        // Fewer than nine bytes cannot hold a frame, so the length is not read from them.
        const std::size_t length = left < 9 ? 0 : get_u32(data + at);
        const std::size_t whole = length + 9;
        // The tests run from left to right, and the bounds must hold before the checksum reads the
        // record.
        const bool checks_out = left >= 9 && length <= kMaxRecord && whole <= left &&
                                crc32(data + at, 5 + length) == get_u32(data + at + 5 + length);
        bool good = checks_out;
        if (good) {
            const char* rec = data + at;
            reader r{rec + 5, rec + 5 + length};
            const std::uint8_t type = static_cast<std::uint8_t>(rec[4]);
            // Both change the text only when the whole record applies.
            if (type == kTableRecord)
                good = apply_table(r, res.text, have_text, res.version, source);
            else if (type == kEditRecord)
                good = apply_edit(r, res.text, have_text, source);
            else if (type == 4 || type == 5) {  // the undo history's records, kept whole
                // History records are accepted only after a table has given a text. They are kept
                // with their frame and checksum and are not interpreted here.
                good = have_text;
                if (good) res.history.emplace_back(rec, whole);
            } else
                good = false;
            if (good) {
                // Reached only after a record was applied. The first one has to be a table, as
                // edits and history records are refused while this is false.
                have_text = true;
                ++res.records;
                at += whole;
                res.good_size = at;
                continue;
            }
        }
        // A record that checks out but cannot be applied was written wrongly, not torn.
        if (!checks_out && (left < 9 || all_zero(data + at, left) || whole == left ||
                            (length <= kMaxRecord && whole > left))) {
            // Signs of a last write cut short: less than a frame is left, only zeros are left, the
            // bad record ends exactly at the end of the data, or its length points past that end.
            res.torn = true;
        } else {
            res.unread = true;
        }
        // A whole record further on: the bytes here were not the tail of the last write.
        if (record_follows(data, size, at + 1)) {
            res.torn = false;
            res.unread = true;
        }
        break;
    }
    if (!have_text) {
        // Without a text, unread bytes mean damage; otherwise the journal ended before its first
        // record was complete.
        res.status = res.unread ? replay_status::damaged : replay_status::incomplete;
        return res;
    }
    // Finds the marks that apply_edit leaves when it has no source to read a named chunk from.
    for (std::size_t i = 0; i < res.text.chunks.size(); ++i)
        if (res.text.named(i) && !res.text.chunks[i].empty()) res.edits_lost = true;
    if (!fits(res.text)) {
        // The text stays in the result; only the status tells the caller that a chunk is beyond
        // kMaxChunkBytes.
        res.status = replay_status::too_big;
        return res;
    }
    return res;
}

}  // namespace journal_format
