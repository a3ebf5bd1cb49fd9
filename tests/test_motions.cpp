// Motions: vertical moves with the remembered column, word moves, paging and scrolling across
// chunks, going to a line of the whole file, and the placement of the caret in a chunk.
#include <string>
#include <vector>

#include "app/status_canvas.h"
#include "editor/motions.h"
#include "platform/clock.h"
#include "platform/edit_control.h"
#include "platform/global_memory.h"
#include "support/chunked_text.h"
#include "support/editor_fixture.h"

namespace {

class Motions : public EditorFixture {
protected:
    void split3() {
        make_split_file(ed, {numbered_lines("a", 40), numbered_lines("b", 40), numbered_lines("c", 40)});
    }
};

// ---------------------------------------------------------------------------------------------
// The goal column of j and k lasts 1500 ms.

struct GoalCase {
    DWORD step_ms;
    int columns[3];
};

const GoalCase kGoalCases[] = {
    {400, {2, 10, 10}},
    {1500, {2, 10, 10}},
    {1501, {2, 2, 2}},
    {2000, {2, 2, 2}},
};

TEST_F(Motions, GoalColumnDown) {
    for (const GoalCase& c : kGoalCases) {
        SCOPED_TRACE(c.step_ms);
        clock_test::advance(10000);
        set("0123456789|abc\nxy\n0123456789abc\n0123456789abc");
        for (int i = 0; i < 3; ++i) {
            if (i > 0) clock_test::advance(c.step_ms);
            type("j");
            EXPECT_EQ(line(), i + 1);
            EXPECT_EQ(column(), c.columns[i]);
        }
    }
}

TEST_F(Motions, GoalColumnUpAndShared) {
    for (const GoalCase& c : kGoalCases) {
        SCOPED_TRACE(c.step_ms);
        clock_test::advance(10000);
        set("0123456789abc\n0123456789abc\nxy\n0123456789|abc");
        for (int i = 0; i < 3; ++i) {
            if (i > 0) clock_test::advance(c.step_ms);
            type("k");
            EXPECT_EQ(line(), 2 - i);
            EXPECT_EQ(column(), c.columns[i]);
        }
    }
    // j and k share one goal.
    clock_test::advance(10000);
    set("0123456789|abc\nxy\n0123456789abc");
    type("j");
    clock_test::advance(100);
    type("k");
    EXPECT_EQ(caret(), 10);
}

TEST_F(Motions, VerticalEdges) {
    set("ab\nc|d\nef");
    ed->cursor_down(0);
    ed->cursor_down(0);  // on the last line: nothing moves
    EXPECT_EQ(shown(), "ab\ncd\ne|f");
    ed->cursor_up(0);
    ed->cursor_up(0);
    ed->cursor_up(0);
    EXPECT_EQ(shown(), "a|b\ncd\nef");
    ed->cmd.count = 7;
    ed->cursor_down(1);
    EXPECT_EQ(shown(), "ab\ncd\ne|f");
    EXPECT_EQ(ed->cmd.count, 0);
    // A step without a count leaves the command state alone.
    ed->cmd.count = 4;
    ed->cursor_up(0);
    EXPECT_EQ(ed->cmd.count, 4);
}

// ---------------------------------------------------------------------------------------------
// Word motions and paging at the top, typed: the text and the caret or selection they leave;
// the count is used up.

const KeyCase kMotionKeys[] = {
    {"w_stops_at_punctuation", "|foo(bar", "w", "foo|(bar"},
    {"w_twice_past_punctuation", "|foo(bar", "ww", "foo(|bar"},
    {"w_over_blanks", "|foo  bar", "w", "foo  |bar"},
    {"w_to_the_next_line", "foo |bar\nbaz", "w", "foo bar\n|baz"},
    {"w_on_the_last_word", "|foo", "w", "foo|"},
    {"w_at_the_end", "foo|", "w", "foo|"},
    {"w_count", "|a b c d", "3w", "a b c |d"},
    {"w_to_a_comma", "|a, b", "w", "a|, b"},
    {"w_from_a_comma", "a|, b", "w", "a, |b"},
    {"w_over_an_empty_line", "|foo\n\n  bar", "w", "foo\n\n  |bar"},
    {"e", "|foo bar", "e", "foo| bar"},
    {"e_from_a_word_end", "foo| bar", "e", "foo bar|"},
    {"e_inside_a_word", "f|oo bar", "e", "foo| bar"},
    {"e_over_punctuation", "|(( x", "e", "((| x"},
    {"e_count", "|a b c", "2e", "a b| c"},
    {"e_before_an_empty_line", "|a\n\nb", "e", "a|\n\nb"},
    {"e_over_an_empty_line", "a|\n\nb", "e", "a\n\nb|"},
    {"b", "foo |bar", "b", "|foo bar"},
    {"b_to_the_line_before", "foo\n|bar", "b", "|foo\nbar"},
    {"b_inside_a_word", "foo b|ar", "b", "foo |bar"},
    {"b_to_punctuation", "foo(|bar", "b", "foo|(bar"},
    {"b_from_the_end", "foo(bar|", "b", "foo(|bar"},
    {"b_from_the_end_after_a_blank", "foo bar|", "b", "foo |bar"},
    {"b_over_a_trailing_blank", "foo bar |", "b", "foo |bar "},
    {"b_at_the_start", "|foo", "b", "|foo"},
    {"b_count", "a b c |d", "3b", "|a b c d"},
    {"b_over_punctuation", "x  ((|y", "b", "x  |((y"},
    {"W_selects", "|foo bar baz", "W", "[foo ]bar baz"},
    {"W_count", "|foo bar baz", "2W", "[foo bar ]baz"},
    {"B_selects", "foo bar|", "B", "foo [bar]"},
    {"B_count", "foo bar|", "2B", "[foo bar]"},
    // Bytes 128..255: the letters of Windows-1252 are word bytes, the rest punctuation.
    {"w_over_a_high_letter", "|caf\xe9 x", "w", "caf\xe9 |x"},
    {"w_over_high_letters", "|\xc0\xff\x8a\x9c\xb5 x", "w", "\xc0\xff\x8a\x9c\xb5 |x"},
    {"w_stops_at_the_times_sign",
     "|a\xd7"
     "b",
     "w",
     "a|\xd7"
     "b"},
    {"w_stops_at_the_division_sign",
     "|a\xf7"
     "b",
     "w",
     "a|\xf7"
     "b"},
    {"w_over_a_no_break_space", "|\xa0x", "w", "\xa0|x"},
    {"e_stops_at_guillemets",
     "|a\xab\xbb"
     "b",
     "e",
     "a|\xab\xbb"
     "b"},
    {"b_stops_at_guillemets", "a\xab\xbb|b", "b",
     "a|\xab\xbb"
     "b"},
    // Paging back on the first page goes to the start of the text.
    {"ctrl_b_on_the_first_page", "ab\ncd\ne|f\ngh", "\x02", "|ab\ncd\nef\ngh"},
    {"ctrl_u_on_the_first_page", "ab\ncd\ne|f\ngh", "\x15", "|ab\ncd\nef\ngh"},
};

class MotionKeys : public Motions, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MotionKeys, TextAndCaret) {
    expectKeys(GetParam());
    EXPECT_EQ(ed->cmd.count, 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, MotionKeys, ::testing::ValuesIn(kMotionKeys), RowName());

TEST_F(Motions, WordMotionsNeedTheText) {
    const char* keys[] = {"w", "e", "b", "W", "B"};
    for (const char* k : keys) {
        SCOPED_TRACE(k);
        set("foo b|ar baz");
        global_memory_test::failLock(1);
        type(k);
        EXPECT_EQ(shown(), "foo b|ar baz");
        global_memory_test::reset();
    }
}

TEST_F(Motions, WordRightLineStopAndCountModes) {
    set("foo |bar\nbaz");
    ed->word_right(MOTION_SELECT, COUNT_ONCE, LINE_STOP);
    EXPECT_EQ(shown(), "foo [bar]\nbaz");
    set("foo| \nbaz");  // in white space a CR stops with line_stop
    ed->word_right(MOTION_MOVE, COUNT_ONCE, LINE_STOP);
    EXPECT_EQ(shown(), "foo |\nbaz");
    set("foo| \nbaz");
    ed->word_right(MOTION_MOVE, COUNT_ONCE, LINE_CROSS);
    EXPECT_EQ(shown(), "foo \n|baz");
    set("foo|\n  baz");  // from the CR itself the LF and the blanks are crossed
    ed->word_right(MOTION_MOVE, COUNT_ONCE, LINE_STOP);
    EXPECT_EQ(shown(), "foo\n  |baz");
    // COUNT_LAST repeats last_count times and resets.
    set("|a b c d");
    ed->last_change.last_count = 2;
    ed->cmd.count = 3;
    ed->word_right(MOTION_MOVE, COUNT_LAST, LINE_CROSS);
    EXPECT_EQ(shown(), "a b |c d");
    EXPECT_EQ(ed->cmd.count, 0);
    // COUNT_ONCE moves once and leaves the count.
    set("|a b c d");
    ed->cmd.count = 3;
    ed->word_right(MOTION_MOVE, COUNT_ONCE, LINE_CROSS);
    EXPECT_EQ(shown(), "a |b c d");
    EXPECT_EQ(ed->cmd.count, 3);
}

TEST_F(Motions, CharacterMotionsSendKeys) {
    set("ab|\ncd");
    ed->cursor_right(0);
    EXPECT_EQ(shown(), "ab\n|cd");  // the line end is one step
    ed->cursor_left(0);
    EXPECT_EQ(shown(), "ab|\ncd");
    set("a|bcdef");
    ed->cmd.count = 3;
    ed->cursor_right(1);
    EXPECT_EQ(shown(), "abcd|ef");
    EXPECT_EQ(ed->cmd.count, 0);
    ed->end_line();
    EXPECT_EQ(shown(), "abcdef|");
    ed->beg_line();
    EXPECT_EQ(shown(), "|abcdef");
}

TEST_F(Motions, ClickAt) {
    set("|abc\ndefgh");
    POINT p = ed->Model().PointFromPos(8);
    ed->click_at(p.x, p.y + 1);
    EXPECT_EQ(caret(), 8);
    EXPECT_EQ(shown(), "abc\ndef|gh");
}

// ---------------------------------------------------------------------------------------------
// Paging in one chunk.

TEST_F(Motions, PagingSingleText) {
    setText(numbered_lines("line ", 200));
    caretToLine(2);
    ASSERT_EQ(ed->GetFirstVisibleLine(), 0);
    int ps = ed->page_step;
    int hp = ed->half_page;
    ASSERT_GE(ps, 2);

    type("\x06");  // Ctrl+F
    EXPECT_EQ(ed->GetFirstVisibleLine(), ps);
    EXPECT_EQ(line(), ps + 2);
    type("\x04");  // Ctrl+D
    EXPECT_EQ(ed->GetFirstVisibleLine(), ps + hp);
    EXPECT_EQ(line(), ps + hp + 2);
    type("\x15");  // Ctrl+U
    EXPECT_EQ(ed->GetFirstVisibleLine(), ps);
    type("2\x06");
    EXPECT_EQ(ed->GetFirstVisibleLine(), 3 * ps);
    EXPECT_EQ(line(), 3 * ps + 2);
    EXPECT_EQ(ed->cmd.count, 0);
    type("\x02");  // Ctrl+B
    EXPECT_EQ(ed->GetFirstVisibleLine(), 2 * ps);
    EXPECT_EQ(line(), 2 * ps + 2);
    // Page Down and Page Up keys page in INSERT mode too, and leave the mode alone.
    ed->insert_mode = MODE_INSERT;
    key(VK_NEXT);
    EXPECT_EQ(ed->GetFirstVisibleLine(), 3 * ps);
    key(VK_PRIOR);
    EXPECT_EQ(ed->GetFirstVisibleLine(), 2 * ps);
    EXPECT_EQ(ed->insert_mode, MODE_INSERT);
    ed->insert_mode = MODE_COMMAND;
    // Ctrl+E and Ctrl+Y move the view by one line.
    type("\x05");
    EXPECT_EQ(ed->GetFirstVisibleLine(), 2 * ps + 1);
    type("\x19\x19");
    EXPECT_EQ(ed->GetFirstVisibleLine(), 2 * ps - 1);
}

// ---------------------------------------------------------------------------------------------
// Paging and scrolling across chunks.

TEST_F(Motions, PageDownFromTheLastLineLoadsTheNextChunk) {
    split3();
    caretToLastLine();
    type("\x06");
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(caret(), 0);
    EXPECT_EQ(lineText(), "b0");
    EXPECT_STREQ(win->chunk_canvas->GetText(), "Memory chunk (0-2):  1");
    // Elsewhere in the chunk the view scrolls and the chunk stays.
    caretToLine(3);
    type("\x06");
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(line(), 3 + ed->page_step);
    // The half page crosses the same way.
    caretToLastLine();
    type("\x04");
    EXPECT_EQ(ed->current_chunk(), 2);
    EXPECT_EQ(caret(), 0);
    // On the last line of the last chunk nothing moves.
    caretToLastLine();
    int before = caret();
    type("\x06");
    EXPECT_EQ(ed->current_chunk(), 2);
    EXPECT_EQ(caret(), before);
}

TEST_F(Motions, PageUpFromTheFirstLineLoadsThePreviousChunk) {
    split3();
    ASSERT_EQ(ed->set_chunk_and_position(2, 0, 0), 1);
    type("\x02");
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(line(), ed->GetNumLines() - 1);
    EXPECT_EQ(caret(), ed->GetLineIndex(ed->GetNumLines() - 1));
    caretToLine(0);
    type("\x15");
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(line(), ed->GetNumLines() - 1);
    // Chunk 0, line 0: nothing before it; the caret goes to the start.
    caretToLine(0);
    type("\x02");
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(caret(), 0);
}

TEST_F(Motions, ChunkMoveStoresTheEditedChunk) {
    split3();
    type("ix\x1b");
    ASSERT_TRUE(ed->IsModified());
    caretToLastLine();
    type("\x06");
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(ed->chunks_changed(), 1);
    EXPECT_FALSE(ed->IsModified());
    EXPECT_EQ(chunk_text(ed, 0).substr(0, 5), "xa0\r\n");
}

TEST_F(Motions, MeditScrollResults) {
    set("a\nb|\nc");
    EXPECT_EQ(ed->medit_Scroll(0, 1), 1);  // no table
    split3();
    caretToLine(5);
    EXPECT_EQ(ed->medit_Scroll(0, 1), 1);
    EXPECT_EQ(ed->medit_Scroll(0, -1), 1);
    caretToLine(0);
    EXPECT_EQ(ed->medit_Scroll(0, -1), 1);  // chunk 0: no previous chunk
    EXPECT_EQ(ed->medit_Scroll(0, 1), 1);
    caretToLastLine();
    EXPECT_EQ(ed->medit_Scroll(0, 1), 3);
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(ed->medit_Scroll(0, -1), 2);
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(line(), ed->GetNumLines() - 1);
    // A failed chunk load answers with its failure.
    global_memory_test::failLock(1);
    EXPECT_EQ(ed->medit_Scroll(0, 1), 0);
    EXPECT_EQ(ed->current_chunk(), 0);
}

TEST_F(Motions, OneChunkTableScrollsOnly) {
    make_split_file(ed, {numbered_lines("a", 10)});
    caretToLastLine();
    EXPECT_EQ(ed->medit_Scroll(0, 1), 1);
    EXPECT_EQ(ed->current_chunk(), 0);
}

// ---------------------------------------------------------------------------------------------
// Going to a line.

TEST_F(Motions, GotoLineSingleText) {
    set("|a\nb\nc\nd");
    ed->goto_line(2);
    EXPECT_EQ(shown(), "a\nb\n|c\nd");
    ed->goto_line(-1);
    EXPECT_EQ(shown(), "a\nb\nc\n|d");
    ed->goto_line(0);
    EXPECT_EQ(shown(), "|a\nb\nc\nd");
    ed->goto_line(99);
    EXPECT_EQ(shown(), "a\nb\nc\nd|");
    EXPECT_EQ(ui->waitDepth, 0);
    EXPECT_EQ(ui->waitShown, 4);
}

struct GotoCase {
    int line;
    int chunk;
    const char* text;  // of the caret's line
};

const GotoCase kGotoCases[] = {
    {45, 1, "b5"}, {0, 0, "a0"},  {39, 0, "a39"}, {40, 1, "b0"}, {119, 2, "c39"},
    {120, 2, ""},  {5000, 2, ""}, {-1, 2, ""},    {80, 2, "c0"},
};

TEST_F(Motions, GotoLineAcrossChunks) {
    split3();
    for (const GotoCase& c : kGotoCases) {
        SCOPED_TRACE(c.line);
        ed->goto_line(c.line);
        EXPECT_EQ(ed->current_chunk(), c.chunk);
        EXPECT_EQ(lineText(), c.text);
        EXPECT_EQ(caret(), ed->GetLineIndex(-1));
        if (c.line >= 120 || c.line < 0) {
            EXPECT_EQ(line(), ed->GetNumLines() - 1);
        }
    }
    EXPECT_EQ(ui->waitDepth, 0);
}

TEST_F(Motions, GotoLineKeys) {
    split3();
    type("46G");
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(lineText(), "b5");
    type("G");
    EXPECT_EQ(ed->current_chunk(), 2);
    EXPECT_EQ(line(), ed->GetNumLines() - 1);
    type("1G");
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(caret(), 0);
    ui->input("81");
    type(":8");
    EXPECT_EQ(ed->current_chunk(), 2);
    EXPECT_EQ(lineText(), "c0");
}

TEST_F(Motions, GotoLineCountsTheEditedChunkAsShown) {
    split3();
    ed->SetSelection(0, 0);
    ed->Insert("n\r\nn\r\nn\r\nn\r\nn\r\n");  // chunk 0 now holds 45 lines and an empty last one
    ed->goto_line(42);
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(lineText(), "a37");
    ed->goto_line(45);
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(lineText(), "b0");
}

// A chunk stored back from the control keeps its lines' numbers: the count stored with it
// includes its open last line, which is not a line of the file.
TEST_F(Motions, GotoLineAfterAChunkWasStoredBack) {
    split3();
    ed->SetSelection(0, 0);
    ed->Insert("n\r\n");  // chunk 0: n, a0..a39
    ASSERT_EQ(ed->next_chunk(), 1);
    ASSERT_EQ(ed->chunks->line_counts[0], 42);  // the control's count, as stored
    ed->goto_line(41);
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(lineText(), "b0");
    ed->goto_line(40);
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(lineText(), "a39");
    ed->goto_line(82);
    EXPECT_EQ(ed->current_chunk(), 2);
    EXPECT_EQ(lineText(), "c1");
}

// ---------------------------------------------------------------------------------------------
// Placement in a chunk.

TEST_F(Motions, SetChunkAndPosition) {
    split3();
    EXPECT_EQ(ed->set_chunk_and_position(1, -1, 0), 1);
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(line(), ed->GetNumLines() - 1);
    EXPECT_EQ(caret(), ed->GetLineIndex(ed->GetNumLines() - 1));
    EXPECT_STREQ(win->chunk_canvas->GetText(), "Memory chunk (0-2):  1");
    // The same chunk: placed without a load.
    caretToLine(3);
    EXPECT_EQ(ed->set_chunk_and_position(1, -1, 0), 1);
    EXPECT_EQ(line(), ed->GetNumLines() - 1);
    EXPECT_EQ(ed->set_chunk_and_position(2, 5, 3), 1);
    EXPECT_EQ(ed->current_chunk(), 2);
    EXPECT_EQ(lf(marked()).substr(0, 10), "c0\nc[1\n]c2");
    EXPECT_FALSE(ed->IsModified());
    // Out of the table: refused.
    EXPECT_EQ(ed->set_chunk_and_position(3, 0, 0), 0);
    EXPECT_EQ(ed->set_chunk_and_position(-2, 0, 0), 0);
    EXPECT_EQ(ed->current_chunk(), 2);
}

TEST_F(Motions, SetChunkAndPositionWithoutSplit) {
    set("|ab\ncd\nef");
    EXPECT_EQ(ed->set_chunk_and_position(5, 4, 1), 1);  // the chunk is ignored
    EXPECT_EQ(shown(), "ab\n[c]d\nef");
    EXPECT_EQ(ed->set_chunk_and_position(0, -1, 0), 1);
    EXPECT_EQ(shown(), "ab\ncd\n|ef");
}

TEST_F(Motions, SetChunkAndPositionStoreFails) {
    split3();
    type("ix\x1b");
    global_memory_test::failAllocation(1);
    EXPECT_EQ(ed->set_chunk_and_position(1, 0, 0), 0);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Failed to copy local buffer to global memory");
    EXPECT_EQ(ui->boxes[0].title, "System Error");
    EXPECT_EQ(ui->boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONSTOP));
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(text().substr(0, 3), "xa0");
    EXPECT_EQ(ed->chunks_changed(), 0);
}

