// UTF-8 text: the character rules, which encoding a loaded file has, the commands on whole
// characters, searches, the refused paste of a Windows-1252 text, and files saved byte for byte.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QString>

#include <string>
#include <vector>

#include "app/status_canvas.h"
#include "editor/editor.h"
#include "platform/clipboard.h"
#include "platform/edit_control.h"
#include "platform/edit_view.h"
#include "platform/text_charset.h"
#include "platform/utf8.h"
#include "search/byte_search.h"
#include "store/chunk_table.h"
#include "support/chunk_blocks.h"
#include "support/editor_fixture.h"
#include "support/files.h"

namespace {

const unsigned char* u(const char* s) { return reinterpret_cast<const unsigned char*>(s); }
int len(const char* s) { return static_cast<int>(std::strlen(s)); }

// ---------------------------------------------------------------------------------------------
// The character rules

struct SequenceCase {
    const char* name;
    const char* bytes;
    int length;  // of the sequence at the start, 0 for none
    unsigned cp;
};

const SequenceCase kSequenceCases[] = {
    {"ascii", "a", 1, 'a'},
    {"two_bytes", "\xc3\xa9", 2, 0xE9},
    {"three_bytes", "\xe6\xbc\xa2", 3, 0x6F22},
    {"four_bytes", "\xf0\x9f\x98\x80", 4, 0x1F600},
    {"continuation_alone", "\xa9", 0, 0},
    {"overlong_two", "\xc0\xaf", 0, 0},
    {"overlong_three", "\xe0\x80\xaf", 0, 0},
    {"surrogate", "\xed\xa0\x80", 0, 0},
    {"beyond_10FFFF", "\xf4\x90\x80\x80", 0, 0},
    {"cut_short", "\xe6\xbc", 0, 0},
    {"latin1_byte", "\xe9t", 0, 0},
};

class Sequences : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(Sequences, LengthAndCodePoint) {
    const SequenceCase& c = GetParam();
    unsigned cp = 0;
    EXPECT_EQ(Utf8Decode(u(c.bytes), len(c.bytes), &cp), c.length);
    if (c.length > 0) {
        EXPECT_EQ(cp, c.cp);
        char out[4];
        ASSERT_EQ(Utf8Encode(cp, out), c.length);
        EXPECT_EQ(std::string(out, static_cast<size_t>(c.length)), std::string(c.bytes, c.length));
    }
}

INSTANTIATE_TEST_SUITE_P(Utf8, Sequences, ::testing::ValuesIn(kSequenceCases), RowName());

TEST(Utf8Rules, BoundariesNeverInsideASequence) {
    const char* t = "a\xc3\xa9\xe6\xbc\xa2\xa9z";  // a é 漢, a stray continuation byte, z
    const int n = len(t);
    const int starts[] = {0, 1, 1, 3, 3, 3, 6, 7, 8};
    for (int p = 0; p <= n; ++p) EXPECT_EQ(Utf8StartAt(u(t), n, p), starts[p]) << p;
    EXPECT_EQ(Utf8StartBefore(u(t), 3), 1);
    EXPECT_EQ(Utf8StartBefore(u(t), 6), 3);
    EXPECT_EQ(Utf8StartBefore(u(t), 7), 6);  // the stray byte is a character of its own
    EXPECT_EQ(Utf8ContinuationRun(u(t) + 2, 6), 1);
    EXPECT_EQ(Utf8ContinuationRun(u(t) + 4, 4), 3);  // 漢's last two and the stray byte
}

TEST(Utf8Rules, ColumnsAndLetterCase) {
    EXPECT_EQ(Utf8Columns('a'), 1);
    EXPECT_EQ(Utf8Columns(0xE9), 1);
    EXPECT_EQ(Utf8Columns(0x6F22), 2);   // 漢
    EXPECT_EQ(Utf8Columns(0xAC00), 2);   // 가
    EXPECT_EQ(Utf8Columns(0x301), 0);    // combining acute
    EXPECT_EQ(Utf8Columns(0x1F600), 2);  // emoji
    EXPECT_EQ(Utf8Columns(0x2013), 1);   // en dash
    EXPECT_TRUE(Utf8IsCombining(0x301));
    const unsigned pairs[][2] = {{'A', 'a'},     {0xC9, 0xE9},     {0x178, 0xFF},   {0x100, 0x101},
                                 {0x141, 0x142}, {0x1E9E, 0x1E9E}, {0x391, 0x3B1},  {0x410, 0x430},
                                 {0x400, 0x450}, {0xFF21, 0xFF41}, {0x6F22, 0x6F22}};
    for (const auto& p : pairs) {
        EXPECT_EQ(Utf8FoldCase(p[0]), p[1]) << std::hex << p[0];
        char a[4], b[4];
        EXPECT_EQ(Utf8Encode(p[0], a), Utf8Encode(Utf8FoldCase(p[0]), b)) << std::hex << p[0];
    }
    EXPECT_TRUE(Utf8SameFolded(u("\xc3\x89T\xc3\x89"), u("\xc3\xa9t\xc3\xa9"), 5));  // ÉTÉ, été
    EXPECT_TRUE(Utf8SameFolded(u("\xd0\x94\xd0\x90"), u("\xd0\xb4\xd0\xb0"), 4));    // ДА, да
    EXPECT_FALSE(Utf8SameFolded(u("\xc3\xa9"), u("\xc3\xa8"), 2));                   // é, è
    EXPECT_TRUE(Utf8SameFolded(u("\xc9x"), u("\xe9X"), 2));  // bytes that are no UTF-8: Windows-1252
}

// Every code point: its fold is folded already, keeps its UTF-8 length (a folded pattern is
// compared byte for byte with folded text), and lies within 128 code points (the search's
// candidate bytes are looked for there).
TEST(Utf8Rules, EveryFoldKeepsTheLengthAndIsFinal) {
    for (unsigned cp = 0; cp < 0x110000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const unsigned f = Utf8FoldCase(cp);
        char a[4], b[4];
        ASSERT_EQ(Utf8Encode(cp, a), Utf8Encode(f, b)) << std::hex << cp;
        ASSERT_EQ(Utf8FoldCase(f), f) << std::hex << cp;
        ASSERT_LE(f > cp ? f - cp : cp - f, 128u) << std::hex << cp;
    }
}

// ---------------------------------------------------------------------------------------------
// Whether bytes are UTF-8, read in pieces

struct ScanCase {
    const char* name;
    std::string bytes;
    size_t cut;  // the second piece starts here
    bool valid;
    bool multibyte;
};

const ScanCase kScanCases[] = {
    {"empty", "", 0, true, false},
    {"pure_ascii", "plain text\r\n", 5, true, false},
    {"valid", "h\xc3\xa9llo w\xc3\xb6rld \xe2\x80\x93 \xe6\xbc\xa2\xe5\xad\x97", 3, true, true},
    {"sequence_across_the_pieces", "a\xe6\xbc\xa2z", 3, true, true},
    {"four_bytes_across", "\xf0\x9f\x98\x80", 1, true, true},
    {"latin1", "caf\xe9\r\n", 2, false, true},
    {"left_open_at_the_end", "ab\xe6\xbc", 3, false, true},
    {"overlong", "\xc0\x80", 1, false, false},
    {"surrogate_across", "\xed\xa0\x80", 1, false, true},
    {"binary",
     std::string("\x7f"
                 "ELF\x02\x01\x01\x00\x00\x00\xff\xfe",
                 12),
     6, false, false},
};

class Scan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scan, ValidAndMultibyte) {
    const ScanCase& c = GetParam();
    Utf8Scan scan;
    scan.feed(u(c.bytes.data()), c.cut);
    scan.feed(u(c.bytes.data()) + c.cut, c.bytes.size() - c.cut);
    EXPECT_EQ(scan.valid(), c.valid);
    if (c.valid) {
        EXPECT_EQ(scan.multibyte(), c.multibyte);
    }
}

