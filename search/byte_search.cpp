#include "search/byte_search.h"

#include <cstring>

#include "platform/cp1252.h"
#include "platform/utf8.h"

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#define OXE_SEARCH_SSE2 1
#endif

namespace {

struct Fold {
    unsigned char to[256];  // the byte with its case folded
    Fold() {
        for (int i = 0; i < 256; ++i) to[i] = Cp1252FoldCase(static_cast<unsigned char>(i));
    }
};
const Fold kFold;

#ifdef OXE_SEARCH_SSE2
// The starts from p on whose first byte is one of s0, s1 and whose last byte (n - 1 further) is
// one of e0, e1, sixteen starts a block while a whole block fits before last_start, handed to
// visit in order; visit answers true to stop. Answers the first start no block looked at, or -1
// when visit stopped. The block at p reads up to text[p + 15 + n - 1].
template <class Visit>
int each_candidate(const unsigned char* text, int p, int last_start, int n, unsigned char s0,
                   unsigned char s1, unsigned char e0, unsigned char e1, Visit visit) {
    const __m128i f0 = _mm_set1_epi8(static_cast<char>(s0));
    const __m128i f1 = _mm_set1_epi8(static_cast<char>(s1));
    const __m128i l0 = _mm_set1_epi8(static_cast<char>(e0));
    const __m128i l1 = _mm_set1_epi8(static_cast<char>(e1));
    for (; p + 15 <= last_start; p += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + p + n - 1));
        const __m128i heads = _mm_or_si128(_mm_cmpeq_epi8(a, f0), _mm_cmpeq_epi8(a, f1));
        const __m128i tails = _mm_or_si128(_mm_cmpeq_epi8(b, l0), _mm_cmpeq_epi8(b, l1));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(heads, tails)));
        for (; mask != 0; mask &= mask - 1)
            if (visit(p + __builtin_ctz(mask))) return -1;
    }
    return p;
}
#endif

const unsigned char* find_byte(const unsigned char* from, const unsigned char* end, unsigned char b) {
    return from < end
               ? static_cast<const unsigned char*>(std::memchr(from, b, static_cast<size_t>(end - from)))
               : nullptr;
}

// The pattern with every character folded (a fold keeps the length); a byte that is no UTF-8
// character stays as it is.
void fold_utf8(std::string& pattern) {
    unsigned char* p = reinterpret_cast<unsigned char*>(&pattern[0]);
    const int n = static_cast<int>(pattern.size());
    for (int i = 0; i < n;) {
        unsigned cp;
        const int k = Utf8Decode(p + i, n - i, &cp);
        if (k == 0) {
            ++i;
            continue;
        }
        char folded[4];
        if (Utf8Encode(Utf8FoldCase(cp), folded) == k) std::memcpy(p + i, folded, static_cast<size_t>(k));
        i += k;
    }
}

// The first (or last) bytes of every character that folds to cp, at most two of them in bytes;
// false when there are more. A fold moves a letter by at most 128 code points (Ÿ to ÿ: 121).
bool utf8_edge_bytes(unsigned cp, bool last, unsigned char bytes[2], int& count) {
    count = 0;
    for (unsigned c = cp > 128 ? cp - 128 : 0; c <= cp + 128; ++c) {
        if (c != cp && Utf8FoldCase(c) != cp) continue;
        char e[4];
        const int k = Utf8Encode(c, e);
        if (k == 0) continue;
        const unsigned char b = static_cast<unsigned char>(last ? e[k - 1] : e[0]);
        if (count > 0 && (bytes[0] == b || (count > 1 && bytes[1] == b))) continue;
        if (count == 2) return false;
        bytes[count++] = b;
    }
    return true;
}

// The bytes that fold to b's Windows-1252 fold: b and its other case, if any.
void cp1252_edge_bytes(unsigned char b, unsigned char bytes[2], int& count) {
    count = 0;
    bytes[count++] = b;
    for (int c = 0; c < 256; ++c)
        if (c != b && kFold.to[c] == kFold.to[b] && count < 2) bytes[count++] = static_cast<unsigned char>(c);
}

}  // namespace

ByteSearch::ByteSearch(const char* pattern, bool ignore_case, bool utf8)
    : pattern_(pattern ? pattern : ""),
      fold_(ignore_case),
      utf8_(utf8 && ignore_case),
      starts_{0, 0},
      start_count_(0),
      ends_{0, 0} {
    if (pattern_.empty()) return;
    if (utf8_) {
        fold_utf8(pattern_);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern_.data());
        const int n = size();
        unsigned head = p[0], tail = p[n - 1];
        if (Utf8Decode(p, n, &head) == 0) head = 0x110000;  // no UTF-8 character: as Windows-1252
        int t = Utf8StartBefore(p, n);
        if (Utf8Decode(p + t, n - t, &tail) != n - t) tail = 0x110000;
        int end_count = 0;
        if (head == 0x110000) {
            cp1252_edge_bytes(p[0], starts_, start_count_);
        } else if (!utf8_edge_bytes(head, false, starts_, start_count_)) {
            every_start_ = true;
        }
        if (tail == 0x110000) {
            cp1252_edge_bytes(p[n - 1], ends_, end_count);
            if (end_count == 1) ends_[1] = ends_[0];
        } else if (!utf8_edge_bytes(tail, true, ends_, end_count)) {
            every_start_ = true;
        } else if (end_count == 1) {
            ends_[1] = ends_[0];
        }
        if (start_count_ == 0) every_start_ = true;
        return;
    }
    if (fold_)
        for (char& c : pattern_) c = static_cast<char>(kFold.to[static_cast<unsigned char>(c)]);
    const unsigned char head = static_cast<unsigned char>(pattern_[0]);
    const unsigned char tail = static_cast<unsigned char>(pattern_.back());
    starts_[start_count_++] = head;
    ends_[0] = ends_[1] = tail;
    if (!fold_) return;
    // Every byte that folds to the pattern's first (or last): a letter and its capital, never
    // more than two in Windows-1252.
    for (int b = 0; b < 256; ++b) {
        if (b != head && kFold.to[b] == head && start_count_ < 2)
            starts_[start_count_++] = static_cast<unsigned char>(b);
        if (b != tail && kFold.to[b] == tail) ends_[1] = static_cast<unsigned char>(b);
    }
}

