// The command interpreter, the operators and the buffers, typed as a user types them.
#include <set>
#include <string>
#include <vector>

#include "app/status_canvas.h"
#include "editor/buffers.h"
#include "editor/growable_string.h"
#include "editor/motions.h"
#include "platform/clipboard.h"
#include "platform/edit_control.h"
#include "platform/key_state.h"
#include "support/chunked_text.h"
#include "support/editor_fixture.h"

namespace {

// Types keys into an editor window and compares the text, caret, mode, buffers and message boxes
// with what is expected. Texts are written with | for the caret and [ ] for a selection; set()
// puts one in, type() sends the keys and shown() reads the result back in the same notation.
// Tables write \n for a line end, while the editor holds CR LF, which matters wherever bytes are
// counted. Answers to dialogs are queued in ui before the keys that open them. Interp switches on
// the one-level undo; a test on plain EditorFixture has the undo history instead.
const char* const kUnrecognized = "Unrecognized character in COMMAND mode";

// The keys as the classic editor has them: u is the one-level undo (Undo=Classic).
class Interp : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // This has to follow the base SetUp, which makes ed. Tests that call SetUp again for each
        // table row get the setting again too.
        ed->config.undo_classic = 1;
    }
    int unrecognized_boxes() {
        int n = 0;
        // rfind with position 0 matches at the start of the text only, and the comparison adds 1
        // or 0. Other boxes, such as the question at Z Z, are therefore not counted.
        for (auto& b : ui->boxes) n += b.text.rfind(kUnrecognized, 0) == 0;
        return n;
    }
};

// ---------------------------------------------------------------------------------------------
// Keys typed on a text, with the text, caret and mode expected after them.

const KeyCase kKeyCases[] = {
    // Deleting lines and characters.
    {"dd3", "a\nb|\nc\nd\ne", "3dd", "a\n|e"},
    {"dd3_on_last_line_but_one", "a\nb\n|c\nd", "3dd", "a\nb\n|"},
    {"dd_last_line", "a\n|b", "dd", "a\n|"},
    {"dd_selection", "a[bc]d\ne", "dd", "a|d\ne"},
    {"x", "a|bc", "x", "a|c"},
    {"x5", "a|bcdefg", "5x", "a|g"},
    {"x_takes_a_line_end_as_one", "ab|\ncd", "x", "ab|cd"},
    {"x_at_end_of_text", "ab|", "x", "ab|"},
    {"d_space", "a|bcd", "2d ", "a|d"},
    {"dw", "foo |bar baz", "dw", "foo |baz"},
    {"dw_stops_at_line_end", "foo |bar\nbaz", "dw", "foo |\nbaz"},
    {"dw_count", "|a b c d", "2dw", "|c d"},
    {"d_count_after_operator", "|a b c d", "d3w", "|d"},
    {"D", "ab|cd\nef", "D", "ab|\nef"},
    {"d_stays_pending_through_insert", "a\n|b\nc",
     "di\x1b"
     "d",
     "a\n|c"},
    {"escape_cancels_pending_d", "a\n|b\nc",
     "d\x1b"
     "d",
     "a\n|b\nc"},
    // Changing.
    {"cw", "foo |bar baz", "cwxy\x1b", "foo xy| baz"},
    {"cw_escape_keeps_the_word", "foo |bar baz", "cw\x1b", "foo [bar] baz"},
    {"cw_ignores_count", "|a b c", "3cwX\x1b", "X| b c"},
    {"cc", "ab|cd\nef", "ccX\x1b", "abX|\nef"},
    {"C", "ab|cd\nef", "Cz\x1b", "abz|\nef"},
    {"c_waits", "ab|cd", "c", "ab|cd"},
    // Yank and put.
    {"yy_p", "|ab\ncd", "yyp", "ab\n|ab\ncd"},
    {"yy_P", "ab\nc|d\ne", "yyP", "ab\ncd\n|cd\ne"},
    // A line buffer put at the end of the text, or taken from a last line without a line end,
    // gives exactly one line end between lines.
    {"yy_P_last_line_has_no_line_end", "ab\nc|d", "yyP", "ab\ncd\n|cd"},
    {"yy_G_p_after_a_final_line_end", "|ab\ncd\n", "yyGp", "ab\ncd\n|ab\n"},
    {"yy_G_p_without_a_final_line_end", "|ab\ncd", "yyGp", "ab\ncd\n|ab\n"},
    {"p_on_the_empty_last_line", "ab\ncd\n|", "kyyjp", "ab\ncd\n|cd\n"},
    {"P_on_the_empty_last_line", "ab\ncd\n|", "kyyjP", "ab\ncd\ncd\n|"},
    {"yy_unterminated_last_line_p_above_it", "ab\nc|d", "yykp", "ab\n|cd\ncd"},
    {"yy_unterminated_last_line_2p", "ab\nc|d", "yyk2p", "ab\n|cd\ncd\ncd"},
    {"named_yy_unterminated_last_line_P", "ab\nc|d", "\"ayy\"aP", "ab\ncd\n|cd"},
    {"yy_G_p_u", "|ab\ncd", "yyGpu", "ab\ncd|"},
    {"named_yy_G_p_u", "|ab\ncd\n", "\"ayyG\"apu", "ab\ncd\n|"},
    {"yy_unterminated_last_line_P_u", "ab\nc|d", "yyPu", "ab\n|cd"},
    {"yy_keeps_the_caret", "a\nb|c\nd", "yy", "a\nb|c\nd"},
    {"yy_selection", "a[bc]d", "yy$p", "abcdbc|"},
    {"yy_count", "|a\nb\nc",
     "2yyG"
     "p",
     "a\nb\nc\n|a\nb\n"},
    {"dd_p_puts_below", "|a\nb\nc", "ddp", "b\n|a\nc"},
    {"x_p_puts_at_caret", "a|bc", "xp", "ab|c"},
    {"p_on_last_line_opens_a_line", "a\n|b", "yyp", "a\nb\n|b"},
    {"yw_P", "|foo bar", "ywP", "foo|foo bar"},
    // Join.
    {"J_keeps_last_blank", "|abc   \n    def", "J", "abc| def"},
    {"J_tab_becomes_space", "|abc\n\tdef", "J", "abc |def"},
    {"J_plain", "ab|c\ndef\ng", "J", "abc |def\ng"},
    {"J_blank_next_line", "|abc\n   \nx", "J", "abc| \nx"},
    {"J_empty_next_line", "|abc\n\nx", "J", "abc |\nx"},
    {"J_on_the_last_line_beeps", "ab\nc|d", "J", "ab\nc|d", MODE_COMMAND, 1},
    {"J_on_a_selection_beeps", "a[b\nc]d", "J", "a[b\nc]d", MODE_COMMAND, 1},
    // Opening lines.
    {"o", "a|b\ncd", "ox\x1b", "ab\nx|\ncd"},
    {"o_on_last_line", "a|b", "o", "ab\n|", MODE_INSERT},
    {"O", "x\na|b", "Oy\x1b", "x\ny|\nab"},
    {"O_on_first_line", "a|b", "O", "|\nab", MODE_INSERT},
    // Replace.
    {"r", "a|bc", "rx", "ax|c"},
    {"r_over_line_end", "ab|\ncd", "rx", "abx|cd"},
    {"r_at_end_of_text", "ab|", "rx", "abx|"},
    {"r_selection_stays_insert", "a[bc]d", "rxy", "axy|d", MODE_INSERT},
    {"R_across_line_ends", "a|b\ncd", "Rxyz\x1b", "axyz|d"},
    {"R_at_end_of_text", "a|", "Rbc\x1b", "abc|"},
    {"R_return_overtypes", "a|bc", "R\r\x1b", "a\n|c"},
    // Insert.
    {"i", "a|b", "ixy\x1b", "axy|b"},
    {"a_steps_over_the_byte", "a|bc", "ax\x1b", "abx|c"},
    {"a_not_over_space", "a| b", "ax\x1b", "ax| b"},
    {"a_not_past_line_end", "ab|\nc", "ax\x1b", "abx|\nc"},
    {"a_steps_over_high_byte", "|\xe9x", "ay\x1b", "\xe9y|x"},
    {"insert_return", "a|b", "i\r\x1b", "a\n|b"},
    {"insert_backspace", "ab|c", "i\x08\x1b", "a|c"},
    {"insert_ctrl_l", "a|b", "i\x0c\x1b", "a\f|b"},
    {"insert_stays", "a|b", "ix", "ax|b", MODE_INSERT},
    // Undo.
    {"u_undoes_typing", "a|b", "ixy\x1bu", "a|b"},
    {"u_twice_redoes", "a|b", "ixy\x1buu", "axy|b"},
    {"u_after_dd", "a\n|b\nc", "ddu", "a\nb\n|c"},
    {"ctrl_z", "a|bc", "x\x1a", "ab|c"},
    // Moves.
    {"G", "|a\nb\nc", "G", "a\nb\n|c"},
    {"G1", "a\nb\nc|", "1G", "|a\nb\nc"},
    {"G2", "a\nb\nc|", "2G", "a\n|b\nc"},
    {"G_past_the_end", "|a\nb", "9G", "a\nb|"},
    {"j", "a|b\ncd", "j", "ab\nc|d"},
    {"k_on_first_line", "a|b\ncd", "k", "a|b\ncd"},
    {"k_count_clamped", "ab\ncd\ne|f", "9k", "a|b\ncd\nef"},
    {"j_count_clamped", "a|b\ncd\nef", "9j", "ab\ncd\ne|f"},
    {"l_count", "|abc", "2l", "ab|c"},
    {"h_count", "abc|de", "2h", "a|bcde"},
    {"ctrl_h_ignores_count", "abc|def", "3\x08l", "abcde|f"},
    {"zero_goes_to_line_start", "a\nbc|d", "0", "a\n|bcd"},
    {"dollar", "a|bc\nd", "$", "abc|\nd"},
    {"dollar_collapses_selection", "[ab]c\nd", "$", "abc|\nd"},
    {"return", "a|b\ncd", "\r", "ab\n|cd"},
    {"return_on_last_line", "a|b", "\r", "|ab"},
    {"escape_collapses_selection", "a[bc]d", "\x1b", "a|bcd"},
    {"w", "|foo bar", "w", "foo |bar"},
    {"e", "|foo bar", "e", "foo| bar"},
    {"b", "foo |bar", "b", "|foo bar"},
    {"W", "|foo bar baz", "2W", "[foo bar ]baz"},
    {"B", "foo bar|", "B", "foo [bar]"},
    // Control keys of the clipboard.
    {"ctrl_x_ctrl_v", "a[bc]d", "\x18$\x16", "adbc|"},
    {"ctrl_c_ctrl_v", "a[bc]d", "\x03$\x16", "abcdbc|"},
    // The copy keeps the line flag of dd: p puts it as a line, with a line end of its own.
    {"ctrl_c_leaves_line_flag", "x\n|a\nfoo bar\nz", "ddW\x03\x1bp", "x\nfoo bar\n|foo \nz"},
    // In INSERT mode they are the control's own: copy, cut, paste and undo, never typed.
    {"insert_ctrl_x_ctrl_v", "a[bc]d", "i\x18\x1b$i\x16\x1b", "adbc|"},
    {"insert_ctrl_c_ctrl_v", "a[bc]d", "i\x03\x1b$i\x16\x1b", "abcdbc|"},
    {"insert_ctrl_v_over_a_selection", "a[bc]d", "i\x03\x16\x16", "abcbc|d", MODE_INSERT},
    {"insert_ctrl_z_undoes_the_typing", "a|b", "ixy\x1a\x1b", "a|b"},
    {"insert_ctrl_z_undoes_a_paste", "a[bc]d", "i\x03\x1b$i\x16\x1a\x1b", "abcd|"},
    // . types what the paste put in, with the characters typed around it.
    {"dot_repeats_a_paste_as_its_text", "a[bc]d", "i\x03\x1b$ix\x16y\x1b.", "abcdxbcyxbcy|"},
    // Prefixes and keys that do nothing.
    {"colon_unknown", "a|b", ":x", "a|b"},
    {"space_alone", "a|bc", " ", "a|bc"},
    {"quote_unknown_name", "|a\nb", "\"!dd", "|b"},
};

