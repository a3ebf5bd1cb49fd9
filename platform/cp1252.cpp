/*
 * Converts between Windows-1252 bytes and Unicode values and folds letter case on the bytes
 * themselves. Only 0x80 to 0x9F needs the table; elsewhere byte and character have the same
 * number.
 */
#include "platform/cp1252.h"

namespace {
// 0x80..0x9F; the five unassigned bytes map to the C1 controls of the same value.
const unsigned short kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

unsigned short Cp1252ToUnicode(unsigned char b) { return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : b; }

int UnicodeToCp1252(unsigned short u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    // A character found at index i has the byte 0x80 + i: 0x20AC is at index 0 and gives 0x80.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u) return 0x80 + i;
    return -1;
}

unsigned char Cp1252FoldCase(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    // 0xD7 is the multiplication sign in the middle of the capitals, so it must stay as it is.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    switch (c) {
        case 0x8A:
            return 0x9A;  // S caron
        case 0x8C:
            return 0x9C;  // OE
        case 0x8E:
            return 0x9E;  // Z caron
        case 0x9F:
            return 0xFF;  // Y diaeresis
        default:
            return c;
    }
}
