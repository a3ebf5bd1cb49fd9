// The chunk table: loading with line-end conversion, cutting, editing the table, writing.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "store/chunk_table.h"
#include "support/chunk_blocks.h"
#include "support/files.h"
#include "support/key_table.h"
#include "support/text_lines.h"

namespace {

namespace fs = std::filesystem;

// The wording of a message is part of what is tested. The box helpers and loops below compare
// whole strings, so a changed text in the table code must be changed here too. The title tells two
// sources apart: load failures come under this one, while the conversion question and the
// zero-byte notice come under "System Message".
const char kTitle[] = "Message Dispatched";
const char kAsk[] = "This may not be a pure DOS text file, attempt conversion?";
const char kAllocLost[] = "A problem occurred allocating global memory, data may have been lost";
const char kTooLarge[] = "The file is too large: it needs more than 99 memory chunks, data not loaded";
const char kReadError[] = "A problem occurred reading the file, data not loaded";
const char kConvert[] = "Problem converting file, aborting load";
const UINT kStop = MB_OK | MB_ICONHAND;
const UINT kNotice = MB_OK | MB_ICONEXCLAMATION;
const UINT kAskStyle = MB_YESNO | MB_ICONQUESTION;
// Made from a plain integer so that the tests can recognise it again: it goes into the table's
// constructor and must come back as the owner of a box.
HWND const kOwner = reinterpret_cast<HWND>(0x5150);

std::string zeroNotice(long n) {
    return "The file holds " + std::to_string(n) +
           " zero bytes; they were removed from the text and a save will write it without them.";
}

// Each block is larger than its text and zero after it, holds no
// zero byte in the text and is unlocked; there are no entries past count.
void expectSound(const mchunk& t) {
    // A table for a file that could not be opened has count -1, so this loop does not run for it
    // and the column checks below expect size 0.
    for (int i = 0; i < t.count; ++i) {
        SCOPED_TRACE("chunk " + std::to_string(i));
        ASSERT_NE(t.handles[i], nullptr);
        // Checked before the lock taken here, which would itself raise the count. A count above 0
        // at this point means that the table kept a block locked after loading or editing.
        EXPECT_EQ(GlobalLockCount(t.handles[i]), 0);
        DWORD size = GlobalSize(t.handles[i]);
        // Strictly greater, so at least one zero byte follows the text and a chunk can also be
        // read as a C string. Both sides become long because DWORD is unsigned and the size is an
        // int.
        EXPECT_GT(static_cast<long>(size), static_cast<long>(t.sizes[i]));
        const char* p = static_cast<const char*>(GlobalLock(t.handles[i]));
        ASSERT_NE(p, nullptr);
        for (int k = 0; k < t.sizes[i]; ++k)
            if (p[k] == 0) ADD_FAILURE() << "zero byte at " << k;
        for (DWORD k = static_cast<DWORD>(t.sizes[i]); k < size; ++k)
            if (p[k] != 0) {
                ADD_FAILURE() << "block not zero after its text at " << k;
                break;
            }
        GlobalUnlock(t.handles[i]);
    }
    // The count of -1 must become 0 before the cast, or it would turn into a huge unsigned number.
    const std::size_t n = static_cast<std::size_t>(t.count > 0 ? t.count : 0);
    EXPECT_EQ(t.handles.size(), n);
    EXPECT_EQ(t.sizes.size(), n);
    EXPECT_EQ(t.line_counts.size(), n);
}

// DOS lines of lineLength bytes, cut after `bytes`.
std::string dos_text(std::size_t bytes, int lineLength = 80) {
    // One line more than the division gives covers the remainder, then the text is trimmed to the
    // exact length. The cut can fall inside a line or a line end: 10099 bytes in lines of 100 end
    // with a CR whose LF is gone.
    return dos_lines(static_cast<int>(bytes) / lineLength + 1, lineLength).substr(0, bytes);
}

// Fixture for the table tests. A test that expects boxes from several loads makes a further
// ScriptedInteraction in an inner scope or later in its body, and the boxes shown from then on are
// looked up in that one, so its list starts empty for the load under test.
class ChunkTest : public NoLeakedBlocks {
protected:
    // The default name means that a second call in the same test overwrites the first file. A test
    // that needs both files on disk passes a name of its own.
    std::string file(const std::string& data, const std::string& name = "f.txt") {
        std::string p = dir.file(name);
        write_all(p, data);
        return p;
    }
    void expectBox(std::size_t i, const char* text, const char* title, UINT style) {
        // The assertion leaves this helper before the vector is indexed out of range. It does not
        // end the calling test, which goes on with its next check.
        ASSERT_GT(ui.boxes.size(), i);
        EXPECT_EQ(ui.boxes[i].text, text);
        EXPECT_EQ(ui.boxes[i].title, title);
        EXPECT_EQ(ui.boxes[i].style, style);
        EXPECT_EQ(ui.boxes[i].owner, kOwner);
    }
    void expectOnlyBox(const char* text, const char* title, UINT style) {
        EXPECT_EQ(ui.boxes.size(), 1u);
        expectBox(0, text, title, style);
    }
    ScriptedInteraction ui;
    TempDir dir{"oxe-chunk"};
};

// Line ends ---------------------------------------------------------------------------------

struct LineEndCase {
    const char* name;
    std::string input;
    // IDYES or IDNO is queued before the load. With 0 nothing is queued, and the test then expects
    // that the question is not among the boxes.
    int answer;          // 0 = no question expected
    std::string expect;  // the single chunk's text
    // Counts CRs, not LFs: text kept as it is with lone LFs has 0 lines here, and "abc\r\r" has 2.
    int lines;
    int converted;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const LineEndCase& c, std::ostream* os) { *os << c.name; }

class LineEnds : public ChunkTest, public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(LineEnds, LoadsAsExpected) {
    const LineEndCase& c = GetParam();
    if (c.answer) ui.answer(c.answer);
    loaded_table t(file(c.input).c_str(), 15000, kOwner);
    std::vector<std::string> asked;
    for (const auto& b : ui.boxes) asked.push_back(b.text);
    // The expected boxes are built in the order in which they appear: the question comes before
    // any cutting, the notice about zeros after the whole load, when their number is known.
    std::vector<std::string> want;
    if (c.answer) want.push_back(kAsk);
    long zeros = std::count(c.input.begin(), c.input.end(), '\0');
    if (zeros) want.push_back(zeroNotice(zeros));
    EXPECT_EQ(asked, want);
    if (c.answer) expectBox(0, kAsk, "System Message", kAskStyle);
    ASSERT_EQ(t.count, 1);
    EXPECT_EQ(chunk_text(t, 0), c.expect);
    EXPECT_EQ(t.sizes[0], static_cast<int>(c.expect.size()));
    EXPECT_EQ(t.line_counts[0], c.lines);
    EXPECT_EQ(t.converted, c.converted);
    EXPECT_EQ(t.chunk_size, 15000);
    EXPECT_EQ(t.probe_size, 250);
    EXPECT_EQ(t.slack, 10);
    EXPECT_EQ(t.owner, kOwner);
    expectSound(t);
}

// The explicit length lets a literal hold zero bytes, at which a plain conversion from const char*
// would stop. Where the length is one more than the characters written, as with 6 for "a\r\0\nb",
// the literal's own terminator is taken in as one more zero byte.
std::string s(const char* p, std::size_t n) { return std::string(p, n); }

// The first line end within 1000 bytes settles the mode. CR LF means DOS text, kept as it is even
// if lone LFs follow. An LF first, or a CR before some other byte, asks and then turns CR, LF and
// CR LF into CR LF. CR CR LF asks and then drops the CRs and expands the LFs, so "c\rd" becomes
// "cd". A zero after a CR counts as another byte for this choice, yet is skipped while converting:
// CR, zero, LF gives one line end. A file that ends right after its CRs asks nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineEnds,
    ::testing::Values(
        LineEndCase{"EmptyFile", "", 0, "", 0, 0},
        LineEndCase{"DosText", "ab\r\ncd\r\n", 0, "ab\r\ncd\r\n", 2, 0},
        LineEndCase{"DosFirstThenLoneLf", "a\r\nb\nc\n", 0, "a\r\nb\nc\n", 1, 0},
        LineEndCase{"LfAnsweredYes", "a\nb\nc\n", IDYES, "a\r\nb\r\nc\r\n", 3, 1},
        LineEndCase{"LfAnsweredNo", "a\nb\nc\n", IDNO, "a\nb\nc\n", 0, 0},
        LineEndCase{"LeadingLf", "\nx", IDYES, "\r\nx", 1, 1},
        LineEndCase{"CrOnlyYes", "a\rb\rc", IDYES, "a\r\nb\r\nc", 2, 1},
        LineEndCase{"CrCrLfYes", "a\r\r\nb\r\r\nc\rd\r\n", IDYES, "a\r\nb\r\ncd\r\n", 3, 1},
        LineEndCase{"CrCrCrLfYes", "a\r\r\r\nb\n", IDYES, "a\r\nb\r\n", 2, 1},
        LineEndCase{"LfThenCrLfPairsYes", "a\nb\r\nc\r\n\r\nd", IDYES, "a\r\nb\r\nc\r\n\r\nd", 4, 1},
        LineEndCase{"LfThenLoneCrYes", "a\nb\rc\n\r", IDYES, "a\r\nb\r\nc\r\n\r\n", 4, 1},
        LineEndCase{"TwoEmptyLinesAtEnd", "a\r\n\r\n", 0, "a\r\n\r\n", 2, 0},
        LineEndCase{"EndsAfterCr", "abc\r", 0, "abc\r", 1, 0},
        LineEndCase{"EndsAfterTwoCrs", "abc\r\r", 0, "abc\r\r", 2, 0},
        LineEndCase{"ZeroBytesDropped", s("a\0b\r\n\0c\0", 8), 0, "ab\r\nc", 1, 0},
        LineEndCase{"ZeroAfterCrAsksMode1", s("a\r\0\nb", 6), IDYES, "a\r\nb", 1, 1},
        LineEndCase{"ZeroBytesDroppedConverting", s("\0a\0\nb\0\n", 8), IDYES, "a\r\nb\r\n", 2, 1},
        LineEndCase{"ZeroBytesDroppedMode2", s("a\r\r\n\0b\r\0\n", 9), IDYES, "a\r\nb\r\n", 2, 1},
        LineEndCase{"NoLineEndInFirst1000", std::string(1000, 'x') + "\nab\n", 0,
                    std::string(1000, 'x') + "\nab\n", 0, 0},
        LineEndCase{"LfAtByte999", std::string(999, 'x') + "\nab\n", IDYES,
                    std::string(999, 'x') + "\r\nab\r\n", 2, 1}),
    RowName());