INSTANTIATE_TEST_SUITE_P(Utf8, Scan, ::testing::ValuesIn(kScanCases), RowName());

// Runs of ASCII are skipped a word at a time: a sequence, a Latin-1 byte or a cut anywhere in a
// long run of ASCII is still seen.
TEST(Utf8Scan, SequencesAndBadBytesAnywhereInALongAsciiRun) {
    const struct {
        const char* name;
        std::string inserted;
        bool valid;
    } kinds[] = {{"a two-byte letter", "\xc3\xa9", true},
                 {"a CJK character", "\xe6\xbc\xa2", true},
                 {"a Latin-1 byte", "\xe9", false},
                 {"a bad continuation", "\xc3(", false}};
    for (const auto& k : kinds) {
        for (size_t at = 0; at <= 70; ++at) {
            std::string text = std::string(at, 'a') + k.inserted + std::string(70 - at, 'b');
            for (size_t cut : {size_t{0}, at, at + 1, text.size() / 2}) {
                Utf8Scan scan;
                scan.feed(u(text.data()), cut);
                scan.feed(u(text.data()) + cut, text.size() - cut);
                EXPECT_EQ(scan.valid(), k.valid) << k.name << " at " << at << ", cut at " << cut;
                if (k.valid) {
                    EXPECT_TRUE(scan.multibyte()) << k.name << " at " << at << ", cut at " << cut;
                }
            }
        }
    }
    Utf8Scan ascii;
    const std::string plain(1000, 'x');
    ascii.feed(u(plain.data()), plain.size());
    EXPECT_TRUE(ascii.valid());
    EXPECT_FALSE(ascii.multibyte());
}

