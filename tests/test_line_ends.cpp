// Line ends of a text: what loading a file makes of its line ends, with or without the question,
// how they are written back, and the Line_ends setting.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/atomic_file.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "store/chunk_table.h"
#include "store/line_end_writer.h"
#include "support/chunk_blocks.h"
#include "support/editor_fixture.h"
#include "support/files.h"
#include "support/key_table.h"
#include "support/text_lines.h"

namespace {

// Loads small and multi-chunk files into the chunk table and checks the text held, the line-end
// style chosen and the bytes a save produces. The table tests build an mchunk straight from a
// temporary file; later tests drive line_end_writer alone, then the editor, then a main window
// started with an ini file. Answers must be queued on the scripted interaction before the load
// that asks, and the boxes it recorded are inspected afterwards. Failures of reads, allocations
// and writes are armed through test hooks whose state lies outside the tested objects, so each
// must be armed after the steps that are meant to succeed.
const char kAsk[] = "This may not be a pure DOS text file, attempt conversion?";
const UINT kAskStyle = MB_YESNO | MB_ICONQUESTION;
// A handle made from a plain number. The tests only pass it on as the owner of the question and
// call no window function on it.
HWND const kOwner = reinterpret_cast<HWND>(0x5150);
const int N = LINE_ENDS_LF;    // the native style here
const int D = LINE_ENDS_CRLF;  // Line_ends=DOS, and the native style of a Windows build

// n LF lines of `width` bytes each, LF included.
std::string unix_lines(int n, int width = 40) { return lf(dos_lines(n, width + 1)); }

// ---------------------------------------------------------------------------------------------
// The detection table: a file, the native style, the answer to the question (0: no question),
// then the text held, the style chosen, whether the load counts as a change, and the bytes a
// save writes back.

struct DetectCase {
    const char* name;
    std::string input;
    // The style given to the load. It matters for a file with bare LFs: "a\nb\n" loads quietly
    // with N but raises the question with D.
    int native;
    // A nonzero value also tells the test to queue that answer and to expect exactly one box,
    // which works because IDYES and IDNO are not 0.
    int answer;
    std::string held;
    // D stands for "write the bytes as held". That is why a refused conversion ends with D even
    // where the native style is N: "a\rb\r" is then saved unchanged.
    int line_ends;
    // This is 1 just in the rows answered with Yes. Turning LF into CR LF quietly gives 0, because
    // saving with N restores the same bytes.
    int converted;
    std::string written;
};

// GoogleTest finds this by the argument's type, so it has to stay in the type's namespace. Without
// it a failing row would be printed as raw bytes.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

// The table below copies these strings while it is being built. Globals of one file are
// initialized in the order they are defined, so both heads must stay above it.
const std::string kLongHead = std::string(1200, 'a');    // no line end in the first 1000 bytes
// 110 lines of 10 bytes are 1100 bytes, so a CR appended to them lies behind the first 1000.
const std::string kLfHead = repeat("abcdefghi\n", 110);  // LF only in the first 1000 bytes

// With N, a file whose line ends are all LF loads quietly, and so does one whose first line end is
// CR LF; LF first with a CR LF later asks. After Yes, CR CR LF becomes one line end and not two.
// In the rows with a long first line no line end is found in the head: with D the LFs then stay as
// they are without a question, and with N a file that has a CR is held unchanged with style D.
const DetectCase kDetect[] = {
    {"lf", "a\nb\n", N, 0, "a\r\nb\r\n", N, 0, "a\nb\n"},
    {"lf_dos_yes", "a\nb\n", D, IDYES, "a\r\nb\r\n", D, 1, "a\r\nb\r\n"},
    {"lf_dos_no", "a\nb\n", D, IDNO, "a\nb\n", D, 0, "a\nb\n"},
    {"lf_no_final_line_end", "a\nb", N, 0, "a\r\nb", N, 0, "a\nb"},
    {"lf_empty_lines", "\n\n\n", N, 0, "\r\n\r\n\r\n", N, 0, "\n\n\n"},
    {"crlf", "a\r\nb\r\n", N, 0, "a\r\nb\r\n", D, 0, "a\r\nb\r\n"},
    {"crlf_dos", "a\r\nb\r\n", D, 0, "a\r\nb\r\n", D, 0, "a\r\nb\r\n"},
    {"mixed_lf_first_yes", "a\nb\r\nc\n", N, IDYES, "a\r\nb\r\nc\r\n", N, 1, "a\nb\nc\n"},
    {"mixed_lf_first_no", "a\nb\r\nc\n", N, IDNO, "a\nb\r\nc\n", D, 0, "a\nb\r\nc\n"},
    {"mixed_crlf_first", "a\r\nb\nc\n", N, 0, "a\r\nb\nc\n", D, 0, "a\r\nb\nc\n"},
    {"mixed_cr_after_the_head", kLfHead + "x\r\ny\n", N, IDYES, crlf(kLfHead) + "x\r\ny\r\n", N, 1,
     kLfHead + "x\ny\n"},
    {"cr_only_yes", "a\rb\r", N, IDYES, "a\r\nb\r\n", N, 1, "a\nb\n"},
    {"cr_only_no", "a\rb\r", N, IDNO, "a\rb\r", D, 0, "a\rb\r"},
    {"cr_only_dos_yes", "a\rb\r", D, IDYES, "a\r\nb\r\n", D, 1, "a\r\nb\r\n"},
    {"cr_cr_lf_yes", "a\r\r\nb\r\r\n", N, IDYES, "a\r\nb\r\n", N, 1, "a\nb\n"},
    {"cr_cr_lf_dos_yes", "a\r\r\nb\r\r\n", D, IDYES, "a\r\nb\r\n", D, 1, "a\r\nb\r\n"},
    {"cr_cr_lf_no", "a\r\r\nb\r\r\n", N, IDNO, "a\r\r\nb\r\r\n", D, 0, "a\r\r\nb\r\r\n"},
    {"empty", "", N, 0, "", N, 0, ""},
    {"empty_dos", "", D, 0, "", D, 0, ""},
    {"no_line_end", "abc", N, 0, "abc", N, 0, "abc"},
    {"no_line_end_dos", "abc", D, 0, "abc", D, 0, "abc"},
    {"lf_after_a_long_first_line", kLongHead + "\nb\n", N, 0, kLongHead + "\r\nb\r\n", N, 0,
     kLongHead + "\nb\n"},
    {"lf_after_a_long_first_line_dos", kLongHead + "\nb\n", D, 0, kLongHead + "\nb\n", D, 0,
     kLongHead + "\nb\n"},
    {"crlf_after_a_long_first_line", kLongHead + "\r\nb\n", N, 0, kLongHead + "\r\nb\n", D, 0,
     kLongHead + "\r\nb\n"},
    {"lone_cr_at_the_end", "abc\r", N, 0, "abc\r", D, 0, "abc\r"},
};

class Detection : public ::testing::TestWithParam<DetectCase> {
protected:
    // The hooks keep their state between tests, so a failure left armed by an earlier test would
    // otherwise strike this load.
    void SetUp() override {
        global_memory_test::reset();
        mchunk_test::reset();
    }
    // The mchunk is not handed this object, yet the boxes raised during its load are recorded here
    // and take their answers from its queue.
    ScriptedInteraction ui;
    TempDir dir{"oxe-lineends"};
};

TEST_P(Detection, QuestionStyleAndBytesWrittenBack) {
    const DetectCase& c = GetParam();
    if (c.answer) ui.answer(c.answer);
    std::string in = dir.write("in.txt", c.input);
    loaded_table t(in.c_str(), 15000, kOwner, c.native);
    if (c.answer) {
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, kAsk);
        EXPECT_EQ(ui.boxes[0].title, "System Message");
        EXPECT_EQ(ui.boxes[0].style, kAskStyle);
    } else {
        EXPECT_TRUE(ui.boxes.empty()) << ui.boxes[0].text;
    }
    ASSERT_EQ(t.count, 1);
    EXPECT_EQ(chunk_text(t, 0), c.held);
    EXPECT_EQ(t.line_counts[0], cr_count(c.held));
    EXPECT_EQ(t.line_ends, c.line_ends);
    EXPECT_EQ(t.converted, c.converted);
    std::string out = dir.file("out.txt");
    ASSERT_EQ(t.write_to_file(out.c_str(), 0, t.line_ends), 1);
    EXPECT_EQ(read_all(out), c.written);
}