// A name that does not exist is no error: the table gets one empty chunk, so code that shows chunk
// 0 works for a new file too.
TEST_F(ChunkTest, MissingFileIsANewEmptyText) {
    loaded_table t(dir.file("none.txt").c_str(), 15000, kOwner);
    EXPECT_TRUE(ui.boxes.empty());
    ASSERT_EQ(t.count, 1);
    EXPECT_EQ(t.sizes[0], 0);
    EXPECT_EQ(t.line_counts[0], 0);
    EXPECT_EQ(t.converted, 0);
    EXPECT_GE(GlobalSize(t.handles[0]), 1u);
    expectSound(t);
}

// Count tells the outcomes apart: 0 is a load that was given up, -1 a file that exists but cannot
// be opened, and 1 or more a table with text. This failure must give 0, not an empty chunk.
TEST_F(ChunkTest, NewFileAllocationFailure) {
    global_memory_test::failAllocation(1);
    loaded_table t(dir.file("none.txt").c_str(), 15000, kOwner);
    EXPECT_EQ(t.count, 0);
    expectOnlyBox("A problem occurred allocating global memory for the new file", kTitle, kStop);
}

TEST_F(ChunkTest, ExistingFileThatCannotBeOpened) {
    // A file without read permission (root reads everything), and one the system refuses.
    std::vector<std::string> names{"/proc/sys/vm/drop_caches"};
    std::string locked = file("secret", "locked.txt");
    if (geteuid() != 0) {
        chmod(locked.c_str(), 0);
        names.push_back(locked);
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The fixture's list is reused by both names, so it is emptied or the second pass would
        // find two boxes.
        ui.boxes.clear();
        loaded_table t(name.c_str(), 15000, kOwner);
        EXPECT_EQ(t.count, -1);
        expectOnlyBox("Existing file can't be opened for reading", kTitle, MB_OK);
        expectSound(t);
    }
}

// Only a regular file is read. A pipe without a writer would block the open, a device such as
// /dev/zero never ends, a directory cannot be read: each is refused before anything is read,
// and the table stands for a file that cannot be opened.
TEST_F(ChunkTest, WhatIsNotARegularFileIsRefused) {
    std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string sock = dir.file("sock");
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is a small fixed array and the strcpy below does not check its length, so a long
    // temporary directory has to stop the test here.
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock.c_str());
    // Binding creates the socket's entry in the file system. The load then meets a name that
    // exists but is no regular file.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::string sub = dir.file("subdir");
    fs::create_directory(sub);
    // The link must be reported as a pipe, which shows that the kind is taken from the file the
    // link leads to and not from the link.
    std::string link = dir.file("link-to-pipe");
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
    struct Case {
        std::string name;
        const char* kind;
    } cases[] = {
        {fifo, "a named pipe (FIFO)"}, {link, "a named pipe (FIFO)"}, {sock, "a socket"},
        {sub, "a directory"},          {"/dev/zero", "a device"},     {"/dev/urandom", "a device"},
        {"/dev/null", "a device"},
    };
    alarm(20);  // a load that blocks ends the test instead of hanging it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction local;
        // An answer is queued although no question is expected. Should one be asked by mistake,
        // the test goes on and fails on the box's text.
        local.answer(IDYES);
        loaded_table t(c.name.c_str(), 15000, kOwner);
        EXPECT_EQ(t.count, -1);
        ASSERT_EQ(local.boxes.size(), 1u);
        EXPECT_EQ(local.boxes[0].text,
                  c.name + " is " + c.kind +
                      ", not a regular file: it cannot be opened as a text, data not loaded");
        EXPECT_EQ(local.boxes[0].title, kTitle);
        EXPECT_EQ(local.boxes[0].style, kStop);
        expectSound(t);
    }
    alarm(0);
    close(fd);
}

// Cutting -----------------------------------------------------------------------------------

TEST_F(ChunkTest, DosFileOf80ByteLinesIsCutAfterALineEnd) {
    std::string data = dos_text(20000);
    loaded_table t(file(data).c_str(), 15000, kOwner);
    EXPECT_TRUE(ui.boxes.empty());
    ASSERT_EQ(t.count, 2);
    // A chunk that is not the last ends between 14750 (chunk size less the 250-byte probe) and
    // 14999. Here the line that starts at 14720 has its CR at 14798, position 48 of the probe, and
    // the cut falls after its LF at 14800. That is 185 lines of 80 bytes, and the other 5200 bytes
    // make 65.
    EXPECT_GE(t.sizes[0], 14750);
    EXPECT_LE(t.sizes[0], 14999);
    EXPECT_EQ(t.sizes[0], 14800);
    std::string first = chunk_text(t, 0);
    EXPECT_EQ(first.substr(first.size() - 2), "\r\n");
    EXPECT_EQ(t.line_counts[0], 185);
    EXPECT_EQ(t.line_counts[1], 65);
    EXPECT_EQ(all_text(t), data);
    expectSound(t);
}