// Runs each row of kKeyCases as a test of its own. Two rows show how a pending operator lives: d,
// i, Escape, d still deletes the line, since that Escape only ends INSERT mode, while d, Escape, d
// deletes nothing, since there Escape drops the first d.
class KeyTable : public Interp, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTable, TextCaretAndMode) {
    expectKeys(GetParam());
    // A box here would mean that some key of the row was not taken as a command, even if the text
    // came out right.
    EXPECT_EQ(unrecognized_boxes(), 0);
}

// Googletest wants names made this way to be unique and to consist of letters, digits and
// underscores, so a new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, ::testing::ValuesIn(kKeyCases), RowName());

// ---------------------------------------------------------------------------------------------
// History codes and the command state each command leaves.

struct StateCase {
    const char* name;
    const char* start;
    const char* keys;
    int history;  // the repeat code
    // The count still waiting in ed->cmd after the keys; the next command would use it.
    int count;
    // The count kept with the last change for repeating it, 0 if none was typed.
    int last_count;
    // A slot number as in named_text, so 1 stands for buffer b.
    int last_named_buffer;
};

// Googletest prints a failed row through this operator; without it the message would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const StateCase& c) { return os << c.name; }

// A command either uses up its count or leaves it. After 3dd nothing is pending and last_count is
// 3; after 3ix and Escape the 3 is still pending and last_count is 0. A 0 typed after a digit
// extends the count, so 30 gives 3 * 10 = 30, though 0 alone is a move. Yanks and moves leave the
// record of the last change alone, so even "c3yy shows no count and no buffer there.
const StateCase kStateCases[] = {
    {"cc", "a|b", "ccx\x1b", REPEAT_CHANGE_TO_END, 0, 0, UNNAMED_BUFFER},
    {"C", "a|b", "Cx\x1b", REPEAT_CHANGE_TO_END, 0, 0, UNNAMED_BUFFER},
    {"dd", "a\n|b\nc\nd", "3dd", REPEAT_DELETE_LINES, 0, 3, UNNAMED_BUFFER},
    {"D", "a|bc", "D", REPEAT_DELETE_TO_END, 0, 0, UNNAMED_BUFFER},
    {"o", "a|b", "ox\x1b", REPEAT_OPEN_BELOW, 0, 0, UNNAMED_BUFFER},
    {"O", "a|b", "Ox\x1b", REPEAT_OPEN_ABOVE, 0, 0, UNNAMED_BUFFER},
    {"p", "|a\nb", "yy2p", REPEAT_PUT_AFTER, 0, 2, UNNAMED_BUFFER},
    {"P", "|a\nb", "yyP", REPEAT_PUT_BEFORE, 0, 0, UNNAMED_BUFFER},
    {"cw", "|ab cd", "cwx\x1b", REPEAT_CHANGE_WORD, 0, 0, UNNAMED_BUFFER},
    {"dw_named", "|ab cd ef", "\"b2dw", REPEAT_DELETE_WORD, 0, 2, 1},
    {"x", "|abcd", "3x", REPEAT_DELETE_CHARS, 0, 3, UNNAMED_BUFFER},
    {"d_space", "|abcd", "d2 ", REPEAT_DELETE_CHARS, 0, 2, UNNAMED_BUFFER},
    {"i", "a|b", "ix\x1b", REPEAT_INSERT, 0, 0, UNNAMED_BUFFER},
    {"a", "a|b", "ax\x1b", REPEAT_INSERT, 0, 0, UNNAMED_BUFFER},
    {"r", "a|b", "rx", REPEAT_REPLACE_CHAR, 0, 0, UNNAMED_BUFFER},
    {"R", "a|b", "Rx\x1b", REPEAT_OVERTYPE, 0, 0, UNNAMED_BUFFER},
    {"J", "|a\nb", "J", REPEAT_JOIN, 0, 0, UNNAMED_BUFFER},
    // Commands that set no history code.
    {"yy", "|a\nb", "\"c3yy", REPEAT_NONE, 0, 0, UNNAMED_BUFFER},
    {"yw", "|ab cd", "yw", REPEAT_NONE, 0, 0, UNNAMED_BUFFER},
    {"j_resets", "|a\nb\nc", "2j", REPEAT_NONE, 0, 0, UNNAMED_BUFFER},
    {"G_resets", "|a\nb\nc", "2G", REPEAT_NONE, 0, 0, UNNAMED_BUFFER},
    {"e_resets", "|ab cd", "2e", REPEAT_NONE, 0, 0, UNNAMED_BUFFER},
    // Commands that leave a count pending.
    {"ctrl_e_keeps_count", "|a\nb", "3\x05", REPEAT_NONE, 3, 0, UNNAMED_BUFFER},
    {"ctrl_y_keeps_count", "|a\nb", "3\x19", REPEAT_NONE, 3, 0, UNNAMED_BUFFER},
    {"i_keeps_count", "|a\nb", "3ix\x1b", REPEAT_INSERT, 3, 0, UNNAMED_BUFFER},
    {"cw_keeps_count", "|a b c", "3cwx\x1b", REPEAT_CHANGE_WORD, 3, 0, UNNAMED_BUFFER},
    {"ctrl_h_keeps_count", "a|b", "3\x08", REPEAT_NONE, 3, 0, UNNAMED_BUFFER},
    {"u_keeps_count", "a|b", "3u", REPEAT_NONE, 3, 0, UNNAMED_BUFFER},
    {"dollar_keeps_count", "a|b", "3$", REPEAT_NONE, 3, 0, UNNAMED_BUFFER},
    {"return_keeps_count", "a|b\nc", "3\r", REPEAT_NONE, 3, 0, UNNAMED_BUFFER},
    {"zero_multiplies", "a|b", "30", REPEAT_NONE, 30, 0, UNNAMED_BUFFER},
    {"colon_keeps_count", "a|b", "3:x", REPEAT_NONE, 3, 0, UNNAMED_BUFFER},
    {"escape_resets", "a|b", "3\"a\x1b", REPEAT_NONE, 0, 0, UNNAMED_BUFFER},
    {"quote_keeps_count", "a|b", "3\"a", REPEAT_NONE, 3, 0, UNNAMED_BUFFER},
};

