// Replacing within one chunk of the table: in place, or rebuilt as several chunks when the chunk
// would grow too much; the size guards, the failures and what the table holds afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/cp1252.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "store/chunk_table.h"
#include "support/chunk_blocks.h"
#include "support/text_lines.h"

namespace {

// No window stands behind this value. It is compared with the owner recorded for a box, which
// tells boxes that belong to the table's window from those without an owner.
HWND const kOwner = reinterpret_cast<HWND>(0x5150);
const UINT kStop = MB_OK | MB_ICONSTOP;
const char kSystemError[] = "System Error";
const char kExceeded[] = "Exceeded size on new memory chunk";
// The run of spaces is part of the message; the tests compare it byte for byte.
const char kReAlloc[] =
    "Failed to re-allocate global memory chunk.               Some memory may have been mislaid, sorry.";

// Every occurrence replaced, left to right, without overlaps, from offset `from` on.
std::string replaced(const std::string& text, const std::string& str, const std::string& repl,
                     size_t from = 0) {
    std::string out = text.substr(0, from);
    for (size_t i = from; i < text.size();) {
        if (text.compare(i, str.size(), str) == 0) {
            out += repl;
            i += str.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// A table holding exactly the given chunk texts, at most most of them (0: any number).
class Table {
public:
    explicit Table(const std::vector<std::string>& texts, int chunk_size = 15000, int most = 0)
        : t(chunk_size, kOwner, most) {
        t.load_file("/nonexistent-oxe-dir/new.txt");
        EXPECT_EQ(t.count, 1);
        t.chunk_size = chunk_size;  // small sizes too, which a load would not use
        t.replace_chunk(block(texts[0]), 0, cr_count(texts[0]), static_cast<int>(texts[0].size()));
        for (size_t i = 1; i < texts.size(); ++i)
            EXPECT_EQ(t.add_chunk_after(block(texts[i]), static_cast<int>(i) - 1, cr_count(texts[i]),
                                        static_cast<int>(texts[i].size())),
                      1);
    }
    HGLOBAL block(const std::string& s) { return block_with(s, t.slack); }
    std::string text(int i) { return chunk_text(t, i); }
    std::string all() { return all_text(t); }
    // The block is larger than its text and a zero byte follows the text.
    void expectTerminated(int i) {
        // Has to be an ASSERT: if the block were no larger than the text, the read at p[size]
        // would run past its end.
        ASSERT_GT(static_cast<long>(GlobalSize(t.handles[i])), static_cast<long>(t.sizes[i]));
        const char* p = static_cast<const char*>(GlobalLock(t.handles[i]));
        EXPECT_EQ(p[t.sizes[i]], 0) << "chunk " << i;
        // Pairs with the lock above, so that tests can expect a lock count of 0 afterwards.
        GlobalUnlock(t.handles[i]);
    }
    mchunk t;
};

// The number of live blocks is taken before a test makes a table. Once the table is gone the
// number must be the same again, and while it lives the difference is the blocks it holds, which
// is how the tests notice a leaked piece or rebuild.
class Replace : public ::testing::Test {
protected:
    void SetUp() override {
        global_memory_test::reset();
        blocks = global_memory_test::liveBlocks();
    }
    void TearDown() override { global_memory_test::reset(); }
    // Exactly one box may have appeared, so a failure that is reported twice also fails here. A
    // null owner is the default; messages that go through the table's window need kOwner.
    void expectOneBox(const std::string& text, const std::string& title, HWND owner = nullptr) {
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, text);
        EXPECT_EQ(ui.boxes[0].title, title);
        EXPECT_EQ(ui.boxes[0].style, kStop);
        EXPECT_EQ(ui.boxes[0].owner, owner);
    }
    ScriptedInteraction ui;
    long blocks = 0;
};

// ---------------------------------------------------------------------------------------------
// In place: a replacement no longer than the search string, or growth that stays small.

struct InPlaceCase {
    const char* text;
    const char* str;
    const char* repl;  // null: the empty replacement
    int start;
    int case_sensitive;
    const char* expect;
    // One more than the number of replacements, so 1 means nothing was found and 0 is left for a
    // failure or refused arguments.
    int result;
};

// The start rows show the one-byte step back. With start 5 the scan begins at offset 4 and still
// finds the second foo; with start 6 it begins at 5 and finds only the third. A start past the
// end, as with 50, copies the text unchanged.
const InPlaceCase kInPlace[] = {
    {"foo bar foo", "foo", "x", 0, 1, "x bar x", 3},
    {"foo bar foo", "foo", "", 0, 1, " bar ", 3},
    {"foo bar foo", "foo", nullptr, 0, 1, " bar ", 3},
    {"foo bar foo", "foo", "baz", 0, 1, "baz bar baz", 3},
    {"foo bar foo", "qux", "x", 0, 1, "foo bar foo", 1},
    {"", "foo", "x", 0, 1, "", 1},
    // Left to right and without overlaps.
    {"aaa", "aa", "b", 0, 1, "ba", 2},
    {"aaaa", "aa", "b", 0, 1, "bb", 3},
    // Letter case.
    {"Foo foo", "foo", "x", 0, 1, "Foo x", 2},
    {"Foo foo", "foo", "x", 0, 0, "x x", 3},
    {"\xC9t\xE9 \xE9T\xC9", "\xE9t\xE9", "x", 0, 0, "x x", 3},
    // The scan begins one byte before start; the bytes before that stay.
    {"foo foo foo", "foo", "x", 4, 1, "foo x x", 3},
    {"foo foo foo", "foo", "x", 5, 1, "foo x x", 3},
    {"foo foo foo", "foo", "x", 6, 1, "foo foo x", 2},
    {"012345678foo foo", "foo", "x", 10, 1, "012345678x x", 3},
    {"foo", "foo", "x", 50, 1, "foo", 1},
    // Growth far below the chunk size.
    {"ab ab ab", "ab", "abcd", 0, 1, "abcd abcd abcd", 4},
    {"a a", "a", "aa", 0, 1, "aa aa", 3},
    {"foo\r\nfoo\r\n", "foo", "", 0, 1, "\r\n\r\n", 3},
};

TEST_F(Replace, InPlaceRebuildsTheChunk) {
    for (const InPlaceCase& c : kInPlace) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.str + " at " + std::to_string(c.start));
        ui.boxes.clear();
        {
            Table tb({"before\r\n", c.text, "after"});
            // No case here adds or removes a line end, so the count has to come through the
            // rebuild unchanged.
            int lines = tb.t.line_counts[1];
            EXPECT_EQ(tb.t.chunk_replace_strings(c.str, c.repl, 1, c.start, c.case_sensitive), c.result);
            EXPECT_EQ(tb.t.count, 3);
            EXPECT_EQ(tb.text(1), c.expect);
            EXPECT_EQ(tb.text(0), "before\r\n");
            EXPECT_EQ(tb.text(2), "after");
            EXPECT_EQ(tb.t.line_counts[1], lines);
            tb.expectTerminated(1);
            EXPECT_TRUE(ui.boxes.empty());
        }
        // Checked outside the inner braces, after the table has given up its blocks.
        EXPECT_EQ(global_memory_test::liveBlocks(), blocks);
    }
}

TEST_F(Replace, InPlaceShrinksTheBlockToTheTextAndItsSlack) {
    Table tb({"foo bar foo"});
    ASSERT_EQ(tb.t.replace_strings_in_chunk("foo", "x", 0, 0, 1), 3);
    // "x bar x" has 7 bytes. The rebuild works in a larger block, which has to be cut down
    // afterwards or each replacement would leave unused memory behind.
    EXPECT_EQ(tb.t.sizes[0], 7);
    EXPECT_EQ(GlobalSize(tb.t.handles[0]), 7u + tb.t.slack);
}

TEST_F(Replace, RefusedArgumentsChangeNothing) {
    Table tb({"foo", "foo"});
    // With two chunks, -1 and 2 are the nearest indexes outside the table. Refusal is silent:
    // result 0 and no box.
    EXPECT_EQ(tb.t.chunk_replace_strings("foo", "x", -1, 0, 1), 0);
    EXPECT_EQ(tb.t.chunk_replace_strings("foo", "x", 2, 0, 1), 0);
    EXPECT_EQ(tb.t.chunk_replace_strings(nullptr, "x", 0, 0, 1), 0);
    EXPECT_EQ(tb.t.replace_strings_in_chunk("foo", "x", 5, 0, 1), 0);
    EXPECT_EQ(tb.t.num_matches("foo", 2, 0, 1), 0);
    EXPECT_EQ(tb.t.num_matches(nullptr, 0, 0, 1), 0);
    // A null replacement is refused here, while chunk_replace_strings takes null as the empty
    // replacement.
    EXPECT_EQ(tb.t.add_replacement_chunks("foo", nullptr, 0, 0, 10, 1, 1), 0);
    EXPECT_EQ(tb.t.add_replacement_chunks("foo", "x", 2, 0, 10, 1, 1), 0);
    EXPECT_EQ(tb.all(), "foofoo");
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(Replace, NumMatchesCountsFromStartExactly) {
    Table tb({"foo foo", "aaaa"});
    EXPECT_EQ(tb.t.num_matches("foo", 0, 0, 1), 2);
    EXPECT_EQ(tb.t.num_matches("foo", 0, 4, 1), 1);
    // Counting begins at start itself, without the step back of the in-place rebuild: from 5 the
    // foo at offset 4 is missed, though a replacement with start 5 would change it.
    EXPECT_EQ(tb.t.num_matches("foo", 0, 5, 1), 0);
    EXPECT_EQ(tb.t.num_matches("FOO", 0, 0, 1), 0);
    EXPECT_EQ(tb.t.num_matches("FOO", 0, 0, 0), 2);
    EXPECT_EQ(tb.t.num_matches("aa", 1, 0, 1), 2);
    // From offset 1 three letters are left, which hold one "aa" without overlap.
    EXPECT_EQ(tb.t.num_matches("aa", 1, 1, 1), 1);
}

// ---------------------------------------------------------------------------------------------
// The size guards of the in-place rebuild (chunk size 100: small chunks stay in place).

TEST_F(Replace, GrowthPastTwiceTheSizeIsRefused) {
    struct Case {
        const char* text;
        const char* str;
        const char* repl;
        const char* title;
    } cases[] = {
        {"aaaa", "a", "aaaaaaaaaa", "Program Error PE1"},  // a replacement byte finds the block full
        {"ab", "a", "xyz", "Program Error PE2"},           // a copied byte fills the block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ui.boxes.clear();
        {
            Table tb({c.text}, 100);
            HGLOBAL before = tb.t.handles[0];
            EXPECT_EQ(tb.t.chunk_replace_strings(c.str, c.repl, 0, 0, 1), 0);
            expectOneBox(kExceeded, c.title);
            // The old block must still be the chunk's and must be unlocked, because the failure
            // comes while both blocks are in use.
            EXPECT_EQ(tb.t.handles[0], before);
            EXPECT_EQ(tb.text(0), c.text);
            EXPECT_EQ(GlobalLockCount(before), 0);
        }
        EXPECT_EQ(global_memory_test::liveBlocks(), blocks);
    }
}

TEST_F(Replace, ReplacementsThatFillTheBlockExactlyStillEndInAZeroByte) {
    Table tb({"aaaaaaaaaa"}, 100);
    // Ten letters grow to 20 bytes, exactly twice the size. Replacement bytes may fill the limit,
    // unlike a copied byte; the zero byte then lies in the slack behind it.
    EXPECT_EQ(tb.t.chunk_replace_strings("a", "aa", 0, 0, 1), 11);
    EXPECT_EQ(tb.text(0), std::string(20, 'a'));
    EXPECT_EQ(GlobalSize(tb.t.handles[0]), 20u + tb.t.slack);
    tb.expectTerminated(0);
    EXPECT_TRUE(ui.boxes.empty());
}

// ---------------------------------------------------------------------------------------------
// The choice between in place and split, at 1.1 times the chunk size.

// 500 lines of 32 bytes, each beginning with one "a".
std::string lines_of_a(int extra_bytes) {
    return repeat("a" + std::string(29, '-') + "\r\n", 500) + std::string(extra_bytes, '-');
}

TEST_F(Replace, AnEstimateUpTo16500StaysInPlace) {
    std::string text = lines_of_a(0);  // 16000 bytes, grows by 500
    Table tb({"x\r\n", text, "y"});
    // 16000 bytes and 500 times one more byte make 16500, which is 1.1 times 15000. The limit
    // itself still counts as in place, and the result is 500 replacements plus 1.
    EXPECT_EQ(tb.t.chunk_replace_strings("a", "ab", 1, 0, 1), 501);
    EXPECT_EQ(tb.t.count, 3);
    EXPECT_EQ(tb.t.sizes[1], 16500);
    EXPECT_EQ(tb.text(1), replaced(text, "a", "ab"));
    tb.expectTerminated(1);
}

TEST_F(Replace, FromAnEstimateOf16501TheChunkIsSplitAtLineEnds) {
    std::string text = lines_of_a(1);  // 16001 bytes, grows by 500: 16501
    Table tb({"x\r\n", text, "y"});
    EXPECT_EQ(tb.t.num_matches("a", 1, 0, 1), 500);
    // One byte more than the limit. A split answers with the negative number of pieces, here 16501
    // / 15000 + 1 = 2, so callers can tell it from a rebuild and know how many chunks took the
    // place of one.
    EXPECT_EQ(tb.t.chunk_replace_strings("a", "ab", 1, 0, 1), -2);
    ASSERT_EQ(tb.t.count, 4);
    EXPECT_EQ(tb.text(0), "x\r\n");
    EXPECT_EQ(tb.text(3), "y");
    std::string expect = replaced(text, "a", "ab");
    EXPECT_EQ(tb.text(1) + tb.text(2), expect);
    // 2 pieces with a target of 16501 / 2 + 1 = 8251 bytes: the first ends with its line.
    const int target = 8251;
    std::string first = tb.text(1), second = tb.text(2);
    // A line has 33 bytes after the replacement. 250 lines give 8250, one short of the target, so
    // at least one more line has to go into the first piece.
    EXPECT_GE(static_cast<int>(first.size()), target);
    EXPECT_LE(static_cast<int>(first.size()), target + 250);
    EXPECT_EQ(first.substr(first.size() - 2), "\r\n");
    EXPECT_EQ(tb.t.line_counts[1], cr_count(first));
    // The last piece counts one line more than its line ends; the piece before it does not.
    EXPECT_EQ(tb.t.line_counts[2], cr_count(second) + 1);
    tb.expectTerminated(1);
    tb.expectTerminated(2);
}

TEST_F(Replace, ASplitMakesEstimateOverChunkSizePlusOnePieces) {
    // 40000 bytes of short lines growing to 56000: 4 pieces of about 14000.
    std::string text = repeat("ab cd ab\r\n", 4000);
    Table tb({text}, 15000);
    int r = tb.t.chunk_replace_strings("ab", "abcd", 0, 0, 1);
    long est = 40000 + 8000L * 2;
    // 56000 / 15000 + 1 gives 4 pieces, and 56000 / 4 + 1 a target of 14001 bytes.
    int pieces = static_cast<int>(est / 15000 + 1);
    int target = static_cast<int>(est / pieces + 1);
    EXPECT_EQ(r, -pieces);
    ASSERT_EQ(tb.t.count, pieces);
    EXPECT_EQ(tb.all(), replaced(text, "ab", "abcd"));
    for (int i = 0; i < tb.t.count; ++i) {
        SCOPED_TRACE(i);
        std::string piece = tb.text(i);
        EXPECT_EQ(piece.substr(piece.size() - 2), "\r\n");
        // The last piece takes what is left and may stay below the target, because the earlier
        // ones run past it to finish their lines.
        if (i < tb.t.count - 1) {
            EXPECT_GE(static_cast<int>(piece.size()), target);
            EXPECT_LE(static_cast<int>(piece.size()), target + 250);
        }
        tb.expectTerminated(i);
    }
    // One block for each piece: the old chunk's block has been freed.
    EXPECT_EQ(global_memory_test::liveBlocks(), blocks + pieces);
}

TEST_F(Replace, ASplitKeepsTheBytesBeforeStartAndLaterChunksMoveUp) {
    // Chunk size 100: a chunk growing past 110 bytes is split.
    std::string text = "012345678foo\r\n" + repeat("foo foo foo\r\n", 10);
    Table tb({"first\r\n", text, "last"}, 100);
    int r = tb.t.chunk_replace_strings("foo", "foooo", 1, 10, 1);
    ASSERT_LT(r, -1);
    // Three chunks, less the old one, plus -r pieces.
    ASSERT_EQ(tb.t.count, 3 - r - 1);
    std::string pieces;
    for (int i = 1; i <= -r; ++i) pieces += tb.text(i);
    // The occurrence at offset 9 lies before start: a split leaves it.
    EXPECT_EQ(pieces, replaced(text, "foo", "foooo", 10));
    EXPECT_EQ(pieces.substr(0, 12), "012345678foo");
    EXPECT_EQ(tb.text(0), "first\r\n");
    EXPECT_EQ(tb.text(tb.t.count - 1), "last");

    // The same occurrence is replaced by a rebuild in place.
    Table in_place({text}, 15000);
    // The scan begins at offset 9 here. That foo and the 30 in the repeated lines make 31
    // replacements, hence 32.
    EXPECT_EQ(in_place.t.chunk_replace_strings("foo", "foooo", 0, 10, 1), 32);
    EXPECT_EQ(in_place.text(0).substr(0, 14), "012345678foooo");
}

TEST_F(Replace, ALongLineIsCutInsideWhenThePieceIsFull) {
    // Lines of 703 bytes; chunk size 400: estimate 1408, 4 pieces, target 353.
    std::string line = "a" + std::string(700, 'x') + "\r\n";
    std::string text = line + line;
    Table tb({text}, 400);
    int r = tb.t.chunk_replace_strings("a", "aa", 0, 0, 1);
    ASSERT_LT(r, 0);
    // The first line has 704 bytes after the replacement, so no line end comes up in time. The
    // piece is cut at 249 bytes past its target, 602 in all.
    EXPECT_EQ(tb.t.sizes[0], 353 + 249);
    EXPECT_EQ(tb.all(), replaced(text, "a", "aa"));
}

TEST_F(Replace, AnOccurrenceThatDoesNotFitGoesToTheNextPiece) {
    // Lines of one long run of "ab"s: each replacement grows by 2 bytes.
    std::string text = repeat("ab", 400) + "\r\n" + repeat("ab", 400);
    Table tb({text}, 400);
    int r = tb.t.chunk_replace_strings("ab", "abcd", 0, 0, 1);
    ASSERT_LT(r, 0);
    EXPECT_EQ(tb.all(), replaced(text, "ab", "abcd"));
    for (int i = 0; i < tb.t.count; ++i) {
        std::string piece = tb.text(i);
        // Every piece holds whole replacements: none is cut.
        size_t n = piece.find_first_not_of("\r\n");
        if (n != std::string::npos && piece[n] != 'a')
            ADD_FAILURE() << "piece " << i << " starts inside a replacement";
    }
}

TEST_F(Replace, CaseSensitiveSplitLeavesCapitalisedWords) {
    std::string text = repeat("word Word\r\n", 20);
    Table tb({text}, 100);
    ASSERT_LT(tb.t.chunk_replace_strings("word", "words!", 0, 0, 1), 0);
    // 220 bytes grow by 20 times 2 to 260, past the limit of 110. The reference respects case too,
    // so Word has to survive in each line.
    EXPECT_EQ(tb.all(), replaced(text, "word", "words!"));
}

// ---------------------------------------------------------------------------------------------
// Failures: the chunk stays as it was and no block is left behind.

struct FailureCase {
    const char* name;
    int fail_allocation;  // 0 = none; n = the nth allocation from now
    // Counted in the same way as the allocations: n is the nth lock from now, and 0 is none.
    int fail_lock;
    const char* text;
    const char* title;
    // Whether the box is expected to have the table's window as its owner.
    bool owned;
};

TEST_F(Replace, FailuresOfTheInPlaceRebuild) {
    // The replacement is shorter than the search string, so nothing is counted first and lock 1 is
    // already the new block's. Allocation 1 makes that block and allocation 2 is the final
    // shrinking, by which time the text has been rebuilt but the old chunk must still be intact.
    const FailureCase cases[] = {
        {"new block", 1, 0, "Failed to allocate global memory chunk", kSystemError, false},
        {"lock new", 0, 1, "Failed to obtain lock on new memory chunk", kSystemError, false},
        {"lock old", 0, 2, "Failed to obtain lock on old memory chunk", kSystemError, false},
        {"shrink", 2, 0, kReAlloc, kSystemError, false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        {
            Table tb({"foo bar foo", "z"});
            HGLOBAL before = tb.t.handles[0];
            // Armed after the table is built, so that the counting starts with the call under test
            // and not with the table's own blocks.
            if (c.fail_allocation) global_memory_test::failAllocation(c.fail_allocation);
            if (c.fail_lock) global_memory_test::failLock(c.fail_lock);
            EXPECT_EQ(tb.t.chunk_replace_strings("foo", "x", 0, 0, 1), 0);
            // Ends the scripted failures before the checks below lock the chunk to read it.
            global_memory_test::reset();
            expectOneBox(c.text, c.title);
            EXPECT_EQ(tb.t.handles[0], before);
            EXPECT_EQ(tb.text(0), "foo bar foo");
            EXPECT_EQ(GlobalLockCount(before), 0);
        }
        EXPECT_EQ(global_memory_test::liveBlocks(), blocks);
    }
}

TEST_F(Replace, FailuresOfTheSplit) {
    // Chunk size 100 and growth to 208 bytes: three pieces. Locks: the count, then the old
    // chunk, then one per piece.
    const FailureCase cases[] = {
        {"lock old", 0, 2, "Failed to obtain lock on memory chunk", kSystemError, false},
        {"first piece", 1, 0, "A problem occurred allocating global memory", "Message Dispatched", true},
        {"second piece", 2, 0, "A problem occurred allocating global memory", "Message Dispatched", true},
        {"third piece", 3, 0, "A problem occurred allocating global memory", "Message Dispatched", true},
        {"lock piece", 0, 4, "Failed to obtain lock on new memory chunk", kSystemError, false},
    };
    std::string text = repeat("foo foo\r\n", 16);  // 144 bytes, 32 occurrences
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        {
            Table tb({"first", text, "last"}, 100);
            HGLOBAL before = tb.t.handles[1];
            if (c.fail_allocation) global_memory_test::failAllocation(c.fail_allocation);
            if (c.fail_lock) global_memory_test::failLock(c.fail_lock);
            EXPECT_EQ(tb.t.chunk_replace_strings("foo", "foooo", 1, 0, 1), 0);
            global_memory_test::reset();
            expectOneBox(c.text, c.title, c.owned ? kOwner : nullptr);
            // Both neighbours and the old chunk are at their former indexes, so no piece has
            // stayed in the table.
            ASSERT_EQ(tb.t.count, 3);
            EXPECT_EQ(tb.t.handles[1], before);
            EXPECT_EQ(tb.text(1), text);
            EXPECT_EQ(tb.text(2), "last");
            EXPECT_EQ(GlobalLockCount(before), 0);
        }
        EXPECT_EQ(global_memory_test::liveBlocks(), blocks);
    }
}

TEST_F(Replace, CountingThatCannotLockIgnoresTheGrowth) {
    // The estimate is the chunk's size alone, so the chunk is rebuilt in place.
    Table tb({std::string(90, 'a')}, 100);
    global_memory_test::failLock(1);
    // With a count, 90 letters would give an estimate of 180 and a split at 110. Without one the
    // estimate stays at 90, the chunk is rebuilt in place, and 180 bytes just fit into twice the
    // size. The box comes from the failed count alone.
    EXPECT_EQ(tb.t.chunk_replace_strings("a", "aa", 0, 0, 1), 91);
    expectOneBox("Failed to obtain lock on memory chunk", kSystemError);
    EXPECT_EQ(tb.t.count, 1);
    EXPECT_EQ(tb.text(0), std::string(180, 'a'));
}

TEST_F(Replace, ASplitThatTheFullTableCannotTakeKeepsTheOldChunk) {
    std::string text = repeat("foo foo\r\n", 16);  // grows to three pieces at chunk size 100
    // With 95 others the table has 96 chunks, and three pieces bring it to exactly 99 before the
    // old chunk goes, leaving 98. With 96 others it would need 100 for a moment, so the split is
    // refused although 99 would remain.
    for (int others : {95, 96}) {
        SCOPED_TRACE(others);
        ui.boxes.clear();
        {
            std::vector<std::string> texts(static_cast<size_t>(others), "-\r\n");
            // Placed second, so there are chunks on both sides whose order can be checked.
            texts.insert(texts.begin() + 1, text);
            Table tb(texts, 100, mchunk::classic_max_chunks);  // Max_chunks=99
            ASSERT_EQ(tb.t.count, others + 1);
            int r = tb.t.chunk_replace_strings("foo", "foooo", 1, 0, 1);
            // The pieces go in while the old chunk is still there.
            if (others + 3 < mchunk::classic_max_chunks) {
                EXPECT_EQ(r, -3);
                EXPECT_EQ(tb.t.count, others + 3);
                EXPECT_TRUE(ui.boxes.empty());
            } else {
                EXPECT_EQ(r, 0);
                expectOneBox("Too many memory chunks: the chunk could not be split for the replacement",
                             "Message Dispatched", kOwner);
                EXPECT_EQ(tb.t.count, others + 1);
                EXPECT_EQ(tb.text(1), text);
            }
            EXPECT_EQ(tb.text(0), "-\r\n");
            EXPECT_EQ(tb.text(tb.t.count - 1), "-\r\n");
        }
        EXPECT_EQ(global_memory_test::liveBlocks(), blocks);
    }
}

TEST_F(Replace, PiecesTooFewForTheTextFailWithoutLosingIt) {
    // The guard behind the planned pieces: called with a plan that cannot hold the text.
    Table tb({std::string(400, 'x')});
    // One piece with a target of 10 bytes. A piece runs past its target by less than 250 bytes
    // when no line end comes, so 400 bytes without a line end cannot fit.
    EXPECT_EQ(tb.t.add_replacement_chunks("a", "aa", 0, 0, 10, 1, 1), 0);
    expectOneBox(kExceeded, "Program Error PE4");
    EXPECT_EQ(tb.t.count, 1);
    EXPECT_EQ(tb.text(0), std::string(400, 'x'));
    // The one block left is the table's own chunk; the piece that was begun has been freed.
    EXPECT_EQ(global_memory_test::liveBlocks(), blocks + 1);
}

TEST_F(Replace, AddReplacementChunksLeavesTheOldChunkInFront) {
    Table tb({"a\r\nb\r\na\r\n"});
    // The result is the number of pieces. Taking out the old chunk is a separate step, which is
    // why a split that fails halfway can still fall back on it.
    EXPECT_EQ(tb.t.add_replacement_chunks("a", "xyz", 0, 0, 100, 1, 1), 1);
    ASSERT_EQ(tb.t.count, 2);
    EXPECT_EQ(tb.text(0), "a\r\nb\r\na\r\n");
    EXPECT_EQ(tb.text(1), "xyz\r\nb\r\nxyz\r\n");
    EXPECT_EQ(tb.t.line_counts[1], 4);  // three line ends counted, and one for the piece
}

// ---------------------------------------------------------------------------------------------
// The in-place rebuild against one that compares and copies a byte at a time, with the same size
// guards: random chunks with zero bytes and both cases of letters, growth up to the guards.

struct Rebuilt {
    int result = 0;
    std::string text;
    std::string failure;  // the title of the guard's box
};

// The model for the in-place rebuild: it gives the result and text, or the title of the guard that
// stops it. The limit is twice the size of the input, as in the code under test.
Rebuilt byte_by_byte(const std::string& in, const std::string& str, const std::string& repl, int start,
                     int case_sensitive) {
    Rebuilt r;
    const int size = static_cast<int>(in.size()), ls = static_cast<int>(str.size());
    const int lr = static_cast<int>(repl.size());
    const long cap = 2L * size;
    auto match = [&](int i) {
        // A match that would run past the end of the text does not count, even if its first bytes
        // fit.
        if (i + ls > size) return false;
        for (int k = 0; k < ls; ++k) {
            unsigned char a = static_cast<unsigned char>(in[static_cast<size_t>(i + k)]);
            unsigned char b = static_cast<unsigned char>(str[static_cast<size_t>(k)]);
            if (case_sensitive ? a != b : Cp1252FoldCase(a) != Cp1252FoldCase(b)) return false;
        }
        return true;
    };
    int i = 0;
    if (start > 0) {
        // One byte before start, but no further than the end. The bytes in front are copied
        // without a scan, zero bytes included.
        i = start - 1 < size ? start - 1 : size;
        r.text = in.substr(0, static_cast<size_t>(i));
    }
    int replaced = 0;
    // A zero byte ends the text: whatever follows it in the chunk is dropped.
    while (i < size && in[static_cast<size_t>(i)] != 0) {
        if (match(i)) {
            ++replaced;
            for (int k = 0; k < lr; ++k) {
                // Tested before each byte, so a replacement may fill the limit exactly and fails
                // on the byte after.
                if (static_cast<long>(r.text.size()) >= cap) {
                    r.failure = "Program Error PE1";
                    return r;
                }
                r.text += repl[static_cast<size_t>(k)];
            }
            i += ls;
        } else {
            if (static_cast<long>(r.text.size()) >= cap) {
                r.failure = "Program Error PE2";
                return r;
            }
            r.text += in[static_cast<size_t>(i++)];
            // A copied byte is tested before and after. The test before catches a block that a
            // replacement has just filled; this one refuses the copied byte that fills it.
            if (static_cast<long>(r.text.size()) >= cap) {
                r.failure = "Program Error PE2";
                return r;
            }
        }
    }
    r.result = replaced + 1;
    return r;
}

TEST_F(Replace, InPlaceAgreesWithAByteByByteRebuild) {
    const char alphabet[] = {'a', 'A', 'b', '\x9A', '\x8A', '\r', '\n', ' ', '\0'};
    // The fixed seed makes a run repeatable, so the round number in a failure message is enough to
    // find the case again.
    std::mt19937 rng(13);
    int failures = 0, rebuilt = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        const size_t size = rng() % 40;
        // The zero byte is last in the alphabet and can come up only when all 9 entries are in
        // play, about one letter in four. That keeps most texts from ending at once.
        for (size_t k = 0; k < size; ++k) text += alphabet[rng() % (rng() % 4 == 0 ? 9 : 8)];
        std::string str, repl;
        // One or two letters from the front of the alphabet, so matches are frequent, both cases
        // occur and a zero byte cannot.
        for (size_t k = 1 + rng() % 2; k > 0; --k) str += alphabet[rng() % (rng() % 2 ? 2 : 5)];
        for (size_t k = rng() % 9; k > 0; --k) repl += "xyz"[rng() % 3];
        // From -1 to size + 1, so starts before the text and past its end are covered too.
        const int start = static_cast<int>(rng() % (size + 3)) - 1;
        const int case_sensitive = static_cast<int>(rng() % 2);
        SCOPED_TRACE("round " + std::to_string(round));
        const Rebuilt want = byte_by_byte(text, str, repl, start, case_sensitive);
        // A new one for each round, so its list of boxes starts empty.
        ScriptedInteraction boxes;
        Table tb({text.empty() ? std::string("-") : text});
        if (text.empty()) tb.t.replace_chunk(tb.block(""), 0, 0, 0);
        const int got = tb.t.replace_strings_in_chunk(str.c_str(), repl.c_str(), 0, start, case_sensitive);
        if (!want.failure.empty()) {
            ++failures;
            EXPECT_EQ(got, 0);
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].title, want.failure);
            EXPECT_EQ(tb.text(0), text);
        } else {
            ++rebuilt;
            EXPECT_EQ(got, want.result);
            EXPECT_EQ(tb.text(0), want.text);
            EXPECT_TRUE(boxes.boxes.empty());
            tb.expectTerminated(0);
        }
        // The count of matches agrees with the rebuild's (the bytes before start stay unscanned).
        if (want.failure.empty() && start <= 1) {
            Table again({text.empty() ? std::string("-") : text});
            if (text.empty()) again.t.replace_chunk(again.block(""), 0, 0, 0);
            EXPECT_EQ(again.t.num_matches(str.c_str(), 0, 0, case_sensitive) + 1, want.result);
        }
    }
    // Without these minimums the test could pass while the random cases no longer reached the
    // guards or the plain rebuild.
    EXPECT_GT(failures, 30);
    EXPECT_GT(rebuilt, 500);
}