struct CutCase {
    const char* name;
    // Position i stands for byte 14750 + i of the file. A hit cuts at 14750 + i + 2, behind the CR
    // and the LF.
    int crAt;  // position of a CR LF within the probe window at 14750, -1 = none
    int cut;   // expected size of chunk 0
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutPoint : public ChunkTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutPoint, ProbeWindow) {
    const CutCase& c = GetParam();
    // 14700 bytes of lines, then a 300-byte line, then more lines.
    std::string data = dos_text(14700, 70);
    std::string longLine(300, 'y');
    if (c.crAt >= 0) {
        // The long line starts at 14700, so probe position 0 is its byte 50 and position 247 its
        // byte 297. Without a CR placed here, the line's own CR lies at 15000, just behind the 250
        // bytes of the probe.
        std::size_t at = static_cast<std::size_t>(14750 + c.crAt - 14700);
        longLine[at] = '\r';
        longLine[at + 1] = '\n';
    }
    data += longLine + "\r\n" + dos_text(1000, 50);
    loaded_table t(file(data).c_str(), 15000, kOwner);
    ASSERT_EQ(t.count, 2);
    EXPECT_EQ(t.sizes[0], c.cut);
    EXPECT_EQ(all_text(t), data);
    EXPECT_EQ(t.line_counts[0] + t.line_counts[1], cr_count(data));
    expectSound(t);
}

// Positions 0 to 247 are examined. The last gives 14750 + 247 + 2 = 14999, which keeps a chunk
// below the chunk size of 15000. A CR at 248 is ignored, and the cut stays at 14750 in the middle
// of the line.
INSTANTIATE_TEST_SUITE_P(Cases, CutPoint,
                         ::testing::Values(CutCase{"LongLineCutAtTentativeEnd", -1, 14750},
                                           CutCase{"CrAtFirstPosition", 0, 14752},
                                           CutCase{"CrAtLastExaminedPosition", 247, 14999},
                                           CutCase{"CrInUnexaminedTail", 248, 14750}),
                         RowName());

// With 14900 bytes the probe at 14750 gets 150 bytes and the piece runs to the end of the file.
// With 15000 bytes it gets its full 250, and the load cuts although nothing follows the probe.
TEST_F(ChunkTest, ShortProbeReadMakesTheLastPiece) {
    // Fewer than 250 bytes after the tentative end: one piece to the end of the file.
    std::string data = dos_text(14900);
    loaded_table t(file(data).c_str(), 15000, kOwner);
    ASSERT_EQ(t.count, 1);
    EXPECT_EQ(t.sizes[0], 14900);
    // Exactly 250 bytes after it: the probe is full, so the piece is cut.
    std::string more = dos_text(15000);
    loaded_table u(file(more, "g.txt").c_str(), 15000, kOwner);
    EXPECT_EQ(u.count, 2);
    EXPECT_EQ(all_text(u), more);
}

// The LF in "first\n" comes before any CR and so selects mode 1. The fact that the last byte was a
// CR has to be carried from one piece to the next, or each such boundary would gain an empty line.
TEST_F(ChunkTest, CrLfAcrossAPieceBoundaryIsOneLineEnd) {
    // Mode 1 cuts after the CR; the LF opens the next piece and must be dropped there.
    std::string data = "first\n";
    while (data.size() < 40000) data += "0123456789abcdefghi\r\n";
    ui.answer(IDYES);
    loaded_table t(file(data).c_str(), 15000, kOwner);
    ASSERT_GE(t.count, 3);
    std::string expect = "first\r\n" + data.substr(6);
    EXPECT_EQ(all_text(t), expect);
    int lines = 0;
    for (int i = 0; i < t.count; ++i) {
        std::string c = chunk_text(t, i);
        if (i + 1 < t.count) {
            EXPECT_EQ(c.substr(c.size() - 2), "\r\n");
        }
        // A chunk that began with LF would show that the second half of a CR LF was kept after its
        // CR had already been written out as a full line end.
        EXPECT_NE(c[0], '\n');
        lines += t.line_counts[i];
    }
    EXPECT_EQ(lines, cr_count(expect));
    EXPECT_EQ(t.converted, 1);
    expectSound(t);
}

// Failures while cutting -------------------------------------------------------------------

// A part of a file is not kept: saved under the file's name, it would replace the whole.
TEST_F(ChunkTest, AllocationFailureFreesTheChunksStoredSoFar) {
    std::string data = dos_text(50000);
    std::string path = file(data);
    loaded_table whole(path.c_str(), 15000, kOwner);
    ASSERT_EQ(whole.count, 4);
    for (int n = 1; n <= 4; ++n) {
        for (bool lockFails : {false, true}) {
            SCOPED_TRACE("failing block " + std::to_string(n) + (lockFails ? " (lock)" : " (allocation)"));
            ScriptedInteraction local;
            if (lockFails)
                global_memory_test::failLock(n);
            else
                global_memory_test::failAllocation(n);
            loaded_table t(path.c_str(), 15000, kOwner);
            // Reset right after the load, since the helpers below lock blocks themselves and must
            // not meet a failure that is still waiting.
            global_memory_test::reset();
            EXPECT_EQ(t.count, 0);
            ASSERT_EQ(local.boxes.size(), 1u);
            EXPECT_EQ(local.boxes[0].text, kAllocLost);
            EXPECT_EQ(local.boxes[0].title, kTitle);
            EXPECT_EQ(local.boxes[0].style, kStop);
            EXPECT_EQ(local.boxes[0].owner, kOwner);
            expectSound(t);
        }
    }
}

// The 40000 bytes make three pieces. Seek 2 goes to the first tentative end and 3 back to the
// start; 4 and 5 do the same for the second piece. The third piece starts at 29600 and its
// tentative end, 44350, lies past the file, so it has just seek 6. The message differs once
// cutting has begun, but the count is 0 in both cases.
TEST_F(ChunkTest, SeekFailures) {
    std::string path = file(dos_text(40000));
    struct Case {
        int seek;
        const char* text;
        int count;
    };
    // Seek 1 returns to the start after detection; each piece then seeks to its tentative end
    // (all but the last) and back to its start.
    const Case cases[] = {
        {1, "A file seek problem occurred, data not loaded", 0},
        {2, "A file seek problem occurred, data may have been lost", 0},
        {3, "A file seek problem occurred, data may have been lost", 0},
        {4, "A file seek problem occurred, data may have been lost", 0},
        {6, "A file seek problem occurred, data may have been lost", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seek);
        ScriptedInteraction local;
        mchunk_test::failSeek(c.seek);
        loaded_table t(path.c_str(), 15000, kOwner);
        mchunk_test::reset();
        EXPECT_EQ(t.count, c.count);
        ASSERT_EQ(local.boxes.size(), 1u);
        EXPECT_EQ(local.boxes[0].text, c.text);
        EXPECT_EQ(local.boxes[0].title, kTitle);
        EXPECT_EQ(local.boxes[0].style, static_cast<UINT>(MB_OK));
        expectSound(t);
    }
}

// The file starts with an LF line and would be asked about. The seek back to the start has to come
// before the question, so that the user does not answer for a load that is about to fail.
TEST_F(ChunkTest, SeekFailureBeforeTheQuestionAsksNothing) {
    mchunk_test::failSeek(1);
    loaded_table t(file("a\nb\n").c_str(), 15000, kOwner);
    EXPECT_EQ(t.count, 0);
    expectOnlyBox("A file seek problem occurred, data not loaded", kTitle, MB_OK);
}

