// Finding a pattern among the bytes of a text, exactly or with the letter case of Windows-1252
// folded. The pattern is folded once; candidates are found with memchr, one stream for each byte
// a match can start with (the two cases of a letter), and the rest of a candidate is compared
// through a table, with no call a byte.
#pragma once

#include <string>

class ByteSearch {
public:
    ByteSearch(const char* pattern, bool ignore_case);

    int size() const { return static_cast<int>(pattern_.size()); }

    // The first p with from <= p and p + size() <= to where the pattern stands, or -1. A zero
    // byte in the range ends the search there (a pattern never holds one).
    int first(const unsigned char* text, int from, int to) const;

    // The last p with from <= p <= last where the pattern stands, looking down from last and
    // stopping at the first zero byte met at a candidate position; -1 when none. The bytes up to
    // last + size() must be readable.
    int last(const unsigned char* text, int from, int last) const;

    // The pattern stands at text.
    bool at(const unsigned char* text) const;

private:
    std::string pattern_;  // folded when the case is ignored
    bool fold_;
    unsigned char starts_[2];  // the bytes a match can begin with
    int start_count_;
};
