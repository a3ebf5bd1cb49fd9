// The . command: every repeatable change replayed at the caret from its history code, count,
// buffer and recording; u after a replay; the command state a replay leaves.
#include <string>

#include "editor/buffers.h"
#include "editor/growable_string.h"
#include "editor/motions.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/edit_control.h"
#include "support/chunked_text.h"
#include "support/editor_fixture.h"

namespace {

using History = EditorFixture;

// ---------------------------------------------------------------------------------------------
// Each change, then . somewhere: the text and caret afterwards. \x1b is Escape.

struct ReplayCase {
    const char* name;
    int autoindent;
    // The | marks the caret and takes no place in the text. A line end is written \n here, though
    // the text itself holds CR LF.
    const char* start;
    // Escape ends an insertion. The last . in the string is the replay under test, so anything
    // before it is setup.
    const char* keys;
    const char* expect;
    // Rows that leave this out expect silence. Only a replay that is refused with a beep sets it.
    int beeps = 0;
};

// Failure messages then show the row's name instead of a dump of its bytes. It must stay in the
// same namespace as ReplayCase, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const ReplayCase& c) { return os << c.name; }

// The expected text holds both the typed change and its replay. In x_count, 3x takes abc from
// abcdefgh and . takes def with the saved count, leaving gh. In dd_past_the_end the saved count of
// 2 meets a single remaining line and removes just that. In O_autoindent_tab the opened line takes
// the tab, while the line pushed down is indented with eight spaces. A string is split after a hex
// escape when the next character is a hex digit, or the compiler would read it as part of the
// escape.
const ReplayCase kReplayCases[] = {
    // 11: i and a.
    {"i", 0, "|ab cd", "ixy\x1b$.", "xyab cdxy|"},
    {"i_with_return", 0, "|x", "ia\rb\x1b.", "a\nba\nb|x"},
    {"i_replaces_a_selection", 0, "|ab cd", "ixy\x1bW.", "xyxy|cd"},
    {"a_does_not_step_right", 0, "a|bc", "ax\x1b.", "abxx|c"},
    {"i_after_backspace", 0, "|",
     "iab\x08"
     "c\x1b.",
     "acac|"},
    // 10: x and a space after d.
    {"x", 0, "a|bcdef", "x.", "a|def"},
    {"x_count", 0, "|abcdefgh", "3x.", "|gh"},
    {"x_line_end_as_one", 0, "a|b\ncd", "x.", "a|cd"},
    {"d_space_count", 0, "|abcdef", "d2 .", "|ef"},
    // 2: dd.
    {"dd", 0, "|a\nb\nc", "dd.", "|c"},
    {"dd_count", 0, "|a\nb\nc\nd\ne", "2dd.", "|e"},
    {"dd_past_the_end", 0, "|a\nb\nc", "2dd.", "|"},
    {"dd_selection", 0, "|x\nab cd", "ddW.", "|cd"},
    // 3: D.
    {"D", 0, "a|bc\nxyz", "Dj.", "a\nx|"},
    // 9: dw.
    {"dw", 0, "|a b c d", "dw.", "|c d"},
    {"dw_count", 0, "|a b c d e", "2dw.", "|e"},
    {"dw_stops_at_line_end", 0, "foo |bar\nbaz", "dw0.", "|\nbaz"},
    {"dw_on_a_line_end_as_the_operator", 0, "foo |bar\nbaz", "dw.", "foo |baz"},
    // 1 and 8: cc, C, cw.
    {"cc", 0, "ab|cd\nefgh", "ccX\x1bj.", "abX\nefgX|"},
    {"C", 0, "ab|cd\nefgh", "CX\x1bj.", "abX\nefgX|"},
    {"cc_collapses_a_selection", 0, "ab|cd\nef\ngh", "ccX\x1bj0W.", "abX\nX|\ngh"},
    {"cw", 0, "|foo bar baz", "cwnew\x1bw.", "new new| baz"},
    {"cw_one_word_whatever_the_count", 0, "|a b c d", "3cwX\x1b\x1bw.", "X X| c d"},
    // 4 and 5: o and O.
    {"o", 0, "a|b\ncd", "ox\x1b.", "ab\nx\nx|\ncd"},
    {"o_autoindent", 1, "    a|b", "ox\x1b.", "    ab\n    x\n    x|"},
    {"o_empty", 0, "a|b", "o\x1b.", "ab\n\n|"},
    {"O", 0, "a\nb|c", "Ox\x1b.", "a\n|x\nx\nbc"},
    {"O_autoindent", 1, "    a|b", "Ox\x1b.", "    |x\n    x\n    ab"},
    {"O_autoindent_tab", 1, "\ta|b", "Ox\x1b.", "\t|x\n        x\n        ab"},
    // 6 and 7: p and P.
    {"p_lines", 0, "|a\nb", "yyp.", "a\na\n|a\nb"},
    {"p_lines_count", 0, "|a\nb", "yy2p.", "a\na\n|a\na\na\nb"},
    {"p_lines_on_last_line", 0, "a\n|b", "yyp.", "a\nb\nb\n|b"},
    {"P_lines", 0, "a\n|b\nc", "yyP.", "a\nb\nb\n|b\nc"},
    {"p_characters", 0, "|abc", "x$p.", "bcaa|"},
    {"p_replaces_a_selection", 0, "|ab cd", "xp\x1bW.", "aa|cd"},
    // 12 and 13: r and R.
    {"r", 0, "|abc", "rx.", "xx|c"},
    {"r_at_end_of_text", 0, "a|", "rx.", "axx|"},
    {"r_over_line_end", 0, "a|b\ncd", "rx.", "axx|cd"},
    {"R", 0, "|abcdef", "Rab\x1b.", "abab|ef"},
    {"R_at_end_of_text", 0, "ab|", "Rxy\x1b.", "abxyxy|"},
    {"R_never_splits_a_line_end", 0, "|abc\nd", "Rxy\x1b.", "xyxy|d"},
    // 14: J.
    {"J", 0, "|a\nb\nc", "J.", "a b |c"},
    {"J_on_the_last_line_beeps", 0, "|a\nb", "J.", "a |b", 1},
    // Again and again.
    {"x_again_and_again", 0, "|abcdefgh", "2x...", "|"},
    {"i_again_and_again", 0, "|a\nb\nc\nd", "ix\x1bj0.j0.j0.", "xa\nxb\nxc\nx|d"},
};

class Replay : public History, public ::testing::WithParamInterface<ReplayCase> {};

// Types the change, notes its history code, sends the last . and then checks the text, the mode,
// the code, the beeps and the message boxes. Both parts run in one editor, so the replay sees only
// what the first part left behind.
TEST_P(Replay, TextAndCaret) {
    const ReplayCase& c = GetParam();
    ed->config.autoindent = c.autoindent;
    set(c.start);
    int code_before_dot = -1;
    std::string k = c.keys;
    // With several dots only the last is split off. For 2x... the first call types 2x.. and the
    // second a single dot, so the code is compared across the final replay alone.
    size_t dot = k.rfind('.');
    keys(k.substr(0, dot == std::string::npos ? k.size() : dot));
    code_before_dot = ed->last_change.history_code;
    if (dot != std::string::npos) keys(k.substr(dot));
    EXPECT_EQ(shown(), c.expect);
    // A replayed insertion must not leave the editor waiting for text, or the next command key
    // would be typed into the buffer.
    EXPECT_EQ(ed->insert_mode, MODE_COMMAND);
    EXPECT_EQ(ed->last_change.history_code, code_before_dot);  // a replay keeps the code
    EXPECT_EQ(ui->beeps, c.beeps);
    EXPECT_TRUE(ui->boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Changes, Replay, ::testing::ValuesIn(kReplayCases), RowName());

TEST_F(History, ReplayOverALineEndLeavesNoHalfLineEnd) {
    set("a|b\ncd");
    keys("rx.");
    // Compared raw, without lf(), so a stray CR or LF would show. The first x covers b and the
    // replayed one covers the whole CR LF pair.
    EXPECT_EQ(text(), "axxcd");  // no lone LF left behind
    set("|abc\nd");
    // The replayed x covers c and the y covers both characters of the line end, which joins d to
    // the line.
    keys("Rxy\x1b.");
    EXPECT_EQ(text(), "xyxyd");
}

TEST_F(History, ShiftRightButtonPasteRepeats) {
    ClipboardSetText("XY");
    set("a|d");
    // Sent as a window message because this paste has no key. It must set the history code just as
    // a typed change does.
    SendMessage(ed->HWindow, WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, MAKELONG(5, 5));
    ASSERT_EQ(ed->last_change.history_code, REPEAT_PASTE);
    keys(".");
    EXPECT_EQ(shown(), "aXYXY|d");
    EXPECT_EQ(ed->insert_mode, MODE_COMMAND);
}

// ---------------------------------------------------------------------------------------------
// No change yet, or a code without a replay.

TEST_F(History, UnrecognizedCode) {
    set("a|b");
    // Nothing has been changed yet, so the code is still 0 and . reports it instead of editing.
    keys(".");
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Unrecognized history code: 0");
    EXPECT_EQ(ui->boxes[0].title, "Message Dispatched");
    EXPECT_EQ(ui->boxes[0].style, static_cast<UINT>(MB_OK));
    EXPECT_EQ(shown(), "a|b");
    // Forces a code that has no replay. The refusal must leave the text, the typed count of 3 and
    // the code itself as they were.
    ed->last_change.history_code = static_cast<RepeatCode>(16);
    keys("3.");
    ASSERT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(ui->boxes[1].text, "Unrecognized history code: 16");
    EXPECT_EQ(shown(), "a|b");
    EXPECT_EQ(ed->cmd.count, 3);
    EXPECT_EQ(ed->last_change.history_code, 16);
}

// ---------------------------------------------------------------------------------------------
// The command state: . uses the saved count and buffer and leaves the current ones pending.

TEST_F(History, CountBeforeDotStaysPending) {
    setText(crlf("|abcdefghijkl\n1\n2\n3\n4\n5\n6\n7"));
    keys("3x");
    EXPECT_EQ(lf(text()).substr(0, 9), "defghijkl");
    // Removes three characters, the saved count, and not five. The 5 stays in cmd.count.
    keys("5.");
    EXPECT_EQ(lf(text()).substr(0, 6), "ghijkl");
    EXPECT_EQ(ed->cmd.count, 5);
    EXPECT_EQ(ed->last_change.last_count, 3);
    keys("j");
    EXPECT_EQ(ed->GetLineFromPos(-1), 5);
}

TEST_F(History, WordReplayKeepsTheCommandState) {
    set("|a b c d e f");
    keys("2dw");
    // Selects buffer c, index 2, and a count of 3. The replay ignores both and repeats 2dw into
    // the clipboard, taking "c d ".
    keys("\"c3.");
    EXPECT_EQ(shown(), "|e f");
    EXPECT_EQ(ed->cmd.count, 3);
    EXPECT_EQ(ed->cmd.named_buffer, 2);
    EXPECT_EQ(ed->named_text[2], nullptr);  // the replay used the saved buffer, the clipboard
    EXPECT_EQ(ClipboardGetText(), "c d ");
    // A d left pending before . is still pending after it.
    set("|a\nb c\nd");
    // Escape comes first to drop the count and buffer still pending from above, which would
    // otherwise apply to the dw. The literal is split because \x1bd would be read as one hex
    // escape.
    keys(
        "\x1b"
        "dw");
    // The d waits for its motion while . replays dw on the second line, taking "b ". The next d
    // then completes a dd, which removes what is left of that line.
    keys("jd.");
    EXPECT_EQ(ed->cmd.pending_delete, 1);
    keys("d");
    EXPECT_EQ(shown(), "\n|d");
}

TEST_F(History, NamedBufferDeleteRepeatsIntoTheSameBuffer) {
    // A known clipboard text, so that the check further down can prove that neither delete touched
    // it.
    ClipboardSetText("keep");
    set("|a\nb\nc");
    keys("\"bdd");
    ASSERT_NE(ed->named_text[1], nullptr);
    EXPECT_STREQ(ed->named_text[1], "a\r\n");
    keys(".");
    EXPECT_EQ(shown(), "|c");
    EXPECT_STREQ(ed->named_text[1], "b\r\n");
    // 0 marks whole lines and 1 marks characters. That is why the p below puts b on a line of its
    // own.
    EXPECT_EQ(ed->named_chars[1], 0);
    EXPECT_EQ(ClipboardGetText(), "keep");
    keys("\"bp");
    EXPECT_EQ(lf(text()), "c\nb\n");
}

// Each row deletes characters twice into buffer a, and the replay overwrites what the first delete
// stored. In the D row the replay finds nothing left on the line, so the buffer must hold an empty
// string, not a null pointer.
TEST_F(History, NamedCharacterDeletesSetTheFlag) {
    struct Case {
        const char* start;
        const char* keys;
        const char* buffer;
        const char* expect;
    } cases[] = {
        {"|abcd", "\"ax.", "b", "|cd"},
        {"|a b c d", "\"adw.", "b ", "|c d"},
        {"a|bc", "\"aD.", "", "a|"},
        {"|abcd", "\"ad .", "b", "|cd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // All rows share one editor. Without this a buffer filled by an earlier row could satisfy
        // the checks.
        ed->ClearNamedBuffers();
        set(c.start);
        keys(c.keys);
        ASSERT_NE(ed->named_text[0], nullptr);
        EXPECT_STREQ(ed->named_text[0], c.buffer);
        EXPECT_EQ(ed->named_chars[0], 1);
        EXPECT_EQ(shown(), c.expect);
    }
}

TEST_F(History, NamedPutRepeatsWithTheSavedCount) {
    set("|ab\ncd");
    // The buffer name is typed again for the put, since yy has used up the first one. Three copies
    // of ab then follow the original line.
    keys("\"ayy\"a3p");
    EXPECT_EQ(lf(text()), "ab\nab\nab\nab\ncd");
    // No count is typed, so the three copies come from the saved count.
    keys("G.");
    EXPECT_EQ(shown(), "ab\nab\nab\nab\ncd\n|ab\nab\nab\n");
    // One u removes all three copies and the line end opened for them.
    keys("u");
    EXPECT_EQ(lf(text()), "ab\nab\nab\nab\ncd");
}

TEST_F(History, NamedCutAllocationFails) {
    set("|a\nb\nc");
    keys("\"add");
    ASSERT_NE(ed->named_text[0], nullptr);
    // Set after the typed delete, so that only the replay's allocation fails.
    named_buffer_test::failAllocation(1);
    keys(".");
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Unable to allocate buffer");
    EXPECT_EQ(ui->boxes[0].title, "Message Dispatched");
    EXPECT_EQ(ui->boxes[0].style, static_cast<UINT>(MB_OK));
    // Only the first delete shows. When the buffer can't be allocated the replay leaves the line
    // in the text, but the buffer's old contents are already gone.
    EXPECT_EQ(lf(text()), "b\nc");
    EXPECT_EQ(ed->named_text[0], nullptr);
}

// ---------------------------------------------------------------------------------------------
// u after a replay.

struct UndoCase {
    const char* name;
    int autoindent;
    const char* start;
    const char* keys;  // ends with .
    // The text after one u. The typed change must still be there, with only its replay taken back.
    const char* after_undo;
};

std::ostream& operator<<(std::ostream& os, const UndoCase& c) { return os << c.name; }

// In insert_over_selection the replay replaces the selected "ab " with xy, so u has to bring the
// selected text back as well as remove the insertion. The autoindent rows check that the indent
// added by the replay goes with its line.
const UndoCase kUndoCases[] = {
    {"insert", 0, "|ab cd", "ixyz\x1b$.", "xyzab cd"},
    {"insert_over_selection", 0, "|ab cd", "ixy\x1bW.", "xyab cd"},
    {"cc", 0, "ab|cd\nef", "ccX\x1bj.", "abX\nef"},
    {"r", 0, "|abc", "rx.", "xbc"},
    {"o", 0, "a|b", "ox\x1b.", "ab\nx"},
    {"o_autoindent", 1, "  a|b", "ox\x1b.", "  ab\n  x"},
    {"O", 0, "a|b", "Ox\x1b.", "x\nab"},
    {"O_autoindent", 1, "    a|b", "Ox\x1b.", "    x\n    ab"},
    {"O_autoindent_tab", 1, "\ta|b", "Ox\x1b.", "\tx\n        ab"},
    {"O_empty_autoindent", 1, "  a|b", "O\x1b.", "  \n  ab"},
    {"cw", 0, "|foo bar", "cwx\x1bw.", "x bar"},
    {"R", 0, "|abcdef", "Rxy\x1b.", "xycdef"},
    {"named_put", 0, "|ab\ncd", "\"ayy\"a2p.", "ab\nab\nab\ncd"},
    {"named_put_over_a_selection", 0, "|ab cd", "\"ax\"ap\x1bW.", "ab cd"},
};

class UndoAfterReplay : public History, public ::testing::WithParamInterface<UndoCase> {};

TEST_P(UndoAfterReplay, RemovesExactlyTheReplay) {
    const UndoCase& c = GetParam();
    ed->config.autoindent = c.autoindent;
    set(c.start);
    keys(c.keys);
    keys("u");
    EXPECT_EQ(lf(text()), c.after_undo);
}

INSTANTIATE_TEST_SUITE_P(Replays, UndoAfterReplay, ::testing::ValuesIn(kUndoCases), RowName());

TEST_F(History, RefusedReplayLeavesNothingToUndo) {
    set("|abcdef");
    keys("ixyz\x1b");
    // One more character would fit but the replay needs three. The expected text shows that it
    // inserts nothing rather than a part.
    ed->Model().SetLimit(ed->GetTextLen() + 1);  // no room for another xyz
    // Queued beforehand because the warning comes up while the . is being handled.
    ui->answer(IDOK);                            // the out-of-space warning
    keys("$.");
    EXPECT_EQ(lf(text()), "xyzabcdef");
    // The undo record of the typed insertion is dropped too, so u can't act on a stale one.
    EXPECT_EQ(ed->undo_valid, 0);
}

// ---------------------------------------------------------------------------------------------
// The replays called on their own.

TEST_F(History, ReplayOperationsDirectly) {
    // Unknown arguments do nothing beyond collapsing a selection.
    set("a[bc]d");
    // Collapses the selection to its start before looking at the argument. The other two calls
    // below leave the selection alone.
    ed->change_hist(5);
    EXPECT_EQ(shown(), "a|bcd");
    set("a[bc]d");
    ed->del_ete_hist(7);
    EXPECT_EQ(shown(), "a[bc]d");
    ed->m_put_hist(2);
    EXPECT_EQ(shown(), "a[bc]d");
    // Cut into the clipboard or a named buffer, from the range given.
    set("a[bc]d");
    // The range runs from 1 up to but not including 3, and -1 stands for the clipboard. Other
    // values index the named buffers.
    ed->cut_to_buffer_hist(1, 3, -1);
    EXPECT_EQ(shown(), "a|d");
    EXPECT_EQ(ClipboardGetText(), "bc");
    set("|abcd");
    ed->cut_to_buffer_hist(1, 3, 35);
    EXPECT_EQ(lf(text()), "ad");
    EXPECT_STREQ(ed->named_text[35], "bc");
    // The paste repeats last_count times, not count, and empties the recording.
    ed->last_change.insert_text->add("rec");
    ed->last_change.last_count = 3;
    // Differs from last_count on purpose, so the number of copies shows which of the two was used.
    ed->cmd.count = 7;
    set("|x");
    ed->paste_from_buffer_hist(35);
    EXPECT_EQ(shown(), "bcbcbc|x");
    EXPECT_STREQ(ed->last_change.insert_text->get_string(), "");
    ClipboardSetText("Q");
    // A saved count of 0 still pastes once.
    ed->last_change.last_count = 0;
    ed->paste_from_buffer_hist(-1);
    EXPECT_EQ(shown(), "bcbcbcQ|x");
    EXPECT_EQ(ed->cmd.count, 7);
    // An empty named buffer inserts nothing.
    ed->paste_from_buffer_hist(20);
    EXPECT_EQ(shown(), "bcbcbcQ|x");
}

TEST_F(History, PutReplayUsesTheSavedBufferFlag) {
    // Characters in the named buffer go at the caret even when the clipboard holds lines.
    set("|ab\ncd");
    keys("yy");
    // The yank must have marked the clipboard as lines, or the rest of the test would prove
    // nothing.
    ASSERT_EQ(ed->buffer_chars, 0);
    // Moves the a into buffer z and puts it back at the caret. Had the put gone by the clipboard's
    // flag, it would have opened a new line.
    keys("\"zx\"zp");
    EXPECT_EQ(shown(), "a|b\ncd");
    keys("j.");
    EXPECT_EQ(shown(), "ab\nca|d");
}

}  // namespace
