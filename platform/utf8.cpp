/*
 * Reads, writes and compares UTF-8 one character at a time. The table of lead bytes in lead_of is
 * the single source of what is well-formed: the decoder and the piecewise scan both take their
 * limits from it, and the boundary functions rely on the decoder. Column widths come from a binary
 * search in two sorted range tables, and case folding from arithmetic on blocks of code points.
 * Malformed bytes are answered with a length of 0, which callers treat as a character of one byte.
 */
#include "platform/utf8.h"

#include "platform/cp1252.h"

#include <cstdint>
#include <cstring>

namespace {

// What a first byte asks of the bytes after it: how many continuation bytes follow (-1: it
// starts no sequence) and the range of the first of them, which rules out overlong forms,
// surrogates and values beyond U+10FFFF.
struct Lead {
    int need;
    unsigned char lo, hi;
};

Lead lead_of(unsigned char b) {
    if (b < 0x80) return {0, 0, 0};
    // Covers the continuation bytes 0x80 to 0xBF, and 0xC0 and 0xC1, which could only spell values
    // below 0x80 in overlong form.
    if (b < 0xC2) return {-1, 0, 0};
    if (b < 0xE0) return {1, 0x80, 0xBF};
    // After 0xE0 a second byte below 0xA0 would give a value under 0x800, which fits in two bytes.
    if (b == 0xE0) return {2, 0xA0, 0xBF};
    // 0xED 0x9F 0xBF is U+D7FF, the last value before the surrogates, so the second byte stops at
    // 0x9F.
    if (b == 0xED) return {2, 0x80, 0x9F};
    if (b < 0xF0) return {2, 0x80, 0xBF};
    // The same idea at four bytes: 0xF0 needs at least 0x90 to reach U+10000, and 0xF4 at most
    // 0x8F to stay within U+10FFFF.
    if (b == 0xF0) return {3, 0x90, 0xBF};
    if (b < 0xF4) return {3, 0x80, 0xBF};
    if (b == 0xF4) return {3, 0x80, 0x8F};
    return {-1, 0, 0};
}

// Both ends belong to the range. A table of these must be sorted and free of overlaps, or the
// binary search in in_ranges misses entries.
struct Range {
    unsigned first, last;
};

// Combining marks, joiners, direction marks and variation selectors.
const Range kZeroWidth[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0591, 0x05BD},   {0x05BF, 0x05BF},   {0x05C1, 0x05C2},
    {0x05C4, 0x05C5},   {0x05C7, 0x05C7},   {0x0610, 0x061A},   {0x064B, 0x065F},   {0x0670, 0x0670},
    {0x06D6, 0x06DC},   {0x06DF, 0x06E4},   {0x06E7, 0x06E8},   {0x06EA, 0x06ED},   {0x0711, 0x0711},
    {0x0730, 0x074A},   {0x07A6, 0x07B0},   {0x07EB, 0x07F3},   {0x0816, 0x0819},   {0x081B, 0x0823},
    {0x0825, 0x0827},   {0x0829, 0x082D},   {0x0859, 0x085B},   {0x08D3, 0x08E1},   {0x08E3, 0x0902},
    {0x093A, 0x093A},   {0x093C, 0x093C},   {0x0941, 0x0948},   {0x094D, 0x094D},   {0x0951, 0x0957},
    {0x0962, 0x0963},   {0x0981, 0x0981},   {0x09BC, 0x09BC},   {0x09C1, 0x09C4},   {0x09CD, 0x09CD},
    {0x09E2, 0x09E3},   {0x0A01, 0x0A02},   {0x0A3C, 0x0A3C},   {0x0A41, 0x0A51},   {0x0A70, 0x0A71},
    {0x0A75, 0x0A75},   {0x0A81, 0x0A82},   {0x0ABC, 0x0ABC},   {0x0AC1, 0x0AC8},   {0x0ACD, 0x0ACD},
    {0x0AE2, 0x0AE3},   {0x0B01, 0x0B01},   {0x0B3C, 0x0B3C},   {0x0B3F, 0x0B3F},   {0x0B41, 0x0B44},
    {0x0B4D, 0x0B4D},   {0x0B56, 0x0B56},   {0x0B62, 0x0B63},   {0x0B82, 0x0B82},   {0x0BC0, 0x0BC0},
    {0x0BCD, 0x0BCD},   {0x0C00, 0x0C00},   {0x0C3E, 0x0C40},   {0x0C46, 0x0C56},   {0x0C62, 0x0C63},
    {0x0CBC, 0x0CBC},   {0x0CCC, 0x0CCD},   {0x0CE2, 0x0CE3},   {0x0D00, 0x0D01},   {0x0D41, 0x0D44},
    {0x0D4D, 0x0D4D},   {0x0D62, 0x0D63},   {0x0DCA, 0x0DCA},   {0x0DD2, 0x0DD6},   {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A},   {0x0E47, 0x0E4E},   {0x0EB1, 0x0EB1},   {0x0EB4, 0x0EBC},   {0x0EC8, 0x0ECD},
    {0x0F18, 0x0F19},   {0x0F35, 0x0F35},   {0x0F37, 0x0F37},   {0x0F39, 0x0F39},   {0x0F71, 0x0F7E},
    {0x0F80, 0x0F84},   {0x0F86, 0x0F87},   {0x0F8D, 0x0FBC},   {0x0FC6, 0x0FC6},   {0x102D, 0x1030},
    {0x1032, 0x1037},   {0x1039, 0x103A},   {0x103D, 0x103E},   {0x1058, 0x1059},   {0x105E, 0x1060},
    {0x1071, 0x1074},   {0x1082, 0x1082},   {0x1085, 0x1086},   {0x108D, 0x108D},   {0x109D, 0x109D},
    {0x1160, 0x11FF},   {0x135D, 0x135F},   {0x1712, 0x1714},   {0x1732, 0x1734},   {0x1752, 0x1753},
    {0x1772, 0x1773},   {0x17B4, 0x17B5},   {0x17B7, 0x17BD},   {0x17C6, 0x17C6},   {0x17C9, 0x17D3},
    {0x17DD, 0x17DD},   {0x180B, 0x180E},   {0x1885, 0x1886},   {0x18A9, 0x18A9},   {0x1920, 0x1922},
    {0x1927, 0x1928},   {0x1932, 0x1932},   {0x1939, 0x193B},   {0x1A17, 0x1A18},   {0x1A1B, 0x1A1B},
    {0x1A56, 0x1A56},   {0x1A58, 0x1A60},   {0x1A62, 0x1A62},   {0x1A65, 0x1A6C},   {0x1A73, 0x1A7F},
    {0x1AB0, 0x1AFF},   {0x1B00, 0x1B03},   {0x1B34, 0x1B34},   {0x1B36, 0x1B3A},   {0x1B3C, 0x1B3C},
    {0x1B42, 0x1B42},   {0x1B6B, 0x1B73},   {0x1B80, 0x1B81},   {0x1BA2, 0x1BA5},   {0x1BA8, 0x1BA9},
    {0x1BAB, 0x1BAD},   {0x1BE6, 0x1BE6},   {0x1BE8, 0x1BE9},   {0x1BED, 0x1BED},   {0x1BEF, 0x1BF1},
    {0x1C2C, 0x1C33},   {0x1C36, 0x1C37},   {0x1CD0, 0x1CD2},   {0x1CD4, 0x1CE0},   {0x1CE2, 0x1CE8},
    {0x1CED, 0x1CED},   {0x1CF4, 0x1CF4},   {0x1CF8, 0x1CF9},   {0x1DC0, 0x1DFF},   {0x200B, 0x200F},
    {0x202A, 0x202E},   {0x2060, 0x2064},   {0x20D0, 0x20F0},   {0x2CEF, 0x2CF1},   {0x2D7F, 0x2D7F},
    {0x2DE0, 0x2DFF},   {0x302A, 0x302D},   {0x3099, 0x309A},   {0xA66F, 0xA672},   {0xA674, 0xA67D},
    {0xA69E, 0xA69F},   {0xA6F0, 0xA6F1},   {0xA802, 0xA802},   {0xA806, 0xA806},   {0xA80B, 0xA80B},
    {0xA825, 0xA826},   {0xA8C4, 0xA8C5},   {0xA8E0, 0xA8F1},   {0xA926, 0xA92D},   {0xA947, 0xA951},
    {0xA980, 0xA982},   {0xA9B3, 0xA9B3},   {0xA9B6, 0xA9B9},   {0xA9BC, 0xA9BC},   {0xA9E5, 0xA9E5},
    {0xAA29, 0xAA2E},   {0xAA31, 0xAA32},   {0xAA35, 0xAA36},   {0xAA43, 0xAA43},   {0xAA4C, 0xAA4C},
    {0xAAB0, 0xAAB0},   {0xAAB2, 0xAAB4},   {0xAAB7, 0xAAB8},   {0xAABE, 0xAABF},   {0xAAC1, 0xAAC1},
    {0xAAEC, 0xAAED},   {0xAAF6, 0xAAF6},   {0xABE5, 0xABE5},   {0xABE8, 0xABE8},   {0xABED, 0xABED},
    {0xFB1E, 0xFB1E},   {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},   {0xFEFF, 0xFEFF},   {0x101FD, 0x101FD},
    {0x1D167, 0x1D169}, {0x1D17B, 0x1D182}, {0x1D185, 0x1D18B}, {0x1D1AA, 0x1D1AD}, {0x1E8D0, 0x1E8D6},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xE0100, 0xE01EF},
};