const ByteSearch& ByteSearch::cached(const char* pattern, bool ignore_case, bool utf8) {
    static ByteSearch last(nullptr, false, false);
    static std::string last_pattern;
    static bool last_fold = false, last_utf8 = false, made = false;
    const char* p = pattern ? pattern : "";
    if (!made || last_pattern != p || last_fold != ignore_case || last_utf8 != utf8) {
        last = ByteSearch(p, ignore_case, utf8);
        last_pattern = p;
        last_fold = ignore_case;
        last_utf8 = utf8;
        made = true;
    }
    return last;
}

bool ByteSearch::at(const unsigned char* text) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern_.data());
    const size_t n = pattern_.size();
    if (!fold_) {
        if (n > 16) return std::memcmp(text, p, n) == 0;
        for (size_t k = 0; k < n; ++k)
            if (text[k] != p[k]) return false;
        return true;
    }
    if (utf8_) return !Utf8IsContinuation(text[0]) && Utf8SameFolded(text, p, static_cast<int>(n));
    for (size_t k = 0; k < n; ++k)
        if (kFold.to[text[k]] != p[k]) return false;
    return true;
}

void ByteSearch::all(const unsigned char* text, int from, int to, std::vector<int>& hits) const {
    const int n = size();
    if (n == 0 || from < 0 || to - from < n) return;
    int p = from;
    int next = from;  // no occurrence may begin before the end of the one found last
#ifdef OXE_SEARCH_SSE2
    if (n >= 2 && !every_start_) {
        // As first() does, sixteen starts at a time, without a call a block.
        p = each_candidate(text, p, to - n, n, starts_[0], starts_[start_count_ - 1], ends_[0], ends_[1],
                           [&](int at_p) {
                               if (at_p >= next && at(text + at_p)) {
                                   hits.push_back(at_p);
                                   next = at_p + n;
                               }
                               return false;
                           });
    }
#endif
    for (int q = p > next ? p : next; (q = first(text, q, to)) >= 0; q += n) hits.push_back(q);
}

int ByteSearch::first(const unsigned char* text, int from, int to) const {
    const int n = size();
    if (n == 0 || from < 0 || to - from < n) return -1;
    const int last_start = to - n;
    int p = from;
    if (every_start_) {
        for (; p <= last_start; ++p)
            if (at(text + p)) return p;
        return -1;
    }
#ifdef OXE_SEARCH_SSE2
    if (n >= 2) {
        // Sixteen starts at a time: those where the first and the last byte both fit.
        int found = -1;
        p = each_candidate(text, p, last_start, n, starts_[0], starts_[start_count_ - 1], ends_[0], ends_[1],
                           [&](int at_p) {
                               if (!at(text + at_p)) return false;
                               found = at_p;
                               return true;
                           });
        if (found >= 0) return found;
    }
#endif
    // The rest (or everything): with one first byte its positions, found with memchr; with two
    // (a letter and its capital) a look at every byte, so that a case that is absent is never
    // looked for again at every call.
    const unsigned char* end = text + last_start + 1;
    if (start_count_ == 1) {
        for (const unsigned char* q = text + p; (q = find_byte(q, end, starts_[0])) != nullptr; ++q)
            if (at(q)) return static_cast<int>(q - text);
        return -1;
    }
    for (const unsigned char* q = text + p; q < end; ++q)
        if ((*q == starts_[0] || *q == starts_[1]) && at(q)) return static_cast<int>(q - text);
    return -1;
}

int ByteSearch::text_end(const unsigned char* text, int from, int to) {
    const unsigned char* zero = from >= 0 ? find_byte(text + from, text + to, 0) : nullptr;
    return zero ? static_cast<int>(zero - text) : to;
}

int ByteSearch::last(const unsigned char* text, int from, int last) const {
    const int n = size();
    if (n == 0) return -1;
    if (from < 0) from = 0;
    const unsigned char a = starts_[0], b = start_count_ > 1 ? starts_[1] : starts_[0];
    for (int p = last; p >= from; --p) {
        const unsigned char c = text[p];
        if (c == 0) return -1;
        if ((every_start_ || c == a || c == b) && at(text + p)) return p;
    }
    return -1;
}
