// The edit control model (byte for byte) and its view widget.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/app_host.h"
#include "platform/clipboard.h"
#include "platform/edit_control.h"
#include "platform/edit_view.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "platform/key_state.h"
#include "support/text_lines.h"

namespace {

// Key data of the Right arrow as KeyTable below expects it from the view: repeat count 1 in the
// low word, scan code 0x4D above it, and the extended-key bit. The helpers send it with other keys
// too, as the control goes by the virtual key.
const LONG kRightData = 0x014D0001;

// Logs what the control reports, as its owner or as its view. Entries of changes are pairs of
// first and last line to repaint, where a last line of -1 means down to the end.
struct Recorder : EditControlOwner {
    std::vector<UINT> codes;
    std::vector<std::pair<int, int>> changes;
    int scrolls = 0;
    int carets = 0;
    void editNotify(UINT code) override { codes.push_back(code); }
    void editChanged(int f, int l) override { changes.push_back({f, l}); }
    void editScrolled() override { ++scrolls; }
    void editCaretMoved() override { ++carets; }
    int count(UINT code) const {
        int n = 0;
        for (UINT c : codes) n += c == code;
        return n;
    }
    // Called once a row is set up, so that the counts belong to the operation under test and not
    // to the SetText or SetSelection before it.
    void clear() {
        codes.clear();
        changes.clear();
        scrolls = carets = 0;
    }
};

// Takes the same road as a window message, through HandleMessage. Pointers such as a text, a
// buffer or tab stops travel in Handle and not in lParam. The message is local, so a test that
// needs what comes back in Handle has to build its own.
LONG send(EditControl& e, UINT message, UINT wParam = 0, LONG lParam = 0, void* handle = nullptr) {
    TMessage m;
    m.Message = message;
    m.WParam = wParam;
    m.LParam = lParam;
    m.Handle = handle;
    return e.HandleMessage(m);
}

// The control reads Shift and Ctrl from the key state table, so they are set there around the
// message and released again, or the next key would still see them. No WM_CHAR follows, hence a
// letter sent this way types nothing.
void key(EditControl& e, UINT vk, bool shift = false, bool ctrl = false) {
    SetKeyDown(VK_SHIFT, shift);
    SetKeyDown(VK_CONTROL, ctrl);
    send(e, WM_KEYDOWN, vk, kRightData);
    SetKeyDown(VK_SHIFT, false);
    SetKeyDown(VK_CONTROL, false);
}

// Sends the character without a WM_KEYDOWN before it. The key data is the same for every
// character.
void chr(EditControl& e, UINT c) { send(e, WM_CHAR, c, 0x001C0001); }

// Types each byte as a character; "\n" stands for the Return key.
void type(EditControl& e, const char* s) {
    // The cast keeps bytes above 127 positive: 0xE9 has to arrive as 0xE9 and not sign-extended. A
    // "\b" in the string goes through as 8 and acts as Backspace.
    for (; *s; ++s) chr(e, *s == '\n' ? 13u : static_cast<unsigned char>(*s));
}

// The flags say which buttons are held while the message is sent. The default fits a press or a
// drag; a release passes 0 or just MK_SHIFT.
void click(EditControl& e, UINT message, int x, int y, UINT flags = MK_LBUTTON) {
    send(e, message, flags, MAKELONG(x, y));
}

// The two ends come back in text order, so a selection made backwards looks the same. Tests that
// care about direction ask GetAnchor and GetCaret.
std::pair<int, int> sel(const EditControl& e) {
    int s, t;
    e.GetSelection(s, t);
    return {s, t};
}

class EditControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The key state table is shared by the whole process, so it is cleared before a test and
        // again after it.
        for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU}) SetKeyDown(vk, false);
        e.SetOwner(&rec);
    }
    void TearDown() override {
        for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU}) SetKeyDown(vk, false);
    }
    EditControl e;
    Recorder rec;
};

// ---------------------------------------------------------------------------------------------
// Lines

struct LineCase {
    // starts[i] and lengths[i] describe line i. Lengths leave out the CR LF that ends the line.
    const char* text;
    std::vector<int> starts;
    std::vector<int> lengths;
};

