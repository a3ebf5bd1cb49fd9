// The blocks of a chunk table as texts: a block made from a text, and the texts the table holds.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/global_memory.h"
#include "store/chunk_table.h"

// A table loaded as the editor loads one, the load's message (if any) shown with owner: from a
// file, or from a control's text handle; most is the table's ceiling (0: none).
struct loaded_table : mchunk {
    loaded_table(const char* file_name, int size, HWND owner, int native = LINE_ENDS_CRLF, int most = 0)
        : mchunk(size, owner, most) {
        report_load(owner, file_name, load_file(file_name, native));
    }
    loaded_table(HANDLE text, int length, int size, HWND owner, int most = 0) : mchunk(size, owner, most) {
        report_load(owner, nullptr, load_control(text, length));
    }
};

// A movable, zero-filled block holding the text, with `room` bytes after it.
inline HGLOBAL block_with(const std::string& text, int room) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(text.size()) + room);
    if (!h) return nullptr;
    std::memcpy(GlobalLock(h), text.data(), text.size());
    GlobalUnlock(h);
    return h;
}

// The text of chunk i as the table holds it; "<no lock>" when its block cannot be locked (or,
// for a chunk kept in its file, read).
inline std::string chunk_text(const mchunk& t, int i) {
    if (!t.handles[i]) {
        chunk_view view(t, i);
        return view.data() ? std::string(view.data(), view.size()) : "<no lock>";
    }
    const char* p = static_cast<const char*>(GlobalLock(t.handles[i]));
    if (!p) return "<no lock>";
    std::string s(p, static_cast<size_t>(t.sizes[i]));
    GlobalUnlock(t.handles[i]);
    return s;
}

inline std::vector<std::string> all_chunks(const mchunk& t) {
    std::vector<std::string> v;
    for (int i = 0; i < t.count; ++i) v.push_back(chunk_text(t, i));
    return v;
}

inline std::string all_text(const mchunk& t) {
    std::string s;
    for (int i = 0; i < t.count; ++i) s += chunk_text(t, i);
    return s;
}

// A test that every block it allocated is freed by its end; the failures it asked of the blocks and
// of the chunk tables end with it.
class NoLeakedBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        global_memory_test::reset();
        mchunk_test::reset();
        baseline = global_memory_test::liveBlocks();
    }
    void TearDown() override {
        global_memory_test::reset();
        mchunk_test::reset();
        EXPECT_EQ(global_memory_test::liveBlocks(), baseline) << "blocks leaked";
    }
    long baseline = 0;
};