// RowName() supplies the test names from the rows. GoogleTest needs them to be unique and made of
// letters, digits and underscores, which restricts the name column.
INSTANTIATE_TEST_SUITE_P(Files, Detection, ::testing::ValuesIn(kDetect), RowName());

class LineEndTable : public NoLeakedBlocks {
protected:
    ScriptedInteraction ui;
    TempDir dir{"oxe-lineends"};
};

// An LF file of several chunks: no question, every chunk cut after a line end, and written back
// byte for byte; the same file asks with the classic line ends.
TEST_F(LineEndTable, MultiChunkLfFileRoundTrip) {
    const std::string short_lines = repeat("\n", 20000) + repeat("ab\n", 8000);
    for (const std::string& data : {unix_lines(1000), unix_lines(1000) + "no final line end", short_lines}) {
        std::string in = dir.write("big.txt", data);
        {
            loaded_table t(in.c_str(), 15000, kOwner, N);
            EXPECT_TRUE(ui.boxes.empty());
            ASSERT_GE(t.count, 3);
            for (int i = 0; i + 1 < t.count; ++i) {
                std::string s = chunk_text(t, i);
                EXPECT_EQ(s.substr(s.size() - 2), "\r\n") << i;
            }
            EXPECT_EQ(all_text(t), crlf(data));
            EXPECT_EQ(t.line_ends, N);
            EXPECT_EQ(t.converted, 0);
            std::string out = dir.file("out.txt");
            ASSERT_EQ(t.write_to_file(out.c_str(), 0, t.line_ends), 1);
            EXPECT_EQ(read_all(out), data);
        }
        ui.answer(IDYES);
        loaded_table dos(in.c_str(), 15000, kOwner, D);
        EXPECT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(dos.converted, 1);
        ui.boxes.clear();
    }
}