// ---------------------------------------------------------------------------------------------
// The byte search with the case of UTF-8 characters folded

TEST(Utf8Search, FoldedHitsStartAndEndBetweenCharacters) {
    struct Case {
        const char* text;
        const char* pattern;
        int hit;
    } cases[] = {
        {"x \xc3\x89t\xc3\x89 y", "\xc3\xa9T\xc3\xa9", 2},  // ÉtÉ for éTé
        {"ab \xd0\x94\xd0\x90", "\xd0\xb4\xd0\xb0", 3},     // ДА for да
        {"\xe6\xbc\xa2\xe5\xad\x97", "\xe5\xad\x97", 3},    // 字
        {"\xc3\xa9", "\xa9", -1},                           // never the second byte of é
        {"caf\xc3\xa9!", "CAF\xc3\x89", 0},
        {"\xc4\x80\xc4\x81", "\xc4\x81\xc4\x81", 0},  // Āā for āā
        {"x \xc5\xb8!", "\xc3\xbf!", 2},              // Ÿ for ÿ: a first byte of its own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const ByteSearch finder(c.pattern, true, true);
        EXPECT_EQ(finder.first(u(c.text), 0, len(c.text)), c.hit);
        const int last = len(c.text) - finder.size();
        EXPECT_EQ(last < 0 ? -1 : finder.last(u(c.text), 0, last), c.hit);
    }
    // Case-sensitive: bytes as they are.
    EXPECT_EQ(ByteSearch("\xc3\xa9", false, true).first(u("\xc3\x89\xc3\xa9"), 0, 4), 2);
}

// ---------------------------------------------------------------------------------------------
// The editor

QString qs(const char* utf8) { return QString::fromUtf8(utf8); }

class Utf8Editor : public EditorFixture {
protected:
    std::string save(const std::string& path) {
        auto n = c_string(path);
        EXPECT_EQ(ed->save_file(n.data(), 1), 1);
        return read_all(path);
    }
    // Characters on the clipboard, put as characters (not lines).
    void toClipboard(const char* utf8) {
        QGuiApplication::clipboard()->setText(qs(utf8));
        ed->buffer_chars = BUFFER_CHARS;
    }
};

// Which encoding a loaded file is in.
struct DetectCase {
    const char* name;
    std::string bytes;
    const char* ini;  // the Encoding key, "" for none
    int encoding;
};

const DetectCase kDetectCases[] = {
    {"utf8_file", "h\xc3\xa9llo w\xc3\xb6rld \xe2\x80\x93 \xe6\xbc\xa2\xe5\xad\x97\r\n", "", ENCODING_UTF8},
    {"utf8_file_with_classic_key", "h\xc3\xa9llo\r\n", "Windows-1252", ENCODING_UTF8},
    {"latin1_file", "caf\xe9\r\n", "", ENCODING_1252},
    {"utf8_then_a_latin1_byte", "\xc3\xa9 and \xe9\r\n", "", ENCODING_1252},
    {"binary_file",
     std::string("\x7f"
                 "ELF\x02\x01\xff\xfe\r\n",
                 10),
     "", ENCODING_1252},
    {"pure_ascii_native", "abc\r\n", "", ENCODING_UTF8},
    {"pure_ascii_classic", "abc\r\n", "Windows-1252", ENCODING_1252},
    {"pure_ascii_key_any_case", "abc\r\n", "utf-8", ENCODING_UTF8},
    {"empty_classic", "", "Windows-1252", ENCODING_1252},
    {"empty_native", "", "", ENCODING_UTF8},
};