TEST_F(EditControlTest, LineIndexLengthAndCount) {
    // A text that ends in CR LF has one more, empty line after it: "abc\r\n" has lines at 0 and 5,
    // with lengths 3 and 0. Even the empty text has one line.
    const LineCase cases[] = {
        {"", {0}, {0}},
        {"abc", {0}, {3}},
        {"abc\r\n", {0, 5}, {3, 0}},
        {"\r\n", {0, 2}, {0, 0}},
        {"a\r\nbc\r\n\r\nd", {0, 3, 7, 9}, {1, 2, 0, 1}},
        {"a\rb\nc", {0}, {5}},         // lone CR and LF are ordinary bytes
        {"a\r\r\nb", {0, 4}, {2, 1}},  // the CR before CR LF belongs to the line
        {"a\n\r\nb", {0, 4}, {2, 1}},
        {"\n\r", {0}, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        ASSERT_TRUE(e.SetText(c.text));
        const int n = static_cast<int>(c.starts.size());
        EXPECT_EQ(e.GetNumLines(), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(e.GetLineIndex(i), c.starts[i]);
            EXPECT_EQ(e.GetLineLength(i), c.lengths[i]);
        }
        // An index past the last line gives -1, as does -2. The value -1 is not tried here because
        // it asks for the caret's line, which the next test covers.
        EXPECT_EQ(e.GetLineIndex(n), -1);
        EXPECT_EQ(e.GetLineIndex(-2), -1);
        EXPECT_EQ(e.GetLineLength(n), 0);
        for (int p = 0; p <= e.GetTextLength(); ++p) {
            int expect = 0;
            for (int i = 0; i < n; ++i)
                if (c.starts[i] <= p) expect = i;
            EXPECT_EQ(e.GetLineFromPos(p), expect) << "pos " << p;
        }
    }
}

TEST_F(EditControlTest, CaretLineForMinusOne) {
    e.SetText("ab\r\ncdef\r\ng");
    e.SetSelection(6, 6);
    EXPECT_EQ(e.GetLineFromPos(-1), 1);
    EXPECT_EQ(e.GetLineIndex(-1), 4);
    EXPECT_EQ(e.GetLineLength(-1), 4);
    // The caret is the moving end of the selection.
    e.SetSelection(10, 1);
    EXPECT_EQ(e.GetLineFromPos(-1), 0);
}

// Random edits against a plain string model: text, line starts and positions stay exact.
TEST_F(EditControlTest, RandomEditsKeepTextAndLineIndexExact) {
    // The fixed seed repeats the same edits in each run, so the step number in a failure leads
    // back to the same state.
    std::mt19937 rng(1234);
    // CR and LF are separate letters of the alphabet, so insertions can form a CR LF out of two
    // lone bytes or split one, which changes the number of lines without a whole line end being
    // typed.
    const char alphabet[] = {'a', 'b', '\r', '\n', ' ', '\t'};
    std::string ref;
    e.SetText("");
    for (int step = 0; step < 3000; ++step) {
        int len = static_cast<int>(ref.size());
        int op = static_cast<int>(rng() % 6);
        int a = len ? static_cast<int>(rng() % (len + 1)) : 0;
        int b = len ? static_cast<int>(rng() % (len + 1)) : 0;
        if (a > b) std::swap(a, b);
        std::string ins;
        int n = static_cast<int>(rng() % 5);
        for (int i = 0; i < n; ++i) ins += alphabet[rng() % sizeof alphabet];
        // Two of the six operation numbers lead here, so replacing is tried twice as often as the
        // others. The inserted string may be empty, which makes the step a plain deletion.
        if (op <= 1) {
            e.SetSelection(a, b);
            e.Insert(ins.c_str());
            ref.replace(a, b - a, ins);
        } else if (op == 2) {
            // With a equal to b neither side removes anything.
            e.DeleteSubText(a, b);
            ref.erase(a, b - a);
        } else if (op == 3) {
            // Typing: Return inserts CR LF, Backspace removes a CR LF as one.
            e.SetSelection(a, a);
            char c = "xy\r\b"[rng() % 4];
            chr(e, static_cast<unsigned char>(c));
            if (c == '\r') {
                ref.insert(a, "\r\n");
            } else if (c == '\b') {
                // At position 1 or 0 there is no room for a CR LF before the caret, so the length
                // is tested before the comparison reads two bytes back.
                if (a >= 2 && ref.compare(a - 2, 2, "\r\n") == 0)
                    ref.erase(a - 2, 2);
                else if (a > 0)
                    ref.erase(a - 1, 1);
            } else {
                ref.insert(a, 1, c);
            }
        } else if (op == 4) {
            e.SetSelection(a, a);
            key(e, VK_DELETE);
            // At the very end a equals ref.size(), which compare accepts; it then compares an
            // empty string and takes the other branch, where the second test keeps the model
            // unchanged.
            if (ref.compare(a, 2, "\r\n") == 0)
                ref.erase(a, 2);
            else if (a < static_cast<int>(ref.size()))
                ref.erase(a, 1);
        } else {
            e.Undo();
            // The model keeps no undo history, so it takes over the control's text. After this
            // operation the comparison of texts holds trivially, and the line checks do the work.
            ref = e.GetText();  // checked through the lines below
        }
        ASSERT_EQ(e.GetText(), ref) << "step " << step;
        // The expected index is computed afresh from the text. A control that updates its own
        // index edit by edit would show a drift here at the step that caused it.
        std::vector<int> starts{0};
        // Writing i + 1 < size() avoids size() - 1, which would wrap around for an empty text.
        for (size_t i = 0; i + 1 < ref.size(); ++i)
            if (ref[i] == '\r' && ref[i + 1] == '\n') starts.push_back(static_cast<int>(i) + 2);
        ASSERT_EQ(e.GetNumLines(), static_cast<int>(starts.size())) << "step " << step;
        for (size_t i = 0; i < starts.size(); ++i) {
            ASSERT_EQ(e.GetLineIndex(static_cast<int>(i)), starts[i]) << "step " << step;
            // A line that is not the last ends two bytes before the next one starts, leaving out
            // its CR LF.
            int end = i + 1 < starts.size() ? starts[i + 1] - 2 : static_cast<int>(ref.size());
            ASSERT_EQ(e.GetLineLength(static_cast<int>(i)), end - starts[i]);
        }
        int p = ref.empty() ? 0 : static_cast<int>(rng() % (ref.size() + 1));
        int line = 0;
        while (line + 1 < static_cast<int>(starts.size()) && starts[line + 1] <= p) ++line;
        ASSERT_EQ(e.GetLineFromPos(p), line);
    }
}

// ---------------------------------------------------------------------------------------------
// Selection and text access

TEST_F(EditControlTest, SetSelectionTable) {
    struct Case {
        int start, end;
        int wantStart, wantEnd, wantCaret;
    };
    // The second argument is where the caret goes: {3, 1} selects 1 to 3 with the caret at 1. The
    // text has 12 bytes; -1 and values beyond the end both become 12, so {100, 2} runs from 12
    // back to 2.
    const Case cases[] = {
        {1, 3, 1, 3, 3},     {3, 1, 1, 3, 1},    {-1, -1, 12, 12, 12}, {0, -1, 0, 12, 12},
        {5, 100, 5, 12, 12}, {100, 2, 2, 12, 2}, {7, 7, 7, 7, 7},
    };
    e.SetText("hello\r\nworld");
    for (const auto& c : cases) {
        e.SetSelection(c.start, c.end);
        EXPECT_EQ(sel(e), std::make_pair(c.wantStart, c.wantEnd)) << c.start << "," << c.end;
        EXPECT_EQ(e.GetCaret(), c.wantCaret);
    }
}

TEST_F(EditControlTest, GetSubTextTable) {
    struct Case {
        int start, end;
        const char* want;
    };
    // A negative position means 0 here and not the end as in SetSelection, so {0, -1} gives the
    // empty string. A start behind the end, as in {3, 2}, or behind the text gives the empty
    // string too.
    const Case cases[] = {
        {0, 2, "ab"}, {0, 100, "ab\r\ncd"}, {3, 2, ""},   {2, 4, "\r\n"}, {2, 3, "\r"},
        {-5, 1, "a"}, {6, 6, ""},           {10, 20, ""}, {4, 6, "cd"},   {0, -1, ""},
    };
    e.SetText("ab\r\ncd");
    for (const auto& c : cases) {
        char buf[32];
        // Filling the buffer with X shows both a missing terminator and a write beyond it.
        std::memset(buf, 'X', sizeof buf);
        e.GetSubText(buf, c.start, c.end);
        EXPECT_STREQ(buf, c.want) << c.start << "," << c.end;
        // Nothing is written past the text and its NUL.
        EXPECT_EQ(buf[std::strlen(c.want) + 1], 'X');
    }
}

TEST_F(EditControlTest, SubTextPiecesGiveTheWholeTextOnce) {
    // A CR LF straddles the piece boundary at 1023.
    std::string text(1022, 'x');
    text += "\r\n";
    text += std::string(1500, 'y') + "\r\nend";
    e.SetText(text.c_str());
    std::string joined;
    // A piece holds up to 1023 bytes and its terminator, so 1025 is enough room.
    std::vector<char> buf(1025);
    // The end of a piece is exclusive and is the start of the next, so no byte is left out or read
    // twice. The text has 2529 bytes: pieces start at 0, 1023 and 2046, and the last is shortened
    // by the clamp at the end of the text.
    for (int pos = 0; pos < e.GetTextLength(); pos += 1023) {
        e.GetSubText(buf.data(), pos, pos + 1023);
        joined += buf.data();
    }
    EXPECT_EQ(joined, text);
}

TEST_F(EditControlTest, WholeTextGetAndSet) {
    EXPECT_TRUE(e.SetText("one\r\ntwo"));
    EXPECT_EQ(e.GetTextLength(), 8);
    char buf[5];
    // The size counts the terminator: 5 bytes of room give 4 of text, even if that cuts a CR LF in
    // two. The return value is the number of text bytes.
    EXPECT_EQ(e.GetText(buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "one\r");
    EXPECT_EQ(e.GetText(), "one\r\ntwo");
    EXPECT_TRUE(e.SetText(""));
    EXPECT_EQ(e.GetTextLength(), 0);
    EXPECT_EQ(e.GetNumLines(), 1);
    // A null text is treated as an empty one.
    EXPECT_TRUE(e.SetText(nullptr));
    EXPECT_EQ(e.GetText(), "");
    EXPECT_EQ(e.GetByte(0), -1);
    e.SetText("\xE9");
    // Bytes come back as 0 to 255, which keeps 0xE9 apart from the -1 that means no byte at that
    // position.
    EXPECT_EQ(e.GetByte(0), 0xE9);
}

// ---------------------------------------------------------------------------------------------
// Edits

TEST_F(EditControlTest, InsertTable) {
    struct Case {
        const char* text;
        int s, t;
        const char* insert;
        const char* want;
        int caret;
        int lines;
    };
    // The insertion replaces s to t and leaves the caret behind the new bytes with nothing
    // selected: for {"abc", 1, 2, "\r\n"} that is 1 + 2 = 3. An empty string over a selection is a
    // deletion.
    const Case cases[] = {
        {"abc", 1, 1, "XY", "aXYbc", 3, 1},     {"abc", 0, 3, "", "", 0, 1},
        {"abc", 1, 2, "\r\n", "a\r\nc", 3, 2},  {"", 0, 0, "line1\r\nline2", "line1\r\nline2", 12, 2},
        {"a\rb", 2, 2, "\n", "a\r\nb", 3, 2},    // completes a CR LF
        {"a\r\nb", 2, 2, "x", "a\rx\nb", 3, 1},  // splits one
        {"abc", 3, 3, "d", "abcd", 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        e.SetText(c.text);
        e.SetSelection(c.s, c.t);
        e.Insert(c.insert);
        EXPECT_EQ(e.GetText(), c.want);
        EXPECT_EQ(sel(e), std::make_pair(c.caret, c.caret));
        EXPECT_EQ(e.GetNumLines(), c.lines);
        EXPECT_TRUE(e.IsModified());
    }
    e.SetText("abc");
    // Null, or an empty string with nothing selected, changes nothing: the call returns FALSE and
    // the text does not count as modified.
    EXPECT_FALSE(e.Insert(nullptr));
    EXPECT_FALSE(e.Insert(""));  // nothing selected, nothing inserted
    EXPECT_FALSE(e.IsModified());
}

TEST_F(EditControlTest, DeleteSubTextTable) {
    struct Case {
        int start, end;
        const char* want;
        int caret;
        BOOL result;
    };
    // The ends may come in either order and are clamped to the text, so {-1, 2} deletes from 0. An
    // empty range returns FALSE and leaves the text unmodified, yet the caret still moves there.
    const Case cases[] = {
        {1, 3, "adef", 1, TRUE},  {3, 1, "adef", 1, TRUE},    {4, 100, "abcd", 4, TRUE},
        {-1, 2, "cdef", 0, TRUE}, {2, 2, "abcdef", 2, FALSE}, {0, 99999, "", 0, TRUE},
    };
    for (const auto& c : cases) {
        e.SetText("abcdef");
        // A selection elsewhere is set first, so that the caret check proves the call moved it to
        // the start of the deleted range.
        e.SetSelection(5, 6);
        EXPECT_EQ(e.DeleteSubText(c.start, c.end), c.result) << c.start << "," << c.end;
        EXPECT_EQ(e.GetText(), c.want);
        EXPECT_EQ(sel(e), std::make_pair(c.caret, c.caret));
        EXPECT_EQ(e.IsModified(), c.result == TRUE);
    }
}

TEST_F(EditControlTest, DeleteLineTable) {
    struct Case {
        const char* text;
        int caret;
        int line;
        const char* want;
        BOOL result;
    };
    const Case cases[] = {
        {"a\r\nb\r\nc", 0, 0, "b\r\nc", TRUE},
        {"a\r\nb\r\nc", 0, 1, "a\r\nc", TRUE},
        {"a\r\nb\r\nc", 0, 2, "a\r\nb\r\n", TRUE},  // the last line has no line end of its own
        {"a\r\nb\r\nc", 0, 3, "a\r\nb\r\nc", FALSE},
        {"a\r\nb\r\nc", 3, -1, "a\r\nc", TRUE},
        {"a\r\n", 3, -1, "a\r\n", FALSE},  // an empty last line holds nothing to delete
    };
    for (const auto& c : cases) {
        e.SetText(c.text);
        e.SetSelection(c.caret, c.caret);
        EXPECT_EQ(e.DeleteLine(c.line), c.result) << c.text << " line " << c.line;
        EXPECT_EQ(e.GetText(), c.want);
    }
}

TEST_F(EditControlTest, EmptiedByEditingEndsEmptyAndModified) {
    e.SetText("old text");
    e.SetText("");
    // SetText clears the modified flag, even when it empties the text. Arriving at an empty text
    // by editing, as below, has to leave the flag set, because the two cases differ for whoever
    // asks about saving.
    EXPECT_FALSE(e.IsModified());
    e.Insert(" ");
    EXPECT_TRUE(e.DeleteLine(-1));
    EXPECT_EQ(e.GetTextLength(), 0);
    EXPECT_TRUE(e.IsModified());
}

TEST_F(EditControlTest, CutCopyPaste) {
    e.SetText("hello world");
    e.SetSelection(0, 5);
    EXPECT_TRUE(e.Copy());
    EXPECT_EQ(ClipboardGetText(), "hello");
    EXPECT_EQ(e.GetText(), "hello world");
    EXPECT_FALSE(e.IsModified());
    EXPECT_TRUE(e.Cut());
    EXPECT_EQ(e.GetText(), " world");
    EXPECT_EQ(sel(e), std::make_pair(0, 0));
    // After the cut " world" is 6 bytes long, so this is the end of the text.
    e.SetSelection(6, 6);
    EXPECT_TRUE(e.Paste());
    EXPECT_EQ(e.GetText(), " worldhello");
    // Paste replaces the selection; clipboard line ends arrive as CR LF.
    ClipboardSetText("a\r\nb");
    e.SetSelection(0, 6);
    EXPECT_TRUE(e.Paste());
    EXPECT_EQ(e.GetText(), "a\r\nbhello");
    EXPECT_EQ(e.GetNumLines(), 2);
    // Nothing selected: Cut and Copy do nothing.
    e.SetSelection(1, 1);
    // The marker text would be lost if Cut or Copy wrote an empty selection to the clipboard.
    ClipboardSetText("kept");
    EXPECT_FALSE(e.Copy());
    EXPECT_FALSE(e.Cut());
    EXPECT_EQ(ClipboardGetText(), "kept");
}

TEST_F(EditControlTest, ClipboardKeys) {
    e.SetText("abcdef");
    e.SetSelection(0, 2);
    // The two flags of key() are Shift, then Ctrl. These combinations reach the clipboard without
    // WM_CUT, WM_COPY or WM_PASTE being sent by the test.
    key(e, VK_INSERT, false, true);  // Ctrl+Insert copies
    EXPECT_EQ(ClipboardGetText(), "ab");
    e.SetSelection(2, 4);
    key(e, VK_DELETE, true);  // Shift+Delete cuts
    EXPECT_EQ(e.GetText(), "abef");
    EXPECT_EQ(ClipboardGetText(), "cd");
    e.SetSelection(4, 4);
    key(e, VK_INSERT, true);  // Shift+Insert pastes
    EXPECT_EQ(e.GetText(), "abefcd");
}

// ---------------------------------------------------------------------------------------------
// Keystrokes

struct KeyCase {
    // anchor is the end of a selection that stays put, caret the one that moves. They are equal
    // when nothing is selected, and anchor may be the larger.
    const char* text;
    int anchor, caret;
    UINT vk;
    bool shift, ctrl;
    int wantAnchor, wantCaret;
};

TEST_F(EditControlTest, KeyDownTable) {
    // Left and Right without Shift go to that side of a selection, wherever the caret was: from
    // (1, 4) and from (4, 1) Right lands on 4. Words start at 0, 4 and 9 in "one two  three", so
    // Ctrl+Left from 9 passes both blanks and the word before them. Ctrl+Left at the start of a
    // line stops at the end of the line above.
    const KeyCase cases[] = {
        {"ab\r\ncd", 2, 2, VK_RIGHT, false, false, 4, 4},  // over CR LF at once
        {"ab\r\ncd", 4, 4, VK_LEFT, false, false, 2, 2},
        {"ab\r\ncd", 0, 0, VK_LEFT, false, false, 0, 0},
        {"ab\r\ncd", 6, 6, VK_RIGHT, false, false, 6, 6},
        {"a\rb", 1, 1, VK_RIGHT, false, false, 2, 2},     // a lone CR is one byte
        {"ab\r\ncd", 1, 1, VK_RIGHT, true, false, 1, 2},  // Shift extends
        {"ab\r\ncd", 1, 2, VK_RIGHT, true, false, 1, 4},
        {"ab\r\ncd", 5, 4, VK_LEFT, true, false, 5, 2},
        {"ab\r\ncd", 1, 4, VK_RIGHT, false, false, 4, 4},  // a selection collapses
        {"ab\r\ncd", 4, 1, VK_RIGHT, false, false, 4, 4},
        {"ab\r\ncd", 1, 4, VK_LEFT, false, false, 1, 1},
        {"ab\r\ncd", 5, 5, VK_HOME, false, false, 4, 4},
        {"ab\r\ncd", 5, 5, VK_END, false, false, 6, 6},
        {"ab\r\ncd", 1, 1, VK_END, true, false, 1, 2},
        {"ab\r\ncd", 5, 5, VK_HOME, true, false, 5, 4},
        {"ab\r\ncd", 5, 5, VK_HOME, false, true, 0, 0},  // Ctrl+Home
        {"ab\r\ncd", 1, 1, VK_END, false, true, 6, 6},
        {"ab\r\ncd", 1, 1, VK_UP, false, false, 1, 1},    // no line above
        {"ab\r\ncd", 5, 5, VK_DOWN, false, false, 5, 5},  // no line below
        {"ab\r\ncd", 1, 1, VK_DOWN, false, false, 5, 5},
        {"ab\r\ncd", 5, 5, VK_UP, true, false, 5, 1},
        {"one two  three", 0, 0, VK_RIGHT, false, true, 4, 4},  // Ctrl+Right: next word
        {"one two  three", 9, 9, VK_LEFT, false, true, 4, 4},
        {"ab\r\ncd", 4, 4, VK_LEFT, false, true, 2, 2},
        {"ab", 1, 1, VK_F1, false, false, 1, 1},  // other keys do nothing
    };
    for (const auto& c : cases) {
        e.SetText(c.text);
        e.SetSelection(c.anchor, c.caret);
        key(e, c.vk, c.shift, c.ctrl);
        // Anchor and caret are checked one by one, since sel() would hide a selection whose ends
        // were exchanged.
        EXPECT_EQ(e.GetAnchor(), c.wantAnchor)
            << c.text << " vk " << c.vk << " at " << c.anchor << "," << c.caret;
        EXPECT_EQ(e.GetCaret(), c.wantCaret)
            << c.text << " vk " << c.vk << " at " << c.anchor << "," << c.caret;
        EXPECT_EQ(e.GetText(), c.text);
    }
}

TEST_F(EditControlTest, ShiftComesFromTheKeyStateTable) {
    e.SetText("abcdef");
    e.SetSelection(1, 1);
    SetKeyDown(VK_SHIFT, true);
    // With Shift down in the table both messages extend the selection, from 1 to 3, although the
    // second carries no key data. Once Shift is up, the same key collapses it to its right end.
    send(e, WM_KEYDOWN, VK_RIGHT, kRightData);
    send(e, WM_KEYDOWN, VK_RIGHT, 0);  // key data is not needed
    SetKeyDown(VK_SHIFT, false);
    EXPECT_EQ(sel(e), std::make_pair(1, 3));
    send(e, WM_KEYDOWN, VK_RIGHT, kRightData);
    EXPECT_EQ(sel(e), std::make_pair(3, 3));
}

TEST_F(EditControlTest, UpDownKeepTheColumn) {
    // The lines start at 0, 8 and 12. From column 5 the first Down can get no further than the end
    // of "ab", 8 + 2 = 10, and the second returns to the wanted column, 12 + 5 = 17.
    e.SetText("abcdef\r\nab\r\nabcdef");
    e.SetSelection(5, 5);
    key(e, VK_DOWN);
    EXPECT_EQ(e.GetCaret(), 10);  // end of the short line
    key(e, VK_DOWN);
    EXPECT_EQ(e.GetCaret(), 17);  // back at column 5
    key(e, VK_UP);
    key(e, VK_UP);
    EXPECT_EQ(e.GetCaret(), 5);
    // Another move forgets the column.
    key(e, VK_DOWN);
    // Down goes to 10 again and Left to 9, which makes column 1 the wanted one. The next Down
    // therefore lands on 12 + 1 = 13 and not on 17.
    key(e, VK_LEFT);
    key(e, VK_DOWN);
    EXPECT_EQ(e.GetCaret(), 13);
}

TEST_F(EditControlTest, PageKeysMoveCaretAndView) {
    e.SetViewSize(640, 160);  // 10 lines
    e.SetText(joined_lines("line ", 100).c_str());
    key(e, VK_NEXT);
    EXPECT_EQ(e.GetLineFromPos(-1), 9);
    EXPECT_EQ(e.GetFirstVisibleLine(), 9);
    key(e, VK_NEXT, true);
    EXPECT_EQ(e.GetLineFromPos(-1), 18);
    EXPECT_EQ(e.GetAnchor(), e.GetLineIndex(9));
    key(e, VK_PRIOR);
    EXPECT_EQ(e.GetLineFromPos(-1), 9);
    EXPECT_EQ(e.GetFirstVisibleLine(), 9);
    key(e, VK_PRIOR);
    key(e, VK_PRIOR);
    EXPECT_EQ(e.GetLineFromPos(-1), 0);
    EXPECT_EQ(e.GetFirstVisibleLine(), 0);
}

struct CharCase {
    const char* text;
    int anchor, caret;
    UINT ch;
    const char* want;
    int wantCaret;
};

TEST_F(EditControlTest, CharTable) {
    // Of the control characters, Return, Backspace and Tab act and the others tried here are
    // ignored, 10 among them, so a line feed is no Return. 0x141 must not be cut to its low byte,
    // which would type an "A".
    const CharCase cases[] = {
        {"ab", 1, 1, 13, "a\r\nb", 3},                                 // Return inserts CR LF
        {"a\r\nb", 3, 3, 8, "ab", 1},                                  // Backspace over CR LF as one
        {"a\rb", 2, 2, 8, "ab", 1},                                    // a lone CR goes alone
        {"ab", 0, 0, 8, "ab", 0},        {"hello", 1, 4, 8, "ho", 1},  // Backspace deletes the selection
        {"hello", 1, 4, 'X', "hXo", 2},                                // a typed byte replaces the selection
        {"hello", 4, 1, 'X', "hXo", 2},  {"ab", 1, 1, 9, "a\tb", 2},   {"ab", 1, 1, ' ', "a b", 2},
        {"ab", 2, 2, 0xE9, "ab\xE9", 3}, {"ab", 1, 1, 1, "ab", 1},  // other control characters are ignored
        {"ab", 1, 1, 6, "ab", 1},        {"ab", 1, 1, 10, "ab", 1},    {"ab", 1, 1, 27, "ab", 1},
        {"ab", 1, 1, 127, "ab", 1},      {"ab", 1, 1, 0x141, "ab", 1},  // not a byte
    };
    for (const auto& c : cases) {
        e.SetText(c.text);
        e.SetSelection(c.anchor, c.caret);
        chr(e, c.ch);
        EXPECT_EQ(e.GetText(), c.want) << c.text << " char " << c.ch;
        EXPECT_EQ(sel(e), std::make_pair(c.wantCaret, c.wantCaret)) << c.text << " char " << c.ch;
    }
}

TEST_F(EditControlTest, DeleteKeyTable) {
    struct Case {
        int anchor, caret;
        const char* want;
    };
    // At 2 the CR and the LF go together. At 3, between the two, just the LF goes and a lone CR
    // remains, which no longer ends a line. At 6, the end of the text, nothing happens.
    const Case cases[] = {
        {2, 2, "abcd"}, {1, 1, "a\r\ncd"}, {0, 2, "\r\ncd"}, {6, 6, "ab\r\ncd"}, {3, 3, "ab\rcd"}};
    for (const auto& c : cases) {
        e.SetText("ab\r\ncd");
        e.SetSelection(c.anchor, c.caret);
        key(e, VK_DELETE);
        EXPECT_EQ(e.GetText(), c.want) << c.anchor << "," << c.caret;
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse and coordinates

TEST_F(EditControlTest, ClickPlacesCaretAtNearestCharacter) {
    struct Case {
        int x, y;
        int want;
    };
    const int m = EditControl::kLeftMargin;
    const Case cases[] = {
        {0, 0, 0},
        {m + 3, 0, 0},
        {m + 4, 0, 1},
        {m + 8 * 2 + 5, 16 + 3, 9},
        {m + 8 * 2 + 3, 17, 8},
        {1000, 0, 4},
        {m + 3, 1000, 6},
        {-50, -50, 0},
        {1000, 31, 10},
    };
    e.SetText("abcd\r\nefgh");
    for (const auto& c : cases) {
        click(e, WM_LBUTTONDOWN, c.x, c.y);
        click(e, WM_LBUTTONUP, c.x, c.y, 0);
        EXPECT_EQ(sel(e), std::make_pair(c.want, c.want)) << c.x << "," << c.y;
    }
}

TEST_F(EditControlTest, ShiftClickAndDragSelect) {
    const int m = EditControl::kLeftMargin;
    e.SetText("abcd\r\nefgh");
    click(e, WM_LBUTTONDOWN, m, 0);
    click(e, WM_LBUTTONUP, m, 0, 0);
    click(e, WM_LBUTTONDOWN, 1000, 20, MK_LBUTTON | MK_SHIFT);
    click(e, WM_LBUTTONUP, 1000, 20, MK_SHIFT);
    EXPECT_EQ(sel(e), std::make_pair(0, 10));
    // Shift held in the key state table extends as well.
    SetKeyDown(VK_SHIFT, true);
    // MK_SHIFT is absent from the flags here. The anchor is still 0 from the first click, so the
    // selection shrinks to 0 to 1 instead of starting anew.
    click(e, WM_LBUTTONDOWN, m + 8, 0);
    click(e, WM_LBUTTONUP, m + 8, 0, 0);
    SetKeyDown(VK_SHIFT, false);
    EXPECT_EQ(sel(e), std::make_pair(0, 1));
    // Drag from b to line 1, column 3.
    click(e, WM_LBUTTONDOWN, m + 8, 0);
    click(e, WM_MOUSEMOVE, m + 16, 2);
    EXPECT_EQ(sel(e), std::make_pair(1, 2));
    click(e, WM_MOUSEMOVE, m + 24, 18);
    click(e, WM_LBUTTONUP, m + 24, 18, 0);
    EXPECT_EQ(sel(e), std::make_pair(1, 9));
    EXPECT_EQ(e.GetAnchor(), 1);
    // Moving without the button changes nothing.
    click(e, WM_MOUSEMOVE, m, 0, 0);
    EXPECT_EQ(sel(e), std::make_pair(1, 9));
    // A double click selects the word.
    e.SetText("one two three");
    // Column 5 lies inside "two". The blank behind the word is not selected.
    click(e, WM_LBUTTONDBLCLK, m + 8 * 5, 0);
    EXPECT_EQ(sel(e), std::make_pair(4, 7));
}

// What the mouse selects becomes the PRIMARY selection; the editor's own clicks select nothing.
TEST_F(EditControlTest, MouseSelectionBecomesPrimary) {
    const int m = EditControl::kLeftMargin;
    struct Case {
        const char* what;
        std::function<void(EditControl&)> mouse;
        const char* primary;
    };
    // The button's release also sets the end of the selection: in "drag" the last move stops at
    // column 2 and the release at column 3, and the g is included. "drag_backwards" sends no move
    // at all. Rows that expect "before" must leave the PRIMARY text as it was.
    const Case cases[] = {
        {"click",
         [&](EditControl& c) {
             click(c, WM_LBUTTONDOWN, m + 8, 0);
             click(c, WM_LBUTTONUP, m + 8, 0, 0);
         },
         "before"},
        {"drag",
         [&](EditControl& c) {
             click(c, WM_LBUTTONDOWN, m + 8, 0);
             click(c, WM_MOUSEMOVE, m + 16, 18);
             click(c, WM_LBUTTONUP, m + 24, 18, 0);
         },
         "bcd\r\nefg"},
        {"drag_backwards",
         [&](EditControl& c) {
             click(c, WM_LBUTTONDOWN, m + 16, 18);
             click(c, WM_LBUTTONUP, m + 8, 0, 0);
         },
         "bcd\r\nef"},
        {"shift_click",
         [&](EditControl& c) {
             c.SetSelection(0, 0);
             click(c, WM_LBUTTONDOWN, m + 16, 0, MK_LBUTTON | MK_SHIFT);
             click(c, WM_LBUTTONUP, m + 16, 0, MK_SHIFT);
         },
         "ab"},
        {"double_click", [&](EditControl& c) { click(c, WM_LBUTTONDBLCLK, m + 8 * 2, 18); }, "efgh"},
        {"moving_without_the_button", [&](EditControl& c) { click(c, WM_MOUSEMOVE, m + 24, 18, 0); },
         "before"},
    };
    for (const auto& c : cases) {
        e.SetText("abcd\r\nefgh ij");
        // A marker put back for each row, so that a row cannot pass with what an earlier one
        // selected.
        PrimarySetText("before");
        c.mouse(e);
        EXPECT_EQ(PrimaryGetText(), c.primary) << c.what;
    }
    // A selection made otherwise is offered only when asked.
    e.SetSelection(0, 4);
    EXPECT_EQ(PrimaryGetText(), "before");
    e.OfferSelection();
    EXPECT_EQ(PrimaryGetText(), "abcd");
    e.SetSelection(2, 2);
    // Offering an empty selection must not wipe out what PRIMARY already holds.
    e.OfferSelection();
    EXPECT_EQ(PrimaryGetText(), "abcd");
}

// A middle click inserts the PRIMARY selection at the click as one undo unit.
TEST_F(EditControlTest, MiddleClickInsertsPrimaryAtThePoint) {
    // Its beeps counter is read below, when a read-only text refuses the insertion.
    ScriptedInteraction user;
    const int m = EditControl::kLeftMargin;
    struct Case {
        const char* what;
        const char* primary;  // as another program holds it, desktop line ends
        int x, y;
        int sel_start, sel_end;  // the selection before the click
        const char* after;
        int caret;
    };
    // The text goes in at the click, and the selection of before is given up without being
    // deleted. In "lines_get_crlf" the 4 bytes grow to 6, as each line feed becomes CR LF, so the
    // caret ends at 5 + 6 = 11. A caret of -1 marks the row in which nothing is inserted.
    const Case cases[] = {
        {"in_a_line", "XY", m + 8, 0, 0, 0, "aXYbc\r\ndef", 3},
        {"past_a_line_end", "XY", 1000, 0, 5, 5, "abcXY\r\ndef", 5},
        {"below_the_text", "XY", m, 1000, 0, 0, "abc\r\nXYdef", 7},
        {"selection_is_kept_as_text", "XY", m + 8 * 2, 18, 0, 3, "abc\r\ndeXYf", 9},
        {"lines_get_crlf", "1\n2\n", m, 18, 0, 0, "abc\r\n1\r\n2\r\ndef", 11},
        {"empty_primary_changes_nothing", "", m + 8, 0, 1, 2, "abc\r\ndef", -1},
    };
    for (const auto& c : cases) {
        e.SetText("abc\r\ndef");
        e.SetSelection(c.sel_start, c.sel_end);
        clipboard_test::selectFromOutside(c.primary);
        click(e, WM_MBUTTONDOWN, c.x, c.y, MK_MBUTTON);
        EXPECT_EQ(e.GetText(), c.after) << c.what;
        // Without an insertion there is no undo to try, so the row ends here.
        if (c.caret < 0) continue;
        EXPECT_EQ(sel(e), std::make_pair(c.caret, c.caret)) << c.what;
        EXPECT_TRUE(e.Undo()) << c.what;
        EXPECT_EQ(e.GetText(), "abc\r\ndef") << c.what;
    }
    // Typing after the insertion is an undo unit of its own.
    e.SetText("abc");
    clipboard_test::selectFromOutside("XY");
    click(e, WM_MBUTTONDOWN, m + 8, 0, MK_MBUTTON);
    type(e, "z");
    EXPECT_EQ(e.GetText(), "aXYzbc");
    e.Undo();
    EXPECT_EQ(e.GetText(), "aXYbc");
    // Read-only refuses it with a beep.
    send(e, EM_SETREADONLY, 1);
    // The counter keeps running, so the difference is compared.
    int before = user.beeps;
    click(e, WM_MBUTTONDOWN, m, 0, MK_MBUTTON);
    EXPECT_EQ(e.GetText(), "aXYbc");
    EXPECT_EQ(user.beeps - before, 1);
    // More than the control can hold is refused as a paste is.
    send(e, EM_SETREADONLY, 0);
    // The text "aXYbc" has 5 bytes. The first click makes it 7, within the limit of 8; the second
    // would make it 9 and is refused with a single EN_ERRSPACE.
    e.SetLimit(8);
    click(e, WM_MBUTTONDOWN, m, 0, MK_MBUTTON);
    rec.clear();
    click(e, WM_MBUTTONDOWN, m, 0, MK_MBUTTON);
    EXPECT_EQ(e.GetText(), "XYaXYbc");
    EXPECT_EQ(rec.count(EN_ERRSPACE), 1);
}

TEST_F(EditControlTest, PointAndPositionAgree) {
    e.SetText("a\tbc\r\n\txyz\r\n\r\nlast");
    for (int p = 0; p <= e.GetTextLength(); ++p) {
        // The position between CR and LF has no place of its own on the screen, so a point cannot
        // lead back to it.
        if (p > 0 && e.GetByte(p - 1) == '\r' && e.GetByte(p) == '\n') continue;  // inside CR LF
        POINT pt = e.PointFromPos(p);
        // One pixel down lies within the line and not on its upper edge.
        EXPECT_EQ(e.PosFromPoint(pt.x, pt.y + 1), p) << "pos " << p;
    }
    // The "a" ends at 8 and the tab runs on to the next stop, 64. PointFromPos includes the left
    // margin, XOfPos does not.
    EXPECT_EQ(e.PointFromPos(2).x, EditControl::kLeftMargin + 64);  // after the tab
    EXPECT_EQ(e.PointFromPos(7).y, 16);
}

TEST_F(EditControlTest, TabStopsAndMetrics) {
    e.SetText("\tx\r\nab\tx");
    // Four dialog units make one average character, so 32 units are 8 characters of 8 pixels. A
    // stop at 16 units is then 32 pixels and one at 8 units 16.
    EXPECT_EQ(e.GetTabWidth(), 64);  // 32 dialog units, 8 characters
    EXPECT_EQ(e.XOfPos(1), 64);
    EXPECT_EQ(e.XOfPos(7), 64);
    e.SetTabStops(16);
    EXPECT_EQ(e.XOfPos(1), 32);
    EXPECT_EQ(e.XOfPos(7), 32);
    int stops[1] = {8};
    send(e, EM_SETTABSTOPS, 1, 0, stops);
    EXPECT_EQ(e.XOfPos(1), 16);
    // No stops at all brings back the default of 32 units.
    send(e, EM_SETTABSTOPS, 0);
    EXPECT_EQ(e.XOfPos(1), 64);
    int widths[256];
    for (int& w : widths) w = 10;
    widths['a'] = 3;
    // The arguments are byte widths, line height and average width. Tab stops follow the average,
    // 8 * 6 = 48, and not the widths of single bytes: "a" ends at 3, "b" at 13, and the tab goes
    // on to 48.
    e.SetMetrics(widths, 20, 6);
    EXPECT_EQ(e.GetTabWidth(), 48);
    EXPECT_EQ(e.XOfPos(5), 3);
    EXPECT_EQ(e.XOfPos(6), 13);
    EXPECT_EQ(e.XOfPos(7), 48);
    EXPECT_EQ(e.PointFromPos(4).y, 20);
}

TEST_F(EditControlTest, OpenWidthsAreAskedOfTheViewWhenFirstLaidOut) {
    // A width of -1 in the metrics table means not measured yet, and the control asks its view for
    // it. This one makes "a" 1 pixel wide, "b" 2 and "c" 3, and has no answer for "z".
    struct Measurer : EditControlOwner {
        std::vector<int> asked;
        int editByteWidth(int byte) override {
            asked.push_back(byte);
            return byte == 'z' ? -1 : byte - 'a' + 1;
        }
    } view;
    e.SetView(&view);
    int widths[256];
    for (int& w : widths) w = -1;
    widths[' '] = 5;
    e.SetMetrics(widths, 20, 6);
    EXPECT_TRUE(view.asked.empty());
    e.SetText("cab a\r\nzz");
    // The blank counts its 5 from the table, so the view is not asked about it.
    EXPECT_EQ(e.XOfPos(5), 3 + 1 + 2 + 5 + 1);
    EXPECT_EQ(e.XOfPos(9), 12);  // 'z' has no width of the view's: the average
    EXPECT_EQ(e.GetByteWidth('b'), 2);
    // A byte is asked about once, at its first appearance. That holds for "z" as well: the average
    // used in place of its width is remembered.
    EXPECT_EQ(view.asked, (std::vector<int>{'c', 'a', 'b', 'z'}));
    e.SetMetrics(widths, 20, 6);  // another font: the text's bytes asked again, for its widest line
    EXPECT_EQ(e.GetByteWidth('b'), 2);
    EXPECT_EQ(view.asked, (std::vector<int>{'c', 'a', 'b', 'z', 'c', 'a', 'b', 'z'}));
    // The view is a local object and dies before the control does, so it has to be detached first.
    e.SetView(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Undo, modify flag

TEST_F(EditControlTest, UndoOfTypingAndRedo) {
    e.SetText("");
    type(e, "abc");
    EXPECT_TRUE(e.CanUndo());
    EXPECT_TRUE(e.Undo());
    EXPECT_EQ(e.GetText(), "");
    EXPECT_TRUE(e.Undo());  // a second undo redoes
    EXPECT_EQ(e.GetText(), "abc");
    // Undo swaps between two states of the text, so the third call has the effect of the first.
    EXPECT_TRUE(e.Undo());
    EXPECT_EQ(e.GetText(), "");
}

TEST_F(EditControlTest, UndoUnitsTable) {
    // Type and Insert use s; Select and Delete use a and b as positions; Key uses a as the virtual
    // key.
    struct Step {
        enum Kind { Type, Key, Insert, Select, Delete } kind;
        const char* s;
        int a, b;
    };
    struct Case {
        const char* start;
        std::vector<Step> steps;
        const char* afterEdits;
        const char* afterUndo;
    };
    using S = Step;
    // One unit is kept, so an undo goes back to its start and no further: typing "ab", Left, "c"
    // and undoing gives "ab" and not the empty text. A Delete key right after typing joins the
    // typed unit, which is why "Jello" goes back to "hello" in one step.
    const Case cases[] = {
        // Typing is one unit, Return and Backspace included.
        {"", {{S::Type, "ab\ncd", 0, 0}}, "ab\r\ncd", ""},
        {"", {{S::Type, "abc\b\bx", 0, 0}}, "ax", ""},
        // Backspace before the typing started extends the unit backwards.
        {"hello", {{S::Select, "", 5, 5}, {S::Type, "\b\b", 0, 0}}, "hel", "hello"},
        {"hello", {{S::Select, "", 5, 5}, {S::Type, "\b\bp!", 0, 0}}, "help!", "hello"},
        {"a\r\nb", {{S::Select, "", 3, 3}, {S::Type, "\b", 0, 0}}, "ab", "a\r\nb"},
        // Delete forward merges too.
        {"hello",
         {{S::Select, "", 0, 0}, {S::Key, "", VK_DELETE, 0}, {S::Key, "", VK_DELETE, 0}},
         "llo",
         "hello"},
        {"hello",
         {{S::Select, "", 0, 0}, {S::Type, "J", 0, 0}, {S::Key, "", VK_DELETE, 0}},
         "Jello",
         "hello"},
        // Moving the caret starts a new unit.
        {"", {{S::Type, "ab", 0, 0}, {S::Key, "", VK_LEFT, 0}, {S::Type, "c", 0, 0}}, "acb", "ab"},
        {"",
         {{S::Type, "ab", 0, 0}, {S::Key, "", VK_LEFT, 0}, {S::Key, "", VK_RIGHT, 0}, {S::Type, "c", 0, 0}},
         "abc",
         "ab"},
        // Typing over a selection: the selection comes back.
        {"hello", {{S::Select, "", 0, 5}, {S::Type, "XY", 0, 0}}, "XY", "hello"},
        // A programmatic insertion is a unit of its own.
        {"", {{S::Insert, "xy", 0, 0}, {S::Type, "z", 0, 0}}, "xyz", "xy"},
        {"", {{S::Type, "z", 0, 0}, {S::Insert, "xy", 0, 0}}, "zxy", "z"},
        {"abcdef", {{S::Delete, "", 1, 4}}, "aef", "abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.afterEdits);
        e.SetText(c.start);
        for (const auto& st : c.steps) {
            switch (st.kind) {
                case S::Type:
                    type(e, st.s);
                    break;
                case S::Key:
                    key(e, static_cast<UINT>(st.a));
                    break;
                case S::Insert:
                    e.Insert(st.s);
                    break;
                case S::Select:
                    e.SetSelection(st.a, st.b);
                    break;
                case S::Delete:
                    e.DeleteSubText(st.a, st.b);
                    break;
            }
        }
        EXPECT_EQ(e.GetText(), c.afterEdits);
        EXPECT_TRUE(e.Undo());
        EXPECT_EQ(e.GetText(), c.afterUndo);
        // The second undo has to restore the edited text exactly, which shows that the unit also
        // holds what is needed to redo it.
        EXPECT_TRUE(e.Undo());
        EXPECT_EQ(e.GetText(), c.afterEdits);
    }
}

TEST_F(EditControlTest, UndoBufferEmptiedAndForgottenBySetText) {
    e.SetText("abc");
    EXPECT_FALSE(e.CanUndo());
    EXPECT_FALSE(e.Undo());
    type(e, "x");
    // The typed x stays in the text; just the way back is lost.
    e.EmptyUndoBuffer();
    EXPECT_FALSE(e.CanUndo());
    EXPECT_FALSE(e.Undo());
    EXPECT_EQ(e.GetText(), "xabc");
    type(e, "y");
    e.SetText("new");
    EXPECT_FALSE(e.CanUndo());
    // Typing after emptying starts afresh: undo reaches back only to the emptying.
    type(e, "1");
    // The "1" is now out of reach, so undoing the "2" must not take it along, although the two
    // were typed one after the other.
    e.EmptyUndoBuffer();
    type(e, "2");
    e.Undo();
    EXPECT_EQ(e.GetText(), "1new");
}

TEST_F(EditControlTest, ModifyFlag) {
    struct Case {
        const char* what;
        std::function<void(EditControl&)> op;
        bool modifies;
    };
    const Case cases[] = {
        {"typing", [](EditControl& c) { chr(c, 'x'); }, true},
        {"Return", [](EditControl& c) { chr(c, 13); }, true},
        {"Backspace", [](EditControl& c) { chr(c, 8); }, true},
        {"Insert", [](EditControl& c) { c.Insert("q"); }, true},
        {"DeleteSubText", [](EditControl& c) { c.DeleteSubText(0, 1); }, true},
        {"DeleteLine", [](EditControl& c) { c.DeleteLine(0); }, true},
        {"Cut",
         [](EditControl& c) {
             c.SetSelection(0, 2);
             c.Cut();
         },
         true},
        {"Paste",
         [](EditControl& c) {
             ClipboardSetText("p");
             c.Paste();
         },
         true},
        {"Undo",
         [](EditControl& c) {
             chr(c, 'x');
             // Typing has set the flag already. Clearing it first makes sure that what is seen
             // afterwards comes from the Undo.
             c.ClearModify();
             c.Undo();
         },
         true},
        {"moving",
         [](EditControl& c) {
             key(c, VK_LEFT);
             c.SetSelection(0, 3);
         },
         false},
        {"Copy",
         [](EditControl& c) {
             c.SetSelection(0, 2);
             c.Copy();
         },
         false},
        {"scrolling", [](EditControl& c) { c.Scroll(1, 1); }, false},
        {"search", [](EditControl& c) { c.Search(0, "b", 1); }, false},
        {"SetText", [](EditControl& c) { c.SetText("other"); }, false},
        {"Backspace at 0",
         [](EditControl& c) {
             // At 0 there is nothing to remove, and an edit that changes nothing must not set the
             // flag.
             c.SetSelection(0, 0);
             chr(c, 8);
         },
         false},
    };
    for (const auto& c : cases) {
        // SetText clears the flag left by the row before.
        e.SetText("abc\r\ndef");
        e.SetSelection(2, 2);
        EXPECT_FALSE(e.IsModified());
        c.op(e);
        EXPECT_EQ(e.IsModified() != 0, c.modifies) << c.what;
    }
    chr(e, 'z');
    e.ClearModify();
    EXPECT_FALSE(e.IsModified());
    // The flag can also be set from outside, without an edit.
    send(e, EM_SETMODIFY, 1);
    EXPECT_EQ(send(e, EM_GETMODIFY), 1);
}

// ---------------------------------------------------------------------------------------------
// Capacity

TEST_F(EditControlTest, OutOfSpaceLeavesTextUnchangedAndNotifies) {
    e.SetLimit(10);
    EXPECT_TRUE(e.SetText("12345678"));
    e.SetSelection(8, 8);
    // 8 + 2 bytes fill the limit of 10 exactly, which is allowed and brings no EN_ERRSPACE.
    type(e, "90");
    EXPECT_EQ(e.GetText(), "1234567890");
    EXPECT_EQ(rec.count(EN_ERRSPACE), 0);
    struct Case {
        const char* what;
        std::function<BOOL(EditControl&)> op;
    };
    // The text is full and nothing is selected, so a single byte is already too much. SetText is
    // judged by the length of the new text alone, 11 bytes here, and a refusal keeps the old text.
    const Case cases[] = {
        {"typing",
         [](EditControl& c) {
             chr(c, 'x');
             return TRUE;
         }},
        {"Return",
         [](EditControl& c) {
             chr(c, 13);
             return TRUE;
         }},
        {"Insert", [](EditControl& c) { return c.Insert("abc"); }},
        {"Paste",
         [](EditControl& c) {
             ClipboardSetText("zz");
             return c.Paste();
         }},
        {"SetText", [](EditControl& c) { return c.SetText("01234567890"); }},
        {"EM_REPLACESEL",
         [](EditControl& c) { return send(c, EM_REPLACESEL, 0, 0, const_cast<char*>("xyz")); }},
    };
    for (const auto& c : cases) {
        rec.clear();
        c.op(e);
        EXPECT_EQ(e.GetText(), "1234567890") << c.what;
        // One EN_ERRSPACE and no EN_CHANGE: an edit is refused as a whole, not cut to what would
        // fit.
        EXPECT_EQ(rec.count(EN_ERRSPACE), 1) << c.what;
        EXPECT_EQ(rec.count(EN_CHANGE), 0) << c.what;
    }
    // Replacing without growing still works.
    e.SetSelection(0, 2);
    type(e, "z");
    EXPECT_EQ(e.GetText(), "z34567890");
    // A redo that would not fit is refused too.
    e.SetText("abc");
    e.DeleteSubText(0, 3);
    // The text is empty now, and undoing the deletion would bring back 3 bytes where 2 are
    // allowed.
    e.SetLimit(2);
    rec.clear();
    EXPECT_FALSE(e.Undo());
    EXPECT_EQ(e.GetText(), "");
    EXPECT_EQ(rec.count(EN_ERRSPACE), 1);
}

TEST_F(EditControlTest, DefaultCapacityIs32767) {
    EXPECT_EQ(e.GetLimit(), 32767);
    std::string full(32767, 'a');
    // A CR LF counts as two bytes of the capacity.
    full[100] = '\r';
    full[101] = '\n';
    EXPECT_TRUE(e.SetText(full.c_str()));
    EXPECT_EQ(e.GetTextLength(), 32767);
    e.SetSelection(5, 5);
    chr(e, 'b');
    EXPECT_EQ(e.GetTextLength(), 32767);
    EXPECT_EQ(rec.count(EN_ERRSPACE), 1);
    std::string more(32768, 'a');
    EXPECT_FALSE(e.SetText(more.c_str()));
    EXPECT_FALSE(e.Insert(more.c_str()));
    // The locked handle shows the terminated text itself, which is still 32767 bytes long after
    // the two refusals.
    char* p = LocalLock(e.GetHandle());
    EXPECT_EQ(std::strlen(p), 32767u);
    LocalUnlock(e.GetHandle());
    e.SetLimit(5);
    EXPECT_EQ(e.GetLimit(), 5);
    // A limit of 0 means the largest one, 32767, and a value above that is brought down to it.
    send(e, EM_LIMITTEXT, 0);
    EXPECT_EQ(e.GetLimit(), 32767);
    e.SetLimit(99999);
    EXPECT_EQ(e.GetLimit(), 32767);
}

// ---------------------------------------------------------------------------------------------
// Positions outside the text

TEST_F(EditControlTest, PositionsOutsideTheTextAreClamped) {
    e.SetText("ab\r\ncd");
    EXPECT_EQ(e.GetLineFromPos(99999), 1);
    EXPECT_EQ(e.GetLineFromPos(-7), 0);
    // -1 from GetLineIndex for a line past the last lands on the last line.
    int p = e.GetLineIndex(99);
    e.SetSelection(p, p);
    EXPECT_EQ(sel(e), std::make_pair(6, 6));
    EXPECT_EQ(e.GetLineFromPos(-1), 1);
    EXPECT_EQ(e.GetLineLength(e.GetLineFromPos(p)), 2);
    char buf[8];
    e.GetSubText(buf, p, p + 3);  // from 0 (clamped) to 2
    EXPECT_STREQ(buf, "ab");
    // A start beyond the text finds nothing, while a negative one searches from 0.
    EXPECT_EQ(e.Search(99999, "a", 1), -1);
    EXPECT_EQ(e.Search(-5, "a", 1), 0);
    EXPECT_FALSE(e.DeleteLine(-5));
    EXPECT_FALSE(e.DeleteLine(99));
    EXPECT_EQ(e.XOfPos(-3), 0);
    EXPECT_EQ(e.PointFromPos(999).x, EditControl::kLeftMargin + 16);
    // Both ends are packed into 16 bits each. -1 comes through as the end of the text, as in
    // SetSelection.
    send(e, EM_SETSEL, 0, MAKELONG(-1, -1));
    EXPECT_EQ(sel(e), std::make_pair(6, 6));
    send(e, EM_SETSEL, 0, MAKELONG(0, -1));
    EXPECT_EQ(sel(e), std::make_pair(0, 6));
    EXPECT_TRUE(e.DeleteSubText(-5, 99999));
    EXPECT_EQ(e.GetText(), "");
}

// ---------------------------------------------------------------------------------------------
// Search

TEST_F(EditControlTest, SearchTable) {
    struct Case {
        int start;
        const char* pattern;
        int cs;
        int want;
    };
    // Lines start at 0, 13 and 26.
    const Case cases[] = {
        {0, "hello", 1, 26},
        {0, "hello", 0, 0},
        {1, "hello", 0, 13},
        {14, "hello", 0, 26},
        {27, "hello", 0, -1},
        {0, "", 0, -1},
        {0, "world\r\nHELLO", 0, -1},
        {0, "d\r", 1, -1},
        {0, "Hello", 1, 0},
        {0, "again", 1, 19},
        {6, "world", 1, 6},
        {7, "world", 1, -1},
        {0, "o a", 0, 17},
        {31, "x", 1, -1},
        {29, "lo", 1, 29},
    };
    e.SetText("Hello world\r\nHELLO again\r\nhello");
    for (const auto& c : cases) {
        // This selection cannot come from a match, so it shows whether a failed search left it
        // alone.
        e.SetSelection(2, 3);
        int r = e.Search(c.start, c.pattern, c.cs);
        EXPECT_EQ(r, c.want) << c.start << " '" << c.pattern << "' " << c.cs;
        if (r >= 0)
            EXPECT_EQ(sel(e), std::make_pair(r, r + static_cast<int>(std::strlen(c.pattern))));
        else
            EXPECT_EQ(sel(e), std::make_pair(2, 3));  // unchanged
    }
}

TEST_F(EditControlTest, SearchFromTheSelectionAndWithinLines) {
    e.SetText("Hello world\r\nHELLO again\r\nhello");
    e.SetSelection(0, 5);
    // With -1 the search goes on from the selection. A hit becomes the new selection, so repeating
    // the call steps from 13 to 26 and then fails, keeping the last hit.
    EXPECT_EQ(e.Search(-1, "hello", 0), 13);
    EXPECT_EQ(e.Search(-1, "hello", 0), 26);
    EXPECT_EQ(e.Search(-1, "hello", 0), -1);  // no wrap
    EXPECT_EQ(sel(e), std::make_pair(26, 31));
    // Windows-1252 letters fold without case; a lone CR is found like any byte.
    e.SetText("x\xC9t\xE9 a\rb");
    // The bytes 0xC9 and 0xE9 are the capital and small form of one letter in Windows-1252. They
    // match when case is ignored and differ when it is not.
    EXPECT_EQ(e.Search(0, "\xE9T\xC9", 0), 1);
    EXPECT_EQ(e.Search(0, "\xE9T\xC9", 1), -1);
    EXPECT_EQ(e.Search(0, "\rb", 1), 6);
    e.SetText("abab");
    EXPECT_EQ(e.Search(1, "ab", 1), 2);
    EXPECT_EQ(e.Search(0, nullptr, 1), -1);
}

// ---------------------------------------------------------------------------------------------
// Read-only

TEST_F(EditControlTest, ReadOnlyRefusesTheUsersEdits) {
    ScriptedInteraction user;
    e.SetText("abc\r\ndef");
    ClipboardSetText("clip");
    send(e, EM_SETREADONLY, 1);
    EXPECT_TRUE(e.IsReadOnly());
    // The selection lasts through all the rows, since no refused edit may change it. The Right key
    // after the loop relies on that: it collapses 1 to 2 onto 2.
    e.SetSelection(1, 2);
    struct Case {
        const char* what;
        std::function<void(EditControl&)> op;
        int beeps;
    };
    // Typed characters and the plain Delete key beep once when refused; cutting, pasting and
    // clearing fail silently, even when they come from a key such as Shift+Delete.
    const Case cases[] = {
        {"typing", [](EditControl& c) { chr(c, 'x'); }, 1},
        {"Return", [](EditControl& c) { chr(c, 13); }, 1},
        {"Backspace", [](EditControl& c) { chr(c, 8); }, 1},
        {"Tab", [](EditControl& c) { chr(c, 9); }, 1},
        {"Delete", [](EditControl& c) { key(c, VK_DELETE); }, 1},
        {"Cut", [](EditControl& c) { EXPECT_FALSE(c.Cut()); }, 0},
        {"WM_CUT", [](EditControl& c) { send(c, WM_CUT); }, 0},
        {"Paste", [](EditControl& c) { EXPECT_FALSE(c.Paste()); }, 0},
        {"WM_PASTE", [](EditControl& c) { send(c, WM_PASTE); }, 0},
        {"WM_CLEAR", [](EditControl& c) { send(c, WM_CLEAR); }, 0},
        {"Shift+Delete", [](EditControl& c) { key(c, VK_DELETE, true); }, 0},
    };
    for (const auto& c : cases) {
        int before = user.beeps;
        c.op(e);
        EXPECT_EQ(e.GetText(), "abc\r\ndef") << c.what;
        EXPECT_EQ(user.beeps - before, c.beeps) << c.what;
    }
    // A refused cut must not have copied its selection either.
    EXPECT_EQ(ClipboardGetText(), "clip");
    EXPECT_FALSE(e.IsModified());
    // Moving, selecting and copying still work.
    key(e, VK_RIGHT);
    EXPECT_EQ(sel(e), std::make_pair(2, 2));
    e.SetSelection(0, 3);
    EXPECT_TRUE(e.Copy());
    EXPECT_EQ(ClipboardGetText(), "abc");
    // Programmatic edits are allowed, so a read-only text can still be loaded.
    EXPECT_TRUE(e.Insert("X"));
    EXPECT_EQ(e.GetText(), "X\r\ndef");
    EXPECT_TRUE(e.DeleteSubText(0, 1));
    EXPECT_TRUE(e.SetText("new"));
    EXPECT_EQ(e.GetText(), "new");
    send(e, EM_SETREADONLY, 0);
    EXPECT_FALSE(e.IsReadOnly());
    chr(e, 'x');
    EXPECT_EQ(e.GetText(), "xnew");
}

// ---------------------------------------------------------------------------------------------
// The locked handle

TEST_F(EditControlTest, LockedHandleGivesTheWholeTextContiguous) {
    e.SetText("first\r\nsecond\r\nthird");
    // Position 8 is behind the "s" of "second", so the text becomes "sXYecond".
    e.SetSelection(8, 8);
    type(e, "XY");  // the gap now sits in the middle
    HLOCAL h = e.GetHandle();
    // The handle comes back in the message itself, which send() does not give out.
    TMessage m;
    m.Message = EM_GETHANDLE;
    e.HandleMessage(m);
    EXPECT_EQ(m.Handle, h);
    EXPECT_NE(m.Result, 0);
    char* p = LocalLock(h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(e.GetLockCount(), 1);
    EXPECT_STREQ(p, "first\r\nsXYecond\r\nthird");
    EXPECT_EQ(static_cast<int>(std::strlen(p)), e.GetTextLength());
    // GetByte reads across the gap and the locked text has none, so both have to agree at each
    // index.
    for (int i = 0; i < e.GetTextLength(); ++i) ASSERT_EQ(static_cast<unsigned char>(p[i]), e.GetByte(i));
    // Locks are counted. A second one gives the same pointer, and its unlock leaves the first in
    // force.
    char* q = LocalLock(h);
    EXPECT_EQ(q, p);
    EXPECT_EQ(e.GetLockCount(), 2);
    LocalUnlock(h);
    // An edit while locked keeps the locked view current.
    e.SetSelection(0, 0);
    type(e, "!");
    // p was fetched before the edit and is read again without a new lock, so the text must neither
    // move nor go stale while it is locked.
    EXPECT_STREQ(p, "!first\r\nsXYecond\r\nthird");
    LocalUnlock(h);
    EXPECT_EQ(e.GetLockCount(), 0);
    e.SetText("");
    // The lock of before has been released, so the pointer has to be fetched again.
    p = LocalLock(h);
    EXPECT_STREQ(p, "");
    LocalUnlock(h);
}

// ---------------------------------------------------------------------------------------------
// Notifications

TEST_F(EditControlTest, RepaintNamesOnlyTheChangedLines) {
    struct Case {
        const char* what;
        int anchor, caret;
        std::function<void(EditControl&)> op;
        std::vector<std::pair<int, int>> want;
    };
    // Lines of "line 0" .. "line 9", each 6 bytes and CR LF: line k starts at 8k.
    const Case cases[] = {
        {"typing", 26, 26, [](EditControl& c) { chr(c, 'x'); }, {{3, 3}}},
        {"Backspace", 26, 26, [](EditControl& c) { chr(c, 8); }, {{3, 3}}},
        {"Return", 26, 26, [](EditControl& c) { chr(c, 13); }, {{3, -1}}},
        {"joining", 32, 32, [](EditControl& c) { chr(c, 8); }, {{3, -1}}},
        {"bare caret move", 24, 24, [](EditControl& c) { key(c, VK_RIGHT); }, {}},
        {"extending", 40, 40, [](EditControl& c) { key(c, VK_RIGHT, true); }, {{5, 5}}},
        {"extending over a line end", 46, 46, [](EditControl& c) { key(c, VK_RIGHT, true); }, {{5, 6}}},
        {"shrinking", 40, 50, [](EditControl& c) { key(c, VK_LEFT, true); }, {{6, 6}}},
        {"insert two lines", 16, 16, [](EditControl& c) { c.Insert("a\r\nb\r\n"); }, {{2, -1}}},
        // The old selection's lines, then the edited line.
        {"replace a line's bytes", 16, 22, [](EditControl& c) { c.Insert("LINE 2"); }, {{2, 2}, {2, 2}}},
        {"type over a selection", 8, 30, [](EditControl& c) { chr(c, 'z'); }, {{1, 3}, {1, -1}}},
    };
    for (const auto& c : cases) {
        e.SetText(joined_lines("line ", 10).c_str());
        e.SetSelection(c.anchor, c.caret);
        // Setting up the row reports changes too; they are dropped here.
        rec.clear();
        c.op(e);
        EXPECT_EQ(rec.changes, c.want) << c.what;
    }
}

TEST_F(EditControlTest, FrozenRedrawRepaintsOnce) {
    e.SetText(joined_lines("line ", 20).c_str());
    rec.clear();
    // From here on the reports about lines, scrolling and the caret are held back and gathered.
    send(e, WM_SETREDRAW, 0);
    EXPECT_FALSE(e.IsRedrawOn());
    e.SetSelection(8 * 4, 8 * 4);
    e.Insert("x");
    e.SetSelection(e.GetLineIndex(9), e.GetLineIndex(9));
    e.Insert("y");
    e.Scroll(0, 3);
    EXPECT_TRUE(rec.changes.empty());
    EXPECT_EQ(rec.scrolls, 0);
    EXPECT_EQ(rec.carets, 0);
    EXPECT_EQ(rec.count(EN_CHANGE), 2);  // notifications to the parent are not held
    send(e, WM_SETREDRAW, 1);
    ASSERT_EQ(rec.changes.size(), 1u);
    // The two edits merge into one range from the first changed line to the last, with the
    // untouched lines between included.
    EXPECT_EQ(rec.changes[0], std::make_pair(4, 9));
    EXPECT_EQ(rec.scrolls, 1);
    EXPECT_EQ(rec.carets, 1);
}

TEST_F(EditControlTest, ChangeNotificationAndOwnerAndViewBothHear) {
    Recorder view;
    e.SetView(&view);
    e.SetText("abc");
    rec.clear();
    view.clear();
    chr(e, 'x');
    EXPECT_EQ(rec.count(EN_CHANGE), 1);
    EXPECT_EQ(view.count(EN_CHANGE), 1);
    EXPECT_EQ(view.changes, rec.changes);
    // The view is a local object, so it is taken off before it goes out of scope.
    e.SetView(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Scrolling and keeping the caret in view

TEST_F(EditControlTest, ScrollAndFirstVisibleLine) {
    e.SetViewSize(640, 160);
    EXPECT_EQ(e.GetVisibleLines(), 10);
    e.SetText(joined_lines("line ", 100).c_str());
    rec.clear();
    e.Scroll(0, 5);
    EXPECT_EQ(e.GetFirstVisibleLine(), 5);
    EXPECT_EQ(rec.scrolls, 1);
    e.Scroll(0, -2);
    EXPECT_EQ(send(e, EM_GETFIRSTVISIBLELINE), 3);
    // Scrolling ends when the last line, 99, is the first visible one, not when it reaches the
    // bottom.
    e.Scroll(0, 99999);
    EXPECT_EQ(e.GetFirstVisibleLine(), 99);
    e.Scroll(0, -1000);
    EXPECT_EQ(e.GetFirstVisibleLine(), 0);
    // Lines to scroll down are in the low word, and so is the thumb position of the scroll bar
    // message below.
    send(e, EM_LINESCROLL, 0, MAKELONG(7, 0));
    EXPECT_EQ(e.GetFirstVisibleLine(), 7);
    send(e, WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(e.GetFirstVisibleLine(), 8);
    send(e, WM_VSCROLL, SB_PAGEUP);
    EXPECT_EQ(e.GetFirstVisibleLine(), 0);
    send(e, WM_VSCROLL, SB_THUMBTRACK, MAKELONG(42, 0));
    EXPECT_EQ(e.GetFirstVisibleLine(), 42);
    send(e, WM_VSCROLL, SB_BOTTOM);
    EXPECT_EQ(e.GetFirstVisibleLine(), 99);
    send(e, EM_SCROLL, SB_PAGEUP);
    EXPECT_EQ(e.GetFirstVisibleLine(), 90);
    send(e, EM_SCROLL, SB_LINEDOWN);
    EXPECT_EQ(e.GetFirstVisibleLine(), 91);
    // Scrolling does not move the caret.
    EXPECT_EQ(sel(e), std::make_pair(0, 0));
    // Selecting brings the caret into view.
    e.SetSelection(0, 0);
    EXPECT_EQ(e.GetFirstVisibleLine(), 0);
    int p = e.GetLineIndex(50);
    e.SetSelection(p, p);
    EXPECT_EQ(e.GetFirstVisibleLine(), 41);
    p = e.GetLineIndex(20);
    e.SetSelection(p, p);
    EXPECT_EQ(e.GetFirstVisibleLine(), 20);
    // So does typing: Return at the bottom line scrolls by one.
    p = e.GetLineIndex(29) + 2;
    e.SetSelection(p, p);
    chr(e, 13);
    EXPECT_EQ(e.GetFirstVisibleLine(), 21);
    // Deleting lines keeps the first visible line within the text.
    e.Scroll(0, 1000);
    e.SetText("a\r\nb");
    e.Scroll(0, 5);
    EXPECT_EQ(e.GetFirstVisibleLine(), 1);
    // One line is left, so the first visible line falls back from 1 to 0.
    e.DeleteSubText(0, 3);
    EXPECT_EQ(e.GetFirstVisibleLine(), 0);
}

TEST_F(EditControlTest, HorizontalScrollFollowsTheCaret) {
    e.SetViewSize(162, 160);  // 20 characters of room
    std::string line(200, 'x');
    e.SetText((line + "\r\nshort").c_str());
    EXPECT_EQ(e.GetMaxLineWidth(), 1600);
    key(e, VK_END);
    EXPECT_GT(e.GetHorizontalOffset(), 0);
    // The caret point is measured in the view, after the offset is taken off, so it has to lie
    // within the 162 pixels although the line is 1600 wide.
    POINT pt = e.GetCaretPoint();
    EXPECT_GE(pt.x, 0);
    EXPECT_LE(pt.x, 162);
    key(e, VK_HOME);
    EXPECT_EQ(e.GetHorizontalOffset(), 0);
    // Horizontal scrolling counts in average characters: 3 * 8 = 24 pixels. It stops at 0 on the
    // left and at the width of the widest line on the right.
    e.Scroll(3, 0);
    EXPECT_EQ(e.GetHorizontalOffset(), 24);
    e.Scroll(-10, 0);
    EXPECT_EQ(e.GetHorizontalOffset(), 0);
    e.Scroll(9999, 0);
    EXPECT_EQ(e.GetHorizontalOffset(), 1600);
    send(e, WM_HSCROLL, SB_LEFT);
    EXPECT_EQ(e.GetHorizontalOffset(), 0);
    // The thumb position is a column, 10, and the offset 80 pixels.
    send(e, WM_HSCROLL, SB_THUMBPOSITION, MAKELONG(10, 0));
    EXPECT_EQ(e.GetHorizontalOffset(), 80);
    // A click maps through the offset.
    click(e, WM_LBUTTONDOWN, EditControl::kLeftMargin, 0);
    click(e, WM_LBUTTONUP, EditControl::kLeftMargin, 0, 0);
    // The left edge of the view now shows column 10.
    EXPECT_EQ(e.GetCaret(), 10);
}

TEST_F(EditControlTest, RepaintRectangles) {
    e.SetViewSize(640, 160);
    e.SetText(joined_lines("line ", 50).c_str());
    e.Scroll(0, 10);
    int f, l;
    e.GetVisibleRange(f, l);
    EXPECT_EQ(f, 10);
    EXPECT_EQ(l, 19);
    RECT r = e.LinesRect(12, 13);
    EXPECT_EQ(r.top, 32);
    EXPECT_EQ(r.bottom, 64);
    EXPECT_EQ(r.right, 640);
    // A last line of -1 reaches to the bottom of the view, and a first line of -1 as well covers
    // the whole view.
    r = e.LinesRect(15, -1);
    EXPECT_EQ(r.top, 80);
    EXPECT_EQ(r.bottom, 160);
    r = e.LinesRect(2, 3);  // above the view
    // Lines that are out of view give a rectangle without height, so nothing gets repainted for
    // them.
    EXPECT_EQ(r.top, r.bottom);
    r = e.LinesRect(-1, -1);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 160);
}

// ---------------------------------------------------------------------------------------------
// Messages

TEST_F(EditControlTest, EditMessages) {
    char text[] = "ab\r\ncde\r\nf";
    send(e, WM_SETTEXT, 0, 0, text);
    EXPECT_EQ(send(e, WM_GETTEXTLENGTH), 10);
    char buf[6];
    // The size includes the terminator, so 6 bytes give 5 of text.
    EXPECT_EQ(send(e, WM_GETTEXT, sizeof buf, 0, buf), 5);
    EXPECT_STREQ(buf, "ab\r\nc");
    EXPECT_EQ(send(e, EM_GETLINECOUNT), 3);
    EXPECT_EQ(send(e, EM_LINEINDEX, 1), 4);
    EXPECT_EQ(send(e, EM_LINEINDEX, 5), -1);
    EXPECT_EQ(send(e, EM_LINELENGTH, 5), 3);  // by position
    EXPECT_EQ(send(e, EM_LINEFROMCHAR, 9), 2);
    send(e, EM_SETSEL, 0, MAKELONG(5, 2));
    // The selection was made from 5 back to 2; the answer has the smaller end in the low word.
    EXPECT_EQ(send(e, EM_GETSEL), MAKELONG(2, 5));
    EXPECT_EQ(send(e, EM_LINEFROMCHAR, static_cast<UINT>(-1)), 0);  // the caret is at 2
    // 0xFFFF is -1 in 16 bits and asks for the caret's line just as the full -1 does.
    EXPECT_EQ(send(e, EM_LINEINDEX, 0xFFFF), 0);
    char repl[] = "ZZ";
    // The bytes from 2 to 5, a CR LF and the "c", are replaced, so the first two lines join.
    send(e, EM_REPLACESEL, 0, 0, repl);
    EXPECT_EQ(e.GetText(), "abZZde\r\nf");
    EXPECT_EQ(send(e, EM_CANUNDO), 1);
    EXPECT_EQ(send(e, EM_UNDO), 1);
    EXPECT_EQ(e.GetText(), "ab\r\ncde\r\nf");
    // This is the second undo in a row and therefore redoes the replacement.
    send(e, WM_UNDO);
    EXPECT_EQ(e.GetText(), "abZZde\r\nf");
    send(e, EM_EMPTYUNDOBUFFER);
    EXPECT_EQ(send(e, EM_CANUNDO), 0);
    send(e, EM_SETSEL, 0, MAKELONG(0, 2));
    send(e, WM_COPY);
    EXPECT_EQ(ClipboardGetText(), "ab");
    send(e, WM_CUT);
    EXPECT_EQ(e.GetText(), "ZZde\r\nf");
    send(e, EM_SETSEL, 0, MAKELONG(-1, -1));
    send(e, WM_PASTE);
    EXPECT_EQ(e.GetText(), "ZZde\r\nfab");
    send(e, EM_SETSEL, 0, MAKELONG(0, 2));
    send(e, WM_CLEAR);
    EXPECT_EQ(e.GetText(), "de\r\nfab");
    send(e, WM_KEYUP, VK_RIGHT, 0xC14D0001);  // accepted, nothing to do
    EXPECT_EQ(e.GetText(), "de\r\nfab");
    // Without a text in Handle the message empties the control.
    send(e, WM_SETTEXT);
    EXPECT_EQ(e.GetTextLength(), 0);
}

// ---------------------------------------------------------------------------------------------
// A UTF-8 text: a (1 byte), é (2), 漢 (3, two columns), b; 8 pixels a column by default.

TEST_F(EditControlTest, Utf8KeysStepOverWholeCharacters) {
    e.SetUtf8(true);
    // The literal is in two parts because "b" is a hex digit and would be read as part of the
    // escape before it.
    e.SetText(
        "a\xc3\xa9\xe6\xbc\xa2"
        "b");
    // Byte positions behind each character: 1, then 1 + 2, then 3 + 3, then 7. The last Right
    // finds the end and stays.
    const int right[] = {1, 3, 6, 7, 7};
    for (int want : right) {
        send(e, WM_KEYDOWN, VK_RIGHT, kRightData);
        EXPECT_EQ(sel(e), std::make_pair(want, want));
    }
    const int left[] = {6, 3, 1, 0, 0};
    for (int want : left) {
        send(e, WM_KEYDOWN, VK_LEFT, 0x014B0001);
        EXPECT_EQ(sel(e), std::make_pair(want, want));
    }
    // A position inside a sequence stands for its start, for both ends of a selection.
    e.SetSelection(2, 5);
    EXPECT_EQ(sel(e), std::make_pair(1, 3));
    send(e, EM_SETSEL, 0, MAKELONG(4, 4));
    EXPECT_EQ(sel(e), std::make_pair(3, 3));
    // Backspace and Delete take a whole character.
    e.SetSelection(6, 6);
    send(e, WM_CHAR, VK_BACK, 0x000E0001);
    EXPECT_EQ(e.GetText(),
              "a\xc3\xa9"
              "b");
    e.SetSelection(1, 1);
    send(e, WM_KEYDOWN, VK_DELETE, 0x01530001);
    EXPECT_EQ(e.GetText(), "ab");
    // A typed character goes in as its UTF-8 bytes; a C1 control types nothing.
    send(e, WM_CHAR, 0x6F22, 0);
    send(e, WM_CHAR, 0x1F600, 0);
    send(e, WM_CHAR, 0x85, 0);
    EXPECT_EQ(e.GetText(),
              "a\xe6\xbc\xa2\xf0\x9f\x98\x80"
              "b");
    EXPECT_EQ(sel(e), std::make_pair(8, 8));
}

TEST_F(EditControlTest, Utf8WidthsAndTheMouse) {
    e.SetUtf8(true);
    e.SetText(
        "a\xc3\xa9\xe6\xbc\xa2"
        "b\xcc\x81!");  // b with a combining acute, then !
    EXPECT_EQ(e.XOfPos(1), 8);
    EXPECT_EQ(e.XOfPos(3), 16);
    // 8 + 8 + 16: the third character takes two columns. The "b" adds 8 and its combining mark
    // nothing, so position 9 is at 40.
    EXPECT_EQ(e.XOfPos(6), 32);
    EXPECT_EQ(e.XOfPos(9), 40);  // the mark takes no width
    const int m = EditControl::kLeftMargin;
    // The wide character covers 16 to 32, and its middle, 24, decides: 20 and 23 go to its start,
    // 3, and 25 to its end, 6. 35 is in the left half of the "b" and goes to 6. A click never
    // lands between the letter and its mark.
    const std::pair<int, int> clicks[] = {{m + 20, 3}, {m + 23, 3}, {m + 25, 6}, {m + 41, 9}, {m + 35, 6}};
    for (const auto& c : clicks) {
        click(e, WM_LBUTTONDOWN, c.first, 0);
        click(e, WM_LBUTTONUP, c.first, 0, 0);
        EXPECT_EQ(sel(e), std::make_pair(c.second, c.second)) << c.first;
    }
    // The mark goes with its letter.
    e.SetSelection(6, 6);
    send(e, WM_KEYDOWN, VK_RIGHT, kRightData);
    EXPECT_EQ(sel(e), std::make_pair(9, 9));
}

// Text edited as Windows-1252 bytes can leave the buffer's gap inside a sequence; widths are
// the same wherever the gap is.
TEST_F(EditControlTest, Utf8WidthsAcrossTheGap) {
    const std::string text = "\xe6\xbc\xa2\xe5\xad\x97\xc3\xa9";  // 漢字é
    for (int gap = 0; gap <= static_cast<int>(text.size()); ++gap) {
        SCOPED_TRACE(gap);
        // In UTF-8 mode a position inside a sequence is moved to its start, so the gap could not
        // be placed there. As plain bytes each position is allowed.
        e.SetUtf8(false);
        e.SetText(text.c_str());
        e.SetSelection(gap, gap);
        e.Insert("x");
        send(e, WM_CHAR, VK_BACK, 0x000E0001);  // the gap stays at gap
        ASSERT_EQ(e.GetText(), text);
        // Switching the mode keeps the text and leaves the gap where it is, so the widths below
        // have to be measured around it.
        e.SetUtf8(true);
        // Two wide characters and a narrow one: 16 + 16 + 8.
        EXPECT_EQ(e.XOfPos(static_cast<int>(text.size())), 40);
        EXPECT_EQ(e.XOfPos(3), 16);
    }
}

// ---------------------------------------------------------------------------------------------
// The view

class EditViewTest : public ::testing::Test {
protected:
    // The sink takes the messages the view makes out of Qt events. While it is set they are
    // recorded in got and do not reach the model; tests that need the model to react clear the
    // sink or change the model directly.
    void SetUp() override {
        for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU}) SetKeyDown(vk, false);
        view = new EditView(&model);
        view->resize(320, 240);
        view->show();
        view->setSink([this](TMessage& m) { got.push_back(m); });
    }
    void TearDown() override {
        // The view refers to the model, so it is deleted here, while the members still exist. A
        // test that gave the view a parent has to take it back first, or the parent would delete
        // it too.
        delete view;
        for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU}) SetKeyDown(vk, false);
    }
    // The view inside a window, shown: it paints into the window's backing store.
    void showInWindow(QWidget& top) {
        top.resize(360, 280);
        view->setParent(&top);
        // The offset makes a mix-up of view and window coordinates visible.
        view->move(11, 13);
        top.show();
        // Painting to the screen needs an exposed window. The loop waits for that, but for no more
        // than 20 rounds of events.
        for (int i = 0; i < 20 && !top.windowHandle()->isExposed(); ++i) QCoreApplication::processEvents();
    }
    void press(int key, Qt::KeyboardModifiers mods, const QString& text = QString()) {
        // sendEvent delivers at once, so the resulting messages are in got when the helper
        // returns.
        QKeyEvent ev(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(view, &ev);
    }
    void release(int key, Qt::KeyboardModifiers mods, const QString& text = QString()) {
        QKeyEvent ev(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(view, &ev);
    }
    std::vector<TMessage> of(UINT message) const {
        std::vector<TMessage> out;
        for (const auto& m : got)
            if (m.Message == message) out.push_back(m);
        return out;
    }
    EditControl model;
    EditView* view = nullptr;
    std::vector<TMessage> got;
};

TEST_F(EditViewTest, PaintsTextSelectionAndMarks) {
    view->setColors(RGB(0, 0, 0), RGB(255, 255, 255));
    model.SetText("MMMM WWWW\r\na\rb\nc\x01\t\xE9\x80\r\nthird line");
    QImage img = view->grab().toImage();
    const int lh = model.GetLineHeight();
    // Counts dark pixels in a rectangle. Glyph shapes differ from font to font, so the test asks
    // whether something was drawn there and not what it looks like.
    auto darkIn = [&](const QImage& im, QRect r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += qGray(im.pixel(x, y)) < 100;
        return n;
    };
    EXPECT_GT(darkIn(img, QRect(2, 0, model.XOfPos(4), lh)), 0);                      // the Ms
    EXPECT_EQ(qGray(img.pixel(view->textArea().width() - 5, 2 * lh + lh / 2)), 255);  // right of the text
    // The lone CR, LF and the control byte are drawn as marks.
    for (int pos : {12, 14, 16}) {
        POINT p = model.PointFromPos(pos);
        int w = model.XOfPos(pos + 1) - model.XOfPos(pos);
        EXPECT_GT(darkIn(img, QRect(p.x, p.y, w, lh)), 0) << "byte at " << pos;
    }
    // A selection is drawn inverted.
    model.SetSelection(0, 4);
    img = view->grab().toImage();
    POINT p = model.PointFromPos(0);
    int selectedDark = darkIn(img, QRect(p.x, p.y, model.XOfPos(4), lh));
    // With the colours exchanged the background is the dark part, so more than half of the area
    // has to be dark.
    EXPECT_GT(selectedDark, model.XOfPos(4) * lh / 2);
    // The scroll bars follow the model.
    model.SetText(joined_lines("line ", 100).c_str());
    model.Scroll(0, 10);
    // Its range ends where the last page begins.
    EXPECT_EQ(view->verticalBar()->maximum(), 100 - model.GetVisibleLines());
    EXPECT_EQ(view->verticalBar()->value(), 10);
    view->grab();
}

// A text shorter than the window has nothing to scroll through: both thumbs fill their tracks
// (the range is one position); scrolled past the end, the range reaches to where the view is.
TEST_F(EditViewTest, ScrollBarsOfATextShorterThanTheWindow) {
    model.SetText("ab\r\ncd");
    QScrollBar* v = view->verticalBar();
    QScrollBar* h = view->horizontalBar();
    EXPECT_EQ(v->maximum(), 0);
    EXPECT_EQ(v->value(), 0);
    EXPECT_EQ(h->maximum(), 0);
    EXPECT_EQ(h->value(), 0);
    // The text has two lines, so this puts the last one on top. The range grows from 0 to 1 so
    // that the bar can stand where the view is.
    model.Scroll(0, 1);
    EXPECT_EQ(v->maximum(), 1);
    EXPECT_EQ(v->value(), 1);
    // Lines wider than the view: the horizontal range ends where the last page of columns begins.
    model.SetText(std::string(200, 'x').c_str());
    const int columns = view->textArea().width() / model.GetAveCharWidth();
    // Rounded up to whole characters, so that a part of a column at the right end can still be
    // scrolled to.
    const int chars = (model.GetMaxLineWidth() + model.GetAveCharWidth() - 1) / model.GetAveCharWidth();
    EXPECT_EQ(h->maximum(), chars - columns);
    EXPECT_EQ(h->pageStep(), columns);
}

// Byte cells copied into the picture give the pixels drawing every glyph gives: plain and
// selected text, marks, a tab and a Windows-1252 letter, whole and cut by the painted part, at an
// offset in the picture; also for a UTF-8 text, whose other characters are glyphs.
TEST_F(EditViewTest, CellsCopiedIntoThePictureLookLikeTheGlyphsDrawn) {
    view->setColors(RGB(20, 30, 40), RGB(250, 240, 200));
    // Paints the view once with copied cells or once with drawn glyphs, then switches the cells
    // back on, because the switch is shared beyond this view.
    auto paint = [&](bool cells, QPoint at, const QRegion& part) {
        edit_view_test::glyphCells(cells);
        // The picture is larger than the view by the largest offset used. Red is neither of the
        // view's colours, so places that were not painted stay recognizable.
        QImage img(view->size() + QSize(7, 9), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::red);
        view->render(&img, at, part);
        view->render(&img, at, part);  // the first paint of a view draws every glyph
        edit_view_test::glyphCells(true);
        return img;
    };
    const int lh = model.GetLineHeight();
    const struct {
        const char* text;
        bool utf8;
    } texts[] = {{"MMMM WWWW il|\r\na\rb\nc\x01\t\xE9\x80 jg_Q@\r\na__b jj x_j www\r\nlast", false},
                 {"gr\xC3\xBC\xC3\x9F e\xCC\x81 \xE2\x82\xAC \xE4\xB8\xAD x\tq\r\nnext", true}};
    for (const auto& t : texts) {
        model.SetUtf8(t.utf8);
        model.SetText(t.text);
        model.SetSelection(3, 12);
        // The small part starts and ends inside characters, so cells have to be cut at its edges.
        for (const QRegion& part : {QRegion(view->rect()), QRegion(QRect(5, 1, 23, lh + 3))}) {
            for (QPoint at : {QPoint(0, 0), QPoint(7, 9)}) {
                const long before = edit_view_test::cellsCopied();
                QImage cells = paint(true, at, part);
                // Without this check the comparison could pass although both pictures were drawn
                // glyph by glyph.
                EXPECT_GT(edit_view_test::cellsCopied(), before) << t.text;
                EXPECT_TRUE(cells == paint(false, at, part)) << t.text << " at " << at.x() << "," << at.y();
            }
        }
    }
    // New colours: cells of the old ones are not used.
    view->setColors(RGB(200, 0, 0), RGB(0, 0, 90));
    EXPECT_TRUE(paint(true, QPoint(), view->rect()) == paint(false, QPoint(), view->rect()));
    model.SetUtf8(false);
}

// The same in a window, where the view paints into its window's backing store, the view placed
// inside the window: its picture as the window shows it.
TEST_F(EditViewTest, CellsInTheWindowLookLikeTheGlyphsDrawn) {
    QWidget top;
    showInWindow(top);
    view->setColors(RGB(20, 30, 40), RGB(250, 240, 200));
    model.SetText("www_j wide w\r\nMMMM WWWW il|\r\na\rb\nc\x01\t\xE9\x80 jg_Q@ yw\r\na__b jj x_j\r\nlast");
    model.SetSelection(4, 16);
    auto shot = [&](bool cells) {
        edit_view_test::glyphCells(cells);
        // Painted twice, since cells are used from the second paint of a view on.
        view->repaint();
        view->repaint();
        edit_view_test::glyphCells(true);
        return top.screen()->grabWindow(top.winId()).toImage();
    };
    const long before = edit_view_test::cellsCopied();
    QImage cells = shot(true);
    EXPECT_GT(edit_view_test::cellsCopied(), before);
    QImage glyphs = shot(false);
    // Two null pictures would compare equal, so one of them is checked to be real.
    EXPECT_FALSE(glyphs.isNull());
    EXPECT_TRUE(cells == glyphs);
    // The window is destroyed at the end of the test and would take its child along, which
    // TearDown deletes itself.
    view->setParent(nullptr);
}

// A paint of a region of several rectangles leaves every character outside them as it was: the
// glyphs the painter draws (UTF-8 letters) are not wiped in the rest of the region's bounds.
TEST_F(EditViewTest, APaintOfSeveralRectanglesKeepsWhatLiesBetweenThem) {
    QWidget top;
    showInWindow(top);
    model.SetUtf8(true);
    model.SetText("\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f e oao \xce\xb1\xce\xb2\r\nline two\r\nline three");
    // As above, the second paint brings the view to its settled state before the picture to
    // compare with is taken.
    view->repaint();
    view->repaint();
    const QImage whole = top.screen()->grabWindow(top.winId()).toImage();
    const int lh = model.GetLineHeight();
    // One rectangle lies in the first line far to the right, the other in the third at the left.
    // Their common bounds cover much of the text in between, which the paint must leave alone.
    const QRegion apart = QRegion(200, 0, 20, lh) + QRegion(0, 2 * lh, 20, lh);
    view->repaint(apart);
    EXPECT_TRUE(top.screen()->grabWindow(top.winId()).toImage() == whole);
    view->setParent(nullptr);
}

// Keys that type characters are the view's own; others may still be the window's shortcuts.
TEST_F(EditViewTest, TypingKeysAreNotLookedUpAsShortcuts) {
    // A key is taken when it brings a printable character without Ctrl or Alt. Escape and
    // Backspace bring text too, but control characters, so a window may still use them as
    // shortcuts.
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        bool taken;
    } cases[] = {
        {Qt::Key_X, Qt::NoModifier, "x", true},          {Qt::Key_X, Qt::ShiftModifier, "X", true},
        {Qt::Key_Space, Qt::NoModifier, " ", true},      {Qt::Key_E, Qt::NoModifier, "\xC3\xA9", true},
        {Qt::Key_F1, Qt::NoModifier, "", false},         {Qt::Key_S, Qt::ControlModifier, "\x13", false},
        {Qt::Key_F, Qt::AltModifier, "f", false},        {Qt::Key_Space, Qt::AltModifier, " ", false},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", false}, {Qt::Key_Backspace, Qt::NoModifier, "\b", false},
    };
    for (const auto& c : cases) {
        // Qt sends this event before it looks for a shortcut. Accepting it claims the key for the
        // widget, which then gets an ordinary key press.
        QKeyEvent ev(QEvent::ShortcutOverride, c.key, c.mods, QString::fromUtf8(c.text));
        // Cleared first, so that an accepted event was accepted by the view.
        ev.ignore();
        QApplication::sendEvent(view, &ev);
        EXPECT_EQ(ev.isAccepted(), c.taken) << c.text;
    }
}

TEST_F(EditViewTest, MetricsComeFromTheFont) {
    QFont f = view->font();
    // A size other than the initial one shows that the metrics are taken again when the font
    // changes.
    f.setPointSize(f.pointSize() + 6);
    view->setFont(f);
    QFontMetrics fm(view->font());
    EXPECT_EQ(model.GetLineHeight(), fm.lineSpacing());
    EXPECT_EQ(model.GetAveCharWidth(), fm.averageCharWidth());
    EXPECT_EQ(model.GetByteWidth('M'), fm.horizontalAdvance(QChar('M')));
    // The byte 0xE9 is measured as the character U+00E9, which has the same value in Windows-1252.
    EXPECT_EQ(model.GetByteWidth(0xE9), fm.horizontalAdvance(QChar(0xE9)));
    QRect a = view->textArea();
    EXPECT_EQ(model.GetViewWidth(), a.width());
    EXPECT_EQ(model.GetViewHeight(), a.height());
    EXPECT_EQ(model.GetVisibleLines(), a.height() / fm.lineSpacing());
}

// In a font whose characters are all as wide, a tab stop is Tab characters: "\tX" and Tab
// spaces then "X" put both X in one column, also where the font's average width differs from
// its characters' (as in a mono face that does not say it is one).
TEST_F(EditViewTest, TabStopsAreWholeCharactersOfAFixedWidthFont) {
    for (const char* family : {"DejaVu Sans Mono", "WenQuanYi Micro Hei Mono"}) {
        for (int points : {9, 11, 12, 16}) {
            QFont f(family);
            f.setPointSize(points);
            view->setFont(f);
            QFontMetrics fm(view->font());
            // Qt replaces a family that is not installed, so a failure names the font really in
            // use.
            SCOPED_TRACE(QFontInfo(view->font()).family().toStdString() + " " + std::to_string(points));
            const int cell = fm.horizontalAdvance(QLatin1Char('0'));
            EXPECT_EQ(model.GetAveCharWidth(), cell);
            for (int tab : {8, 4}) {
                // Tab stops are set in dialog units, four to a character.
                model.SetTabStops(4 * tab);
                model.SetText(("\tX\r\n" + std::string(static_cast<size_t>(tab), ' ') + "X").c_str());
                EXPECT_EQ(model.GetTabWidth(), tab * cell) << tab;
                // Compares the X behind the tab on the first line with the X behind the same
                // number of blanks on the second.
                EXPECT_EQ(model.XOfPos(1), model.XOfPos(model.GetLineIndex(1) + tab)) << tab;
            }
        }
    }
}

TEST_F(EditViewTest, KeyBecomesKeyDownAndCharWithKeyData) {
    press(Qt::Key_A, Qt::NoModifier, "a");
    release(Qt::Key_A, Qt::NoModifier, "a");
    // One key makes three messages: down and character from the press, up from the release.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].Message, WM_KEYDOWN);
    EXPECT_EQ(got[0].WParam, static_cast<UINT>('A'));
    EXPECT_EQ(got[0].LParam, 0x001E0001);  // repeat 1, scan code of A
    EXPECT_EQ(got[1].Message, WM_CHAR);
    EXPECT_EQ(got[1].WParam, static_cast<UINT>('a'));
    EXPECT_EQ(got[1].LParam, 0x001E0001);
    EXPECT_EQ(got[2].Message, WM_KEYUP);
    // Compared unsigned, because the two top bits of a key-up, previously down and now released,
    // make the value negative.
    EXPECT_EQ(static_cast<DWORD>(got[2].LParam), 0xC01E0001u);
}

TEST_F(EditViewTest, KeyTable) {
    // A vk of 0 means that no WM_KEYDOWN is expected, just characters.
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        UINT vk;
        DWORD data;
        std::vector<UINT> chars;
    };
    // An arrow key is extended on its own but not on the keypad, while Enter is extended on the
    // keypad alone. Ctrl+F gives character 6 whether or not Qt supplies the text. Delete gives no
    // character although Qt supplies one. "!" is reported as the key "1" on which it sits.
    const Case cases[] = {
        {Qt::Key_F, Qt::ControlModifier, "", 'F', 0x00210001, {6}},  // made from key and Ctrl
        {Qt::Key_F, Qt::ControlModifier, "\x06", 'F', 0x00210001, {6}},
        {Qt::Key_Right, Qt::NoModifier, "", VK_RIGHT, 0x014D0001, {}},  // extended
        {Qt::Key_Left, Qt::NoModifier, "", VK_LEFT, 0x014B0001, {}},
        {Qt::Key_Home, Qt::NoModifier, "", VK_HOME, 0x01470001, {}},
        {Qt::Key_End, Qt::NoModifier, "", VK_END, 0x014F0001, {}},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", VK_BACK, 0x000E0001, {8}},
        {Qt::Key_Return, Qt::NoModifier, "\r", VK_RETURN, 0x001C0001, {13}},
        {Qt::Key_Space, Qt::NoModifier, " ", VK_SPACE, 0x00390001, {32}},
        {Qt::Key_Delete, Qt::NoModifier, "\x7f", VK_DELETE, 0x01530001, {}},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", VK_ESCAPE, 0x00010001, {27}},
        {Qt::Key_A, Qt::ShiftModifier, "A", 'A', 0x001E0001, {'A'}},
        {Qt::Key_Exclam, Qt::ShiftModifier, "!", '1', 0x00020001, {'!'}},
        {Qt::Key_Eacute, Qt::NoModifier, "\xC3\xA9", 0, 0, {0xE9}},
        {Qt::Key_Left, Qt::KeypadModifier, "", VK_LEFT, 0x004B0001, {}},  // keypad: not extended
        {Qt::Key_4, Qt::KeypadModifier, "4", VK_NUMPAD0 + 4, 0x004B0001, {'4'}},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", VK_RETURN, 0x011C0001, {13}},
    };
    for (const auto& c : cases) {
        got.clear();
        press(c.key, c.mods, QString::fromUtf8(c.text));
        auto downs = of(WM_KEYDOWN);
        if (c.vk) {
            ASSERT_EQ(downs.size(), 1u) << c.key;
            EXPECT_EQ(downs[0].WParam, c.vk) << c.key;
            EXPECT_EQ(static_cast<DWORD>(downs[0].LParam), c.data) << std::hex << c.key;
        } else {
            EXPECT_TRUE(downs.empty());
        }
        auto chars = of(WM_CHAR);
        std::vector<UINT> cs;
        for (const auto& m : chars) cs.push_back(m.WParam);
        EXPECT_EQ(cs, c.chars) << c.key;
        release(c.key, c.mods);
    }
}

TEST_F(EditViewTest, ModifiersAloneOnlySetTheKeyStateTable) {
    // Qt names a modifier in mods from the next event on, so the press has to be recognized by its
    // key. In the same way the release still carries the modifier and must clear it all the same.
    press(Qt::Key_Shift, Qt::NoModifier);
    EXPECT_TRUE(got.empty());
    // A key that is down has the top bit of its state set, which makes the value negative.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    release(Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    press(Qt::Key_Control, Qt::NoModifier);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    release(Qt::Key_Control, Qt::ControlModifier);
    press(Qt::Key_Alt, Qt::NoModifier);
    release(Qt::Key_Alt, Qt::AltModifier);
    EXPECT_TRUE(got.empty());
    // Caps Lock's toggled state.
    SetKeyToggled(VK_CAPITAL, false);
    press(Qt::Key_CapsLock, Qt::NoModifier);
    release(Qt::Key_CapsLock, Qt::NoModifier);
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    // The letter tells the real state: a small "b" without Shift corrects the toggle to off, and
    // the capital below sets it again.
    press(Qt::Key_B, Qt::NoModifier, "b");  // lower case without Shift: Caps Lock is off
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
    press(Qt::Key_B, Qt::NoModifier, "B");
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    SetKeyToggled(VK_CAPITAL, false);
    // Shift held with a key is in the table while the control handles it.
    bool shiftSeen = false;
    // The table is read inside the sink, since after the press it could have changed already.
    view->setSink([&](TMessage& m) {
        if (m.Message == WM_KEYDOWN) shiftSeen = GetKeyState(VK_SHIFT) < 0;
    });
    press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(shiftSeen);
}

TEST_F(EditViewTest, CharactersOutsideWindows1252AreRefusedWithABeep) {
    ScriptedInteraction user;
    // A Cyrillic letter has no byte in Windows-1252, so no WM_CHAR is sent.
    press(Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x0416)));
    EXPECT_TRUE(of(WM_CHAR).empty());
    EXPECT_EQ(user.beeps, 1);
    got.clear();
    press(Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x20AC)));  // the euro sign is 0x80
    ASSERT_EQ(of(WM_CHAR).size(), 1u);
    EXPECT_EQ(of(WM_CHAR)[0].WParam, 0x80u);
    EXPECT_EQ(user.beeps, 1);
}

// In a UTF-8 text a typed character is sent as itself, one beyond the 16 bits too.
TEST_F(EditViewTest, CharactersOfAUtf8TextAreSentAsThemselves) {
    ScriptedInteraction user;
    model.SetUtf8(true);
    press(Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x6F22)));
    // Qt holds this character as two 16-bit units; they have to arrive joined in one message.
    press(Qt::Key_unknown, Qt::NoModifier, QString::fromUcs4(U"\U0001F600", 1));
    ASSERT_EQ(of(WM_CHAR).size(), 2u);
    EXPECT_EQ(of(WM_CHAR)[0].WParam, 0x6F22u);
    EXPECT_EQ(of(WM_CHAR)[1].WParam, 0x1F600u);
    EXPECT_EQ(user.beeps, 0);
}

// A UTF-8 text paints its characters, a wide one over two columns.
TEST_F(EditViewTest, PaintsUtf8Characters) {
    view->setColors(RGB(0, 0, 0), RGB(255, 255, 255));
    model.SetUtf8(true);
    // The characters start at the bytes 0, 2 and 6, with a blank at 5.
    model.SetText("\xc3\xa9\xe6\xbc\xa2 \xd0\x94");  // é 漢 Д
    QImage img = view->grab().toImage();
    const int lh = model.GetLineHeight();
    auto darkIn = [&](QRect r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += qGray(img.pixel(x, y)) < 100;
        return n;
    };
    for (int pos : {0, 2, 6}) {
        POINT p = model.PointFromPos(pos);
        // NextCharPos steps over the whole character; pos + 1 would lie inside its sequence and
        // give no width.
        int w = model.XOfPos(model.NextCharPos(pos)) - model.XOfPos(pos);
        EXPECT_GT(w, 0);
        EXPECT_GT(darkIn(QRect(p.x, p.y, w, lh)), 0) << "character at " << pos;
    }
    EXPECT_GT(model.XOfPos(5) - model.XOfPos(2), model.XOfPos(2) - model.XOfPos(0));  // 漢 is wide
}

TEST_F(EditViewTest, TabIsACharacterNotAFocusMove) {
    QWidget parent;
    auto* other = new QWidget(&parent);
    // A sibling that accepts the focus gives Tab somewhere to go, so keeping the focus means
    // something.
    other->setFocusPolicy(Qt::StrongFocus);
    view->setParent(&parent);
    parent.show();
    view->show();
    // A widget gets the focus only in an active window.
    QApplication::setActiveWindow(&parent);
    view->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), view);
    QKeyEvent ev(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
    QApplication::sendEvent(view, &ev);
    ASSERT_EQ(of(WM_CHAR).size(), 1u);
    EXPECT_EQ(of(WM_CHAR)[0].WParam, 9u);
    EXPECT_EQ(QApplication::focusWidget(), view);
    view->setParent(nullptr);
}

