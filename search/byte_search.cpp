#include "search/byte_search.h"

#include <cstring>

#include "platform/cp1252.h"

namespace {

struct Fold {
    unsigned char to[256];  // the byte with its case folded
    Fold() {
        for (int i = 0; i < 256; ++i) to[i] = Cp1252FoldCase(static_cast<unsigned char>(i));
    }
};
const Fold kFold;

const unsigned char* find_byte(const unsigned char* from, const unsigned char* end, unsigned char b) {
    return from < end
               ? static_cast<const unsigned char*>(std::memchr(from, b, static_cast<size_t>(end - from)))
               : nullptr;
}

}  // namespace

ByteSearch::ByteSearch(const char* pattern, bool ignore_case)
    : pattern_(pattern ? pattern : ""), fold_(ignore_case), starts_{0, 0}, start_count_(0) {
    if (pattern_.empty()) return;
    if (fold_)
        for (char& c : pattern_) c = static_cast<char>(kFold.to[static_cast<unsigned char>(c)]);
    const unsigned char head = static_cast<unsigned char>(pattern_[0]);
    starts_[start_count_++] = head;
    if (!fold_) return;
    // Every byte that folds to the pattern's first: a letter and its capital (never more than
    // two in Windows-1252).
    for (int b = 0; b < 256; ++b)
        if (b != head && kFold.to[b] == head && start_count_ < 2)
            starts_[start_count_++] = static_cast<unsigned char>(b);
}

bool ByteSearch::at(const unsigned char* text) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern_.data());
    const size_t n = pattern_.size();
    if (!fold_) return std::memcmp(text, p, n) == 0;
    for (size_t k = 0; k < n; ++k)
        if (kFold.to[text[k]] != p[k]) return false;
    return true;
}

int ByteSearch::first(const unsigned char* text, int from, int to) const {
    const int n = size();
    if (n == 0 || from < 0 || to - from < n) return -1;
    // A zero byte ends the text to search.
    const unsigned char* zero = find_byte(text + from, text + to, 0);
    if (zero) to = static_cast<int>(zero - text);
    if (to - from < n) return -1;

    // Candidates are the positions of the first byte (in each of its cases), up to to - n.
    const unsigned char* end = text + (to - n) + 1;
    const unsigned char* next[2] = {nullptr, nullptr};
    for (int i = 0; i < start_count_; ++i) next[i] = find_byte(text + from, end, starts_[i]);
    for (;;) {
        int pick = -1;
        for (int i = 0; i < start_count_; ++i)
            if (next[i] && (pick < 0 || next[i] < next[pick])) pick = i;
        if (pick < 0) return -1;
        const unsigned char* p = next[pick];
        if (at(p)) return static_cast<int>(p - text);
        next[pick] = find_byte(p + 1, end, starts_[pick]);
    }
}

int ByteSearch::last(const unsigned char* text, int from, int last) const {
    const int n = size();
    if (n == 0) return -1;
    if (from < 0) from = 0;
    const unsigned char a = starts_[0], b = start_count_ > 1 ? starts_[1] : starts_[0];
    for (int p = last; p >= from; --p) {
        const unsigned char c = text[p];
        if (c == 0) return -1;
        if ((c == a || c == b) && at(text + p)) return p;
    }
    return -1;
}
