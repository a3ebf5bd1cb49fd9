// The character rules of UTF-8 text: sequence lengths and boundaries, encoding, the columns a
// character takes and letter case. Plain functions over bytes, no toolkit code.
//
// A well-formed sequence is the shortest form of a code point up to U+10FFFF that is not a
// surrogate. Bytes that are not part of one count as characters of one byte each, so every
// position of any text is either a boundary or inside exactly one well-formed sequence.
#pragma once

#include <cstddef>

inline bool Utf8IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length (1 to 4) of the well-formed sequence at s, of which avail bytes are there; 0 when
// the bytes there do not start one (a continuation byte, an overlong or surrogate form, a lead
// byte beyond U+10FFFF, a sequence cut short).
int Utf8SequenceLength(const unsigned char* s, int avail);
// The same, with the code point in *cp (left alone when 0 is answered).
int Utf8Decode(const unsigned char* s, int avail, unsigned* cp);
// The bytes of cp into out (room for 4); 0 for a surrogate or a value beyond U+10FFFF.
int Utf8Encode(unsigned cp, char* out);

// Where the character that ends at pos starts (pos > 0): the lead byte of a well-formed
// sequence that ends exactly at pos, else pos - 1.
int Utf8StartBefore(const unsigned char* text, int pos);
// pos itself when it is a boundary, else the start of the sequence it lies inside. text holds
// len bytes.
int Utf8StartAt(const unsigned char* text, int len, int pos);
// The continuation bytes at the start of p[0..n), at most 3: a cut moved past them falls
// between two characters.
int Utf8ContinuationRun(const unsigned char* p, int n);

// Columns of a character in a grid of average cells: 0 for combining marks and other
// zero-width characters, 2 for wide East Asian characters, 1 for the rest.
int Utf8Columns(unsigned cp);
inline bool Utf8IsCombining(unsigned cp) { return cp >= 0x300 && Utf8Columns(cp) == 0; }

// The character with its letter case folded: the capitals of ASCII, Latin-1, Latin Extended-A,
// parts of Latin Extended-B, Latin Extended Additional, Greek, Cyrillic, Armenian and the
// full-width Latin letters give their small letters. A fold never changes the UTF-8 length.
unsigned Utf8FoldCase(unsigned cp);
// Whether the n bytes at text equal the n bytes of pattern without regard to letter case,
// character by character (a byte of pattern that is no UTF-8 character folds as its
// Windows-1252 character); a match never starts or ends inside a sequence of text. text holds
// at least n bytes.
bool Utf8SameFolded(const unsigned char* text, const unsigned char* pattern, int n);

// Whether a text read in pieces is UTF-8: every sequence well-formed, and at least one of more
// than one byte. A sequence may run across two pieces.
class Utf8Scan {
public:
    void feed(const unsigned char* bytes, size_t n);
    // True when everything fed so far is well-formed and no sequence is left open.
    bool valid() const { return !bad_ && need_ == 0; }
    bool multibyte() const { return multibyte_; }

private:
    bool bad_ = false;
    bool multibyte_ = false;
    int need_ = 0;                         // continuation bytes still to come
    unsigned char lo_ = 0x80, hi_ = 0xBF;  // the range of the next continuation byte
};