TEST_F(EditViewTest, MouseBecomesButtonMessages) {
    // In a Qt mouse event the first button is the one that changed and the second value the
    // buttons held. The flags in WParam follow the held ones: a move names no button but still has
    // MK_LBUTTON, and the release leaves 0.
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(21, 18), QPointF(21, 18), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &down);
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 19), QPointF(30, 19), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(30, 19), QPointF(30, 19), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(view, &up);
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(5, 6), QPointF(5, 6), Qt::RightButton,
                      Qt::RightButton, Qt::ShiftModifier);
    QApplication::sendEvent(view, &right);
    QMouseEvent middle(QEvent::MouseButtonPress, QPointF(7, 20), QPointF(7, 20), Qt::MiddleButton,
                       Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(view, &middle);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].Message, WM_LBUTTONDOWN);
    EXPECT_EQ(got[0].LParam, MAKELONG(21, 18));
    EXPECT_EQ(got[0].WParam, MK_LBUTTON);
    EXPECT_EQ(got[1].Message, WM_MOUSEMOVE);
    EXPECT_EQ(got[1].LParam, MAKELONG(30, 19));
    EXPECT_EQ(got[1].WParam, MK_LBUTTON);
    EXPECT_EQ(got[2].Message, WM_LBUTTONUP);
    EXPECT_EQ(got[2].WParam, 0u);
    EXPECT_EQ(got[3].Message, WM_RBUTTONDOWN);
    EXPECT_EQ(got[3].WParam, MK_RBUTTON | MK_SHIFT);
    EXPECT_EQ(got[4].Message, WM_MBUTTONDOWN);
    EXPECT_EQ(got[4].LParam, MAKELONG(7, 20));
    EXPECT_EQ(got[4].WParam, MK_MBUTTON);
}

