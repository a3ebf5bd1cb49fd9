// Marks: setting a line mark, going back to it (also into another chunk of a split file),
// deleting and yanking whole lines to it; clearing the named buffers.
#include <iterator>
#include <string>
#include <vector>

#include "app/status_canvas.h"
#include "editor/buffers.h"
#include "editor/motions.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/edit_control.h"
#include "platform/global_memory.h"
#include "resources/menu_table.h"
#include "support/chunked_text.h"
#include "support/editor_fixture.h"

namespace {

const char kUndefined[] = "The mark is not defined, action aborted.";

class Marks : public EditorFixture {
protected:
    // Two chunks: a0..a9 shown, b0..b9 behind it.
    void split2() { make_split_file(ed, {numbered_lines("a", 10), numbered_lines("b", 10)}); }
};

// ---------------------------------------------------------------------------------------------
// Setting and going to a mark.

TEST_F(Marks, SetAndGoBack) {
    setText(numbered_lines("l", 20));
    caretToLine(10);
    ed->SetSelection(ed->GetLineIndex(10) + 2, ed->GetLineIndex(10) + 2);
    keys("ma");
    EXPECT_EQ(ed->mark_pos[0], 10);
    EXPECT_EQ(ed->mark_chunk[0], -1);  // not held in the chunk table
    EXPECT_EQ(ed->cmd.mark_prefix, MARK_NONE);
    keys("jjjj");
    EXPECT_EQ(line(), 14);
    keys("'a");
    EXPECT_EQ(caret(), ed->GetLineIndex(10));  // the start of the marked line
    EXPECT_EQ(ed->cmd.mark_prefix, MARK_NONE);
    keys("jj'A");  // a capital names the same mark
    EXPECT_EQ(caret(), ed->GetLineIndex(10));
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(Marks, NamesAndSlots) {
    const std::pair<char, int> names[] = {{'a', 0}, {'z', 25}, {'A', 0}, {'Z', 25}, {'0', 26}, {'9', 35}};
    setText(numbered_lines("l", 40));
    for (auto [name, slot] : names) {
        SCOPED_TRACE(std::string(1, name));
        caretToLine(slot + 1);
        keys(std::string("m") + name);
        EXPECT_EQ(ed->mark_pos[slot], slot + 1);
        caretToLine(0);
        keys(std::string("'") + name);
        EXPECT_EQ(line(), slot + 1);
    }
    EXPECT_EQ(std::size(ed->mark_pos), static_cast<size_t>(kNameSlots));  // no slot beyond the 36 names
}

TEST_F(Marks, SettingKeepsACountPending) {
    setText(numbered_lines("l", 20));
    keys("3ma");
    EXPECT_EQ(ed->cmd.count, 3);
    keys("j");
    EXPECT_EQ(line(), 3);
    // Going to a mark keeps it pending too.
    keys("2'a");
    EXPECT_EQ(line(), 0);
    EXPECT_EQ(ed->cmd.count, 2);
}

TEST_F(Marks, NoMarkNameResetsTheCommand) {
    setText(numbered_lines("l", 20));
    const char* const sequences[] = {"3m!", "3'!", "d3m\t", "\"b'-"};
    for (const char* s : sequences) {
        SCOPED_TRACE(s);
        keys(s);
        EXPECT_EQ(ed->cmd.mark_prefix, MARK_NONE);
        EXPECT_EQ(ed->cmd.count, 0);
        EXPECT_EQ(ed->cmd.pending_delete, 0);
        EXPECT_EQ(ed->cmd.named_buffer, UNNAMED_BUFFER);
        for (int i = 0; i < kNameSlots; ++i) EXPECT_EQ(ed->mark_pos[i], -1);
    }
    keys("j");
    EXPECT_EQ(line(), 1);
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(Marks, UndefinedMark) {
    set("ab\nc|d\nef");
    const char* const sequences[] = {"'q", "d'q", "y'q", "\"a3y'q", "c'q"};
    size_t n = 0;
    for (const char* s : sequences) {
        SCOPED_TRACE(s);
        keys(s);
        ASSERT_EQ(ui->boxes.size(), ++n);
        EXPECT_EQ(ui->boxes.back().text, kUndefined);
        EXPECT_EQ(ui->boxes.back().title, "Message Dispatched");
        EXPECT_EQ(ui->boxes.back().style, static_cast<UINT>(MB_OK));
        EXPECT_EQ(shown(), "ab\nc|d\nef");
        EXPECT_EQ(ed->cmd.mark_prefix, MARK_NONE);
        EXPECT_EQ(ed->cmd.count, 0);
        EXPECT_EQ(ed->cmd.pending_delete + ed->cmd.pending_yank + ed->cmd.pending_change, 0);
        EXPECT_EQ(ed->cmd.named_buffer, UNNAMED_BUFFER);
    }
    EXPECT_EQ(ClipboardGetText(), "");
}

TEST_F(Marks, AMarkIsALineNumber) {
    setText(numbered_lines("l", 10));
    caretToLine(5);
    keys("ma");
    keys("1G2dd");  // two lines above the mark go
    keys("G'a");
    EXPECT_EQ(line(), 5);
    EXPECT_EQ(lineText(), "l7");
    // Past the end of a shorter text: the end of the text.
    keys("1G6dd");
    ASSERT_EQ(ed->GetNumLines(), 3);
    keys("'a");
    EXPECT_EQ(caret(), ed->GetTextLen());
}

TEST_F(Marks, AfterChangeNothingHappens) {
    set("a\n|b\nc");
    keys("jmak");
    keys("c'a");
    EXPECT_EQ(shown(), "a\n|b\nc");
    EXPECT_EQ(ed->cmd.pending_change, 1);
    EXPECT_EQ(ed->cmd.mark_prefix, MARK_NONE);
    EXPECT_EQ(ed->insert_mode, MODE_COMMAND);
    keys("c");  // the change is still waiting for its second key
    EXPECT_EQ(ed->insert_mode, MODE_INSERT);
    EXPECT_EQ(shown(), "a\n[b]\nc");
}

// The marked line is brought towards the middle of the window when the view moves.
TEST_F(Marks, GoingCentresTheView) {
    std::string lines = numbered_lines("line ", 200);
    int hp = ed->half_page;
    int wl = ed->window_lines;
    ASSERT_GE(hp, 2);
    setText(lines);
    caretToLine(100);
    int bottom_first = ed->GetFirstVisibleLine();  // where the control alone shows line 100
    ASSERT_GT(bottom_first, 0);
    ASSERT_LE(bottom_first + wl - 2, 100);
    keys("ma");
    caretToLine(50);
    keys("mb");
    caretToLine(0);
    ASSERT_EQ(ed->GetFirstVisibleLine(), 0);
    // Below the window: scrolled on.
    keys("'a");
    EXPECT_EQ(line(), 100);
    EXPECT_EQ(ed->GetFirstVisibleLine(), bottom_first + hp - 1);
    // Above it: the line comes in at the top and is scrolled back.
    keys("'b");
    EXPECT_EQ(line(), 50);
    EXPECT_EQ(ed->GetFirstVisibleLine(), 50 - (hp - 1));
    // Inside the window: nothing scrolls.
    int first = ed->GetFirstVisibleLine();
    caretToLine(first + 3);
    keys("mc");
    caretToLine(first + 1);
    keys("'c");
    EXPECT_EQ(line(), first + 3);
    EXPECT_EQ(ed->GetFirstVisibleLine(), first);
}

// ---------------------------------------------------------------------------------------------
// Deleting and yanking to a mark.

struct RangeCase {
    const char* name;
    int mark_line;
    int caret_line;
    const char* keys;    // typed after the mark is set and the caret placed
    const char* expect;  // the text afterwards, with the caret
    const char* buffer;  // the clipboard afterwards
};

std::ostream& operator<<(std::ostream& os, const RangeCase& c) { return os << c.name; }

// The text is l0 .. l5 with a line end after each but the last.
const RangeCase kRangeCases[] = {
    {"delete_down_to_the_mark", 1, 3, "d'a", "l0\n|l4\nl5", "l1\nl2\nl3\n"},
    {"delete_up_to_the_mark", 3, 1, "d'a", "l0\n|l4\nl5", "l1\nl2\nl3\n"},
    {"delete_one_line", 2, 2, "d'a", "l0\nl1\n|l3\nl4\nl5", "l2\n"},
    {"delete_mark_on_last_line", 5, 3, "d'a", "l0\nl1\nl2\n|", "l3\nl4\nl5"},
    {"delete_caret_on_last_line", 4, 5, "d'a", "l0\nl1\nl2\nl3\n|", "l4\nl5"},
    {"delete_everything", 0, 5, "d'a", "|", "l0\nl1\nl2\nl3\nl4\nl5"},
    {"delete_ignores_count", 1, 2, "3d'a", "l0\n|l3\nl4\nl5", "l1\nl2\n"},
    {"yank_down", 1, 3, "y'a", "l0\n|l1\nl2\nl3\nl4\nl5", "l1\nl2\nl3\n"},
    {"yank_up", 4, 2, "y'a", "l0\nl1\n|l2\nl3\nl4\nl5", "l2\nl3\nl4\n"},
    {"yank_to_the_end", 5, 4, "y'a", "l0\nl1\nl2\nl3\n|l4\nl5", "l4\nl5"},
    {"delete_then_put_below", 1, 3, "d'ap", "l0\nl4\n|l1\nl2\nl3\nl5", "l1\nl2\nl3\n"},
    {"yank_then_put_above", 1, 2, "y'ajjP", "l0\nl1\nl2\nl1\nl2\n|l3\nl4\nl5", "l1\nl2\n"},
};

class ToMark : public Marks, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(ToMark, WholeLines) {
    const RangeCase& c = GetParam();
    set("l0\nl1\nl2\nl3\nl4\nl5");
    ClipboardSetText("x");
    ed->buffer_chars = 1;
    caretToLine(c.mark_line);
    keys("ma");
    caretToLine(c.caret_line);
    ed->SetSelection(ed->GetLineIndex(c.caret_line) + 1, ed->GetLineIndex(c.caret_line) + 1);
    keys(c.keys);
    EXPECT_EQ(shown(), c.expect);
    EXPECT_EQ(lf(ClipboardGetText()), c.buffer);
    EXPECT_EQ(ed->buffer_chars, 0);
    EXPECT_EQ(ed->insert_mode, MODE_COMMAND);
    EXPECT_EQ(ed->cmd.mark_prefix, MARK_NONE);
    EXPECT_EQ(ed->cmd.pending_delete + ed->cmd.pending_yank, 0);
    EXPECT_EQ(ed->cmd.count, 0);
    EXPECT_TRUE(ui->boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Lines, ToMark, ::testing::ValuesIn(kRangeCases), RowName());

TEST_F(Marks, NamedBuffers) {
    ClipboardSetText("keep");
    set("l0\nl1\nl2\nl3");
    caretToLine(1);
    keys("mbjj");
    keys("\"qy'b");
    ASSERT_NE(ed->named_text[16], nullptr);
    EXPECT_STREQ(ed->named_text[16], "l1\r\nl2\r\nl3");
    EXPECT_EQ(ed->named_chars[16], 0);
    EXPECT_EQ(shown(), "l0\n|l1\nl2\nl3");
    keys("j\"Qd'b");  // Q names the same buffer
    EXPECT_STREQ(ed->named_text[16], "l1\r\nl2\r\n");
    EXPECT_EQ(shown(), "l0\n|l3");
    EXPECT_EQ(ClipboardGetText(), "keep");
    EXPECT_EQ(ed->cmd.named_buffer, UNNAMED_BUFFER);
    keys("\"qP");
    EXPECT_EQ(lf(text()), "l0\nl1\nl2\nl3");
}

TEST_F(Marks, NamedBufferAllocationFails) {
    set("l0\nl1\nl2");
    keys("majj");
    named_buffer_test::failAllocation(1);
    keys("\"ad'a");
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Unable to allocate buffer");
    EXPECT_EQ(lf(text()), "l0\nl1\nl2");
    EXPECT_EQ(ed->named_text[0], nullptr);
    EXPECT_EQ(ed->insert_mode, MODE_COMMAND);
}

// Neither sets a history code, nor empties the control's undo buffer.
TEST_F(Marks, NotRepeatedByDot) {
    set("|ab\nl1\nl2\nl3");
    keys("x");
    ASSERT_EQ(ed->last_change.history_code, REPEAT_DELETE_CHARS);
    keys("jmaj");
    keys("d'a");
    EXPECT_EQ(lf(text()), "b\nl3");
    keys("y'a");
    EXPECT_EQ(ed->last_change.history_code, REPEAT_DELETE_CHARS);
}

// u after a delete to a mark gives the lines back, even right after an insertion the
// editor could have undone itself.
TEST_F(Marks, UndoGivesTheLinesBack) {
    set("|l0\nl1\nl2\nl3\nl4");
    keys("\"ayy\"aP");  // the editor's own undo range now covers the put line
    ASSERT_EQ(ed->undo_valid, 1);
    std::string before = lf(text());
    keys("4Gmbjd'b");
    EXPECT_EQ(lf(text()), "l0\nl0\nl1\nl4");
    keys("u");
    EXPECT_EQ(lf(text()), before);
    // Once more, with nothing the editor could undo itself.
    keys("3Gmajjd'a");
    EXPECT_EQ(lf(text()), "l0\nl0\nl4");
    keys("u");
    EXPECT_EQ(lf(text()), before);
}

// ---------------------------------------------------------------------------------------------
// Named buffers cleared from the menu.

TEST_F(Marks, ClearBuffersFromTheMenu) {
    ClipboardSetText("clip");
    set("|one\ntwo");
    keys("\"ayy\"b2xma");
    ASSERT_NE(ed->named_text[0], nullptr);
    ui->answer(IDYES);  // "Clear all Named Buffers?"
    menu(CM_CLR_BUFS);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Clear all Named Buffers?");
    for (int i = 0; i < kNameSlots; ++i) {
        EXPECT_EQ(ed->named_text[i], nullptr);
        EXPECT_EQ(ed->named_chars[i], 0);
    }
    set("|xy");
    keys("\"ap\"bP\"a3p");
    EXPECT_EQ(text(), "xy");
    EXPECT_EQ(ed->undo_valid, 0);
    // The marks and the clipboard stay.
    EXPECT_EQ(ed->mark_pos[0], 0);
    EXPECT_EQ(ClipboardGetText(), "clip");
    EXPECT_EQ(ui->boxes.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Split files.

TEST_F(Marks, SetInAChunkRecordsTheChunk) {
    split2();
    caretToLine(4);
    keys("ma");
    EXPECT_EQ(ed->mark_pos[0], 4);
    EXPECT_EQ(ed->mark_chunk[0], 0);
    ASSERT_EQ(ed->next_chunk(), 1);
    caretToLine(6);
    keys("mb");
    EXPECT_EQ(ed->mark_pos[1], 6);
    EXPECT_EQ(ed->mark_chunk[1], 1);
}

TEST_F(Marks, GoToAMarkInAnotherChunk) {
    split2();
    ASSERT_EQ(ed->next_chunk(), 1);
    caretToLine(6);
    keys("mb");
    ASSERT_EQ(ed->prev_chunk(), 1);
    caretToLine(2);
    keys("ma");
    keys("ix\x1b");  // chunk 0 is edited
    ASSERT_TRUE(ed->IsModified());
    int shown_before = ui->waitShown;
    keys("'b");
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(lineText(), "b6");
    EXPECT_EQ(caret(), ed->GetLineIndex(6));
    EXPECT_STREQ(win->chunk_canvas->GetText(), "Memory chunk (0-1):  1");
    EXPECT_EQ(ed->chunks_changed(), 1);
    EXPECT_EQ(chunk_text(ed, 0).substr(0, 15), "a0\r\na1\r\nxa2\r\na3");
    EXPECT_GT(ui->waitShown, shown_before);
    EXPECT_EQ(ui->waitDepth, 0);
    EXPECT_EQ(ed->cmd.mark_prefix, MARK_NONE);
    // And back, where the edit is.
    keys("'a");
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(lineText(), "xa2");
    // A mark in the chunk in view loads nothing.
    shown_before = ui->waitShown;
    keys("jj'a");
    EXPECT_EQ(lineText(), "xa2");
    EXPECT_EQ(ui->waitShown, shown_before);
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(Marks, AMarkFollowsItsLineThroughASplit) {
    make_split_file(ed, {numbered_lines("a", 10)});
    caretToLine(7);
    keys("ma");
    caretToLine(2);
    ASSERT_EQ(ed->split_chunk(), 1);  // lines 5.. move to a new chunk behind
    ASSERT_EQ(ed->chunks->count, 2);
    keys("'a");
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(lineText(), "a7");
}

TEST_F(Marks, MarkOutsideTheTableMovesNothing) {
    split2();
    caretToLine(3);
    ed->mark_pos[0] = 2;
    ed->mark_chunk[0] = -1;
    ed->mark_pos[1] = 2;
    ed->mark_chunk[1] = 2;
    keys("'a");
    EXPECT_EQ(line(), 3);
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(ed->cmd.mark_prefix, MARK_GO);  // the next character names a mark again
    keys("b");
    EXPECT_EQ(line(), 3);
    EXPECT_EQ(ed->cmd.mark_prefix, MARK_GO);
    keys("!");
    EXPECT_EQ(ed->cmd.mark_prefix, MARK_NONE);
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(Marks, DeleteOrYankToAnotherChunk) {
    split2();
    ASSERT_EQ(ed->next_chunk(), 1);
    caretToLine(3);
    keys("ma");
    ASSERT_EQ(ed->prev_chunk(), 1);
    caretToLine(5);
    std::string before = text();
    struct Case {
        const char* keys;
        const char* message;
    } cases[] = {
        {"d'a", "Delete_to_mark must be within a single chunk"},
        {"\"b3y'a", "Yank_to_mark must be within a single chunk"},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        keys(c.keys);
        ASSERT_EQ(ui->boxes.size(), ++n);
        EXPECT_EQ(ui->boxes.back().text, c.message);
        EXPECT_EQ(ui->boxes.back().title, "Message Dispatched");
        EXPECT_EQ(ui->boxes.back().style, static_cast<UINT>(MB_OK));
        EXPECT_EQ(text(), before);
        EXPECT_EQ(line(), 5);
        EXPECT_EQ(ed->current_chunk(), 0);
        EXPECT_EQ(ed->cmd.count, 0);
        EXPECT_EQ(ed->cmd.named_buffer, UNNAMED_BUFFER);
        EXPECT_EQ(ed->cmd.pending_delete + ed->cmd.pending_yank, 0);
        EXPECT_EQ(ed->cmd.mark_prefix, MARK_NONE);
    }
    EXPECT_EQ(ClipboardGetText(), "");
    EXPECT_EQ(ed->named_text[1], nullptr);
    // Within the chunk it works.
    caretToLine(1);
    keys("mcjjd'c");
    EXPECT_EQ(lf(ClipboardGetText()), "a1\na2\na3\n");
}

TEST_F(Marks, StoringTheEditedChunkFails) {
    DepthAtBox user;
    split2();
    ASSERT_EQ(ed->next_chunk(), 1);
    keys("mb");
    ASSERT_EQ(ed->prev_chunk(), 1);
    keys("ix\x1b");
    std::string before = text();
    global_memory_test::failAllocation(1);
    keys("'b");
    global_memory_test::reset();
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "Failed to copy local buffer to global storage.");
    EXPECT_EQ(user.boxes[0].title, "Warning");
    EXPECT_EQ(user.boxes[0].style, static_cast<UINT>(MB_ICONSTOP));
    EXPECT_EQ(user.depths[0], 0);  // the wait cursor was off for the box
    EXPECT_EQ(user.waitDepth, 0);
    EXPECT_EQ(user.unbalanced, 0);
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(text(), before);
    EXPECT_TRUE(ed->IsModified());
    EXPECT_EQ(ed->chunks_changed(), 1);
    EXPECT_EQ(ed->cmd.mark_prefix, MARK_GO);  // the prefix stays
    keys("\x1b");
    EXPECT_EQ(ed->cmd.mark_prefix, MARK_NONE);
}

TEST_F(Marks, LoadingTheMarkedChunkFails) {
    DepthAtBox user;
    split2();
    ASSERT_EQ(ed->next_chunk(), 1);
    keys("mb");
    ASSERT_EQ(ed->prev_chunk(), 1);
    caretToLine(4);
    std::string before = text();
    global_memory_test::failLock(1);  // the marked chunk's block
    keys("'b");
    global_memory_test::reset();
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].text, "Failed to load local buffer with memory chunk.");
    EXPECT_EQ(user.boxes[0].title, "Warning");
    EXPECT_EQ(user.boxes[0].style, static_cast<UINT>(MB_ICONSTOP));
    EXPECT_EQ(user.depths[0], 0);
    EXPECT_EQ(user.waitDepth, 0);
    EXPECT_EQ(user.unbalanced, 0);
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_STREQ(win->chunk_canvas->GetText(), "Memory chunk (0-1):  0");
    // The chunk in view is shown again, unchanged, rather than an empty control.
    EXPECT_EQ(text(), before);
    EXPECT_FALSE(ed->IsModified());
    EXPECT_EQ(line(), 4);
    EXPECT_EQ(ed->cmd.mark_prefix, MARK_GO);
}

TEST_F(Marks, LoadingFailsAfterAnEdit) {
    split2();
    ASSERT_EQ(ed->next_chunk(), 1);
    keys("mb");
    ASSERT_EQ(ed->prev_chunk(), 1);
    keys("iedit\x1b");
    std::string before = text();
    // The store locks the control's text and the new block; the load's lock is the third.
    global_memory_test::failLock(3);
    keys("'b");
    global_memory_test::reset();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Failed to load local buffer with memory chunk.");
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(text(), before);  // the edit was stored and is shown again
    EXPECT_EQ(chunk_text(ed, 0), before);
    EXPECT_EQ(ed->chunks_changed(), 1);
}

TEST_F(Marks, NoChunkCanBeLoaded) {
    split2();
    ASSERT_EQ(ed->next_chunk(), 1);
    keys("mb");
    ASSERT_EQ(ed->prev_chunk(), 1);
    std::string before = chunk_text(ed, 0);
    global_memory_test::failLock(1, true);
    keys("'b");
    global_memory_test::reset();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Failed to load local buffer with memory chunk.");
    // Nothing could be shown: the chunk number stays, and the control keeps its text, which
    // is also the table's (an empty control standing for it would lose it at the next store).
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(ed->Model().GetText(), before);
    EXPECT_EQ(chunk_text(ed, 0), before);
}

}  // namespace
