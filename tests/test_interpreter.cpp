// The command interpreter, the operators and the buffers, typed as a user types them.
#include <set>
#include <string>
#include <vector>

#include "MEDIT2.h"
#include "MOTION.h"
#include "MSTRING.h"
#include "chunked_text.h"
#include "clipboard.h"
#include "keystate.h"
#include "main_fixture.h"

namespace {

const char* const kUnrecognized = "Unrecognized character in COMMAND mode";

class Interp : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        start();
        ClipboardSetText("");
        last_vertical_move = 0;  // no vertical move of an earlier test counts
    }
    void TearDown() override {
        named_buffer_test::reset();
        gmem_test::reset();
        MainWindowFixture::TearDown();
    }
    // Texts in tests are written with "\n" for CR LF.
    void set(const std::string& marked_text) { setText(crlf(marked_text)); }
    std::string shown() { return lf(marked()); }
    std::string recorded() { return lf(ed->insert_text->get_string()); }
    int unrecognized_boxes() {
        int n = 0;
        for (auto& b : ui->boxes) n += b.text.rfind(kUnrecognized, 0) == 0;
        return n;
    }
};

// ---------------------------------------------------------------------------------------------
// Keys typed on a text, with the text, caret and mode expected after them. Upper-case letters
// are typed with Shift held. \x1b is Escape.

struct KeyCase {
    const char* name;
    const char* start;
    const char* keys;
    const char* expect;
    int mode;  // insert_mode afterwards
};

std::ostream& operator<<(std::ostream& os, const KeyCase& c) { return os << c.name; }

