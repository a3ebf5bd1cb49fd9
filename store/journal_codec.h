// The journal's byte encodings, shared by the text's records and the undo history's: little-endian
// 32-bit words, variable-length numbers (seven bits a byte, low first), and a reader of a record's
// payload that fails, and stays failed, at any read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace journal_codec {

inline void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline std::uint32_t get_u32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

inline void put_var(std::string& out, unsigned long long v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

struct reader {
    const char* p;
    const char* end;
    bool ok = true;

    unsigned long long var() {
        unsigned long long v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p >= end) break;
            const unsigned char b = static_cast<unsigned char>(*p++);
            v |= static_cast<unsigned long long>(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        ok = false;
        return 0;
    }
    long long signed_var() {
        const unsigned long long u = var();
        return static_cast<long long>(u >> 1) ^ -static_cast<long long>(u & 1);
    }
    // A number no larger than limit.
    long long number(unsigned long long limit) {
        const unsigned long long v = var();
        if (v > limit) ok = false;
        return ok ? static_cast<long long>(v) : 0;
    }
    int count(unsigned long long limit) { return static_cast<int>(number(limit)); }
    // A length no larger than limit, then that many bytes.
    std::string bytes(std::size_t limit) {
        const unsigned long long n = var();
        if (!ok || n > limit || n > static_cast<unsigned long long>(end - p)) {
            ok = false;
            return std::string();
        }
        std::string s(p, static_cast<std::size_t>(n));
        p += n;
        return s;
    }
    bool done() const { return ok && p == end; }
};

}  // namespace journal_codec
