// Helpers of the editor suites: texts written with "\n" for CR LF, and split files made of
// given chunk texts.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/global_memory.h"
#include "store/chunk_table.h"

// "a\nb" -> "a\r\nb".
inline std::string crlf(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// "a\r\nb" -> "a\nb".
inline std::string lf(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out += s[i];
    }
    return out;
}

// n lines "<prefix>NN", each ending in CR LF.
inline std::string numbered_lines(const std::string& prefix, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += prefix + std::to_string(i) + "\r\n";
    return s;
}

inline int cr_count(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\r';
    return n;
}

// Puts the editor in multi-chunk mode with these chunk texts and shows chunk 0.
inline void make_split_file(medit* ed, const std::vector<std::string>& texts) {
    ASSERT_FALSE(texts.empty());
    ed->SetText(texts[0].c_str());
    ASSERT_EQ(ed->load_file_global(nullptr, 15000, nullptr), 1);
    ASSERT_NE(ed->chunks, nullptr);
    ASSERT_EQ(ed->chunks->count, 1);
    for (size_t i = 1; i < texts.size(); ++i) {
        const std::string& t = texts[i];
        HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(t.size()) + ed->chunks->slack);
        ASSERT_NE(block, nullptr);
        std::memcpy(GlobalLock(block), t.data(), t.size());
        GlobalUnlock(block);
        ASSERT_EQ(ed->chunks->add_chunk_after(block, static_cast<int>(i) - 1, cr_count(t),
                                              static_cast<int>(t.size())),
                  1);
    }
    ed->empty_control();
    ed->current_chunk = 0;
    ASSERT_EQ(ed->load_chunk(0), 1);
    ed->chunks_changed = 0;
}

// The text of chunk i as the table holds it.
inline std::string chunk_text(medit* ed, int i) {
    const char* p = static_cast<const char*>(GlobalLock(ed->chunks->handles[i]));
    std::string s(p, static_cast<size_t>(ed->chunks->sizes[i]));
    GlobalUnlock(ed->chunks->handles[i]);
    return s;
}
