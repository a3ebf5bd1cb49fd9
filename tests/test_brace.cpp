// Brace matching: % within the control, and across the chunks of a split file with the nesting
// carried from chunk to chunk; match_brace_global on its own; the failures on the way.
#include <string>
#include <vector>

#include "app/status_canvas.h"
#include "platform/global_memory.h"
#include "support/chunked_text.h"
#include "support/editor_fixture.h"

namespace {

const char kLockFailed[] = "Failed to get a lock pointer to a global chunk";
const char kStoreFailed[] =
    "Failed to copy local buffer to global storage when             \ntrying to load new chunk.";

class Brace : public EditorFixture {
protected:
    // Brackets are text here: only "|" marks the caret.
    void set(const std::string& m) override {
        size_t bar = m.find('|');
        std::string before = crlf(m.substr(0, bar));
        std::string all = before + (bar == std::string::npos ? "" : crlf(m.substr(bar + 1)));
        ed->SetText(all.c_str());
        int p = bar == std::string::npos ? 0 : static_cast<int>(before.size());
        ed->SetSelection(p, p);
    }
};

// ---------------------------------------------------------------------------------------------
// Within the control.

// % on a text: the caret afterwards, with a beep where nothing moves.
const KeyCase kLocalCases[] = {
    {"round_forward", "f|(a(b)c)d", "%", "f(a(b)c|)d"},
    {"round_backward", "f(a(b)c|)d", "%", "f|(a(b)c)d"},
    {"inner_pair", "f(a|(b)c)d", "%", "f(a(b|)c)d"},
    {"outermost_of_three", "|((()))", "%", "((())|)"},
    {"middle_of_three", "(|(()))", "%", "((()|))"},
    {"middle_of_three_backward", "((()|))", "%", "(|(()))"},
    {"square_forward", "|[a[b]c]", "%", "[a[b]c|]"},
    {"square_backward", "[a[b]c|]", "%", "|[a[b]c]"},
    {"curly_forward", "|{a{b}c}", "%", "{a{b}c|}"},
    {"curly_backward", "{a{b}c|}", "%", "|{a{b}c}"},
    // Only the one kind is counted.
    {"curly_over_a_round", "|{ ( }", "%", "{ ( |}"},
    {"round_over_squares", "|(a]b[)", "%", "(a]b[|)"},
    {"square_over_a_round", "[ ) |]", "%", "|[ ) ]"},
    // Across lines.
    {"across_lines_forward", "|{\n  x\n}", "%", "{\n  x\n|}"},
    {"across_lines_backward", "{\n  x\n|}", "%", "|{\n  x\n}"},
    {"nested_across_lines", "x|{\n{\n}\n}y", "%", "x{\n{\n}\n|}y"},
    // Not a bracket, or the end of the text: a beep and no move.
    {"letter_at_the_start", "|abc", "%", "|abc", MODE_COMMAND, 1},
    {"letter_inside", "a(b|c)", "%", "a(b|c)", MODE_COMMAND, 1},
    {"end_of_the_text", "abc|", "%", "abc|", MODE_COMMAND, 1},
    {"empty_text", "|", "%", "|", MODE_COMMAND, 1},
    // No partner.
    {"no_closing_partner", "a|(b(c)d", "%", "a|(b(c)d", MODE_COMMAND, 1},
    {"no_opening_partner", "a|)b", "%", "a|)b", MODE_COMMAND, 1},
    {"no_partner_across_lines", "|(\n(\n)", "%", "|(\n(\n)", MODE_COMMAND, 1},
    {"other_kind_is_no_partner", "(|]", "%", "(|]", MODE_COMMAND, 1},
};

class LocalBrace : public Brace, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(LocalBrace, WithinTheControl) {
    expectKeys(GetParam());
    EXPECT_FALSE(ed->IsModified());
}

INSTANTIATE_TEST_SUITE_P(Keys, LocalBrace, ::testing::ValuesIn(kLocalCases), RowName());

TEST_F(Brace, BracketAtTheStartOfTheSelection) {
    set("x(a)");
    ed->SetSelection(1, 2);
    type("%");
    EXPECT_EQ(shown(), "x(a|)");
    ed->SetSelection(1, 4);
    type("%");
    EXPECT_EQ(shown(), "x(a|)");
    ed->SetSelection(3, 1);  // caret before the anchor: the start is still 1
    type("%");
    EXPECT_EQ(shown(), "x(a|)");
    EXPECT_EQ(ui->beeps, 0);
}

// ---------------------------------------------------------------------------------------------
// Across chunks.

struct ChunkCase {
    const char* what;
    std::vector<std::string> chunks;
    int from_chunk;
    int from_pos;
    int to_chunk;  // -1: no partner anywhere
    int to_pos;
};

const ChunkCase kChunkCases[] = {
    // A "{" at the end of chunk 2, an unmatched "{" in chunk 3: the second "}" of chunk 4.
    {"nesting carried forward",
     {"zero\r\n", "one\r\n", "two {", "three { x\r\n", "four } y } z\r\n"},
     2,
     4,
     4,
     9},
    {"next chunk", {"{ {\r\n", "}\r\n}"}, 0, 0, 1, 3},
    {"skips a chunk without brackets", {"(\r\n", "x\r\n", "y )\r\n"}, 0, 0, 2, 2},
    {"nesting carried backward", {"a ( b (\r\n", "c ) d\r\n", ") e"}, 2, 0, 0, 2},
    {"closing bracket, previous chunk", {"[x\r\n", "]"}, 1, 0, 0, 0},
    {"other kinds ignored", {"(\r\n", "] } [\r\n", "{ ) ("}, 0, 0, 2, 2},
    {"no partner after", {"(\r\n", "(\r\n", ")\r\n"}, 0, 0, -1, 0},
    {"no partner before", {"]\r\n", "]\r\n"}, 0, 0, -1, 0},
    {"closing bracket in chunk 0", {"x ]\r\n", "[\r\n"}, 0, 2, -1, 0},
    {"partner in the control needs no chunk", {"(a)\r\n", ")\r\n"}, 0, 0, 0, 2},
    {"one chunk table only beeps", {"a (b\r\nc\r\n"}, 0, 2, -1, 0},
};

TEST_F(Brace, AcrossChunks) {
    for (const ChunkCase& c : kChunkCases) {
        SCOPED_TRACE(c.what);
        ui->beeps = 0;
        make_split_file(ed, c.chunks);
        ASSERT_EQ(ed->set_chunk_and_position(c.from_chunk, c.from_pos, 0), 1);
        type("%");
        EXPECT_TRUE(ui->boxes.empty());
        EXPECT_FALSE(ed->IsModified());
        EXPECT_EQ(ed->chunks_changed(), 0);
        if (c.to_chunk < 0) {
            EXPECT_EQ(ui->beeps, 1);
            EXPECT_EQ(ed->current_chunk(), c.from_chunk);
            EXPECT_EQ(caret(), c.from_pos);
            continue;
        }
        EXPECT_EQ(ui->beeps, 0);
        EXPECT_EQ(ed->current_chunk(), c.to_chunk);
        EXPECT_EQ(text(), c.chunks[static_cast<size_t>(c.to_chunk)]);
        int s = 0, e = 0;
        ed->GetSelection(s, e);
        EXPECT_EQ(s, c.to_pos);
        EXPECT_EQ(e, c.to_pos);
        EXPECT_EQ(chunkIndicator(), "Memory chunk (0-" + std::to_string(c.chunks.size() - 1) +
                                        "):  " + std::to_string(c.to_chunk));
    }
}

TEST_F(Brace, ModifiedChunkIsStoredBeforeTheMove) {
    make_split_file(ed, {"{ a\r\n", "}\r\n"});
    ed->SetSelection(0, 0);
    ed->Insert("x");
    ed->SetSelection(1, 1);
    type("%");
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(caret(), 0);
    EXPECT_EQ(chunk_text(ed, 0), "x{ a\r\n");
    EXPECT_EQ(ed->chunks_changed(), 1);
    EXPECT_FALSE(ed->IsModified());
}

TEST_F(Brace, StoreFailureBeforeTheMove) {
    make_split_file(ed, {"{ a\r\n", "}\r\n"});
    ed->SetSelection(0, 0);
    ed->Insert("x");
    ed->SetSelection(1, 1);
    global_memory_test::failAllocation(1);
    type("%");
    global_memory_test::reset();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, kStoreFailed);
    EXPECT_EQ(ui->boxes[0].title, "Warning");
    EXPECT_EQ(ui->boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONSTOP));
    EXPECT_EQ(ui->beeps, 0);
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(text(), "x{ a\r\n");
    EXPECT_EQ(caret(), 1);
    EXPECT_TRUE(ed->IsModified());
    EXPECT_EQ(ed->chunks_changed(), 0);
    EXPECT_EQ(chunk_text(ed, 0), "{ a\r\n");
}