// However dense the line ends, the converted text has room: each block is sized to what its
// piece's line ends need.
TEST_F(ChunkTest, DenseLineEndsConvert) {
    struct Case {
        const char* name;
        std::string data;
        std::string expect;
    };
    // Built without CRs, so that its lines grow by one byte each, but at a low density. The block
    // for the second piece in the fourth case must then be sized from that piece and not from the
    // first.
    std::string good;
    while (good.size() < 20000) good += "a line of about fifty bytes, ending in an LF ...\n";
    const std::string goodConverted = crlf(good);
    // Growth can double a piece. In 20000 LFs the first probe finds one at position 0 and cuts at
    // 14751; converted, that chunk holds 29502 bytes, far above the chunk size of 15000. The chunk
    // size limits what is read from the file, not what is stored.
    const Case cases[] = {
        {"40000 LF lines of 2 bytes", repeat("a\n", 40000), repeat("a\r\n", 40000)},
        {"CR-only lines of 12 bytes", repeat("eleven byte\r", 10000), repeat("eleven byte\r\n", 10000)},
        {"a first piece of LFs only", std::string(20000, '\n'), repeat("\r\n", 20000)},
        {"a second piece of LFs only", good + std::string(20000, '\n'),
         goodConverted + repeat("\r\n", 20000)},
        {"CR CR LF, then LFs only", "a\r\r\n" + std::string(20000, '\n'), "a\r\n" + repeat("\r\n", 20000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction local;
        local.answer(IDYES);
        loaded_table t(file(c.data).c_str(), 15000, kOwner);
        ASSERT_EQ(local.boxes.size(), 1u);
        EXPECT_EQ(local.boxes[0].text, kAsk);
        EXPECT_GE(t.count, 1);
        EXPECT_EQ(t.converted, 1);
        // Compared inside EXPECT_TRUE, so a failure prints two lengths instead of texts of up to
        // 120000 bytes.
        EXPECT_TRUE(all_text(t) == c.expect) << all_text(t).size() << " bytes, expected " << c.expect.size();
        long lines = 0;
        for (int i = 0; i < t.count; ++i) lines += t.line_counts[i];
        EXPECT_EQ(lines, cr_count(c.expect));
        expectSound(t);
    }
}

TEST_F(ChunkTest, ConversionRoomIsWhatTheLineEndsNeed) {
    // A piece of 2000 bytes with e line ends gets a block of 2000 + 10 + e bytes.
    for (int lfs : {0, 1, 1008, 1009, 2000}) {
        SCOPED_TRACE(lfs);
        // The text has one LF of its own, so lfs = 1008 gives 1009 line ends, a text of 3009 bytes
        // and a block of 3019. For 2000 the resize cuts the string back, which leaves 1999 line
        // ends. The 10 spare bytes remain in each case.
        std::string data = "x\n" + std::string(static_cast<std::size_t>(lfs), '\n');
        data.resize(2000, 'q');
        long ends = std::count(data.begin(), data.end(), '\n');
        ScriptedInteraction local;
        local.answer(IDYES);
        loaded_table t(file(data).c_str(), 15000, kOwner);
        ASSERT_EQ(t.count, 1);
        EXPECT_EQ(t.sizes[0], 2000 + ends);
        EXPECT_EQ(t.line_counts[0], ends);
        EXPECT_EQ(GlobalSize(t.handles[0]), static_cast<DWORD>(2000 + 10 + ends));
        EXPECT_EQ(local.boxes.size(), 1u);
        expectSound(t);
    }
}

// Zero bytes are dropped, and the load says so once, with their number.
TEST_F(ChunkTest, ZeroBytesAreReportedOnce) {
    std::string data = dos_text(40000);
    // The first zero lies before the first CR at byte 78 and does not disturb the detection of DOS
    // text. The other two fall into the second and third chunks, so the single notice has to add
    // up the whole load.
    data[10] = 0;
    data[20000] = 0;
    data[39000] = 0;
    std::string kept = data;
    kept.erase(std::remove(kept.begin(), kept.end(), '\0'), kept.end());
    loaded_table t(file(data).c_str(), 15000, kOwner);
    ASSERT_EQ(t.count, 3);
    EXPECT_EQ(all_text(t), kept);
    expectOnlyBox(zeroNotice(3).c_str(), "System Message", kNotice);
    expectSound(t);

    // Without zeros nothing is said; a load that is refused says only why.
    ScriptedInteraction quiet;
    loaded_table clean(file(dos_text(40000), "clean.txt").c_str(), 15000, kOwner);
    EXPECT_TRUE(quiet.boxes.empty());
    ScriptedInteraction refused;
    // 1485010 bytes are more than 99 * 14999 = 1484901, so the size alone refuses the file. The
    // zero put at byte 5 must not lead to a notice.
    std::string big = dos_text(99 * 15000 + 10);
    big[5] = 0;
    loaded_table large(file(big, "big.txt").c_str(), 15000, kOwner, LINE_ENDS_CRLF, 99);
    ASSERT_EQ(refused.boxes.size(), 1u);
    EXPECT_EQ(refused.boxes[0].text, kTooLarge);
}

// The pieces start at 0, 14800, 29600 and 44400. Offset 10 is met by the detection; 29650 by the
// second piece's probe, which covers 29550 to 29799; 30000 lies outside the probes and is met
// while the third piece is read.
TEST_F(ChunkTest, ReadErrorRefusesTheWholeLoad) {
    // A read error after chunks were stored frees them all: detection, a probe, a piece.
    std::string path = file(dos_text(50000));
    for (long at : {10L, 14800L + 14750 + 100, 30000L}) {
        SCOPED_TRACE(at);
        ScriptedInteraction local;
        mchunk_test::failReadAt(at);
        loaded_table t(path.c_str(), 15000, kOwner);
        mchunk_test::reset();
        EXPECT_EQ(t.count, 0);
        ASSERT_EQ(local.boxes.size(), 1u);
        EXPECT_EQ(local.boxes[0].text, kReadError);
        EXPECT_EQ(local.boxes[0].style, kStop);
        // The table is still in scope here, so equality with the baseline means that it holds no
        // block. It does not merely show that the destructor cleans up.
        EXPECT_EQ(global_memory_test::liveBlocks(), baseline);
    }
    // A failure point past the end of the file is never reached.
    mchunk_test::failReadAt(50000);
    ScriptedInteraction quiet;
    loaded_table t(path.c_str(), 15000, kOwner);
    EXPECT_EQ(t.count, 4);
    EXPECT_TRUE(quiet.boxes.empty());
}

// More than 99 chunks ------------------------------------------------------------------------

TEST_F(ChunkTest, FileTooLargeForTheTableIsRefusedBeforeAnyQuestion) {
    // 99 pieces hold at most 99 * 14999 bytes; this LF file would otherwise be asked about.
    std::string data = "x\n" + std::string(99L * 14999 - 1, 'z');
    loaded_table t(file(data).c_str(), 15000, kOwner, LINE_ENDS_CRLF, 99);
    EXPECT_EQ(t.count, 0);
    expectOnlyBox(kTooLarge, kTitle, kStop);
    expectSound(t);
}

// A piece that starts at s has a full probe if s + 300 fits in the file. With 10099 bytes this
// fails at 9800: 98 chunks of 100 bytes and one of 299. One byte more fills that probe, so a cut
// is made at 9900 and a 100th piece is needed. The early size check lets both files through, since
// 99 * 299 is 29601, so this refusal comes while cutting and has to free 99 stored blocks.
TEST_F(ChunkTest, HundredthPieceRefusesTheLoad) {
    // With chunk size 300, lines of 100 bytes give one chunk a line while a full probe window
    // follows the tentative end; the rest, up to 299 bytes, is the last chunk.
    std::string path99 = file(dos_text(10099, 100), "a.txt");
    loaded_table ok(path99.c_str(), 300, kOwner, LINE_ENDS_CRLF, 99);
    EXPECT_EQ(ok.count, 99);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ok.sizes[97], 100);
    EXPECT_EQ(ok.sizes[98], 299);
    expectSound(ok);

    std::string path100 = file(dos_text(10100, 100), "b.txt");
    long before = global_memory_test::liveBlocks();
    loaded_table t(path100.c_str(), 300, kOwner, LINE_ENDS_CRLF, 99);
    EXPECT_EQ(t.count, 0);
    expectOnlyBox(kTooLarge, kTitle, kStop);
    EXPECT_EQ(global_memory_test::liveBlocks(), before);
    expectSound(t);
}

// The tentative end lies chunk size less 250 bytes behind the start. With 0 or 100 it would not
// move forward and the cutting would not end, so the size is raised to 251, which gives steps of
// one byte. The 90-byte file is done in one piece because its first probe comes back short.
TEST_F(ChunkTest, ChunkSizeNotLargerThanTheProbeStillEnds) {
    loaded_table t(file(std::string(500, 'k')).c_str(), 0, kOwner, LINE_ENDS_CRLF, 99);
    EXPECT_EQ(t.chunk_size, 251);
    // Pieces of one byte: 99 fit, the 100th is refused.
    EXPECT_EQ(t.count, 0);
    expectOnlyBox(kTooLarge, kTitle, kStop);
    ScriptedInteraction local;
    loaded_table u(file(std::string(90, 'k'), "small.txt").c_str(), 100, kOwner);
    EXPECT_EQ(u.count, 1);
    EXPECT_EQ(u.sizes[0], 90);
}

TEST_F(ChunkTest, BlockSizeBeyondSixteenBitsIsAnAllocationFailure) {
    std::string data;
    while (data.size() < 40000) data += std::string(29, 'w') + "\n";
    // The lines are 30 bytes long with an LF and no CR. Unconverted text is cut at a CR, so the
    // first piece keeps its tentative end, 31750.
    std::string path = file(data);
    {
        // Without conversion (no CR to cut at) the block of 31750 + 10 bytes fits.
        ui.answer(IDNO);
        loaded_table t(path.c_str(), 32000, kOwner);
        EXPECT_EQ(t.count, 2);
        EXPECT_EQ(t.sizes[0], 31750);
        EXPECT_EQ(all_text(t), data);
    }
    // Converting, the piece ends after the LF at 31769: 31770 + 10 bytes and the room for its
    // 1059 line ends would not fit.
    ScriptedInteraction local;
    local.answer(IDYES);
    loaded_table t(path.c_str(), 32000, kOwner);
    EXPECT_EQ(t.count, 0);
    ASSERT_EQ(local.boxes.size(), 2u);
    EXPECT_EQ(local.boxes[1].text, kAllocLost);
    EXPECT_EQ(local.boxes[1].style, kStop);
}

// The table's own operations -----------------------------------------------------------------

// A column holds what a plain vector would after any run of insertions and removals, wherever they
// fall (its gap moved back and forth, grown when full).
TEST(ChunkColumn, MatchesAVector) {
    std::mt19937 rng(23);
    chunk_column<int> column;
    std::vector<int> plain;
    // Three steps in five insert, so the column grows over the run while gaps keep opening. The
    // values are step numbers and differ from one another, so an element in the wrong place shows
    // up.
    for (int step = 0; step < 20000; ++step) {
        const unsigned r = rng();
        const std::size_t n = plain.size();
        if (n == 0 || r % 5 < 3) {
            // Near the last change most of the time, as a replace-all does; anywhere else too.
            std::size_t at = r % 7 == 0 ? n : (r >> 8) % (n + 1);
            column.insert(at, step);
            plain.insert(plain.begin() + static_cast<std::ptrdiff_t>(at), step);
        } else {
            std::size_t at = (r >> 8) % n;
            column.erase(at);
            plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(at));
        }
        // A full comparison costs time in proportion to the size, so it is made about every
        // thousand steps and after each of the last nine.
        if (step % 997 == 0 || step > 19990) {
            ASSERT_EQ(column.size(), plain.size()) << step;
            for (std::size_t i = 0; i < plain.size(); ++i)
                ASSERT_EQ(column[i], plain[i]) << step << " at " << i;
        }
    }
    // Elements can be written through the index, and a cleared column must take new entries again.
    column[0] = -1;
    EXPECT_EQ(column[0], -1);
    column.clear();
    EXPECT_TRUE(column.empty());
    column.push_back(5);
    ASSERT_EQ(column.size(), 1u);
    EXPECT_EQ(column[0], 5);
}