// The whole file is looked at for a CR, not only its first bytes: one CR in the last chunk
// makes it a mixed file, which asks.
TEST_F(LineEndTable, CrInTheLastChunkAsks) {
    std::string data = unix_lines(1000) + "dos\r\n";
    ui.answer(IDNO);
    loaded_table t(dir.write("mixed.txt", data).c_str(), 15000, kOwner, N);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, kAsk);
    EXPECT_EQ(all_text(t), data);
    EXPECT_EQ(t.line_ends, D);
    // Yes converts the whole file, from its start.
    ui.boxes.clear();
    ui.answer(IDYES);
    loaded_table yes(dir.file("mixed.txt").c_str(), 15000, kOwner, N);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(all_text(yes), crlf(unix_lines(1000)) + "dos\r\n");
    EXPECT_EQ(yes.converted, 1);
    EXPECT_EQ(yes.line_ends, N);
}

TEST_F(LineEndTable, ReadErrorWhileLookingForACrRefusesTheLoad) {
    mchunk_test::failReadAt(20000);
    loaded_table t(dir.write("big.txt", unix_lines(1000)).c_str(), 15000, kOwner, N);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "A problem occurred reading the file, data not loaded");
    EXPECT_EQ(t.count, 0);
}

// A CR LF split between two chunks after editing is still one line end.
TEST_F(LineEndTable, CrLfAcrossChunksIsWrittenAsOneLf) {
    loaded_table t(dir.write("two.txt", "a\nb\n").c_str(), 15000, kOwner, N);
    ASSERT_EQ(t.count, 1);
    ASSERT_EQ(t.add_chunk_after(block_with("c\r", 10), 0, 1, 2), 1);
    ASSERT_EQ(t.add_chunk_after(block_with("\nd\r", 10), 1, 0, 3), 1);
    std::string out = dir.file("out.txt");
    ASSERT_EQ(t.write_to_file(out.c_str(), 0, LINE_ENDS_LF), 1);
    EXPECT_EQ(read_all(out), "a\nb\nc\nd\r");
    ASSERT_EQ(t.write_to_file(out.c_str(), 4, LINE_ENDS_CRLF), 1);
    EXPECT_EQ(read_all(out), "a\r\nb\r\nc\r\nd\r");
}

// ---------------------------------------------------------------------------------------------
// The writer on its own: pieces cut anywhere give the same bytes.