// East Asian wide and full-width characters, and the emoji shown wide.
const Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

template <size_t N>
bool in_ranges(const Range (&table)[N], unsigned cp) {
    // Most text lies outside the table's span, or before it, and is answered without a search.
    // This also means that N must be at least 1, which a C++ array guarantees.
    if (cp < table[0].first || cp > table[N - 1].last) return false;
    size_t lo = 0, hi = N;
    // The candidates are the half-open span lo to hi: each step drops mid itself along with one
    // side, so the span shrinks every time and the loop ends when it is empty.
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (cp > table[mid].last)
            lo = mid + 1;
        else if (cp < table[mid].first)
            hi = mid;
        else
            return true;
    }
    return false;
}

// Pairs of a capital and its small letter one apart, the capital on an even (or odd) code.
bool pair_capital(unsigned cp, unsigned first, unsigned last, unsigned parity) {
    // With parity 1 and the range 0x139 to 0x148, 0x139 is a capital whose small letter is 0x13A,
    // while 0x13A itself is even and is refused.
    return cp >= first && cp <= last && (cp & 1) == parity;
}

}  // namespace

// Nothing is written to *cp until the whole sequence has passed its checks.
int Utf8Decode(const unsigned char* s, int avail, unsigned* cp) {
    if (avail <= 0) return 0;
    const unsigned char b = s[0];
    const Lead l = lead_of(b);
    if (l.need == 0) {
        *cp = b;
        return 1;
    }
    // need does not count the lead byte, so a three-byte sequence has need 2 and is cut short when
    // avail is 2 or less. This test must come before s[1] is read.
    if (l.need < 0 || avail <= l.need) return 0;
    // Only the second byte has a range that depends on the lead; the later ones may be any
    // continuation byte.
    if (s[1] < l.lo || s[1] > l.hi) return 0;
    for (int k = 2; k <= l.need; ++k)
        if (!Utf8IsContinuation(s[k])) return 0;
    // The shift leaves just the lead's payload bits: 0x1F for need 1, 0x0F for 2, 0x07 for 3. For
    // E2 82 AC, v starts as 2, becomes 0x82 and then 0x20AC.
    unsigned v = b & (0x3F >> l.need);
    for (int k = 1; k <= l.need; ++k) v = (v << 6) | (s[k] & 0x3F);
    *cp = v;
    return l.need + 1;
}

