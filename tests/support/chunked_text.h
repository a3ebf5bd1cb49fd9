// Split files of the editor suites: the editor in multi-chunk mode with given chunk texts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "store/chunk_table.h"
#include "support/chunk_blocks.h"
#include "support/editor_access.h"
#include "support/text_lines.h"

// Puts the editor in multi-chunk mode with these chunk texts and shows chunk 0.
inline void make_split_file(medit* ed, const std::vector<std::string>& texts) {
    ASSERT_FALSE(texts.empty());
    ed->SetText(texts[0].c_str());
    ASSERT_EQ(ed->load_file_global(nullptr, 15000, nullptr), 1);
    ASSERT_NE(ed->chunks, nullptr);
    ASSERT_EQ(ed->chunks->count, 1);
    for (size_t i = 1; i < texts.size(); ++i) {
        const std::string& t = texts[i];
        HGLOBAL block = block_with(t, ed->chunks->slack);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(ed->chunks->add_chunk_after(block, static_cast<int>(i) - 1, cr_count(t),
                                              static_cast<int>(t.size())),
                  1);
    }
    ed->empty_control();
    EditorTestAccess::set_current_chunk(*ed, 0);
    ASSERT_EQ(ed->load_chunk(0), 1);
    ed->set_chunks_changed(false);
}

// The text of chunk i of the editor's table.
inline std::string chunk_text(medit* ed, int i) { return chunk_text(*ed->chunks, i); }