const KeyCase kKeyCases[] = {
    // Deleting lines and characters.
    {"dd3", "a\nb|\nc\nd\ne", "3dd", "a\n|e", 0},
    {"dd3_on_last_line_but_one", "a\nb\n|c\nd", "3dd", "a\nb\n|", 0},
    {"dd_last_line", "a\n|b", "dd", "a\n|", 0},
    {"dd_selection", "a[bc]d\ne", "dd", "a|d\ne", 0},
    {"x", "a|bc", "x", "a|c", 0},
    {"x5", "a|bcdefg", "5x", "a|g", 0},
    {"x_takes_a_line_end_as_one", "ab|\ncd", "x", "ab|cd", 0},
    {"x_at_end_of_text", "ab|", "x", "ab|", 0},
    {"d_space", "a|bcd", "2d ", "a|d", 0},
    {"dw", "foo |bar baz", "dw", "foo |baz", 0},
    {"dw_stops_at_line_end", "foo |bar\nbaz", "dw", "foo |\nbaz", 0},
    {"dw_count", "|a b c d", "2dw", "|c d", 0},
    {"d_count_after_operator", "|a b c d", "d3w", "|d", 0},
    {"D", "ab|cd\nef", "D", "ab|\nef", 0},
    {"d_stays_pending_through_insert", "a\n|b\nc", "di\x1b"
                                                  "d",
     "a\n|c", 0},
    {"escape_cancels_pending_d", "a\n|b\nc", "d\x1b"
                                             "d",
     "a\n|b\nc", 0},
    // Changing.
    {"cw", "foo |bar baz", "cwxy\x1b", "foo xy| baz", 0},
    {"cw_escape_keeps_the_word", "foo |bar baz", "cw\x1b", "foo [bar] baz", 0},
    {"cw_ignores_count", "|a b c", "3cwX\x1b", "X| b c", 0},
    {"cc", "ab|cd\nef", "ccX\x1b", "abX|\nef", 0},
    {"C", "ab|cd\nef", "Cz\x1b", "abz|\nef", 0},
    {"c_waits", "ab|cd", "c", "ab|cd", 0},
    // Yank and put.
    {"yy_p", "|ab\ncd", "yyp", "ab\n|ab\ncd", 0},
    {"yy_P", "ab\nc|d\ne", "yyP", "ab\ncd\n|cd\ne", 0},
    {"yy_P_last_line_has_no_line_end", "ab\nc|d", "yyP", "ab\ncd|cd", 0},
    {"yy_keeps_the_caret", "a\nb|c\nd", "yy", "a\nb|c\nd", 0},
    {"yy_selection", "a[bc]d", "yy$p", "abcdbc|", 0},
    {"yy_count", "|a\nb\nc", "2yyG"
                             "p",
     "a\nb\nc\n|a\nb\n", 0},
    {"dd_p_puts_below", "|a\nb\nc", "ddp", "b\n|a\nc", 0},
    {"x_p_puts_at_caret", "a|bc", "xp", "ab|c", 0},
    {"p_on_last_line_opens_a_line", "a\n|b", "yyp", "a\nb\n|b", 0},
    {"yw_P", "|foo bar", "ywP", "foo|foo bar", 0},
    // Join.
    {"J_keeps_last_blank", "|abc   \n    def", "J", "abc| def", 0},
    {"J_tab_becomes_space", "|abc\n\tdef", "J", "abc |def", 0},
    {"J_plain", "ab|c\ndef\ng", "J", "abc |def\ng", 0},
    {"J_blank_next_line", "|abc\n   \nx", "J", "abc| \nx", 0},
    {"J_empty_next_line", "|abc\n\nx", "J", "abc |\nx", 0},
    // Opening lines.
    {"o", "a|b\ncd", "ox\x1b", "ab\nx|\ncd", 0},
    {"o_on_last_line", "a|b", "o", "ab\n|", 1},
    {"O", "x\na|b", "Oy\x1b", "x\ny|\nab", 0},
    {"O_on_first_line", "a|b", "O", "|\nab", 1},
    // Replace.
    {"r", "a|bc", "rx", "ax|c", 0},
    {"r_over_line_end", "ab|\ncd", "rx", "abx|cd", 0},
    {"r_at_end_of_text", "ab|", "rx", "abx|", 0},
    {"r_selection_stays_insert", "a[bc]d", "rxy", "axy|d", 1},
    {"R_across_line_ends", "a|b\ncd", "Rxyz\x1b", "axyz|d", 0},
    {"R_at_end_of_text", "a|", "Rbc\x1b", "abc|", 0},
    {"R_return_overtypes", "a|bc", "R\r\x1b", "a\n|c", 0},
    // Insert.
    {"i", "a|b", "ixy\x1b", "axy|b", 0},
    {"a_steps_over_the_byte", "a|bc", "ax\x1b", "abx|c", 0},
    {"a_not_over_space", "a| b", "ax\x1b", "ax| b", 0},
    {"a_not_past_line_end", "ab|\nc", "ax\x1b", "abx|\nc", 0},
    {"a_steps_over_high_byte", "|\xe9x", "ay\x1b", "\xe9y|x", 0},
    {"insert_return", "a|b", "i\r\x1b", "a\n|b", 0},
    {"insert_backspace", "ab|c", "i\x08\x1b", "a|c", 0},
    {"insert_ctrl_l", "a|b", "i\x0c\x1b", "a\f|b", 0},
    {"insert_stays", "a|b", "ix", "ax|b", 1},
    // Undo.
    {"u_undoes_typing", "a|b", "ixy\x1bu", "a|b", 0},
    {"u_twice_redoes", "a|b", "ixy\x1buu", "axy|b", 0},
    {"u_after_dd", "a\n|b\nc", "ddu", "a\nb\n|c", 0},
    {"ctrl_z", "a|bc", "x\x1a", "ab|c", 0},
    // Moves.
    {"G", "|a\nb\nc", "G", "a\nb\n|c", 0},
    {"G1", "a\nb\nc|", "1G", "|a\nb\nc", 0},
    {"G2", "a\nb\nc|", "2G", "a\n|b\nc", 0},
    {"G_past_the_end", "|a\nb", "9G", "a\nb|", 0},
    {"j", "a|b\ncd", "j", "ab\nc|d", 0},
    {"k_on_first_line", "a|b\ncd", "k", "a|b\ncd", 0},
    {"k_count_clamped", "ab\ncd\ne|f", "9k", "a|b\ncd\nef", 0},
    {"j_count_clamped", "a|b\ncd\nef", "9j", "ab\ncd\ne|f", 0},
    {"l_count", "|abc", "2l", "ab|c", 0},
    {"h_count", "abc|de", "2h", "a|bcde", 0},
    {"ctrl_h_ignores_count", "abc|def", "3\x08l", "abcde|f", 0},
    {"zero_goes_to_line_start", "a\nbc|d", "0", "a\n|bcd", 0},
    {"dollar", "a|bc\nd", "$", "abc|\nd", 0},
    {"dollar_collapses_selection", "[ab]c\nd", "$", "abc|\nd", 0},
    {"return", "a|b\ncd", "\r", "ab\n|cd", 0},
    {"return_on_last_line", "a|b", "\r", "|ab", 0},
    {"escape_collapses_selection", "a[bc]d", "\x1b", "a|bcd", 0},
    {"w", "|foo bar", "w", "foo |bar", 0},
    {"e", "|foo bar", "e", "foo| bar", 0},
    {"b", "foo |bar", "b", "|foo bar", 0},
    {"W", "|foo bar baz", "2W", "[foo bar ]baz", 0},
    {"B", "foo bar|", "B", "foo [bar]", 0},
    // Control keys of the clipboard.
    {"ctrl_x_ctrl_v", "a[bc]d", "\x18$\x16", "adbc|", 0},
    {"ctrl_c_ctrl_v", "a[bc]d", "\x03$\x16", "abcdbc|", 0},
    {"ctrl_c_leaves_line_flag", "x\n|a\nfoo bar\nz", "ddW\x03\x1bp", "x\nfoo bar\n|foo z", 0},
    // Prefixes and keys that do nothing.
    {"colon_unknown", "a|b", ":x", "a|b", 0},
    {"space_alone", "a|bc", " ", "a|bc", 0},
    {"quote_unknown_name", "|a\nb", "\"!dd", "|b", 0},
};

class KeyTable : public Interp, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTable, TextCaretAndMode) {
    const KeyCase& c = GetParam();
    set(c.start);
    type(c.keys);
    EXPECT_EQ(shown(), c.expect);
    EXPECT_EQ(ed->insert_mode, c.mode);
    EXPECT_EQ(unrecognized_boxes(), 0);
    EXPECT_EQ(ui->boxes.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.name); });

}  // namespace