struct WriterCase {
    const char* name;
    // The pieces go to write() one after the other; each border stands for a place where the held
    // text may be cut.
    std::vector<std::string> pieces;
    int line_ends;
    std::string written;
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

// With N a CR is dropped only when the very next byte is an LF, whichever piece that byte is in.
// In "\r\r\n" the first CR is followed by a CR and stays, the second is dropped, and "\r\n"
// remains. Empty pieces between a CR and its LF must not separate them.
const WriterCase kWriter[] = {
    {"crlf_as_held", {"a\r\nb\r", "\n"}, D, "a\r\nb\r\n"},
    {"lf", {"a\r\nb\r\n"}, N, "a\nb\n"},
    {"cut_between_cr_and_lf", {"a\r", "\nb"}, N, "a\nb"},
    {"cr_at_the_end_stays", {"a\r"}, N, "a\r"},
    {"lone_cr_before_a_piece", {"a\r", "b"}, N, "a\rb"},
    {"lone_lf_stays", {"a\nb"}, N, "a\nb"},
    {"cr_before_cr_lf", {"\r\r\n"}, N, "\r\n"},
    {"cr_cut_before_cr_lf", {"\r", "\r", "\n"}, N, "\r\n"},
    {"empty_pieces", {"", "a\r", "", "\n", ""}, N, "a\n"},
};

class Writer : public ::testing::TestWithParam<WriterCase> {
protected:
    TempDir dir{"oxe-writer"};
};

TEST_P(Writer, Bytes) {
    const WriterCase& c = GetParam();
    std::string path = dir.file("w.txt");
    atomic_file f(path.c_str());
    ASSERT_TRUE(f.open());
    line_end_writer w(f, c.line_ends);
    for (const std::string& p : c.pieces) EXPECT_TRUE(w.write(p.data(), p.size()));
    // A CR at the end of the last piece can be settled only here, when it is known that no LF
    // follows, so finish() has to come before commit().
    EXPECT_TRUE(w.finish());
    EXPECT_TRUE(f.commit());
    EXPECT_EQ(read_all(path), c.written);
}

INSTANTIATE_TEST_SUITE_P(Pieces, Writer, ::testing::ValuesIn(kWriter), RowName());

// Each CR directly before an LF left out: what the writer must give with LF line ends.
std::string without_cr_before_lf(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out.push_back(s[i]);
    return out;
}

// A text cut into pieces anywhere (empty pieces too), written and kept in turn, in writes of the
// usual size, of a few bytes, and larger than the writer's own: the bytes do not depend on the
// cuts, with runs longer than any write and CRs on every side of every cut.
TEST(WriterCuts, AnyCutsGiveTheSameBytes) {
    std::string text = repeat("ab\r\ncd\r\r\n\re\n\r\r\rx\t\r\n", 40) + std::string(600000, 'y') + "\r" +
                       repeat("line\r\n", 30000) + "\r\n\r";
    struct Cuts {
        const char* name;
        std::size_t most;  // of a piece
        std::size_t write_size;
    } rows[] = {{"one_byte_pieces_in_small_writes", 1, 7},
                {"short_pieces", 5, 0},
                {"chunks", 15000, 0},
                {"chunks_in_large_writes", 15000, 1 << 20},
                {"long_pieces", 400000, 0}};
    TempDir dir{"oxe-writer"};
    const std::string path = dir.file("w.txt");
    for (const Cuts& row : rows) {
        for (int line_ends : {N, D}) {
            SCOPED_TRACE(std::string(row.name) + (line_ends == N ? " LF" : " CR LF"));
            const std::string& all = row.most == 1 ? text.substr(0, 2000) : text;
            atomic_file_test::writeSize(row.write_size);
            atomic_file f(path.c_str());
            ASSERT_TRUE(f.open());
            line_end_writer w(f, line_ends);
            unsigned seed = 7;
            int k = 0;
            for (std::size_t at = 0; at < all.size(); ++k) {
                seed = seed * 1103515245u + 12345u;
                std::size_t n = row.most == 1 ? 1 : (seed >> 8) % (row.most + 1);
                if (n > all.size() - at) n = all.size() - at;
                // The pieces written as kept stay as they are until the file is flushed.
                ASSERT_TRUE(k % 2 ? w.write_kept(all.data() + at, n) : w.write(all.data() + at, n));
                at += n;
            }
            EXPECT_TRUE(w.finish());
            EXPECT_TRUE(f.commit());
            atomic_file_test::writeSize(0);
            std::string got = read_all(path);
            EXPECT_EQ(got.size(), (line_ends == N ? without_cr_before_lf(all) : all).size());
            EXPECT_TRUE(got == (line_ends == N ? without_cr_before_lf(all) : all));
        }
    }
}

// A table's chunks as the save writes them: CR LF pairs cut between chunks, lone CRs, a CR that
// ends a chunk, an empty chunk, tabs expanded. The table's first chunk is "x" and a line end.
struct ChunksCase {
    const char* name;
    std::vector<std::string> chunks;
    int tab_spaces;
    int line_ends;
    std::string written;
};

void PrintTo(const ChunksCase& c, std::ostream* os) { *os << c.name; }

const ChunksCase kChunks[] = {
    {"crlf_cut_between_chunks", {"a\r", "\nb"}, 0, N, "x\na\nb"},
    {"cr_ends_a_chunk_before_text", {"a\r", "b\r\n"}, 0, N, "x\na\rb\n"},
    {"cr_ends_the_last_chunk", {"a\r\n", "b\r"}, 0, N, "x\na\nb\r"},
    {"lone_crs", {"\r\r", "\r\n\r", "\r"}, 0, N, "x\n\r\r\n\r\r"},
    {"empty_chunk_between_cr_and_lf", {"a\r", "", "\nb"}, 0, N, "x\na\nb"},
    {"tabs_expanded", {"\ta\r", "\n\tb\r\n"}, 4, N, "x\n    a\n    b\n"},
    {"tab_before_a_cut_crlf", {"y\t\r", "\n"}, 2, N, "x\ny  \n"},
    {"tabs_expanded_as_held", {"\ta\r", "\n\tb\r\n"}, 4, D, "x\r\n    a\r\n    b\r\n"},
    {"as_held", {"a\r", "", "\nb\r"}, 0, D, "x\r\na\r\nb\r"},
};

class ChunksWritten : public NoLeakedBlocks, public ::testing::WithParamInterface<ChunksCase> {
protected:
    ScriptedInteraction ui;
    TempDir dir{"oxe-lineends"};
};

TEST_P(ChunksWritten, Bytes) {
    const ChunksCase& c = GetParam();
    loaded_table t(dir.write("x.txt", "x\n").c_str(), 15000, kOwner, N);
    ASSERT_EQ(t.count, 1);
    for (const std::string& chunk : c.chunks)
        ASSERT_EQ(t.add_chunk_after(block_with(chunk, 10), t.count - 1, 0, static_cast<int>(chunk.size())),
                  1);
    std::string out = dir.file("out.txt");
    ASSERT_EQ(t.write_to_file(out.c_str(), c.tab_spaces, c.line_ends), 1);
    EXPECT_EQ(read_all(out), c.written);
}

INSTANTIATE_TEST_SUITE_P(Chunks, ChunksWritten, ::testing::ValuesIn(kChunks), RowName());

TEST(WriterErrors, AFileThatTakesNothingFails) {
    TempDir dir{"oxe-writer"};
    std::string path = dir.file("w.txt");
    atomic_file f(path.c_str());
    ASSERT_TRUE(f.open());
    // This is armed after open(), so that the file opens and the failure strikes the writing.
    atomic_file_test::failNamed("write", 1, true, ENOSPC);
    line_end_writer w(f, LINE_ENDS_LF);
    std::string big(300000, 'x');  // more than one write holds
    EXPECT_FALSE(w.write(big.data(), big.size()));
    // Once bytes have been lost, a later small piece must be refused too, or the caller could take
    // the output for complete.
    EXPECT_FALSE(w.write("a\r", 2));
    // The hook is taken away before commit(), so a refusal there comes from the earlier failed
    // write and not from a new injected error.
    atomic_file_test::reset();
    EXPECT_FALSE(f.commit());
    EXPECT_FALSE(file_exists(path));
}

// ---------------------------------------------------------------------------------------------
// In the editor: opening, editing and saving.

class EditorLineEnds : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        ed->config.dos_backup_names = 1;  // Backup_name=DOS: these tests name the classic NAME.bak
        ed->config.prompt = 1;
        ed->config.expand_tabs = 0;
    }
    int saveFile(const std::string& path) {
        auto n = c_string(path);
        return ed->save_file(n.data(), 1);
    }
};