// The arguments after the block are an index, the line count and the text size. An add goes behind
// the given index, with -1 for the front. On success the table owns the block and frees it when
// the entry is replaced or deleted.
TEST_F(ChunkTest, AddReplaceAndDelete) {
    loaded_table t(file("zero\r\n").c_str(), 15000, kOwner);
    ASSERT_EQ(t.count, 1);
    EXPECT_EQ(t.add_chunk_after(block_with("front", 10), -1, 0, 5), 1);
    EXPECT_EQ(t.add_chunk_after(block_with("end\r\n", 10), 1, 1, 5), 1);
    EXPECT_EQ(t.add_chunk_after(block_with("mid", 10), 1, 0, 3), 1);
    EXPECT_EQ(all_chunks(t), (std::vector<std::string>{"front", "zero\r\n", "mid", "end\r\n"}));
    EXPECT_EQ(t.line_counts[1], 1);
    EXPECT_EQ(t.line_counts[3], 1);
    // Only the loaded chunk keeps its origin; every entry has an id of its own.
    EXPECT_TRUE(t.origins[1].from_file());
    EXPECT_FALSE(t.origins[0].from_file() || t.origins[2].from_file() || t.origins[3].from_file());
    // An id stands for one state of a chunk. A replace or a touch gives a new one, and a touched
    // chunk also loses its link to the file's bytes, because its text may no longer match them.
    const unsigned long long loaded_id = t.ids[1];
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t k = i + 1; k < 4; ++k) EXPECT_NE(t.ids[i], t.ids[k]);
    const unsigned long long mid_id = t.ids[2];
    // Taken before the new block is made. The replace adds one block and frees one, so the number
    // must come out the same.
    long live = global_memory_test::liveBlocks();
    EXPECT_EQ(t.replace_chunk(block_with("MID\r\nMID\r\n", 10), 2, 2, 10), 1);
    EXPECT_NE(t.ids[2], mid_id);
    EXPECT_EQ(t.ids[1], loaded_id);
    t.touch(1);
    EXPECT_NE(t.ids[1], loaded_id);
    EXPECT_FALSE(t.origins[1].from_file());
    EXPECT_EQ(global_memory_test::liveBlocks(), live);  // the old block was freed
    EXPECT_EQ(chunk_text(t, 2), "MID\r\nMID\r\n");
    EXPECT_EQ(t.line_counts[2], 2);
    // Replacing a chunk with its own block keeps the block.
    EXPECT_EQ(t.replace_chunk(t.handles[2], 2, 3, 5), 1);
    EXPECT_EQ(chunk_text(t, 2), "MID\r\n");
    EXPECT_EQ(t.delete_chunk(0), 1);
    EXPECT_EQ(global_memory_test::liveBlocks(), live - 1);
    EXPECT_EQ(all_chunks(t), (std::vector<std::string>{"zero\r\n", "MID\r\n", "end\r\n"}));
    EXPECT_EQ(t.line_counts[1], 3);
    // Deleting the last chunk, then the first, then the one that is left takes the table to count
    // 0. That is still a usable table, to which -1 can add a chunk again.
    EXPECT_EQ(t.delete_chunk(2), 1);
    EXPECT_EQ(t.delete_chunk(0), 1);
    EXPECT_EQ(t.delete_chunk(0), 1);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.add_chunk_after(block_with("again", 10), -1, 0, 5), 1);
    EXPECT_EQ(all_chunks(t), (std::vector<std::string>{"again"}));
    expectSound(t);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ChunkTest, RefusalsChangeNothing) {
    loaded_table t(file(dos_text(40000)).c_str(), 15000, kOwner, LINE_ENDS_CRLF, 99);
    ASSERT_EQ(t.count, 3);
    std::vector<std::string> before = all_chunks(t);
    // A refused call does not take the block over. The same handle can therefore go through all
    // the refusals and still be given to the table at the end, which then frees it.
    HGLOBAL spare = block_with("spare", 10);
    struct Case {
        const char* name;
        int result;
    };
    // The calls run while the array is being filled, and the language fixes their order from left
    // to right. One that wrongly succeeded would change what the later ones see. With a count of 3
    // the valid targets are 0 to 2, and an add also takes -1.
    const Case cases[] = {
        {"replace(-1)", t.replace_chunk(spare, -1, 0, 5)},
        {"replace(count)", t.replace_chunk(spare, 3, 0, 5)},
        {"delete(-1)", t.delete_chunk(-1)},
        {"delete(count)", t.delete_chunk(3)},
        {"add after -2", t.add_chunk_after(spare, -2, 0, 5)},
        {"add after count", t.add_chunk_after(spare, 3, 0, 5)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, 0) << c.name;
    EXPECT_EQ(t.count, 3);
    EXPECT_EQ(all_chunks(t), before);
    EXPECT_EQ(GlobalSize(spare), 15u);  // still the caller's
    // Fill to 99 chunks; the 100th is refused.
    while (t.count < 99) ASSERT_EQ(t.add_chunk_after(block_with("n", 10), t.count - 1, 0, 1), 1);
    // A full table refuses at the back and at the front alike.
    EXPECT_EQ(t.add_chunk_after(spare, 98, 0, 5), 0);
    EXPECT_EQ(t.add_chunk_after(spare, -1, 0, 5), 0);
    EXPECT_EQ(t.count, 99);
    EXPECT_EQ(t.handles.size(), 99u);
    EXPECT_EQ(chunk_text(t, 0), before[0]);
    // Without a ceiling the table takes it.
    t.max_chunks = 0;
    EXPECT_EQ(t.add_chunk_after(spare, 98, 0, 5), 1);
    EXPECT_EQ(t.count, 100);
    EXPECT_EQ(chunk_text(t, 99), "spare");
    expectSound(t);
}

TEST_F(ChunkTest, TableOfAFileThatCannotBeOpenedRefusesEdits) {
    std::string sock = dir.file("s");
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, sock.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    loaded_table t(sock.c_str(), 15000, kOwner);
    close(fd);
    ASSERT_EQ(t.count, -1);
    HGLOBAL spare = block_with("x", 10);
    // Index -1 would be right for an empty table with count 0. With count -1 it must still fail,
    // or a file that could not be read would turn into one that can be saved over.
    EXPECT_EQ(t.add_chunk_after(spare, -1, 0, 1), 0);
    EXPECT_EQ(t.replace_chunk(spare, 0, 0, 1), 0);
    EXPECT_EQ(t.delete_chunk(0), 0);
    // GlobalFree returns null on success, so the block was still there for the caller to free
    // after the three refusals.
    EXPECT_EQ(GlobalFree(spare), nullptr);
}

// Writing -------------------------------------------------------------------------------------

struct TabCase {
    // The number of spaces written for a tab, whatever its column. With 4, "a\tb" gets four
    // spaces, where a tab stop would need three. Zero and negative widths leave the tabs in the
    // file.
    int tabs;
    const char* expect;
};

class TabExpansion : public ChunkTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabExpansion, FixedRunOfSpaces) {
    loaded_table t(file("a\tb\r\n\t\tc").c_str(), 15000, kOwner);
    ASSERT_EQ(t.count, 1);
    std::string out = dir.file("out.txt");
    EXPECT_EQ(t.write_to_file(out.c_str(), GetParam().tabs), 1);
    EXPECT_EQ(read_all(out), GetParam().expect);
    EXPECT_TRUE(ui.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Widths, TabExpansion,
                         ::testing::Values(TabCase{4, "a    b\r\n        c"}, TabCase{1, "a b\r\n  c"},
                                           TabCase{0, "a\tb\r\n\t\tc"}, TabCase{-3, "a\tb\r\n\t\tc"}));

// The chunks end at 14800 and 29600, so one tab lies in the first and one in the second.
TEST_F(ChunkTest, TabExpansionAcrossChunks) {
    std::string data = dos_text(30000);
    data[100] = '\t';
    data[20000] = '\t';
    loaded_table t(file(data).c_str(), 15000, kOwner);
    ASSERT_EQ(t.count, 3);
    std::string out = dir.file("out.txt");
    ASSERT_EQ(t.write_to_file(out.c_str(), 3), 1);
    std::string expect = data;
    // The later position is replaced first, because the one at 100 makes the text two bytes longer
    // and would shift it.
    expect.replace(20000, 1, "   ");
    expect.replace(100, 1, "   ");
    EXPECT_EQ(read_all(out), expect);
}

TEST_F(ChunkTest, RoundTripIsByteIdentical) {
    // Every byte but zero, lone CRs and LFs included, over several chunks.
    std::mt19937 rng(7);
    // The first line makes the load take the rest as DOS text, so the lone CRs and LFs that follow
    // stay as they are and no question comes.
    std::string data = "dos first line\r\n";
    // Zero is left out because a load drops zero bytes, and the copy could then not be identical.
    std::uniform_int_distribution<int> byte(1, 255);
    while (data.size() < 70000) {
        int r = byte(rng);
        data += static_cast<char>(r % 7 == 0 ? '\r' : (r % 11 == 0 ? '\n' : r));
    }
    std::string path = file(data);
    loaded_table t(path.c_str(), 15000, kOwner);
    EXPECT_TRUE(ui.boxes.empty());
    ASSERT_GE(t.count, 4);
    std::string out = dir.file("out.txt");
    ASSERT_EQ(t.write_to_file(out.c_str(), 0), 1);
    EXPECT_EQ(read_all(out), data);
    // The same for a file answered No, and again from the written copy.
    std::string lf = "unix\n" + data;
    ui.answer(IDNO);
    loaded_table u(file(lf, "lf.txt").c_str(), 15000, kOwner);
    ASSERT_EQ(u.write_to_file(out.c_str(), 0), 1);
    EXPECT_EQ(read_all(out), lf);
    EXPECT_EQ(u.converted, 0);
}

TEST_F(ChunkTest, FailedWritesReturnZeroWithoutAMessage) {
    loaded_table t(file(dos_text(20000)).c_str(), 15000, kOwner);
    ASSERT_EQ(t.count, 2);
    fs::create_directory(dir.file("adir"));
    std::vector<std::string> targets{dir.file("no/such/dir/f.txt"), dir.file("adir")};
    // Writes to this device fail for lack of space although it can be opened, which reaches the
    // failure after the open. It is left out where the system does not have it.
    if (access("/dev/full", W_OK) == 0) targets.push_back("/dev/full");
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        EXPECT_EQ(t.write_to_file(target.c_str(), 0), 0);
        EXPECT_EQ(t.write_to_file(target.c_str(), 8), 0);
    }
    EXPECT_EQ(t.write_to_file(nullptr, 0), 0);
    // A chunk whose block cannot be locked fails the write, which then replaces nothing.
    std::string out = dir.write("out.txt", "old");
    global_memory_test::failLock(1);
    EXPECT_EQ(t.write_to_file(out.c_str(), 0), 0);
    global_memory_test::reset();
    EXPECT_EQ(read_all(out), "old");
    EXPECT_EQ(dir.entries().size(), 3u);  // f.txt, adir and out.txt: no temporary file is left
    EXPECT_TRUE(ui.boxes.empty());
}