class Detect : public Utf8Editor, public ::testing::WithParamInterface<DetectCase> {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        const DetectCase& c = GetParam();
        writeIni(std::string("[Settings]\r\nPrompt=0\r\n") +
                 (*c.ini ? std::string("Encoding=") + c.ini + "\r\n" : ""));
        start();
    }
};

TEST_P(Detect, EncodingOfTheLoadedText) {
    const DetectCase& c = GetParam();
    std::string path = writeFile("f.txt", c.bytes);
    openFile(path);
    EXPECT_EQ(ed->encoding, c.encoding);
    EXPECT_EQ(ed->Model().IsUtf8(), c.encoding == ENCODING_UTF8);
    EXPECT_EQ(GetTextCharset(), c.encoding == ENCODING_UTF8 ? TextCharset::Utf8 : TextCharset::Cp1252);
    EXPECT_EQ(std::string(win->encoding_canvas->GetText()), c.encoding == ENCODING_UTF8 ? "UTF-8" : "1252");
    EXPECT_TRUE(ui->boxes.empty());
    // Saved untouched, the file keeps its bytes.
    EXPECT_EQ(save(path), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Files, Detect, ::testing::ValuesIn(kDetectCases), RowName());

// A long line of two-byte characters, cut into chunks away from any line end: each cut falls
// between two characters, the text is UTF-8, and it is saved as it was.
TEST_F(Utf8Editor, ChunkCutsInsideALineNeverSplitACharacter) {
    std::string line = "a";
    while (line.size() < 40000) line += "\xc3\xa9";  // é at odd offsets: cuts at even ones fall inside
    std::string bytes = line + "\r\n";
    std::string path = writeFile("long.txt", bytes);
    openFile(path);
    ASSERT_NE(ed->chunks, nullptr);
    ASSERT_GE(ed->chunks->count, 2);
    EXPECT_EQ(ed->encoding, ENCODING_UTF8);
    std::string joined;
    for (int i = 0; i < ed->chunks->count; ++i) {
        std::string t = chunk_text(*ed->chunks, i);
        ASSERT_FALSE(t.empty());
        EXPECT_FALSE(Utf8IsContinuation(static_cast<unsigned char>(t[0]))) << "chunk " << i;
        joined += t;
    }
    EXPECT_EQ(joined, bytes);
    EXPECT_EQ(save(path), bytes);
}

// Keys on a UTF-8 text (a new text is UTF-8 here).
class Utf8Keys : public Utf8Editor, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Utf8Keys, TextAndCaret) {
    ASSERT_EQ(ed->encoding, ENCODING_UTF8);
    expectKeys(GetParam());
}