// chunk_replace_strings counts and replaces in one scan: it decides and rebuilds as a count by
// num_matches followed by replace_strings_in_chunk would.
TEST_F(Replace, OneScanAgreesWithCountingThenReplacing) {
    const char alphabet[] = {'a', 'A', 'b', '\r', '\n', ' ', '\0'};
    std::mt19937 rng(17);
    int in_place = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        const size_t size = 1 + rng() % 40;
        for (size_t k = 0; k < size; ++k) text += alphabet[rng() % (rng() % 4 == 0 ? 7 : 6)];
        std::string str, repl;
        for (size_t k = 1 + rng() % 2; k > 0; --k) str += alphabet[rng() % 3];
        // One to three letters longer than str, since the estimate matters when the text grows. It
        // also keeps the unsigned difference in the estimate below from wrapping.
        for (size_t k = str.size() + 1 + rng() % 3; k > 0; --k) repl += "xyz"[rng() % 3];
        const int start = static_cast<int>(rng() % (size + 3)) - 1;
        const int case_sensitive = static_cast<int>(rng() % 2);
        SCOPED_TRACE("round " + std::to_string(round) + " text \"" + text + "\" start " +
                     std::to_string(start));
        ScriptedInteraction boxes;
        Table counted({text}, 1000);
        const long n = counted.t.num_matches(str.c_str(), 0, start, case_sensitive);
        const long est = n * static_cast<long>(repl.size() - str.size()) + static_cast<long>(text.size());
        // The rule of 1.1 times the chunk size in whole numbers: at chunk size 40 an estimate of
        // 44 stays in place and 45 is split.
        if (10 * est > 11L * 40) continue;  // the table below would split it
        Table model({text}, 40);
        // May be 0 when a guard stops the rebuild, for example a text of one letter replaced by
        // three. The call below has to fail in the same way and leave the same text.
        const int want =
            model.t.replace_strings_in_chunk(str.c_str(), repl.c_str(), 0, start, case_sensitive);
        Table tb({text}, 40);
        EXPECT_EQ(tb.t.chunk_replace_strings(str.c_str(), repl.c_str(), 0, start, case_sensitive), want);
        EXPECT_EQ(tb.t.count, 1);
        EXPECT_EQ(tb.text(0), model.text(0));
        ++in_place;
    }
    // Rounds skipped as splits check nothing, so enough of the others must remain.
    EXPECT_GT(in_place, 500);
}

}  // namespace