// From the edit control's text ----------------------------------------------------------------

class StringBuffer : public LocalBuffer {
public:
    explicit StringBuffer(std::string s) : text(std::move(s)) { text.push_back(0); }
    char* lockBuffer() override {
        ++locks;
        return &text[0];
    }
    void unlockBuffer() override { --locks; }
    int length() const { return static_cast<int>(text.size()) - 1; }
    std::string text;
    int locks = 0;
};

TEST_F(ChunkTest, FromControlText) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> sizes;
    };
    // The CR of the 300-byte line is at 15000, behind the probe that covers 14750 to 14999, so the
    // first chunk is cut in the middle of the line at 14750. The other 352 bytes form the second.
    std::string long1 = dos_text(14700, 70) + std::string(300, 'y') + "\r\n" + dos_text(100, 50);
    const Case cases[] = {
        {"empty", "", {0}},
        {"short", "ab\r\ncd", {6}},
        {"two chunks", dos_text(20000), {14800, 5200}},
        {"probe not full", dos_text(14999), {14999}},
        {"long line", long1, {14750, static_cast<int>(long1.size()) - 14750}},
        {"no line ends", std::string(32000, 'n'), {14750, 14750, 2500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StringBuffer buf(c.text);
        // HANDLE carries no type, and a void pointer gives a valid object only when it is cast
        // back to the type it was made from. Hence the step to LocalBuffer* first.
        loaded_table t(static_cast<HANDLE>(static_cast<LocalBuffer*>(&buf)), buf.length(), 15000, kOwner);
        EXPECT_EQ(buf.locks, 0);
        ASSERT_EQ(t.count, static_cast<int>(c.sizes.size()));
        for (int i = 0; i < t.count; ++i) {
            EXPECT_EQ(t.sizes[i], c.sizes[static_cast<std::size_t>(i)]);
            EXPECT_EQ(t.line_counts[i], cr_count(chunk_text(t, i)));
        }
        EXPECT_EQ(all_text(t), c.text);
        EXPECT_EQ(t.converted, 0);
        expectSound(t);
    }
    EXPECT_TRUE(ui.boxes.empty());
}

// From a file this text would bring up the question, since its first line end is a lone LF, and a
// notice about the zero byte. Text from the control does neither. Two lines are counted for the
// two CRs; the lone LF is not counted.
TEST_F(ChunkTest, FromControlTextKeepsLoneLineEndsAndDropsZeros) {
    StringBuffer buf(std::string("a\nb\rc\0d\r\n", 9));
    loaded_table t(static_cast<HANDLE>(static_cast<LocalBuffer*>(&buf)), buf.length(), 15000, kOwner);
    ASSERT_EQ(t.count, 1);
    EXPECT_EQ(chunk_text(t, 0), "a\nb\rcd\r\n");
    EXPECT_EQ(t.line_counts[0], 2);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ChunkTest, FromControlTextLockFailure) {
    StringBuffer buf("text");
    // The buffer's own lock count must still be 0 after the failure. A table that unlocked what it
    // had not locked would take it to -1.
    global_memory_test::failLock(1);
    loaded_table t(static_cast<HANDLE>(static_cast<LocalBuffer*>(&buf)), buf.length(), 15000, kOwner);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(buf.locks, 0);
    expectOnlyBox("Unable to obtain lock on local buffer", kTitle, kStop);
    ScriptedInteraction local;
    // A null handle is reported with the same message as a failed lock, although a length of 10 is
    // given.
    loaded_table u(static_cast<HANDLE>(nullptr), 10, 15000, kOwner);
    EXPECT_EQ(u.count, 0);
    ASSERT_EQ(local.boxes.size(), 1u);
    EXPECT_EQ(local.boxes[0].text, "Unable to obtain lock on local buffer");
}

// Unlike the load from a file, this one keeps the chunks stored before the failure. The 32000
// bytes need blocks for 14800, 14800 and 2400; if the third fails, the count is 2 and the first
// 29600 bytes are there.
TEST_F(ChunkTest, FromControlTextAllocationFailure) {
    StringBuffer buf(dos_text(32000));
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        ScriptedInteraction local;
        global_memory_test::failAllocation(n);
        loaded_table t(static_cast<HANDLE>(static_cast<LocalBuffer*>(&buf)), buf.length(), 15000, kOwner);
        global_memory_test::reset();
        EXPECT_EQ(t.count, n - 1);
        EXPECT_EQ(buf.locks, 0);
        EXPECT_EQ(all_text(t), buf.text.substr(0, static_cast<std::size_t>(14800 * (n - 1))).c_str());
        ASSERT_EQ(local.boxes.size(), 1u);
        EXPECT_EQ(local.boxes[0].text, kAllocLost);
        EXPECT_EQ(local.boxes[0].style, kStop);
        EXPECT_EQ(local.boxes[0].owner, kOwner);
        expectSound(t);
    }
}