class StateTable : public Interp, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StateTable, HistoryCodeAndCount) {
    const StateCase& c = GetParam();
    set(c.start);
    type(c.keys);
    EXPECT_EQ(ed->last_change.history_code, c.history);
    EXPECT_EQ(ed->cmd.count, c.count);
    EXPECT_EQ(ed->last_change.last_count, c.last_count);
    EXPECT_EQ(ed->last_change.last_named_buffer, c.last_named_buffer);
    // This holds for the whole table because rows that enter INSERT mode end with Escape, and r
    // returns by itself after one character.
    EXPECT_EQ(ed->insert_mode, MODE_COMMAND);
    EXPECT_EQ(unrecognized_boxes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, StateTable, ::testing::ValuesIn(kStateCases), RowName());

TEST_F(Interp, CountsRun) {
    std::string lines = numbered_lines("line", 30);
    setText(lines);
    type("20j");
    EXPECT_EQ(ed->GetLineFromPos(-1), 20);
    type("5i\x1b");
    EXPECT_EQ(ed->cmd.count, 5);
    type("j");
    EXPECT_EQ(ed->GetLineFromPos(-1), 25);
    // In COMMAND mode Escape clears the count, so j moves by one line, from 25 to 26, and not by
    // two.
    type(
        "2\x1b"
        "j");
    EXPECT_EQ(ed->GetLineFromPos(-1), 26);
}

TEST_F(Interp, CountSaturates) {
    setText(numbered_lines("l", 5));
    type("9999999999999");
    // The count stops at 32767, the largest signed 16-bit number, instead of wrapping round to a
    // negative one.
    EXPECT_EQ(ed->cmd.count, 32767);
    type("j");
    // Five lines that each have a line end leave an empty sixth one, index 5, and the oversized
    // move is clamped to it.
    EXPECT_EQ(ed->GetLineFromPos(-1), 5);
    EXPECT_EQ(ed->cmd.count, 0);
}

// The mode itself is in ed->insert_mode and the word shown is in mode_canvas. The two are checked
// separately because they can differ.
TEST_F(Interp, ModeIndicator) {
    set("ab|c");
    EXPECT_STREQ(win->mode_canvas->GetText(), "Command");
    type("i");
    EXPECT_STREQ(win->mode_canvas->GetText(), "Insert");
    type("\x1b");
    EXPECT_STREQ(win->mode_canvas->GetText(), "Command");
    type("o");
    EXPECT_STREQ(win->mode_canvas->GetText(), "Insert");
    type("\x1b");
    // c, w and r switch to INSERT mode without telling the status row.
    type("cw");
    EXPECT_EQ(ed->insert_mode, MODE_INSERT);
    EXPECT_STREQ(win->mode_canvas->GetText(), "Command");
    type("\x1b");
    type("r");
    EXPECT_EQ(ed->insert_mode, MODE_INSERT);
    EXPECT_STREQ(win->mode_canvas->GetText(), "Command");
}

// ---------------------------------------------------------------------------------------------
// Shift and Caps Lock: J, D, C and R need Shift; the other capitals do not. A capital typed
// with Shift (Caps Lock off) or without it (Caps Lock on).

struct CapitalCase {
    const char* name;
    // True means typed with Shift and Caps Lock off, false means without Shift and Caps Lock on.
    // The character sent is the same capital.
    bool shift;
    char key;
    const char* before;
    const char* after;
    int mode;
    // REPLACE_ONE is the state after r, which takes one character; REPLACE_OVERTYPE is the state
    // after R, which goes on until Escape.
    int replace_state;
    int pending;  // 'd', 'c' or 0
};

std::ostream& operator<<(std::ostream& os, const CapitalCase& c) { return os << c.name; }

// Without Shift, J, D, C and R act as their small letters: J moves down a line, D and C merely
// wait for a motion, and R replaces one character. With Shift, J joins, D deletes to the end of
// the line, C selects that far and enters INSERT mode, and R overtypes. The remaining rows have
// one meaning, reached here through Caps Lock.
const CapitalCase kCapitalCases[] = {
    {"J_caps_lock", false, 'J', "a|b\ncd", "ab\nc|d", MODE_COMMAND, REPLACE_NONE, 0},
    {"D_caps_lock", false, 'D', "a|b\ncd", "a|b\ncd", MODE_COMMAND, REPLACE_NONE, 'd'},
    {"C_caps_lock", false, 'C', "a|b\ncd", "a|b\ncd", MODE_COMMAND, REPLACE_NONE, 'c'},
    {"R_caps_lock", false, 'R', "a|b\ncd", "a|b\ncd", MODE_INSERT, REPLACE_ONE, 0},
    {"K_caps_lock", false, 'K', "ab\nc|d", "a|b\ncd", MODE_COMMAND, REPLACE_NONE, 0},
    {"L_caps_lock", false, 'L', "a|bc", "ab|c", MODE_COMMAND, REPLACE_NONE, 0},
    {"H_caps_lock", false, 'H', "ab|c", "a|bc", MODE_COMMAND, REPLACE_NONE, 0},
    {"W_caps_lock", false, 'W', "|ab cd", "[ab ]cd", MODE_COMMAND, REPLACE_NONE, 0},
    {"B_caps_lock", false, 'B', "ab cd|", "ab [cd]", MODE_COMMAND, REPLACE_NONE, 0},
    {"O_caps_lock", false, 'O', "a|b", "|\nab", MODE_INSERT, REPLACE_NONE, 0},
    {"G_caps_lock", false, 'G', "|a\nb", "a\n|b", MODE_COMMAND, REPLACE_NONE, 0},
    {"J_shift", true, 'J', "a|bc\nd", "abc |d", MODE_COMMAND, REPLACE_NONE, 0},
    {"D_shift", true, 'D', "a|bc\nd", "a|\nd", MODE_COMMAND, REPLACE_NONE, 0},
    {"C_shift", true, 'C', "a|bc\nd", "a[bc]\nd", MODE_INSERT, REPLACE_NONE, 0},
    {"R_shift", true, 'R', "a|bc\nd", "a|bc\nd", MODE_INSERT, REPLACE_OVERTYPE, 0},
};

class CapitalTable : public Interp, public ::testing::WithParamInterface<CapitalCase> {};

TEST_P(CapitalTable, ShiftOrCapsLock) {
    const CapitalCase& c = GetParam();
    // Caps Lock is set to the opposite of Shift, so that the keyboard state agrees with the
    // capital being sent.
    capsLock(!c.shift);
    set(c.before);
    typeChar(c.key, c.shift);
    EXPECT_EQ(shown(), c.after);
    EXPECT_EQ(ed->insert_mode, c.mode);
    EXPECT_EQ(ed->cmd.replace_state, c.replace_state);
    EXPECT_EQ(ed->cmd.pending_delete, c.pending == 'd');
    EXPECT_EQ(ed->cmd.pending_change, c.pending == 'c');
    EXPECT_EQ(unrecognized_boxes(), 0);
    // Switched off again for whatever runs next. The checks above are EXPECTs, so a failing row
    // still gets here.
    capsLock(false);
}

INSTANTIATE_TEST_SUITE_P(Capitals, CapitalTable, ::testing::ValuesIn(kCapitalCases), RowName());

// C with Shift changes to the end of the line whatever operator was pending, and leaves none.
TEST_F(Interp, ShiftedCEndsAPendingOperator) {
    for (const char* op : {"d", "y", "c"}) {
        SCOPED_TRACE(op);
        set("a|bc\nd");
        // Leaves an operator pending. With c the C could be mistaken for the second key of cc,
        // which would change the whole line.
        type(op);
        typeChar('C', true);
        // The text up to the line end stays in place as a selection; typing would replace it.
        EXPECT_EQ(shown(), "a[bc]\nd");
        EXPECT_EQ(ed->insert_mode, MODE_INSERT);
        EXPECT_EQ(ed->last_change.history_code, REPEAT_CHANGE_TO_END);
        EXPECT_FALSE(ed->cmd.pending_change || ed->cmd.pending_delete || ed->cmd.pending_yank);
        // Back to COMMAND mode, so that the next operator is read as a command and not typed into
        // the text.
        type("\x1b");
    }
}

TEST_F(Interp, CapsLockSecondKeysWithoutShift) {
    capsLock(true);
    // The second D without Shift completes dd; Z without Shift still waits for a second Z.
    set("a\n|b\nc");
    typeChar('D', false);
    typeChar('D', false);
    EXPECT_EQ(shown(), "a\n|c");
    typeChar('Z', false);
    // One Z alone does nothing yet; a second one would ask to quit.
    EXPECT_EQ(ed->cmd.z_pending, 1);
    // The waiting Z does not swallow this key: it undoes the deletion just as a small u does.
    typeChar('U', false);  // undo
    EXPECT_EQ(lf(text()), "a\nb\nc");
    // dd left the line in the clipboard, and undoing the deletion does not take it out, so b now
    // stands there twice.
    typeChar('P', false);  // put before: the deleted line
    EXPECT_EQ(lf(text()), "a\nb\nb\nc");
    typeChar('N', false);
    EXPECT_EQ(unrecognized_boxes(), 0);
    capsLock(false);
}

// ---------------------------------------------------------------------------------------------
// Join needs the text.

TEST_F(Interp, JoinNeedsTheText) {
    set("a|b\ncd");
    // Armed after the text has been set, so that the failure meets the reading done by J itself.
    global_memory_test::failLock(1);
    type("J");
    EXPECT_EQ(shown(), "a|b\ncd");
    // The beep belongs to a J that has no line to join or finds a selection. When the text cannot
    // be read, J does nothing and stays silent.
    EXPECT_EQ(ui->beeps, 0);
}

// ---------------------------------------------------------------------------------------------
// Buffers.

TEST_F(Interp, NamedBufferLeavesTheClipboard) {
    // A known text in the clipboard, to show that a delete into a named buffer does not touch it.
    ClipboardSetText("keep");
    set("x\n|abc\ny");
    type("\"add");
    EXPECT_EQ(shown(), "x\n|y");
    // An ASSERT, because the next line reads through this pointer.
    ASSERT_NE(ed->named_text[0], nullptr);
    EXPECT_STREQ(ed->named_text[0], "abc\r\n");
    // 0 marks the buffer as whole lines, which p puts below the current line; 1 marks characters,
    // which go in at the caret.
    EXPECT_EQ(ed->named_chars[0], 0);
    EXPECT_EQ(ClipboardGetText(), "keep");
    // A buffer name holds for a single command; the next one is back to the unnamed buffer.
    EXPECT_EQ(ed->cmd.named_buffer, UNNAMED_BUFFER);
    type("\"Ap");  // A names the same buffer as a
    EXPECT_EQ(shown(), "x\ny\n|abc\n");
    // The unnamed buffer still holds its own text.
    type("p");
    EXPECT_EQ(lf(text()), "x\ny\nabc\nkeep");
}

// The clipboard's line-wise flag holds only while the clipboard holds the program's own text.
struct ClipboardCase {
    const char* name;
    const char* start;
    const char* before;   // keys typed first
    const char* outside;  // then copied in another program; null: nothing
    const char* after;    // keys typed then
    const char* expect;
};

TEST_F(Interp, LinesFlagHoldsOnlyForTheProgramsOwnClipboardText) {
    // With the flag, p opens a line below; without it the text goes in at the caret. After yy and
    // j, the program's own "ab" lands under cd, but an "XY" copied elsewhere gives "XY|cd". Text
    // from outside goes in at the caret even when it ends with a line end, as "one\ntwo\n" does.
    // If the outside text equals the program's own, the flag still holds. A named buffer keeps its
    // own flag, whatever the clipboard holds.
    const ClipboardCase cases[] = {
        {"own_lines", "|ab\ncd\nef", "yyj", nullptr, "p", "ab\ncd\n|ab\nef"},
        {"copied_after_yy", "|ab\ncd\nef", "yyj", "XY", "p", "ab\nXY|cd\nef"},
        {"copied_after_yy_P", "|ab\ncd\nef", "yyjl", "XY", "P", "ab\ncXY|d\nef"},
        {"copied_lines_after_dd", "x\n|ab\ncd", "dd", "one\ntwo\n", "p", "x\none\ntwo\n|cd"},
        {"copied_then_yy_again", "|ab\ncd\nef", "yyj", "XY", "yyp", "ab\ncd\n|cd\nef"},
        {"same_text_copied_back", "|ab\ncd\nef", "yyj", "ab\n", "p", "ab\ncd\n|ab\nef"},
        {"named_buffer_keeps_its_flag", "|ab\ncd\nef", "\"ayyj", "XY", "\"ap", "ab\ncd\n|ab\nef"},
        // The program's own Ctrl+C keeps the flag the operators set.
        {"own_ctrl_c_keeps_lines", "x\n|a\nfoo bar\nz", "ddW\x03\x1b", nullptr, "p", "x\nfoo bar\n|foo \nz"},
    };
    for (const ClipboardCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh editor and clipboard for each row, so that neither a flag nor a text carries
        // over.
        TearDown();
        SetUp();
        set(c.start);
        type(c.before);
        if (c.outside) clipboard_test::copyFromOutside(c.outside);
        // Checked before the last keys, since a yy among them makes the clipboard the program's
        // own again. It is false just for rows where a different text was copied outside.
        EXPECT_EQ(ClipboardHoldsOwnText(), !c.outside || std::string(c.name) == "same_text_copied_back");
        type(c.after);
        EXPECT_EQ(shown(), c.expect);
    }
}

// A middle click puts the PRIMARY selection in at the click, in either mode, as one change.
struct MiddleClickCase {
    const char* name;
    const char* start;
    const char* before;  // keys typed first
    const char* primary;
    int line, column;  // where the click lands
    const char* after;
    int mode;
    const char* after_u;  // Escape (in INSERT mode), then u
};

TEST_F(Interp, MiddleClickPutsPrimaryAtTheClick) {
    // The click, not the old caret, decides where the text goes, and a selection elsewhere is
    // neither replaced nor kept. Lines are put in as they are: "1\n2\n" at 0, 0 pushes ab down. In
    // the insert_mode row the undo takes back XY but leaves the z typed before it, so the click is
    // a change of its own.
    const MiddleClickCase cases[] = {
        {"command_mode", "|ab\ncd", "", "XY", 1, 1, "ab\ncXY|d", MODE_COMMAND, "ab\nc|d"},
        {"command_mode_lines", "|ab\ncd", "", "1\n2\n", 0, 0, "1\n2\n|ab\ncd", MODE_COMMAND, "|ab\ncd"},
        {"command_mode_over_a_selection", "a[b]\ncd", "", "XY", 1, 0, "ab\nXY|cd", MODE_COMMAND, "ab\n|cd"},
        {"insert_mode", "|ab\ncd", "iz", "XY", 1, 2, "zab\ncdXY|", MODE_INSERT, "zab\ncd|"},
        {"insert_mode_typing_goes_on", "|ab\ncd", "i", "XY", 0, 1, "aXY|b\ncd", MODE_INSERT, "a|b\ncd"},
        {"pending_command_untouched", "|ab\ncd", "d", "XY", 0, 2, "abXY|\ncd", MODE_COMMAND, "ab|\ncd"},
    };
    for (const MiddleClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        set(c.start);
        type(c.before);
        clipboard_test::selectFromOutside(c.primary);
        // The click point is computed from the text position, so the row does not depend on the
        // size of the font.
        POINT pt = ed->Model().PointFromPos(ed->GetLineIndex(c.line) + c.column);
        // Two pixels further down puts the point inside the line and not on its upper edge.
        SendMessage(ed->HWindow, WM_MBUTTONDOWN, MK_MBUTTON, MAKELONG(pt.x, pt.y + 2));
        EXPECT_EQ(shown(), c.after);
        EXPECT_EQ(ed->insert_mode, c.mode);
        // In INSERT mode a u would be typed into the text, so Escape has to come first.
        if (c.mode == MODE_INSERT) type("\x1b");
        // The click left the d pending, and Escape drops it; otherwise u would arrive as the
        // second key of d.
        if (std::string(c.name) == "pending_command_untouched") type("\x1b");
        type("u");
        EXPECT_EQ(shown(), c.after_u);
    }
}

// W and B select, and what they select becomes the PRIMARY selection.
TEST_F(Interp, SelectingMotionsSetPrimary) {
    const struct {
        const char* start;
        const char* keys;
        const char* primary;
    } cases[] = {
        {"|ab cd ef", "W", "ab "},
        {"|ab cd ef", "2W", "ab cd "},
        {"ab cd| ef", "B", "cd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        set(c.start);
        // A marker text: if the motion did not set PRIMARY, "before" would still be there and the
        // comparison would fail.
        PrimarySetText("before");
        type(c.keys);
        EXPECT_EQ(PrimaryGetText(), c.primary);
    }
    // So do Shift and a moving key.
    const struct {
        const char* start;
        int vk;
        const char* primary;
    } keys[] = {
        {"a|bc\nde", VK_RIGHT, "b"}, {"ab|c\nde", VK_LEFT, "b"},       {"a|bc\nde", VK_END, "bc"},
        {"ab|c\nde", VK_HOME, "ab"}, {"a|bc\nde", VK_DOWN, "bc\r\nd"},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.start);
        set(k.start);
        PrimarySetText("before");
        // The second argument holds Shift down, which turns the move into a selection. A selection
        // over a line end carries CR LF, so Down from b gives "bc\r\nd".
        key(k.vk, true);
        EXPECT_EQ(PrimaryGetText(), k.primary);
    }
    // Moving without selecting leaves it, and so do the editor's own selections.
    set("|ab cd\nef");
    PrimarySetText("before");
    type("wb");
    key(VK_RIGHT);
    // D has to mark the rest of the line in order to delete it, but that is not a selection made
    // by the user and must not replace PRIMARY.
    type("D");
    EXPECT_EQ(PrimaryGetText(), "before");
}

TEST_F(Interp, BufferNames) {
    // Letters take slots 0 to 25 whatever their case, and digits follow from 26, so 9 is 26 + 9 =
    // 35.
    const std::pair<char, int> names[] = {{'a', 0}, {'z', 25}, {'A', 0}, {'Z', 25}, {'0', 26}, {'9', 35}};
    for (auto [name, slot] : names) {
        SCOPED_TRACE(std::string(1, name));
        // Emptied each round because A shares its slot with a: a text left from an earlier round
        // would otherwise pass for a new one.
        ed->ClearNamedBuffers();
        set("|one\ntwo");
        type(std::string("\"") + name + "yy");
        ASSERT_NE(ed->named_text[slot], nullptr);
        EXPECT_STREQ(ed->named_text[slot], "one\r\n");
    }
}

TEST_F(Interp, NamedPutCountUndoesAtOnce) {
    set("|ab\ncd");
    type("\"ayy\"a3p");
    EXPECT_EQ(shown(), "ab\n|ab\nab\nab\ncd");
    // The three copies count as one change: a single u removes them all, although the classic undo
    // has one level.
    type("u");
    EXPECT_EQ(lf(text()), "ab\ncd");
}

TEST_F(Interp, NamedCharactersAtTheCaret) {
    set("|ab cd");
    // 2x puts "ab" into buffer q, $ moves to the end of the line and the last p puts it there. q
    // is the 17th letter, hence slot 16. As the buffer holds characters, no new line is opened.
    type("\"q2x$\"qp");
    EXPECT_STREQ(ed->named_text[16], "ab");
    EXPECT_EQ(ed->named_chars[16], 1);
    EXPECT_EQ(shown(), " cdab|");
}

TEST_F(Interp, NamedWordDeleteKeepsBufferAndCount) {
    ClipboardSetText("keep");
    set("|a b c d");
    type("\"b2dw");
    EXPECT_EQ(shown(), "|c d");
    // dw takes the blank after each word, so two words give "a b " with both blanks.
    EXPECT_STREQ(ed->named_text[1], "a b ");
    EXPECT_EQ(ed->named_chars[1], 1);
    EXPECT_EQ(ClipboardGetText(), "keep");
}

TEST_F(Interp, NamedBufferAllocationFails) {
    set("x\n|abc\ny");
    // Fills the buffer first, so that the failing command below finds an old text to replace.
    type("\"ayy");
    ASSERT_NE(ed->named_text[0], nullptr);
    named_buffer_test::failAllocation(1);
    type("\"add");
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Unable to allocate buffer");
    EXPECT_EQ(ui->boxes[0].title, "Message Dispatched");
    EXPECT_EQ(ui->boxes[0].style, static_cast<UINT>(MB_OK));
    // The line is stored before it is deleted, so when storing fails it stays in the text.
    EXPECT_EQ(lf(text()), "x\nabc\ny");
    // The old content has been given up by the time the allocation fails, so the buffer ends empty
    // and does not keep the earlier line.
    EXPECT_EQ(ed->named_text[0], nullptr);
    EXPECT_EQ(ed->cmd.pending_delete, 0);
}

TEST_F(Interp, RefusedPutLeavesNothingToUndo) {
    set("|abcdef\nxy");
    type("\"ayy");
    // The text is 6 + 2 + 2 = 10 bytes with its CR LF, and a copy of the first line takes 8 more.
    // That makes 18, over the limit of 12.
    ed->Model().SetLimit(12);  // no room for another copy of the line
    ui->answer(IDOK);          // the out-of-space warning
    type("\"ap");
    EXPECT_EQ(lf(text()), "abcdef\nxy");
    // A put that changed nothing must not offer an undo, or u would act on a change that never
    // took place.
    EXPECT_EQ(ed->undo_valid, 0);
    type("u");
    EXPECT_EQ(lf(text()), "abcdef\nxy");
    // With room for one of three copies, u removes that one only.
    ed->Model().SetLimit(18);
    ed->SetSelection(0, 0);
    // The limit is now 18, exactly the 10 bytes present plus one copy of 8, so the first copy fits
    // and the second is refused.
    type("\"a3P");
    EXPECT_EQ(lf(text()), "abcdef\nabcdef\nxy");
    type("u");
    EXPECT_EQ(lf(text()), "abcdef\nxy");
}

TEST_F(Interp, ClearNamedBuffers) {
    set("|one\ntwo");
    type("\"ayy\"b2x");
    EXPECT_EQ(ed->ClearNamedBuffers(), 1);
    for (int i = 0; i < kNameSlots; ++i) {
        EXPECT_EQ(ed->named_text[i], nullptr);
        EXPECT_EQ(ed->named_chars[i], 0);
    }
    set("|xy");
    // Putting from an emptied buffer does nothing; it does not fall back on the clipboard.
    type("\"ap\"bP");
    EXPECT_EQ(shown(), "|xy");
}

TEST_F(Interp, RightButton) {
    ClipboardSetText("XY");
    set("a[bc]d");
    // A plain right click copies the selection and leaves it selected. It is not a change, so
    // nothing is recorded for repeating.
    SendMessage(ed->HWindow, WM_RBUTTONDOWN, MK_RBUTTON, MAKELONG(5, 5));
    EXPECT_EQ(ClipboardGetText(), "bc");
    EXPECT_EQ(shown(), "a[bc]d");
    EXPECT_EQ(ed->last_change.history_code, REPEAT_NONE);
    EXPECT_EQ(ed->insert_mode, MODE_COMMAND);
    set("a|d");
    // With Shift the button pastes what the first click copied. The text goes in at the caret
    // between a and d, not at the point 5, 5, and this time the change is recorded.
    SendMessage(ed->HWindow, WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, MAKELONG(5, 5));
    EXPECT_EQ(shown(), "abc|d");
    EXPECT_EQ(ed->last_change.history_code, REPEAT_PASTE);
    EXPECT_EQ(ed->insert_mode, MODE_COMMAND);
}

// ---------------------------------------------------------------------------------------------
// INSERT mode: recording and auto-indent.

TEST_F(Interp, RecordingFollowsTyping) {
    set("|");
    // The literal is split because a \x escape takes in all hex digits that follow: written in one
    // piece, the c would become part of the code for Backspace.
    type(
        "iab\x08"
        "c\rd\x1b");
    EXPECT_EQ(shown(), "ac\nd|");
    // Backspace takes the b out of the recording too, so a repeat types the final text and not the
    // keys pressed on the way.
    EXPECT_EQ(recorded(), "ac\nd");
    type("rz");  // r starts a new recording
    EXPECT_EQ(recorded(), "z");
}

struct IndentCase {
    const char* name;
    int autoindent;
    int tab;
    const char* start;
    const char* keys;
    const char* expect;
    // The typed text kept for the repeat command, with \n for a line end.
    const char* recorded;
    int mode;
};

std::ostream& operator<<(std::ostream& os, const IndentCase& c) { return os << c.name; }

// The indent is repeated as spaces: with a tab size of 4, a line that starts with a tab gives a
// new line with four blanks. After o and Return the line end and the indent are part of the
// recording, "\n    x" for example. After O neither is recorded, so there x alone remains.
const IndentCase kIndentCases[] = {
    {"return_continues_indent", 1, 8, "    ab|", "i\rx\x1b", "    ab\n    x|", "\n    x", MODE_COMMAND},
    {"return_tab_becomes_spaces", 1, 4, "\tab|", "i\r", "\tab\n    |", "\n    ", MODE_INSERT},
    {"return_without_autoindent", 0, 8, "    ab|", "i\r", "    ab\n|", "\n", MODE_INSERT},
    {"o_tab_indent", 1, 8, "\t|ab", "o", "\tab\n        |", "\n        ", MODE_INSERT},
    {"o_without_autoindent", 0, 8, "    a|b", "o", "    ab\n|", "\n", MODE_INSERT},
    {"O_indent", 1, 8, "    a|b", "O", "    |\n    ab", "", MODE_INSERT},
    {"O_indent_typing", 1, 8, "    a|b", "Ox\x1b", "    x|\n    ab", "x", MODE_COMMAND},
    {"O_without_autoindent", 0, 8, "    a|b", "O", "|\n    ab", "", MODE_INSERT},
    {"R_return_indents", 1, 8, "  a|bc", "R\r\x1b", "  a\n  |c", "\n  ", MODE_COMMAND},
};

class IndentTable : public Interp, public ::testing::WithParamInterface<IndentCase> {};

TEST_P(IndentTable, IndentAndRecording) {
    const IndentCase& c = GetParam();
    // Both settings have to be in place before the keys are typed, since the indent is worked out
    // when the new line is opened.
    ed->config.autoindent = c.autoindent;
    ed->set_tab(c.tab);
    set(c.start);
    type(c.keys);
    EXPECT_EQ(shown(), c.expect);
    EXPECT_EQ(recorded(), c.recorded);
    EXPECT_EQ(ed->insert_mode, c.mode);
}

INSTANTIATE_TEST_SUITE_P(Indent, IndentTable, ::testing::ValuesIn(kIndentCases), RowName());

TEST_F(Interp, GetIndent) {
    ed->set_tab(8);
    set(" \t x\n|\t\t\n");
    // Starts at -1, a value no line can give, so a call that failed to store the number would
    // show.
    int blanks = -1;
    // A tab adds the full tab size wherever it stands: blank, tab, blank make 1 + 8 + 1 = 10.
    // Moving to the next tab stop would give 9. The other result counts characters, here 3.
    EXPECT_EQ(ed->get_indent(0, &blanks), 1 + 8 + 1);
    EXPECT_EQ(blanks, 3);
    // -1 means the line of the caret, here the one with two tabs: 2 * 8 = 16.
    EXPECT_EQ(ed->get_indent(-1, &blanks), 16);
    EXPECT_EQ(blanks, 2);
    EXPECT_EQ(ed->get_indent(2, &blanks), 0);
    EXPECT_EQ(blanks, 0);
}

// ---------------------------------------------------------------------------------------------
// Colon commands and the go-to-line prompt.

TEST_F(Interp, GoToLinePrompt) {
    setText(numbered_lines("line", 30));
    ui->input("12");
    // A digit after the colon opens the prompt and becomes its first text, with the caret behind
    // it so that typing goes on. The 4 typed before the colon is dropped.
    type("4:1");
    ASSERT_EQ(ui->prompts.size(), 1u);
    EXPECT_EQ(ui->prompts[0].title, "User Dialog");
    EXPECT_EQ(ui->prompts[0].prompt, "Go To Line:");
    EXPECT_EQ(ui->prompts[0].initial, "1");
    EXPECT_TRUE(ui->prompts[0].caretAtEnd);
    // The user counts lines from 1 and GetLineIndex from 0, so the answer 12 is index 11.
    EXPECT_EQ(caret(), ed->GetLineIndex(11));
    EXPECT_EQ(ed->cmd.count, 0);
    EXPECT_EQ(ed->cmd.colon_prefix, 0);

    const std::pair<const char*, int> answers[] = {{"0", 0}, {"1", 0}, {"abc", 0}, {"30", 29}, {"7x", 6}};
    for (auto [answer, line] : answers) {
        SCOPED_TRACE(answer);
        ed->SetSelection(ed->GetLineIndex(15), ed->GetLineIndex(15));
        ui->input(answer);
        type(":5");
        EXPECT_EQ(caret(), ed->GetLineIndex(line));
    }
    // Past the last line: the end of the text.
    ui->input("9999999999999");
    type(":9");
    EXPECT_EQ(caret(), ed->GetTextLen());
    // Cancel moves nothing but ends the command.
    ed->SetSelection(ed->GetLineIndex(3), ed->GetLineIndex(3));
    ui->cancelInput();
    type("2:3");
    EXPECT_EQ(caret(), ed->GetLineIndex(3));
    EXPECT_EQ(ed->cmd.count, 0);
    // No dialog came up without an answer queued for it.
    EXPECT_EQ(ui->unscripted, 0);
}

TEST_F(Interp, ColonFileCommands) {
    set("a|b");
    // Cancelled in advance, so the request is recorded but no file is opened or saved.
    ui->cancelFile();
    type(":e");
    ASSERT_EQ(ui->fileRequests.size(), 1u);
    EXPECT_FALSE(ui->fileRequests[0].save);
    ui->cancelFile();
    type(":w");
    ASSERT_EQ(ui->fileRequests.size(), 2u);
    EXPECT_TRUE(ui->fileRequests[1].save);
    EXPECT_EQ(ed->cmd.colon_prefix, 0);
    EXPECT_EQ(unrecognized_boxes(), 0);
}

TEST_F(Interp, QuitCommandsAskTheMainWindow) {
    set("a|b");
    // Any key but a second Z ends the waiting; here j does, and no question is asked.
    type("Zj");
    EXPECT_EQ(ed->cmd.z_pending, 0);
    type("Z");
    EXPECT_EQ(ed->cmd.z_pending, 1);
    EXPECT_TRUE(ui->boxes.empty());
    ui->answer(IDNO);
    type("Z");
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Do you wish to terminate the program?");
    // With the answer No the main window must still be there.
    EXPECT_EQ(app->MainWindow, win);
    ui->answer(IDNO);
    type(":q");
    ASSERT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(ui->boxes[1].text, "Do you wish to terminate the program?");
    EXPECT_EQ(app->MainWindow, win);
}

// ---------------------------------------------------------------------------------------------
// Ctrl+G: file information.

TEST_F(Interp, FileInformationSingleBuffer) {
    set("ab\nc|d\nef");
    type("\x07");
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].title, "File Information");
    // 6 letters and two line ends of two bytes each: 6 + 4 = 10.
    EXPECT_EQ(ui->boxes[0].text, "Line: 2  of: 3\t FileSize: 10");
    EXPECT_EQ(ui->boxes[0].style, static_cast<UINT>(MB_OK));
    // The line of the selection's start counts.
    set("a\nb[c\nd]e\n");
    type("\x07");
    ASSERT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(ui->boxes[1].title, "File Information");
    // 5 letters and three line ends make 5 + 6 = 11 bytes. The empty line after the last line end
    // counts, hence 4 lines.
    EXPECT_EQ(ui->boxes[1].text, "Line: 2  of: 4\t FileSize: 11");
    // A change shows in the title.
    set("a|b\n");
    type("x\x07");
    ASSERT_EQ(ui->boxes.size(), 3u);
    EXPECT_EQ(ui->boxes[2].title, "File Information   [modified]");
    EXPECT_EQ(ui->boxes[2].text, "Line: 1  of: 2\t FileSize: 3");
}