TEST_F(Brace, LockFailureDuringTheWalk) {
    // Lock 1 is the control's text, lock 2 the scan of chunk 1.
    make_split_file(ed, {"( a\r\n", "b\r\n", ") c\r\n"});
    global_memory_test::failLock(2);
    type("%");
    global_memory_test::reset();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, kLockFailed);
    EXPECT_EQ(ui->boxes[0].title, "Warning");
    EXPECT_EQ(ui->boxes[0].style, static_cast<UINT>(MB_OK));
    // Past a chunk that cannot be read the nesting is unknown: the walk ends there, no move.
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(caret(), 0);
    EXPECT_EQ(ui->beeps, 0);
    // Every chunk fails: one box, for the first.
    ui->boxes.clear();
    global_memory_test::failLock(2, true);
    type("%");
    global_memory_test::reset();
    EXPECT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->beeps, 0);
    EXPECT_EQ(ed->current_chunk(), 0);
    // A partner past an unreadable chunk is not taken for the match: "( ( )" over three chunks.
    make_split_file(ed, {"( a\r\n", "( b\r\n", ") c\r\n"});
    ui->boxes.clear();
    global_memory_test::failLock(2);
    type("%");
    global_memory_test::reset();
    EXPECT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ed->current_chunk(), 0);
}