int Utf8SequenceLength(const unsigned char* s, int avail) {
    unsigned cp;
    return Utf8Decode(s, avail, &cp);
}

// Writes no terminating zero; the caller must use the returned length. U+20AC becomes E2 82 AC.
int Utf8Encode(unsigned cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    // Surrogates would fit the three-byte form below, so they have to be refused before it.
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp > 0x10FFFF) return 0;
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Steps back over continuation bytes to a lead and accepts it only if its sequence fills exactly
// the k bytes up to pos. In 41 E2 82 AC, pos 4 gives 1; pos 3 finds E2 cut short and gives 2, a
// single byte.
int Utf8StartBefore(const unsigned char* text, int pos) {
    for (int k = 1; k <= 4 && k <= pos; ++k) {
        if (Utf8IsContinuation(text[pos - k])) continue;
        if (Utf8SequenceLength(text + pos - k, k) == k) return pos - k;
        break;
    }
    return pos - 1;
}

// A position at or outside the ends of the text comes back unchanged, so text[pos] is read only
// when it exists.
int Utf8StartAt(const unsigned char* text, int len, int pos) {
    if (pos <= 0 || pos >= len || !Utf8IsContinuation(text[pos])) return pos;
    // Three steps suffice: a position inside a four-byte sequence is at most three bytes past its
    // lead.
    for (int k = 1; k <= 3 && k <= pos; ++k) {
        if (Utf8IsContinuation(text[pos - k])) continue;
        // The sequence must reach beyond pos to contain it. In 41 E2 82 AC, pos 2 has its lead one
        // byte back with length 3, so the answer is 1; a stray continuation byte after a finished
        // sequence keeps its own position.
        return Utf8SequenceLength(text + pos - k, len - (pos - k)) > k ? pos - k : pos;
    }
    return pos;
}

