// Bytes 128..255 of the text are Windows-1252 characters.
#pragma once

unsigned short Cp1252ToUnicode(unsigned char byte);
int UnicodeToCp1252(unsigned short code);  // -1 when the character has no Windows-1252 byte
// The byte with letter case folded: Windows-1252 capitals give their small letters.
unsigned char Cp1252FoldCase(unsigned char byte);
