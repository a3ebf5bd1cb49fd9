// Finding a pattern among the bytes of a text, exactly or with the letter case folded: of
// Windows-1252 bytes, or in a UTF-8 text of its characters (platform/utf8.h), where a hit that
// ignores case starts and ends between characters. The pattern is folded once. Candidates are the positions
// where the pattern's first and last bytes (in either case) stand, sixteen positions at a time where the
// processor has SSE2; elsewhere (and for a one-byte pattern) the first byte's positions, with memchr when it
// has one case. The rest of a candidate is compared through a table, with no call a byte.
#pragma once

#include <string>
#include <vector>

class ByteSearch {
public:
    ByteSearch(const char* pattern, bool ignore_case, bool utf8 = false);

    // The finder made with these arguments, kept from the last call that gave the same ones: a
    // search over many chunks folds its pattern once. Valid until a call with others.
    static const ByteSearch& cached(const char* pattern, bool ignore_case, bool utf8);

    int size() const { return static_cast<int>(pattern_.size()); }

    // The first p with from <= p and p + size() <= to where the pattern stands, or -1.
    int first(const unsigned char* text, int from, int to) const;

    // Every occurrence from from on, leftmost first, each taken whole (the next is looked for
    // after it), ending before to: appended to hits. One pass over the text.
    void all(const unsigned char* text, int from, int to, std::vector<int>& hits) const;

    // Where a text to search from from ends: at its first zero byte before to, or at to (no
    // pattern holds a zero byte, so no occurrence reaches past one).
    static int text_end(const unsigned char* text, int from, int to);

    // The last p with from <= p <= last where the pattern stands, looking down from last and
    // stopping at the first zero byte met at a candidate position; -1 when none. The bytes up to
    // last + size() must be readable.
    int last(const unsigned char* text, int from, int last) const;

    // The pattern stands at text.
    bool at(const unsigned char* text) const;

private:
    std::string pattern_;  // folded when the case is ignored
    bool fold_;
    bool utf8_;                 // fold_ compares UTF-8 characters
    bool every_start_ = false;  // more first or last bytes than starts_ and ends_ hold: look everywhere
    unsigned char starts_[2];   // the bytes a match can begin with
    int start_count_;
    unsigned char ends_[2];  // the bytes it can end with (both the same when there is one)
};