// The same numbers as for a file: 10099 bytes fit into 99 chunks and one more byte needs a 100th.
// Here too the table is emptied for that and the buffer unlocked, while a failed allocation would
// have kept what was stored.
TEST_F(ChunkTest, FromControlTextNeedingMoreThan99Chunks) {
    StringBuffer ok(dos_text(10099, 100));
    loaded_table t(static_cast<HANDLE>(static_cast<LocalBuffer*>(&ok)), ok.length(), 300, kOwner, 99);
    EXPECT_EQ(t.count, 99);
    EXPECT_TRUE(ui.boxes.empty());
    StringBuffer big(dos_text(10100, 100));
    long before = global_memory_test::liveBlocks();
    loaded_table u(static_cast<HANDLE>(static_cast<LocalBuffer*>(&big)), big.length(), 300, kOwner, 99);
    EXPECT_EQ(u.count, 0);
    EXPECT_EQ(big.locks, 0);
    EXPECT_EQ(global_memory_test::liveBlocks(), before);
    expectOnlyBox(kTooLarge, kTitle, kStop);
}

// Against a byte-by-byte reading ------------------------------------------------------------

struct Loaded {
    int count = 0;
    int converted = 0;
    std::vector<std::string> chunks;
    std::vector<int> lines;
    std::vector<std::string> boxes;
    bool operator==(const Loaded& o) const {
        return count == o.count && converted == o.converted && chunks == o.chunks && lines == o.lines &&
               boxes == o.boxes;
    }
};

// The load read one byte at a time, as plainly as it can be written; at most most chunks (0: any
// number).
Loaded referenceLoad(const std::string& path, int chunkSize, bool yes, int most) {
    const int probeSize = 250, slack = 10;
    Loaded r;
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    long L = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // A piece takes at most chunkSize - 1 bytes of the file, so a longer file cannot fit. This
    // comes before the detection, and a refused file therefore has no question among its boxes.
    if (most > 0 && L > static_cast<long>(most) * (chunkSize - 1)) {
        r.boxes.push_back(kTooLarge);
        std::fclose(f);
        return r;
    }
    // s counts the CRs just seen, where 2 stands for two or more, and m is the mode: 0 keeps the
    // text, 1 takes CR, LF and CR LF as line ends, 2 takes CR CR LF. "a\r\nb" ends at the LF with
    // s = 1 and m = 0, "a\r\r\nb" with s = 2 and m = 2. In "a\rb" the b after the CR gives m = 1.
    // A file that ends while s is counting keeps m = 0.
    int s = 0, m = 0;
    for (int i = 0; i < 1000; ++i) {
        int c = std::fgetc(f);
        if (c == EOF) break;
        if (c == '\n') {
            m = s == 1 ? 0 : (s >= 2 ? 2 : 1);
            break;
        }
        if (c == '\r') {
            s = s == 0 ? 1 : 2;
        } else if (s >= 1) {
            m = 1;
            break;
        }
    }
    std::fseek(f, 0, SEEK_SET);
    if (m != 0) {
        r.boxes.push_back(kAsk);
        if (!yes) m = 0;
    }
    long start = 0;
    long zeros = 0;
    // Kept outside the loop over the pieces: in mode 1 a cut falls right behind a CR, and the LF
    // that opens the next piece has to be recognised as belonging to it.
    bool afterCR = false;
    std::vector<std::string> chunks;
    std::vector<int> lines;
    for (;;) {
        // Asked before a piece is cut, so exactly `most` chunks are allowed if the last of them
        // reached the end of the file. The chunks are still in a local vector, and r goes back
        // with count 0.
        if (most > 0 && chunks.size() == static_cast<std::size_t>(most)) {
            r.boxes.push_back(kTooLarge);
            std::fclose(f);
            return r;
        }
        long end = start + chunkSize - probeSize;
        bool last = false;
        // An empty file comes here at once with end 0, is marked as last and still yields one
        // chunk, an empty one.
        if (end >= L) {
            end = L;
            last = true;
        } else {
            std::fseek(f, end, SEEK_SET);
            char probe[251];
            std::size_t n = std::fread(probe, 1, probeSize, f);
            // A short read means that the file ends inside the probe. Adding n moves the end to
            // the end of the file, so the rest is not left as a tiny chunk.
            if (n < static_cast<std::size_t>(probeSize)) {
                end += static_cast<long>(n);
                last = true;
            } else {
                // The last position is 247, so a cut two bytes further on is at most 249 behind
                // the tentative end. If the loop finds nothing, the tentative end stays, even in
                // the middle of a line.
                for (int i = 0; i <= probeSize - 3; ++i) {
                    // Unconverted text is cut behind the CR and the byte after it, whether or not
                    // that byte is an LF. Mode 1 cuts directly behind the first CR or LF, mode 2
                    // only behind an LF, which keeps a CR CR LF in one piece.
                    if (m == 0 && probe[i] == '\r') {
                        end += i + 2;
                        break;
                    }
                    if ((m == 1 && (probe[i] == '\r' || probe[i] == '\n')) || (m == 2 && probe[i] == '\n')) {
                        end += i + 1;
                        break;
                    }
                }
            }
        }
        // The probe has moved the file position, so the piece is read from its own start again.
        std::fseek(f, start, SEEK_SET);
        std::string piece;
        for (long k = 0; k < end - start; ++k) {
            int c = std::fgetc(f);
            if (c == EOF) break;
            piece += static_cast<char>(c);
        }
        // Room for every line end to grow by one byte.
        long room = m ? static_cast<long>(std::count(piece.begin(), piece.end(), '\r') +
                                          std::count(piece.begin(), piece.end(), '\n'))
                      : 0;
        // Counting CRs and LFs separately gives more room than a CR LF pair needs, as the pair
        // does not grow. A piece of 2000 bytes with 1009 lone LFs gets 2000 + 10 + 1009 = 3019
        // bytes.
        long blockSize = end - start + slack + room;
        std::string out;
        int count = 0;
        for (char ch : piece) {
            int c = static_cast<unsigned char>(ch);
            // Skipped before afterCR is looked at, so a zero between CR and LF does not split them
            // into two line ends.
            if (c == 0) {
                ++zeros;
                continue;
            }
            if (m != 0 && static_cast<long>(out.size()) >= blockSize - 2) {
                r.boxes.push_back(kConvert);
                std::fclose(f);
                return r;
            }
            if (m == 0) {
                out += static_cast<char>(c);
                if (c == '\r') ++count;
            } else if (m == 1) {
                if (c == '\r') {
                    // The full line end is written at the CR, without waiting for what follows. An
                    // LF right after it is then dropped, while in LF CR both bytes give a line end
                    // of their own.
                    out += "\r\n";
                    ++count;
                    afterCR = true;
                } else if (c == '\n') {
                    if (afterCR)
                        afterCR = false;
                    else {
                        out += "\r\n";
                        ++count;
                    }
                } else {
                    out += static_cast<char>(c);
                    afterCR = false;
                }
            } else {
                // Mode 2 drops a CR wherever it stands, also one without an LF behind it, and
                // takes the line ends from the LFs alone.
                if (c == '\r') continue;
                if (c == '\n') {
                    out += "\r\n";
                    ++count;
                } else {
                    out += static_cast<char>(c);
                }
            }
        }
        chunks.push_back(out);
        lines.push_back(count);
        if (last) break;
        start = end;
    }
    std::fclose(f);
    // Reached only by a load that was completed, so a refused file reports its refusal and no
    // number of zeros.
    if (zeros) r.boxes.push_back(zeroNotice(zeros));
    r.count = static_cast<int>(chunks.size());
    r.converted = m != 0 ? 1 : 0;
    r.chunks = chunks;
    r.lines = lines;
    return r;
}