TEST_F(Interp, FileInformationChunked) {
    make_split_file(ed, {numbered_lines("a", 5), numbered_lines("b", 7), numbered_lines("c", 4)});
    // Lines have four bytes in each piece ("b1" and CR LF), so the start of line index 2 is offset
    // 8 whichever piece is loaded.
    ASSERT_EQ(ed->set_chunk_and_position(1, ed->GetLineIndex(2), 0), 1);
    type("\x07");
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].title, "File Information");
    // The line in the file is 5 from the first piece + 3 = 8, out of 5 + 7 + 4 + 1 = 17. The sizes
    // are 16 * 4 = 64 for the file and 7 * 4 = 28 for the piece.
    EXPECT_EQ(ui->boxes[0].text, "Line:  8  of:  17    FileSize:  64\nLocal:  3  of:  8    ChunkSize:  28");
    // Stored changes of the table count as a change of the file.
    ed->set_chunks_changed(true);
    type("\x07");
    EXPECT_EQ(ui->boxes[1].title, "File Information   [modified]");
    // Without a table the text has the single-buffer form.
    EditorTestAccess::set_global_storage(*ed, false);
    type("\x07");
    EXPECT_EQ(ui->boxes[2].text, "Line: 3  of: 8\t FileSize: 28");
    // The mark set on the table no longer counts once the table is out of use; the text itself is
    // unchanged.
    EXPECT_EQ(ui->boxes[2].title, "File Information");
}

