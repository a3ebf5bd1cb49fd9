// The character set of the text being edited, and with it of the program's strings: the
// clipboard's text, dialog fields, printed and drawn text are in the same set as the text. The
// editor sets it whenever it holds another text; it is Windows-1252 until then.
#pragma once

enum class TextCharset { Cp1252, Utf8 };

void SetTextCharset(TextCharset charset);
TextCharset GetTextCharset();
inline bool TextIsUtf8() { return GetTextCharset() == TextCharset::Utf8; }

// The bytes of character cp in the text's set (room for 4 in out): 1 to 4, or 0 when the set
// has none for it.
int TextCharBytes(unsigned cp, char* out);
// The n bytes at text equal the n bytes of pattern without regard to letter case, in the
// text's set (text holds at least n bytes).
bool TextSameFolded(const unsigned char* text, const unsigned char* pattern, int n);