TEST_F(EditorLineEnds, LfFileOpensWithoutTheQuestionAndSavesByteForByte) {
    const std::string data = "#!/bin/sh\necho one\n\techo two\n";
    std::string path = writeFile("script.sh", data);
    openFile(path);
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(ed->line_ends, LINE_ENDS_LF);
    EXPECT_EQ(text(), crlf(data));
    EXPECT_EQ(ed->chunks_changed(), 0);
    EXPECT_FALSE(ed->IsModified());
    EXPECT_EQ(saveFile(path), 1);
    EXPECT_EQ(read_all(path), data);
    EXPECT_EQ(read_all(tempPath("script.bak")), data);
}

TEST_F(EditorLineEnds, EditedMultiChunkLfFileIsWrittenWithLfEverywhere) {
    const std::string data = unix_lines(1000) + "last line without a line end";
    std::string path = writeFile("big.txt", data);
    openFile(path);
    EXPECT_TRUE(ui->boxes.empty());
    ASSERT_GE(ed->chunks->count, 3);
    // Where the third chunk begins in the file.
    size_t third = 0;
    // The sizes count held bytes, one CR per line more than the file has, so subtracting the line
    // count gives file bytes: 300 lines of 40 bytes are held as 12300 and give 12000 again. This
    // has to be worked out before the first insertion changes a size.
    for (int i = 0; i < 2; ++i)
        third += static_cast<size_t>(ed->chunks->sizes[i] - ed->chunks->line_counts[i]);
    ed->Insert("FIRST\r\n");
    ASSERT_TRUE(ed->next_chunk());
    ASSERT_TRUE(ed->next_chunk());
    // The caret is put at the start of the third chunk, so the new line lands exactly at the
    // offset computed above.
    ed->SetSelection(0, 0);
    ed->Insert("THIRD\r\n");
    EXPECT_EQ(saveFile(path), 1);
    // The second chunk is passed through without an edit, and it must come out with LF just like
    // the two that were changed.
    EXPECT_EQ(read_all(path), "FIRST\n" + data.substr(0, third) + "THIRD\n" + data.substr(third));
    EXPECT_EQ(read_all(tempPath("big.bak")), data);
}