TEST_F(Interp, FileInformationSumsPastSixteenBits) {
    // 90 chunks of about 14 KB: the file's size passes 32767 bytes and its line count too.
    std::vector<std::string> texts(90, numbered_lines("line ", 1400));
    make_split_file(ed, texts);
    int size = static_cast<int>(texts[0].size());
    // The last line with text in the last piece, so that the 89 pieces before it all enter the
    // sum.
    ASSERT_EQ(ed->set_chunk_and_position(89, ed->GetLineIndex(1399), 0), 1);
    type("\x07");
    char expect[200];
    // The line is 89 * 1400 + 1400 = 126000 of 126001; kept in 16 bits, it would come out wrong.
    std::snprintf(expect, sizeof expect,
                  "Line:  %d  of:  %d    FileSize:  %d\nLocal:  %d  of:  %d    ChunkSize:  %d",
                  89 * 1400 + 1400, 89 * 1400 + 1401, 90 * size, 1400, 1401, size);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, expect);
}

// ---------------------------------------------------------------------------------------------
// Characters that are no command.

TEST_F(Interp, UnrecognizedCharacter) {
    set("a|b");
    // In COMMAND mode a tab is no command, so it gets the box and leaves the text alone.
    type("\t");
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].title, "Message Dispatched");
    EXPECT_EQ(
        ui->boxes[0].text,
        "Unrecognized character in COMMAND mode\nWParam: 9   LParam: 1966081\nType 'i' for INSERT mode");
    EXPECT_EQ(ui->boxes[0].style, static_cast<UINT>(MB_OK));
    // Sent directly to give a different LParam: 0x00230001 is 35 * 65536 + 1 = 2293761, which
    // shows that the box reports the message it received.
    SendMessage(ed->HWindow, WM_CHAR, '!', 0x00230001);
    ASSERT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(
        ui->boxes[1].text,
        "Unrecognized character in COMMAND mode\nWParam: 33   LParam: 2293761\nType 'i' for INSERT mode");
    EXPECT_EQ(shown(), "a|b");
    EXPECT_EQ(ed->insert_mode, MODE_COMMAND);
    // A pending count survives it.
    type("2\t");
    EXPECT_EQ(ed->cmd.count, 2);
}

