// Texts of the tests: line ends written as "\n" and read back, and generated runs of lines.
#pragma once

#include <cstdio>
#include <string>

// "a\nb" -> "a\r\nb".
inline std::string crlf(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// "a\r\nb" -> "a\nb"; a lone CR or LF stays as it is.
inline std::string lf(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out += s[i];
    }
    return out;
}

inline int cr_count(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\r';
    return n;
}

inline std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// n lines "<prefix><first>", "<prefix><first + 1>", ..., each ending in CR LF.
inline std::string numbered_lines(const std::string& prefix, int n, int first = 0) {
    std::string s;
    for (int i = first; i < first + n; ++i) s += prefix + std::to_string(i) + "\r\n";
    return s;
}

// The same lines joined by CR LF: the last one has no line end.
inline std::string joined_lines(const std::string& prefix, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i) s += "\r\n";
        s += prefix + std::to_string(i);
    }
    return s;
}

// n lines of `width` bytes each, CR LF included: "line 00007 ...", numbered from `first`.
inline std::string dos_lines(int n, int width = 80, int first = 0) {
    std::string s;
    char head[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(head, sizeof head, "line %05d ", first + i);
        std::string line = head;
        line.resize(static_cast<size_t>(width - 2), '.');
        s += line + "\r\n";
    }
    return s;
}

// Where two long texts part, for a short failure report: "" when they are the same.
inline std::string difference(const std::string& got, const std::string& want) {
    if (got == want) return "";
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    size_t from = i > 20 ? i - 20 : 0;
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) + ", apart at " +
           std::to_string(i) + ": got \"" + got.substr(from, 50) + "\", want \"" + want.substr(from, 50) +
           "\"";
}