// Runs the real load and puts its result into the same form as the reference. It also checks the
// table's soundness and its record of where in the file each chunk came from.
Loaded tableLoad(const std::string& path, int chunkSize, bool yes, int most) {
    ScriptedInteraction ui;
    if (yes)
        ui.answer(IDYES);
    else
        ui.answer(IDNO);
    Loaded r;
    loaded_table t(path.c_str(), chunkSize, kOwner, LINE_ENDS_CRLF, most);
    r.count = t.count;
    r.converted = t.converted;
    r.chunks = all_chunks(t);
    for (int i = 0; i < t.count; ++i) r.lines.push_back(t.line_counts[i]);
    for (const auto& b : ui.boxes) r.boxes.push_back(b.text);
    expectSound(t);
    // Each chunk's origin is the next range of the file, and converts on its own to its bytes.
    const std::string raw = read_all(path);
    // The ranges must join without gap or overlap: each offset equals the end of the range before
    // it, and the last end is the file's length. Bytes that a load drops, such as zeros, still
    // belong to a range.
    long long next = 0;
    for (int i = 0; i < t.count; ++i) {
        const chunk_origin& o = t.origins[static_cast<std::size_t>(i)];
        EXPECT_TRUE(o.from_file()) << "chunk " << i;
        EXPECT_EQ(o.offset, next) << "chunk " << i;
        next = o.offset + o.length;
        // Leaves the loop before a bad range is used to index raw.
        if (next > static_cast<long long>(raw.size()) || !o.from_file()) {
            ADD_FAILURE() << "chunk " << i << " outside the file";
            break;
        }
        // A piece can be converted again without its neighbours because after_cr tells whether the
        // byte in front of it was a CR. If a cut split CR LF in mode 1, the next piece starts with
        // the LF, and just this flag says that it is to be dropped.
        EXPECT_EQ(convert_origin(raw.data() + o.offset, static_cast<std::size_t>(o.length), t.load_kind,
                                 o.after_cr),
                  r.chunks[static_cast<std::size_t>(i)])
            << "chunk " << i;
    }
    if (t.count > 0) {
        EXPECT_EQ(next, static_cast<long long>(raw.size()));
    }
    return r;
}

TEST_F(ChunkTest, MatchesByteByByteReadingOnRandomFiles) {
    // The fixed seed makes a failing round repeatable. The values are drawn from one sequence, so
    // one more or one fewer call to rng changes the files that follow, and the minimum counts at
    // the end may no longer be reached.
    std::mt19937 rng(20240611);
    const char* heads[] = {"", "dos\r\n", "unix\n", "mac\rx", "old\r\r\n", "\r", "\n"};
    // 15000 is listed twice to be drawn more often. Sizes near 250 give tentative steps of 50 and
    // 10 bytes, so files of this length can need more than 99 chunks.
    const int chunkSizes[] = {15000, 15000, 1000, 300, 260};
    std::string path = dir.file("random.txt");
    // Counts of rounds that took a particular path. Without the minimums checked at the end, a
    // change to the generator could leave a path untried while the comparisons still pass.
    int converting = 0, refused = 0, dense = 0, multi = 0, beyond = 0;
    for (int round = 0; round < 160; ++round) {
        std::string data = heads[rng() % 7];
        // Density of line ends and zeros varies from file to file.
        int lineEvery = 1 + static_cast<int>(rng() % 3 == 0 ? rng() % 8 : rng() % 120);
        int zeroEvery = 5 + static_cast<int>(rng() % 400);
        std::size_t size = rng() % 4 == 0 ? rng() % 300 : rng() % 45000;
        while (data.size() < size) {
            unsigned r = rng();
            if (r % static_cast<unsigned>(lineEvery) == 0) {
                const char* ends[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\r"};
                data += ends[(r >> 8) % 5];
            } else if (r % static_cast<unsigned>(zeroEvery) == 1) {
                data += '\0';
            } else {
                data += static_cast<char>(32 + (r >> 8) % 95);
            }
        }
        write_all(path, data);
        int chunkSize = chunkSizes[rng() % 5];
        bool yes = rng() % 5 != 0;
        SCOPED_TRACE("round " + std::to_string(round) + ", chunk size " + std::to_string(chunkSize));
        auto expectSame = [](const Loaded& got, const Loaded& want) {
            EXPECT_EQ(got.count, want.count);
            EXPECT_EQ(got.converted, want.converted);
            EXPECT_EQ(got.boxes, want.boxes);
            EXPECT_EQ(got.lines, want.lines);
            EXPECT_TRUE(got.chunks == want.chunks);
        };
        // The same file is read twice by both readers, with the ceiling and without it. Where the
        // ceiling did not refuse the load, it must not have changed where the chunks are cut.
        Loaded expect = referenceLoad(path, chunkSize, yes, 99);  // Max_chunks=99
        expectSame(tableLoad(path, chunkSize, yes, 99), expect);
        // Without a ceiling: the same chunks, as many as the file needs.
        Loaded all = referenceLoad(path, chunkSize, yes, 0);
        expectSame(tableLoad(path, chunkSize, yes, 0), all);
        if (expect.count > 0) {
            EXPECT_TRUE(all.chunks == expect.chunks);
        }
        beyond += all.count > 99;
        converting += expect.converted;
        refused += !expect.boxes.empty() && expect.boxes.back() == kTooLarge;
        // A piece whose conversion added more than 1000 bytes.
        for (std::size_t i = 0; i < expect.chunks.size() && expect.converted; ++i)
            if (expect.chunks[i].size() > static_cast<std::size_t>(chunkSize) + 1000) {
                ++dense;
                break;
            }
        multi += expect.count > 1;
    }
    // The rounds reach every path.
    EXPECT_GT(converting, 10);
    // Refusals come from the small chunk sizes: with 260, a file over 99 * 259 = 25641 bytes is
    // refused by its length, and a shorter one can still run out of chunks while it is cut.
    EXPECT_GT(refused, 3);
    EXPECT_GT(dense, 3);
    EXPECT_GT(multi, 20);
    EXPECT_GT(beyond, 3);
}

}  // namespace