// Every key of the command table is taken as a command; every other key gets the box.
TEST_F(Interp, CommandTableWalk) {
    const std::string table = "jkKiaJFoOpPwWebBlLhHdD xnN/?cCyrRZG0123456789uU.%:\"m'$";
    // A control character has the number of its letter, so 2 is Ctrl+B; 13 is Return and 27
    // Escape. 18, Ctrl+R, is absent because Interp runs with the classic undo. A new command key
    // has to be added here or to the table above.
    const std::set<int> controls = {2, 3, 4, 5, 6, 7, 8, 13, 21, 22, 24, 25, 26, 27};
    for (int ch = 0; ch < 256; ++ch) {
        SCOPED_TRACE(ch);
        // The character before may have left an operator, a count, INSERT mode or a replace
        // pending, and any of these would change how the next one is read.
        ed->reset(RESET_ONLY);
        ed->insert_mode = MODE_COMMAND;
        ed->cmd.replace_state = REPLACE_NONE;
        set("ab\ncd|\nef");
        ui->boxes.clear();
        // Some characters open a box, and the answer must be waiting before the key is sent.
        ui->answer(IDOK);
        typeChar(ch, false);
        bool known = controls.count(ch) ||
                     (ch >= 32 && ch < 127 && table.find(static_cast<char>(ch)) != std::string::npos);
        int boxes = unrecognized_boxes();
        EXPECT_EQ(boxes, known ? 0 : 1);
        // EXPECT does not stop the loop, so the count is tested again before boxes[0] is read.
        if (!known && boxes == 1) {
            EXPECT_EQ(ui->boxes[0].text,
                      "Unrecognized character in COMMAND mode\nWParam: " + std::to_string(ch) +
                          "   LParam: 1966081\nType 'i' for INSERT mode");
        }
        // A character that opened no box leaves its answer unused; left in the queue, it would be
        // given to a later one.
        ui->boxAnswers.clear();
        ui->dialogResults.clear();
    }
}