TEST_F(Brace, LoadFailureKeepsTheCurrentChunk) {
    make_split_file(ed, {"x ( a\r\n", ") b\r\n"});
    ed->SetSelection(2, 2);
    global_memory_test::failLock(3);  // the control, the scan of chunk 1, then the load
    type("%");
    global_memory_test::reset();
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(text(), "x ( a\r\n");
    EXPECT_EQ(caret(), 2);
    EXPECT_FALSE(ed->IsModified());
    EXPECT_EQ(chunkIndicator(), "Memory chunk (0-1):  0");
}

// ---------------------------------------------------------------------------------------------
// match_brace_global on its own.

struct GlobalCase {
    int chunk;
    int kind;
    int depth_before;
    int result;
    int depth_after;
    int found;
};

// Chunks: 0 "x", 1 "{{}", 2 "a)b)", 3 "(x(", 4 "[]", 5 empty.
const GlobalCase kGlobalCases[] = {
    {1, 0, 1, 0, 2, -1},  // { counts up twice, } down once: no match, the depth carries on
    {1, 1, 2, 0, 1, -1},
    {1, 1, 1, 1, 0, 0},   // } scans backward from the end
    {1, 2, 1, 0, 1, -1},  // other kinds leave the depth alone
    {2, 2, 2, 1, 0, 3},
    {2, 2, 1, 1, MODE_COMMAND, 1},
    {3, 3, 1, 1, 0, 2},
    {3, 3, 2, 1, 0, 0},
    {4, 5, 1, 0, 1, -1},
    {4, 4, 1, 0, 1, -1},
    {4, 4, 0, 1, MODE_COMMAND, 1},
    {5, 0, 3, 0, 3, -1},
    {6, 0, 1, 0, 1, -1},  // no such chunk
    {1, 6, 1, 0, 1, -1},  // no such kind
};

TEST_F(Brace, MatchBraceGlobal) {
    make_split_file(ed, {"x", "{{}", "a)b)", "(x(", "[]", ""});
    for (const GlobalCase& c : kGlobalCases) {
        SCOPED_TRACE(std::to_string(c.chunk) + " kind " + std::to_string(c.kind));
        int depth = c.depth_before;
        int found = -1;
        EXPECT_EQ(ed->match_brace_global(c.chunk, c.kind, &depth, &found), c.result);
        EXPECT_EQ(depth, c.depth_after);
        EXPECT_EQ(found, c.found);
    }
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_TRUE(ui->boxes.empty());
    for (int i = 0; i < ed->chunks->count; ++i) EXPECT_EQ(GlobalLockCount(ed->chunks->handles[i]), 0);
    int depth = 1, found = -1;
    global_memory_test::failLock(1);
    EXPECT_EQ(ed->match_brace_global(1, 1, &depth, &found), -1);
    EXPECT_EQ(depth, 1);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, kLockFailed);
}

}  // namespace