// é = \xc3\xa9, ö = \xc3\xb6, 漢 = \xe6\xbc\xa2, 字 = \xe5\xad\x97, e + combining acute = e\xcc\x81,
// 😀 = \xf0\x9f\x98\x80.
const KeyCase kKeyCases[] = {
    {"l_steps_over_e_acute", "|h\xc3\xa9llo", "ll", "h\xc3\xa9|llo"},
    {"h_steps_back_over_e_acute", "h\xc3\xa9|llo", "h", "h|\xc3\xa9llo"},
    {"count_l_over_cjk", "|\xe6\xbc\xa2\xe5\xad\x97x", "2l", "\xe6\xbc\xa2\xe5\xad\x97|x"},
    {"l_over_an_emoji", "|\xf0\x9f\x98\x80x", "l", "\xf0\x9f\x98\x80|x"},
    {"l_takes_the_mark_with_its_letter", "|e\xcc\x81x", "l", "e\xcc\x81|x"},
    {"h_takes_the_mark_with_its_letter", "e\xcc\x81|x", "h", "|e\xcc\x81x"},
    {"x_removes_both_bytes", "h|\xc3\xa9llo", "x", "h|llo"},
    {"count_x_over_cjk", "|\xe6\xbc\xa2\xe5\xad\x97x", "2x", "|x"},
    {"x_removes_letter_and_mark", "|e\xcc\x81x", "x", "|x"},
    {"x_on_a_stray_byte", "|\xff\xc3\xa9", "x", "|\xc3\xa9"},
    {"r_replaces_a_character", "h|\xc3\xa9llo", "rx", "hx|llo"},
    {"r_with_a_typed_character", "h|ello", "r\xe6\xbc\xa2", "h\xe6\xbc\xa2|llo"},
    {"R_overtypes_characters", "|\xc3\xa9\xc3\xa9\xc3\xa9z", "Rab\x1b", "ab|\xc3\xa9z"},
    {"R_types_cjk_over_ascii", "|abc", "R\xe6\xbc\xa2\x1b", "\xe6\xbc\xa2|bc"},
    {"dw_deletes_a_word_of_letters", "|h\xc3\xa9llo w\xc3\xb6rld", "dw", "|w\xc3\xb6rld"},
    {"cw_changes_a_word", "|h\xc3\xa9llo w\xc3\xb6rld", "cw\xc3\xa0\x1b", "\xc3\xa0| w\xc3\xb6rld"},
    {"yw_P_puts_the_word", "|h\xc3\xa9 x", "ywP", "h\xc3\xa9|h\xc3\xa9 x"},
    {"w_over_ideographs", "|\xe6\xbc\xa2\xe5\xad\x97 abc", "w", "\xe6\xbc\xa2\xe5\xad\x97 |abc"},
    {"w_stops_at_the_en_dash", "|w\xc3\xb6rld \xe2\x80\x93 x", "w", "w\xc3\xb6rld |\xe2\x80\x93 x"},
    {"e_ends_on_the_last_character", "|h\xc3\xa9llo w\xc3\xb6rld", "e", "h\xc3\xa9llo| w\xc3\xb6rld"},
    {"e_on_a_word_ending_in_e_acute", "|caf\xc3\xa9 x", "e", "caf\xc3\xa9| x"},
    {"b_back_over_letters", "h\xc3\xa9llo w\xc3\xb6r|ld", "b", "h\xc3\xa9llo |w\xc3\xb6rld"},
    {"dollar_goes_to_the_line_end", "|h\xc3\xa9llo\nx", "$", "h\xc3\xa9llo|\nx"},
    {"percent_over_characters", "|(\xc3\xa9\xe6\xbc\xa2)", "%", "(\xc3\xa9\xe6\xbc\xa2|)"},
    {"j_keeps_the_column_in_characters", "\xc3\xa9\xc3\xa9|x\nabcd", "j", "\xc3\xa9\xc3\xa9x\nab|cd"},
    {"k_lands_between_characters", "\xe6\xbc\xa2\xe5\xad\x97\nab|c", "k", "\xe6\xbc\xa2\xe5\xad\x97|\nabc"},
    {"a_appends_after_a_character", "|\xc3\xa9x", "a!\x1b", "\xc3\xa9!|x"},
    {"typed_characters_go_in_as_utf8", "|x", "i\xc3\xa9\xe6\xbc\xa2\x1b", "\xc3\xa9\xe6\xbc\xa2|x"},
    {"backspace_takes_a_whole_character", "h\xc3\xa9|llo", "i\b\x1b", "h|llo"},
    {"dot_repeats_a_typed_character", "|xy", "i\xc3\xa9\x1bl.", "\xc3\xa9x\xc3\xa9|y"},
    {"dot_repeats_an_overtype_by_characters", "|abcdef", "R\xc3\xa9\xc3\xa9\x1bl.",
     "\xc3\xa9\xc3\xa9"
     "c\xc3\xa9\xc3\xa9|f"},
};

INSTANTIATE_TEST_SUITE_P(Keys, Utf8Keys, ::testing::ValuesIn(kKeyCases), RowName());

// ---------------------------------------------------------------------------------------------
// The input method: dead keys, the compose key and input method editors commit their
// characters to the view, which types them as the keyboard's own.

void commit(EditView* view, const char* utf8) {
    QInputMethodEvent e;
    e.setCommitString(qs(utf8));
    QCoreApplication::sendEvent(view, &e);
}

void compose(EditView* view, const char* utf8) {
    QInputMethodEvent e(qs(utf8), {});
    QCoreApplication::sendEvent(view, &e);
}

struct CommitCase {
    const char* name;
    const char* before;
    const char* keys;                  // typed first
    std::vector<const char*> commits;  // then committed, one event each
    const char* then;                  // typed after
    const char* after;
    const char* recorded;  // the INSERT stay's recording
};