TEST_F(EditViewTest, DefaultSinkDrivesTheModel) {
    // Clearing the sink brings back the default route, in which the view hands its messages to the
    // model.
    view->setSink(nullptr);
    model.SetText("bc");
    press(Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_EQ(model.GetText(), "abc");
    press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(sel(model), std::make_pair(1, 2));
    // A click places the caret.
    model.SetSelection(0, 0);
    POINT p = model.PointFromPos(3);
    // Two pixels down, so the point is inside the line.
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(p.x, p.y + 2), QPointF(p.x, p.y + 2), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(p.x, p.y + 2), QPointF(p.x, p.y + 2), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &up);
    EXPECT_EQ(sel(model), std::make_pair(3, 3));
    // The scroll bar scrolls the model through the same path.
    model.SetText(joined_lines("line ", 100).c_str());
    view->verticalBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(model.GetFirstVisibleLine(), 1);
    EXPECT_EQ(view->verticalBar()->value(), 1);
}

// Which parts of the view its paints cover, pumped until nothing is pending.
class PaintLog : public QObject {
public:
    // As an event filter the log sees the events before the widget does.
    explicit PaintLog(QWidget* w) : widget_(w) { w->installEventFilter(this); }
    std::vector<QRect> paints;
    void pump() {
        // Several rounds, because a paint may ask for another one that arrives with the next
        // round.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == widget_ && e->type() == QEvent::Paint)
            paints.push_back(static_cast<QPaintEvent*>(e)->rect());
        // Returning false lets the event go on to the widget, which still has to paint.
        return false;
    }

private:
    QWidget* widget_;
};

