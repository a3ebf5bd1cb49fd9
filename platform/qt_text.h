// Text between the program's bytes and the toolkit's strings, in the text's character set
// (platform/text_charset.h): Windows-1252 bytes, or UTF-8.
#pragma once

#include <QList>
#include <QString>
#include <cstring>
#include <string>

#include "platform/cp1252.h"
#include "platform/text_charset.h"
#include "platform/utf8.h"

namespace platform {

inline void appendCodePoint(QString& q, unsigned cp) {
    if (cp > 0xFFFF) {
        q += QChar(QChar::highSurrogate(cp));
        q += QChar(QChar::lowSurrogate(cp));
    } else {
        q += QChar(static_cast<char16_t>(cp));
    }
}

inline QString cp1252TextFromBytes(const char* s, size_t n) {
    QString q;
    q.reserve(static_cast<int>(n));
    for (size_t i = 0; i < n; ++i) q += QChar(Cp1252ToUnicode(static_cast<unsigned char>(s[i])));
    return q;
}

// UTF-8 sequences as their characters; a byte that is not part of one as its Windows-1252
// character, so that nothing is shown as a replacement mark.
inline QString utf8TextFromBytes(const char* s, size_t n) {
    QString q;
    q.reserve(static_cast<int>(n));
    const unsigned char* b = reinterpret_cast<const unsigned char*>(s);
    for (size_t i = 0; i < n;) {
        unsigned cp;
        int k = Utf8Decode(b + i, static_cast<int>(n - i < 4 ? n - i : 4), &cp);
        if (k == 0) {
            q += QChar(Cp1252ToUnicode(b[i]));
            ++i;
            continue;
        }
        appendCodePoint(q, cp);
        i += static_cast<size_t>(k);
    }
    return q;
}

inline QString textFromBytes(const char* s, size_t n) {
    return TextIsUtf8() ? utf8TextFromBytes(s, n) : cp1252TextFromBytes(s, n);
}
inline QString textFromBytes(const char* s) { return s ? textFromBytes(s, std::strlen(s)) : QString(); }
inline QString textFromBytes(const std::string& s) { return textFromBytes(s.data(), s.size()); }

// The bytes of a string in the text's set. A character the set has no bytes for becomes '?';
// the first such character goes to *unfit (0 when there is none).
inline std::string bytesFromText(const QString& q, unsigned* unfit = nullptr) {
    if (unfit) *unfit = 0;
    std::string s;
    s.reserve(static_cast<size_t>(q.size()));
    for (char32_t cp : q.toUcs4()) {
        char b[4];
        int k = TextCharBytes(static_cast<unsigned>(cp), b);
        if (k == 0) {
            if (unfit && *unfit == 0) *unfit = static_cast<unsigned>(cp);
            s += '?';
            continue;
        }
        s.append(b, static_cast<size_t>(k));
    }
    return s;
}

// A message's text: UTF-8 when its bytes are UTF-8 with a character of more than one byte (a
// file name, a character a message names), else in the text's set.
inline QString messageTextFromBytes(const char* s) {
    if (!s) return QString();
    size_t n = std::strlen(s);
    Utf8Scan scan;
    scan.feed(reinterpret_cast<const unsigned char*>(s), n);
    if (scan.valid() && scan.multibyte()) return utf8TextFromBytes(s, n);
    return textFromBytes(s, n);
}

// At most size - 1 bytes of b and a NUL into buffer, never cutting a UTF-8 character in two.
inline void copyToBuffer(const std::string& b, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    size_t n = b.size() < static_cast<size_t>(size - 1) ? b.size() : static_cast<size_t>(size - 1);
    if (TextIsUtf8() && n < b.size())
        n = static_cast<size_t>(Utf8StartAt(reinterpret_cast<const unsigned char*>(b.data()),
                                            static_cast<int>(b.size()), static_cast<int>(n)));
    std::memcpy(buffer, b.data(), n);
    buffer[n] = 0;
}

}  // namespace platform