class Commits : public Utf8Editor, public ::testing::WithParamInterface<CommitCase> {};

TEST_P(Commits, TypeAsTheKeyboardDoes) {
    const CommitCase& c = GetParam();
    set(c.before);
    type(c.keys);
    for (const char* s : c.commits) commit(ed->View(), s);
    type(c.then);
    EXPECT_EQ(shown(), c.after);
    EXPECT_EQ(recorded(), c.recorded);
    EXPECT_TRUE(ui->boxes.empty());
}

// ê = \xc3\xaa, ô = \xc3\xb4, ü = \xc3\xbc, à = \xc3\xa0, 漢字 = \xe6\xbc\xa2\xe5\xad\x97.
const CommitCase kCommitCases[] = {
    {"dead_keys_in_insert_mode",
     "|x",
     "i",
     {"\xc3\xa9", "\xc3\xaa", "\xc3\xb4", "\xc3\xbc", "\xc3\xa0"},
     "\x1b",
     "\xc3\xa9\xc3\xaa\xc3\xb4\xc3\xbc\xc3\xa0|x",
     "\xc3\xa9\xc3\xaa\xc3\xb4\xc3\xbc\xc3\xa0"},
    {"a_whole_word_from_an_editor",
     "a|b",
     "i",
     {"\xe6\xbc\xa2\xe5\xad\x97"},
     "",
     "a\xe6\xbc\xa2\xe5\xad\x97|b",
     "\xe6\xbc\xa2\xe5\xad\x97"},
    {"dot_repeats_the_committed_characters",
     "|xy",
     "i",
     {"\xc3\xa9", "\xc3\xbc"},
     "\x1bl.",
     "\xc3\xa9\xc3\xbcx\xc3\xa9\xc3\xbc|y",
     "\xc3\xa9\xc3\xbc"},
    {"each_typed_among_keys",
     "|",
     "ia",
     {"\xc3\xa9"},
     "b\x1b",
     "a\xc3\xa9"
     "b|",
     "a\xc3\xa9"
     "b"},
    {"r_takes_a_committed_character", "h|ello", "r", {"\xc3\xa9"}, "", "h\xc3\xa9|llo", "\xc3\xa9"},
    {"R_overtypes_with_them",
     "|abc",
     "R",
     {"\xc3\xa9", "\xc3\xaa"},
     "\x1b",
     "\xc3\xa9\xc3\xaa|c",
     "\xc3\xa9\xc3\xaa"},
    {"line_breaks_in_a_commit_type_nothing", "|x", "i", {"a\nb"}, "", "ab|x", "ab"},
};

INSTANTIATE_TEST_SUITE_P(InputMethod, Commits, ::testing::ValuesIn(kCommitCases), RowName());

// The view takes the input method and tells it where the caret is and what is around it.
TEST_F(Utf8Editor, ViewAnswersTheInputMethod) {
    EditView* view = ed->View();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->testAttribute(Qt::WA_InputMethodEnabled));
    set("first\nh\xc3\xa9l|lo\nlast");
    EXPECT_TRUE(view->inputMethodQuery(Qt::ImEnabled).toBool());
    EXPECT_EQ(view->inputMethodQuery(Qt::ImSurroundingText).toString(), qs("h\xc3\xa9llo"));
    EXPECT_EQ(view->inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);
    EXPECT_EQ(view->inputMethodQuery(Qt::ImAnchorPosition).toInt(), 3);
    POINT caret = ed->Model().GetCaretPoint();
    QRect r = view->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_EQ(r.topLeft(), QPoint(caret.x, caret.y));
    EXPECT_EQ(r.height(), ed->Model().GetLineHeight());
    set("a[b\xc3\xa9]c");
    EXPECT_EQ(view->inputMethodQuery(Qt::ImCurrentSelection).toString(), qs("b\xc3\xa9"));
}