// The hook is a plain function and cannot capture anything, so the log and the result pass through
// globals. -1 means the hook has not run after an input.
int paints_at_hook = -1;
const PaintLog* hook_log = nullptr;
void count_paints_at_hook(bool after_input) {
    if (after_input && hook_log) paints_at_hook = static_cast<int>(hook_log->paints.size());
}

// What an input event changed is painted before the input hook runs (the hook may wait for the disk).
TEST_F(EditViewTest, TheInputHookRunsAfterTheInputsPaint) {
    model.SetText("abc");
    PaintLog log(view);
    log.pump();
    log.paints.clear();
    view->setSink([this](TMessage& m) {
        got.push_back(m);
        // The sink keeps the character from the model, so it asks for the repaint itself, as a
        // changed text would.
        if (m.Message == WM_CHAR) view->update(view->textArea());
    });
    hook_log = &log;
    SetInputHandledHook(count_paints_at_hook);
    press(Qt::Key_X, Qt::NoModifier, "x");
    // The hook is global, and the log it reads is a local of this test, so both are taken back
    // before the test ends.
    SetInputHandledHook(nullptr);
    hook_log = nullptr;
    ASSERT_FALSE(of(WM_CHAR).empty());
    EXPECT_GE(paints_at_hook, 1);
}