TEST_F(EditorLineEnds, CrLfFileStaysCrLf) {
    const std::string data = dos_lines(600);
    std::string path = writeFile("dos.txt", data);
    openFile(path);
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(ed->line_ends, LINE_ENDS_CRLF);
    ASSERT_GE(ed->chunks->count, 3);
    ed->Insert("new\r\n");
    EXPECT_EQ(saveFile(path), 1);
    EXPECT_EQ(read_all(path), "new\r\n" + data);
}

TEST_F(EditorLineEnds, ConvertedCrFileIsWrittenInTheNativeStyle) {
    std::string path = writeFile("mac.txt", "a\rb\r");
    ui->answer(IDYES);
    openFile(path);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, kAsk);
    EXPECT_EQ(ed->line_ends, LINE_ENDS_LF);
    EXPECT_EQ(ed->chunks_changed(), 1);
    EXPECT_EQ(saveFile(path), 1);
    EXPECT_EQ(read_all(path), "a\nb\n");
}

TEST_F(EditorLineEnds, NewTextIsWrittenInTheNativeStyle) {
    for (int dos : {0, 1}) {
        ed->config.dos_line_ends = dos;
        ed->do_new();
        EXPECT_EQ(ed->line_ends, dos ? LINE_ENDS_CRLF : LINE_ENDS_LF);
        ed->Insert("one\r\ntwo\r\n");
        std::string path = tempPath(dos ? "new-dos.txt" : "new.txt");
        EXPECT_EQ(saveFile(path), 1);
        EXPECT_EQ(read_all(path), dos ? "one\r\ntwo\r\n" : "one\ntwo\n");
        // Split into chunks, the text keeps its style.
        ed->do_new();
        ed->Insert("three\r\n");
        ASSERT_EQ(ed->split_chunk(), 1);
        EXPECT_EQ(saveFile(path), 1);
        EXPECT_EQ(read_all(path), dos ? "three\r\n" : "three\n");
    }
}