// What is being composed is drawn at the caret and typed only when committed.
TEST_F(Utf8Editor, CompositionShowsAtTheCaretUntilCommitted) {
    EditView* view = ed->View();
    set("ab|cd");
    type("i");
    const QImage bare = view->grab().toImage();
    compose(view, "\xc2\xb4");  // ´, a dead key pressed
    EXPECT_EQ(shown(), "ab|cd");
    const QImage composing = view->grab().toImage();
    POINT caret = ed->Model().GetCaretPoint();
    const int lh = ed->Model().GetLineHeight();
    auto differs = [&](int left, int right) {
        for (int y = caret.y; y < caret.y + lh; ++y)
            for (int x = left; x < right; ++x)
                if (bare.pixel(x, y) != composing.pixel(x, y)) return true;
        return false;
    };
    EXPECT_TRUE(differs(caret.x, caret.x + ed->Model().GetAveCharWidth()));
    EXPECT_FALSE(differs(0, caret.x));  // the text before the caret stays as it was
    commit(view, "\xc3\xa9");
    EXPECT_EQ(shown(), "ab\xc3\xa9|cd");
    EXPECT_TRUE(view->inputMethodQuery(Qt::ImCursorRectangle).toRect().width() <= 2 + 1);
}

// A Windows-1252 text takes the characters it has bytes for, and refuses a commit that holds
// one it has none for, as it refuses such a paste.
TEST_F(Utf8Editor, CommitsToA1252Text) {
    std::string path = writeFile("latin.txt", "caf\xe9\r\n");
    openFile(path);
    ASSERT_EQ(ed->encoding, ENCODING_1252);
    type("i");
    commit(ed->View(), "\xc3\xa9\xc3\xbc\xe2\x82\xac");  // é ü €
    EXPECT_EQ(text(),
              "\xe9\xfc\x80"
              "caf\xe9\r\n");
    EXPECT_TRUE(ui->boxes.empty());
    commit(ed->View(), "a\xc5\x91");  // a ő: ő has no byte
    EXPECT_EQ(text(),
              "\xe9\xfc\x80"
              "caf\xe9\r\n");
    ASSERT_EQ(ui->boxes.size(), 1u);
    expectBox(
        0,
        "Nothing was typed: the input method holds \"\xc5\x91\" (U+0151), a character that has no byte in "
        "Windows-1252, the character set of this text.",
        "System Message", MB_OK | MB_ICONEXCLAMATION);
    type("\x1b");
    EXPECT_EQ(recorded(), "\xe9\xfc\x80");
}

// The caret and the selection never stop inside a sequence, whatever asks for it.
TEST_F(Utf8Editor, CaretNeverInsideASequence) {
    set("h\xc3\xa9\xe6\xbc\xa2|");
    for (int p : {2, 4, 5}) {
        ed->SetSelection(p, p);
        int s, e;
        ed->GetSelection(s, e);
        EXPECT_EQ(s, p == 2 ? 1 : 3) << p;
        EXPECT_EQ(e, s);
    }
    ed->SetSelection(2, 5);
    EXPECT_EQ(shown(), "h[\xc3\xa9]\xe6\xbc\xa2");
    key(VK_DELETE);
    EXPECT_EQ(shown(), "h|\xe6\xbc\xa2");
    key(VK_DELETE);
    EXPECT_EQ(shown(), "h|");
}

TEST_F(Utf8Editor, SearchesFindWholeCharactersWithoutCase) {
    set("|x \xc3\x89T\xc3\x89 \xe6\xbc\xa2\xe5\xad\x97 \xc3\xa9t\xc3\xa9");
    ui->input("\xc3\xa9t\xc3\xa9");
    type("/");
    EXPECT_EQ(shown(), "x |\xc3\x89T\xc3\x89 \xe6\xbc\xa2\xe5\xad\x97 \xc3\xa9t\xc3\xa9");
    type("n");
    EXPECT_EQ(shown(), "x \xc3\x89T\xc3\x89 \xe6\xbc\xa2\xe5\xad\x97 |\xc3\xa9t\xc3\xa9");
    ui->input("\xe5\xad\x97");
    type("?");
    EXPECT_EQ(shown(), "x \xc3\x89T\xc3\x89 \xe6\xbc\xa2|\xe5\xad\x97 \xc3\xa9t\xc3\xa9");
    // The second byte of a character is never a hit.
    ui->input("\xa9");
    type("/");
    EXPECT_EQ(ui->beeps, 1);
}

// Pasting into a UTF-8 text puts in the characters' bytes; copying gives the characters back.
TEST_F(Utf8Editor, ClipboardCarriesCharacters) {
    set("a|b");
    toClipboard("\xe6\xbc\xa2\xe5\xad\x97");
    type("p");
    EXPECT_EQ(text(),
              "a\xe6\xbc\xa2\xe5\xad\x97"
              "b");
    set("[h\xc3\xa9\xe6\xbc\xa2]");
    ed->Copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), qs("h\xc3\xa9\xe6\xbc\xa2"));
}