TEST_F(Motions, SetChunkAndPositionLoadFails) {
    split3();
    std::string shown = text();
    global_memory_test::failLock(1);
    EXPECT_EQ(ed->set_chunk_and_position(1, 0, 0), 0);
    EXPECT_EQ(ed->current_chunk(), 0);
    // The chunk that could not be loaded leaves the current one in view, never an empty text
    // that a later store would write over a chunk.
    EXPECT_EQ(text(), shown);
    EXPECT_FALSE(ed->IsModified());
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(Motions, SetChunkAndLine) {
    split3();
    EXPECT_EQ(ed->set_chunk_and_line(1, 7), 1);
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(lineText(), "b7");
    EXPECT_EQ(ed->set_chunk_and_line(1, 12), 1);
    EXPECT_EQ(lineText(), "b12");
    EXPECT_EQ(ed->set_chunk_and_line(2, 99), 1);  // past the chunk's end: its last line
    EXPECT_EQ(ed->current_chunk(), 2);
    EXPECT_EQ(line(), ed->GetNumLines() - 1);
    global_memory_test::failLock(1);
    EXPECT_EQ(ed->set_chunk_and_line(0, 3), 0);
}

TEST_F(Motions, CentringInTheSameChunk) {
    std::string lines = numbered_lines("line ", 200);
    int hp = ed->half_page;
    ASSERT_GE(hp, 2);

    // Learn where the control alone puts line 100 when it scrolls it into view from the top.
    setText(lines);
    ed->SetSelection(ed->GetLineIndex(100), ed->GetLineIndex(100));
    int bottom_first = ed->GetFirstVisibleLine();
    ASSERT_GT(bottom_first, 0);
    // Placed at the bottom of the window: scrolled on by half a page less one line.
    setText(lines);
    ed->set_chunk_and_position(0, ed->GetLineIndex(100), 0);
    EXPECT_EQ(ed->GetFirstVisibleLine(), bottom_first + hp - 1);
    // Placed at the top: scrolled back by as much.
    ed->set_chunk_and_position(0, ed->GetLineIndex(50), 0);
    ASSERT_LT(50, bottom_first + hp - 1);
    EXPECT_EQ(ed->GetFirstVisibleLine(), 50 - (hp - 1));
    // Placed inside the window without a scroll: nothing more.
    int first = ed->GetFirstVisibleLine();
    ed->set_chunk_and_position(0, ed->GetLineIndex(first + 3), 0);
    EXPECT_EQ(ed->GetFirstVisibleLine(), first);
    EXPECT_EQ(line(), first + 3);
}

TEST_F(Motions, CentringAfterAChunkLoad) {
    std::string second = numbered_lines("b", 200);
    make_split_file(ed, {numbered_lines("a", 40), second});
    int hp = ed->half_page;
    int wl = ed->window_lines;
    int visible = ed->Model().GetVisibleLines();
    ASSERT_GE(wl, 4);
    ASSERT_GE(visible, wl);
    auto offset_of = [&](int n) { return static_cast<int>(second.find("b" + std::to_string(n) + "\r")); };
    // Far down: the load shows the top, the placement scrolls the line into view, then on.
    ASSERT_EQ(ed->set_chunk_and_position(1, offset_of(100), 0), 1);
    EXPECT_EQ(ed->GetFirstVisibleLine(), 100 - visible + 1 + hp - 1);
    EXPECT_EQ(lineText(), "b100");
    // On the second-last line of the window without any scroll: after a load it is centred all
    // the same, in the same chunk it is not.
    ASSERT_EQ(ed->set_chunk_and_position(0, 0, 0), 1);
    ASSERT_EQ(ed->set_chunk_and_position(1, offset_of(wl - 2), 0), 1);
    EXPECT_EQ(ed->GetFirstVisibleLine(), hp - 1);
    ed->Scroll(0, -100);
    ASSERT_EQ(ed->GetFirstVisibleLine(), 0);
    ASSERT_EQ(ed->set_chunk_and_position(1, offset_of(wl - 2), 0), 1);
    EXPECT_EQ(ed->GetFirstVisibleLine(), 0);
    // The line after the jump is the one asked for, through set_chunk_and_line too.
    ASSERT_EQ(ed->set_chunk_and_position(0, 0, 0), 1);
    ASSERT_EQ(ed->set_chunk_and_line(1, 100), 1);
    EXPECT_EQ(ed->GetFirstVisibleLine(), 100 - visible + 1 + hp - 1);
    EXPECT_EQ(lineText(), "b100");
}

}  // namespace