int Utf8ContinuationRun(const unsigned char* p, int n) {
    int i = 0;
    while (i < 3 && i < n && Utf8IsContinuation(p[i])) ++i;
    return i;
}

// Control characters count as one column here, like other characters below 0x300.
int Utf8Columns(unsigned cp) {
    if (cp < 0x300) return 1;
    // Has to be asked before kWide, because the tables overlap: 0x3099 is a combining mark inside
    // the wide range 0x3041 to 0x33FF and must give 0.
    if (in_ranges(kZeroWidth, cp)) return 0;
    if (in_ranges(kWide, cp)) return 2;
    return 1;
}

// Each block returns before the next is tried, and a character without a rule comes back as it is.
// Any added pair must have the same encoded length on both sides, since Utf8SameFolded walks text
// and pattern with one index.
unsigned Utf8FoldCase(unsigned cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    // 0xD7 is the multiplication sign in the middle of the capitals; adding 32 would turn it into
    // the division sign.
    if (cp < 0x100) return (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) ? cp + 32 : cp;
    if (cp < 0x180) {
        // The small letter of 0x178 lies in Latin-1 at 0xFF; both take two bytes.
        if (cp == 0x178) return 0xFF;
        // The parity changes from block to block. 0x130 and 0x131 are left out: their ASCII
        // counterparts are one byte long, so folding them would break the equal-length rule.
        if (pair_capital(cp, 0x100, 0x12F, 0) || pair_capital(cp, 0x132, 0x137, 0) ||
            pair_capital(cp, 0x139, 0x148, 1) || pair_capital(cp, 0x14A, 0x177, 0) ||
            pair_capital(cp, 0x179, 0x17E, 1))
            return cp + 1;
        return cp;
    }
    if (cp < 0x250) {
        if (pair_capital(cp, 0x1CD, 0x1DC, 1) || pair_capital(cp, 0x1DE, 0x1EF, 0) ||
            pair_capital(cp, 0x1F8, 0x21F, 0) || pair_capital(cp, 0x222, 0x233, 0))
            return cp + 1;
        return cp;
    }
    if (cp >= 0x370 && cp < 0x400) {
        if ((cp >= 0x391 && cp <= 0x3A1) || (cp >= 0x3A3 && cp <= 0x3AB)) return cp + 32;
        if (cp == 0x386) return 0x3AC;
        // The accented capitals have offsets of their own: 0x388 plus 37 is 0x3AD, and 0x38E plus
        // 63 is 0x3CD.
        if (cp >= 0x388 && cp <= 0x38A) return cp + 37;
        if (cp == 0x38C) return 0x3CC;
        if (cp == 0x38E || cp == 0x38F) return cp + 63;
        if (cp == 0x3C2) return 0x3C3;  // final sigma
        return cp;
    }
    if (cp >= 0x400 && cp < 0x500) {
        // The first sixteen Cyrillic capitals lie 80 below their small letters (0x400 to 0x450),
        // the next thirty-two only 32 below (0x410 to 0x430).
        if (cp < 0x410) return cp + 80;
        if (cp < 0x430) return cp + 32;
        if (pair_capital(cp, 0x460, 0x481, 0) || pair_capital(cp, 0x48A, 0x4BF, 0) ||
            pair_capital(cp, 0x4D0, 0x4FF, 0))
            return cp + 1;
        return cp;
    }
    if (cp >= 0x531 && cp <= 0x556) return cp + 48;
    // 0x1E9E lies between the two ranges and stays unfolded; its small letter 0xDF takes two bytes
    // instead of three.
    if (pair_capital(cp, 0x1E00, 0x1E95, 0) || pair_capital(cp, 0x1EA0, 0x1EFF, 0)) return cp + 1;
    if (cp >= 0xFF21 && cp <= 0xFF3A) return cp + 32;
    return cp;
}

