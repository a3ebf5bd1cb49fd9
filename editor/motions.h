// Shared pieces of the motions: byte classes and the remembered column of vertical moves.
#pragma once

#include "platform/wintypes.h"

// Byte classes of the word motions, the 'a' command and J.
enum { CC_WORD = 0, CC_SPACE = 1, CC_PUNCT = 2 };

// Word bytes: ASCII letters, digits, '_' and the letters of Windows-1252 (0xC0..0xFF without
// the multiplication and division signs, and the letters among 0x80..0xBF). White space:
// space, tab, CR, LF, vertical tab, form feed. Every other byte, 0x00 and 0xA0 included, is
// punctuation.
int char_class(unsigned char c);
inline bool is_white(unsigned char c) { return char_class(c) == CC_SPACE; }
// The class of a character of a UTF-8 text: ASCII as above; the punctuation, symbols and spaces
// of Latin-1 (as their Windows-1252 bytes are), of the general punctuation, currency, symbol
// and arrow blocks, of CJK punctuation and of the full-width forms are punctuation; every other
// character (letters of any script, ideographs, combining marks) is a word character.
int char_class_of(unsigned code_point);

// How long the goal column lasts after a vertical move, in milliseconds.
enum : DWORD { GOAL_COLUMN_MS = 1500 };