TEST_F(EditViewTest, ColoursChosenAtThePaintServeThatPaint) {
    model.SetText("abc");
    PaintLog log(view);
    log.pump();
    log.paints.clear();
    // The callback runs when a paint is due and may still change the colours for it.
    view->setBeforePaint([this] { view->setColors(RGB(0, 0, 0), RGB(0, 0, 255)); });
    view->update(view->textArea());
    log.pump();
    ASSERT_EQ(log.paints.size(), 1u);  // no second paint for the new colours
    QImage img = view->grab().toImage();
    EXPECT_EQ(img.pixelColor(view->textArea().width() - 5, 5), QColor(0, 0, 255));
    // A paint of a part asks for the rest to be painted in them.
    view->setBeforePaint([this] { view->setColors(RGB(0, 0, 0), RGB(0, 255, 0)); });
    // The whole area has been painted in blue. After the small paint the rest still shows the old
    // colour, so a second paint has to cover the full text area.
    log.paints.clear();
    view->update(QRect(0, 0, 10, 10));
    log.pump();
    ASSERT_EQ(log.paints.size(), 2u);
    EXPECT_EQ(log.paints[1], view->textArea());
}

TEST_F(EditViewTest, TheFocusRepaintsTheCaretAlone) {
    model.SetText("abc");
    PaintLog log(view);
    view->activateWindow();
    QApplication::setActiveWindow(view);
    // The focus is given up first, so that setFocus below is a real change and causes a paint.
    view->clearFocus();
    log.pump();
    log.paints.clear();
    view->setFocus();
    log.pump();
    ASSERT_TRUE(view->hasFocus());
    ASSERT_FALSE(log.paints.empty());
    POINT c = model.GetCaretPoint();
    // The caret is narrow; a wider rectangle would mean that text was repainted with it.
    for (const QRect& r : log.paints) EXPECT_LE(r.width(), 8) << "a paint " << r.width() << "x" << r.height();
    EXPECT_TRUE(log.paints[0].contains(QPoint(c.x, c.y)));
}