// A Windows-1252 text takes the clipboard's characters as its bytes, and refuses a paste that
// holds a character it has no byte for: nothing changes and the box names the character.
TEST_F(Utf8Editor, PasteOfCharactersA1252TextCannotHoldIsRefused) {
    const std::string refused =
        "Nothing was pasted: the clipboard holds \"\xe6\xbc\xa2\" (U+6F22), a character that has no byte in "
        "Windows-1252, the character set of this text.";
    std::string path = writeFile("latin.txt", "caf\xe9\r\n");
    openFile(path);
    ASSERT_EQ(ed->encoding, ENCODING_1252);
    toClipboard("\xc3\xa9\xe2\x82\xac");  // é€: both have bytes
    ed->SetSelection(0, 0);
    type("P");
    EXPECT_EQ(text(),
              "\xe9\x80"
              "caf\xe9\r\n");
    EXPECT_TRUE(ui->boxes.empty());

    struct Case {
        const char* keys;
        bool shiftRightButton;
    } cases[] = {{"p", false}, {"P", false}, {"3p", false}, {"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ed->SetText("caf\xe9\r\n");
        ed->SetSelection(1, 1);
        ui->boxes.clear();
        toClipboard("ab\xe6\xbc\xa2\xe5\xad\x97");
        if (c.shiftRightButton)
            SendMessage(ed->HWindow, WM_RBUTTONDOWN, MK_SHIFT, 0);
        else
            type(c.keys);
        EXPECT_EQ(text(), "caf\xe9\r\n");
        EXPECT_EQ(caret(), 1);
        ASSERT_EQ(ui->boxes.size(), 1u);
        expectBox(0, refused, "System Message", MB_OK | MB_ICONEXCLAMATION);
    }
}

// Edits change only what they touch: a UTF-8 file and a Latin-1 file saved after an edit on
// another line hold every other byte as loaded.
TEST_F(Utf8Editor, FilesSaveByteForByteAfterAnEditElsewhere) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string edited;
    } cases[] = {
        {"utf8", "h\xc3\xa9llo w\xc3\xb6rld \xe2\x80\x93 \xe6\xbc\xa2\xe5\xad\x97\r\nx\r\n",
         "h\xc3\xa9llo w\xc3\xb6rld \xe2\x80\x93 \xe6\xbc\xa2\xe5\xad\x97\r\nxy\r\n"},
        {"latin1", "caf\xe9 \xe0 \xff\x80\r\nx\r\n", "caf\xe9 \xe0 \xff\x80\r\nxy\r\n"},
        {"invalid_utf8", "\xc3\x28 \xa0\xa1\r\nx\r\n", "\xc3\x28 \xa0\xa1\r\nxy\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = writeFile(std::string(c.name) + ".txt", c.bytes);
        openFile(path);
        caretToLine(1);
        type("ay\x1b");
        EXPECT_EQ(save(path), c.edited);
    }
}

// Typed and pasted characters are saved as UTF-8.
TEST_F(Utf8Editor, TypedAndPastedCharactersSaveAsUtf8) {
    std::string path = writeFile("new.txt", "h\xc3\xa9llo\r\n");
    openFile(path);
    type("$i \xc3\xa9\x1b");
    toClipboard("\xe6\xbc\xa2\xe5\xad\x97");
    type("P");
    EXPECT_EQ(save(path), "h\xc3\xa9llo \xc3\xa9\xe6\xbc\xa2\xe5\xad\x97\r\n");
}

// The Encoding key: read at start, written back at close.
TEST_F(Utf8Editor, EncodingKeyIsWrittenBack) {
    EXPECT_EQ(ed->config.new_text_encoding, ENCODING_UTF8);
    ed->config.save_settings = 1;
    win->write_ini();
    EXPECT_NE(iniText().find("Encoding=UTF-8"), std::string::npos) << iniText();
    ed->config.new_text_encoding = ENCODING_1252;
    win->write_ini();
    EXPECT_NE(iniText().find("Encoding=Windows-1252"), std::string::npos) << iniText();
}

}  // namespace