// A file that could not be read leaves a new text, written in the native style.
TEST_F(EditorLineEnds, FailedLoadLeavesTheNativeStyle) {
    // The first file has CR LF on purpose: the style must differ from the native one beforehand,
    // or the last check would prove nothing.
    std::string path = writeFile("dos.txt", "a\r\n");
    openFile(path);
    EXPECT_EQ(ed->line_ends, LINE_ENDS_CRLF);
    // The failure is armed between the two loads, so the first one succeeds and the second one
    // gets no memory.
    global_memory_test::failAllocation(1);
    openFile(writeFile("other.txt", "b\r\n"));
    global_memory_test::reset();
    EXPECT_EQ(ed->chunks, nullptr);
    EXPECT_EQ(ed->line_ends, LINE_ENDS_LF);
}

TEST_F(EditorLineEnds, DosLineEndsAskForLfFilesAndWriteCrLf) {
    ed->config.dos_line_ends = 1;
    std::string path = writeFile("unix.txt", "a\nb\n");
    ui->answer(IDYES);
    openFile(path);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, kAsk);
    EXPECT_EQ(ed->line_ends, LINE_ENDS_CRLF);
    EXPECT_EQ(ed->chunks_changed(), 1);
    EXPECT_EQ(saveFile(path), 1);
    EXPECT_EQ(read_all(path), "a\r\nb\r\n");
}

// ---------------------------------------------------------------------------------------------
// The setting in the initialization file.

struct IniCase {
    const char* name;
    const char* ini;
    int dos;
    // This is looked for as a substring of the whole ini text. The row with lower-case names
    // searches just "=DOS", which leaves the spelling of the key open.
    const char* written;  // the line written back
};

void PrintTo(const IniCase& c, std::ostream* os) { *os << c.name; }

const IniCase kIni[] = {
    {"absent", "[Settings]\nPrompt=0\n", 0, "Line_ends=Native"},
    {"native", "[Settings]\nLine_ends=Native\n", 0, "Line_ends=Native"},
    {"dos", "[Settings]\nLine_ends=DOS\n", 1, "Line_ends=DOS"},
    {"dos_in_lower_case", "[settings]\nline_ends=dos\n", 1, "=DOS"},
    {"unknown_value", "[Settings]\nLine_ends=Unix\n", 0, "Line_ends=Native"},
};

// MainWindowFixture already derives from ::testing::Test, so only the parameter interface is
// added; TestWithParam would bring in a second Test base.
class IniSetting : public MainWindowFixture, public ::testing::WithParamInterface<IniCase> {};

TEST_P(IniSetting, ReadAtStartAndWrittenBack) {
    const IniCase& c = GetParam();
    writeIni(c.ini);
    start();
    EXPECT_EQ(ed->config.dos_line_ends, c.dos);
    EXPECT_EQ(ed->line_ends, c.dos ? LINE_ENDS_CRLF : LINE_ENDS_LF);  // the new text at start
    win->write_ini();
    EXPECT_NE(iniText().find(c.written), std::string::npos) << iniText();
}

INSTANTIATE_TEST_SUITE_P(Values, IniSetting, ::testing::ValuesIn(kIni), RowName());

using StartUp = MainWindowFixture;

// A file on the command line: DOS asks for an LF file, the default opens it quietly.
TEST_F(StartUp, CommandLineLfFileAsksWithDosLineEnds) {
    std::string path = writeFile("script.sh", "echo hi\n");
    writeIni("[Settings]\nLine_ends=DOS\n");
    // The file named on the command line is loaded within start(), so the answer is queued ahead
    // of it.
    ui->answer(IDNO);
    start(path);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, kAsk);
    // No leaves the bare LF in the held text, and the CRLF style then stands for writing the text
    // as it is held.
    EXPECT_EQ(ed->line_ends, LINE_ENDS_CRLF);
    EXPECT_EQ(text(), "echo hi\n");
}

TEST_F(StartUp, CommandLineLfFileOpensQuietlyByDefault) {
    std::string path = writeFile("script.sh", "echo hi\n");
    start(path);
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(ed->line_ends, LINE_ENDS_LF);
    EXPECT_EQ(text(), "echo hi\r\n");
}

}  // namespace