bool Utf8SameFolded(const unsigned char* text, const unsigned char* pattern, int n) {
    for (int i = 0; i < n;) {
        const unsigned char p = pattern[i], t = text[i];
        if (p < 0x80) {
            if (t != p && !(t < 0x80 && Utf8FoldCase(t) == Utf8FoldCase(p))) return false;
            ++i;
            continue;
        }
        unsigned pc, tc;
        // Limited to n - i, so a pattern sequence that runs past n counts as single bytes and
        // nothing beyond n is read.
        const int lp = Utf8Decode(pattern + i, n - i, &pc);
        if (lp == 0) {  // a byte that is no UTF-8 character folds as its Windows-1252 one
            if (t != p && Cp1252FoldCase(t) != Cp1252FoldCase(p)) return false;
            ++i;
            continue;
        }
        // Equal lengths keep i on a character boundary in both strings. Malformed text gives 0
        // here, which differs from lp, so tc is never used unset.
        if (Utf8Decode(text + i, n - i, &tc) != lp) return false;
        if (tc != pc && Utf8FoldCase(tc) != Utf8FoldCase(pc)) return false;
        i += lp;
    }
    return true;
}

namespace {

// How many bytes from the start are ASCII: eight at a time while they are, the rest one by one.
size_t ascii_prefix(const unsigned char* b, size_t n) {
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    size_t i = 0;
    // OR-ing four words tests 32 bytes with one branch. A hit does not say where the byte is: the
    // loop breaks with i unmoved, the next loop narrows it to eight bytes and the last one finds
    // it.
    for (; i + 32 <= n; i += 32) {
        std::uint64_t w[4];
        // The copy allows any alignment of b, which a cast to a 64-bit pointer would not.
        std::memcpy(w, b + i, sizeof w);
        if ((w[0] | w[1] | w[2] | w[3]) & kHigh) break;
    }
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, b + i, sizeof w);
        if (w & kHigh) break;
    }
    while (i < n && b[i] < 0x80) ++i;
    return i;
}

}  // namespace

// The state between calls is need_, lo_ and hi_, so a piece may end after E2 and the next begin
// with 82 AC. Once bad_ is set, later bytes are ignored.
void Utf8Scan::feed(const unsigned char* bytes, size_t n) {
    size_t i = 0;
    while (i < n && !bad_) {
        // ASCII may be skipped only between sequences; inside one, an ASCII byte is an error that
        // the range test below must see.
        if (need_ == 0) {
            i += ascii_prefix(bytes + i, n - i);
            if (i == n) break;
        }
        const unsigned char b = bytes[i++];
        if (need_ > 0) {
            if (b < lo_ || b > hi_) {
                bad_ = true;
                break;
            }
            --need_;
            // The lead's narrower range holds for the first continuation byte alone, so the full
            // range is restored after it.
            lo_ = 0x80;
            hi_ = 0xBF;
            continue;
        }
        const Lead l = lead_of(b);
        if (l.need < 0) {
            bad_ = true;
            break;
        }
        // ascii_prefix has stopped at a byte of 0x80 or more, so need is 1 to 3 here and
        // multibyte_ is rightly set. It is set at the lead already; valid() tells whether the
        // sequence was completed.
        need_ = l.need;
        lo_ = l.lo;
        hi_ = l.hi;
        multibyte_ = true;
    }
}
