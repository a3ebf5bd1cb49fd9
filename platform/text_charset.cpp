/*
 * Keeps one process-wide character set and sends encoding and caseless comparison to the UTF-8 or
 * the Windows-1252 routines by it, so a change takes effect at the next call.
 */
#include "platform/text_charset.h"

#include "platform/cp1252.h"
#include "platform/utf8.h"

namespace {
TextCharset current = TextCharset::Cp1252;
}  // namespace

void SetTextCharset(TextCharset charset) { current = charset; }

TextCharset GetTextCharset() { return current; }

int TextCharBytes(unsigned cp, char* out) {
    if (current == TextCharset::Utf8) return Utf8Encode(cp, out);
    // Without the range test the cast would wrap 0x10041 onto 0x41, an unrelated letter.
    int b = cp <= 0xFFFF ? UnicodeToCp1252(static_cast<unsigned short>(cp)) : -1;
    if (b < 0) return 0;
    out[0] = static_cast<char>(b);
    return 1;
}

bool TextSameFolded(const unsigned char* text, const unsigned char* pattern, int n) {
    if (current == TextCharset::Utf8) return Utf8SameFolded(text, pattern, n);
    for (int i = 0; i < n; ++i)
        if (text[i] != pattern[i] && Cp1252FoldCase(text[i]) != Cp1252FoldCase(pattern[i])) return false;
    return true;
}