// With the undo history (the default), Ctrl+R is a command too: redo.
TEST_F(EditorFixture, CtrlRIsACommandWithTheHistory) {
    // Makes sure that the default is in force: the redo key depends on it, and the rest of the
    // tests here run with the other setting.
    ASSERT_EQ(ed->config.undo_classic, 0);
    set("ab|c");
    ui->boxes.clear();
    type("x");
    type("u");
    EXPECT_EQ(shown(), "ab|c");
    // 18 is Ctrl+R, which takes the deletion of c back in after u has undone it.
    typeChar(18, false);
    EXPECT_EQ(shown(), "ab|");
    EXPECT_TRUE(ui->boxes.empty());
}

}  // namespace

namespace {

// A put over a selection is undone in one step, and the selected text comes back.
TEST_F(Interp, UndoOfAPutOverASelectionGivesTheSelectionBack) {
    set("|XY abc def");
    // yw leaves out the blank after the word, unlike dw, so the buffer holds "XY" and three copies
    // make "XYXYXY".
    type("\"ayw");
    // Selects "abc", which the first copy replaces.
    ed->SetSelection(3, 6);
    type("\"a3p");
    EXPECT_EQ(lf(text()), "XY XYXYXY def");
    type("u");
    // One u removes all three copies and brings "abc" back. The caret returns to where the
    // selection began, but the text is no longer selected.
    EXPECT_EQ(shown(), "XY |abc def");
}

}  // namespace