TEST_F(EditViewTest, AFontIsMeasuredOnce) {
    QFont f = view->font();
    f.setPointSize(f.pointSize() + 2);
    EditControl other;
    // The font is given to the constructor and has to be in force at once, without a setFont call.
    // The control is declared first and so outlives its view.
    EditView v(&other, nullptr, &f);
    EXPECT_EQ(v.font(), f);
    EXPECT_EQ(other.GetLineHeight(), QFontMetrics(f).lineSpacing());
    EXPECT_EQ(other.GetByteWidth('M'), QFontMetrics(f).horizontalAdvance(QChar('M')));
}

// The view's scroll bars keep their picture between paints: each picture is the one a plain bar
// in the same state paints, also after the state changed.
TEST_F(EditViewTest, ScrollBarsPaintAsPlainOnes) {
    model.SetText(joined_lines("line ", 100).c_str());
    for (QScrollBar* bar : {view->verticalBar(), view->horizontalBar()}) {
        // A child of the same view, so that it takes over the same style and colours, in the same
        // size.
        QScrollBar plain(bar->orientation(), view);
        plain.setGeometry(bar->geometry());
        plain.show();
        auto same = [&] {
            // The state is copied before each comparison, and the range goes first because
            // setValue clamps to it.
            plain.setRange(bar->minimum(), bar->maximum());
            plain.setPageStep(bar->pageStep());
            plain.setSingleStep(bar->singleStep());
            plain.setValue(bar->value());
            return bar->grab().toImage() == plain.grab().toImage();
        };
        EXPECT_TRUE(same());
        EXPECT_TRUE(same());  // the kept picture
        // The value changes here, so a picture kept from before would no longer match.
        model.Scroll(0, 30);
        EXPECT_TRUE(same());
        bar->setEnabled(false);
        // The plain bar is still enabled, so the pictures have to differ. It also shows that the
        // comparison can tell two states apart.
        EXPECT_FALSE(same());  // a disabled bar is not drawn as the enabled one
        plain.setEnabled(false);
        EXPECT_TRUE(same());
        bar->setEnabled(true);
    }
}

TEST_F(EditViewTest, TakesFocusAndRefusesDrops) {
    EXPECT_EQ(view->focusPolicy(), Qt::StrongFocus);
    EXPECT_FALSE(view->acceptDrops());
    view->setColors(RGB(1, 2, 3), RGB(4, 5, 6));
    EXPECT_EQ(view->textColor(), RGB(1, 2, 3));
    EXPECT_EQ(view->backgroundColor(), RGB(4, 5, 6));
}

}  // namespace
