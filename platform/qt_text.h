// Text between the program's Windows-1252 bytes and the toolkit's strings.
#pragma once

#include <QString>
#include <string>

#include "platform/cp1252.h"

namespace platform {

inline QString textFromBytes(const char* s) {
    QString q;
    for (; s && *s; ++s) q += QChar(Cp1252ToUnicode(static_cast<unsigned char>(*s)));
    return q;
}

inline QString textFromBytes(const std::string& s) {
    QString q;
    q.reserve(static_cast<int>(s.size()));
    for (unsigned char c : s) q += QChar(Cp1252ToUnicode(c));
    return q;
}

// Characters without a Windows-1252 byte become '?'.
inline std::string bytesFromText(const QString& q) {
    std::string s;
    s.reserve(static_cast<size_t>(q.size()));
    for (QChar c : q) {
        int b = UnicodeToCp1252(c.unicode());
        s += b >= 0 ? static_cast<char>(b) : '?';
    }
    return s;
}

}  // namespace platform
