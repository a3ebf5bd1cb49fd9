// A chunk table that keeps the chunks of a large file in the file: the same chunks as a table that
// holds them, read when needed and let go again, and never mixed with what another program
// writes into the file meanwhile.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "editor/editor.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/edit_view.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "search/byte_search.h"
#include "store/chunk_table.h"
#include "store/journal.h"
#include "support/chunk_blocks.h"
#include "support/editor_fixture.h"
#include "support/files.h"

namespace {

HWND const kOwner = reinterpret_cast<HWND>(0x5150);

struct Table {
    mchunk t;
    load_result result;
    // lazy: every file is read when needed; else every file is held.
    Table(const std::string& path, int size, bool lazy, int native = LINE_ENDS_CRLF) : t(size, kOwner, 0) {
        t.lazy_from = lazy ? 0 : -1;
        result = t.load_file(path.c_str(), native, [](HWND) { return 1; });
    }
};

// A text of lines of varied lengths, with the line ends and the bytes the generator picks.
std::string random_text(std::mt19937& rng, std::size_t size) {
    const char* ends[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\r"};
    const int lineEvery = 1 + static_cast<int>(rng() % 90);
    const bool zeros = rng() % 4 == 0;
    std::string data = rng() % 2 ? "dos\r\n" : "unix\n";
    while (data.size() < size) {
        unsigned r = rng();
        if (r % static_cast<unsigned>(lineEvery) == 0)
            data += ends[(r >> 8) % (rng() % 3 == 0 ? 5 : 2)];
        else if (zeros && r % 300 == 1)
            data += '\0';
        else
            data += static_cast<char>(32 + (r >> 8) % 95);
    }
    return data;
}

class LazyChunks : public NoLeakedBlocks {
protected:
    std::string file(const std::string& data, const std::string& name = "f.txt") {
        std::string p = dir.file(name);
        write_all(p, data);
        return p;
    }
    ScriptedInteraction ui;
    TempDir dir{"oxe-lazy"};
};

TEST_F(LazyChunks, GivesTheChunksOfATableThatHoldsThemOnRandomFiles) {
    std::mt19937 rng(20270104);
    const int sizes[] = {15000, 1000, 300, 260};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string path = file(random_text(rng, rng() % 60000));
        const int size = sizes[rng() % 4];
        const int native = rng() % 2 ? LINE_ENDS_LF : LINE_ENDS_CRLF;
        Table held(path, size, false, native), lazy(path, size, true, native);
        ASSERT_EQ(lazy.result.error, load_error::none);
        ASSERT_EQ(lazy.t.count, held.t.count);
        EXPECT_EQ(lazy.result.zeros, held.result.zeros);
        EXPECT_EQ(lazy.t.converted, held.t.converted);
        EXPECT_EQ(lazy.t.line_ends, held.t.line_ends);
        EXPECT_EQ(lazy.t.held_blocks(), 0);
        for (int i = 0; i < lazy.t.count; ++i) {
            EXPECT_EQ(lazy.t.sizes[i], held.t.sizes[i]) << i;
            EXPECT_EQ(lazy.t.line_counts[i], held.t.line_counts[i]) << i;
        }
        // Backwards, so that the cache is passed by in the other order.
        for (int i = lazy.t.count - 1; i >= 0; --i)
            EXPECT_EQ(chunk_text(lazy.t, i), chunk_text(held.t, i)) << i;
        ASSERT_NE(lazy.t.load_scan(), nullptr);
        EXPECT_EQ(lazy.t.load_scan()->valid(), held.t.load_scan()->valid());
        // Written out, the same bytes.
        const std::string a = dir.file("a.out"), b = dir.file("b.out");
        EXPECT_EQ(lazy.t.write_to_file(a.c_str(), 0, lazy.t.line_ends), 1);
        EXPECT_EQ(held.t.write_to_file(b.c_str(), 0, held.t.line_ends), 1);
        EXPECT_TRUE(read_all(a) == read_all(b));
    }
}

TEST_F(LazyChunks, ReadingEveryChunkHoldsOnlyAFew) {
    std::mt19937 rng(7);
    const std::string path = file(random_text(rng, 3000000));
    Table lazy(path, 15000, true);
    ASSERT_GT(lazy.t.count, 190);
    int most = 0;
    for (int i = 0; i < lazy.t.count; ++i) {
        chunk_view view(lazy.t, i);
        ASSERT_NE(view.data(), nullptr) << i;
        most = std::max(most, lazy.t.held_blocks());
    }
    // The cache keeps about 256 KB of chunks: 18 of 15000 bytes.
    EXPECT_LE(most, 20);
    EXPECT_LE(lazy.t.held_blocks(), 20);
    // A chunk changed is held; the others are still read from the file.
    HGLOBAL h = block_with("changed\r\n", 10);
    ASSERT_EQ(lazy.t.replace_chunk(h, 5, 1, 9), 1);
    EXPECT_EQ(chunk_text(lazy.t, 5), "changed\r\n");
    EXPECT_EQ(lazy.t.sizes[5], 9);
    EXPECT_FALSE(lazy.t.origins[5].from_file());
}

TEST_F(LazyChunks, AViewStaysReadableWhileTheTableChanges) {
    std::mt19937 rng(11);
    const std::string path = file(random_text(rng, 400000));
    Table lazy(path, 1000, true);
    ASSERT_GT(lazy.t.count, 300);
    const std::string first = chunk_text(lazy.t, 0);
    chunk_view view(lazy.t, 0);
    ASSERT_NE(view.data(), nullptr);
    // Replaced, and every other chunk read past it through the cache.
    ASSERT_EQ(lazy.t.replace_chunk(block_with("x", 10), 0, 0, 1), 1);
    for (int i = 1; i < lazy.t.count; ++i) chunk_text(lazy.t, i);
    EXPECT_EQ(std::string(view.data(), view.size()), first);
}

// What another program does to the file while it is open.
struct ChangeCase {
    const char* name;
    void (*change)(const std::string& path);
    source_state state;  // what the table sees at the next read
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

void append(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "ab");
    std::fputs("more\n", f);
    std::fclose(f);
}
void truncate_half(const std::string& path) {
    const std::string bytes = read_all(path);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes.size() / 2)), 0);
}
void write_in_place(const std::string& path) {
    // The same size, other bytes at the end.
    FILE* f = std::fopen(path.c_str(), "r+b");
    std::fseek(f, -20, SEEK_END);
    std::fputs("XXXXXXXXXXXXXXXXXXX\n", f);
    std::fclose(f);
}
void replace_by_rename(const std::string& path) {
    write_all(path + ".new", "another text\n");
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

class FileChangedWhileOpen : public LazyChunks, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(FileChangedWhileOpen, NeverMixesTheTwoVersions) {
    const ChangeCase& c = GetParam();
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " of the first version\n";
    const std::string path = file(text);
    Table lazy(path, 15000, true, LINE_ENDS_LF);
    ASSERT_GT(lazy.t.count, 30);
    const std::string first = chunk_text(lazy.t, 0);  // read before the change: kept
    const int last = lazy.t.count - 1;
    // Files written within one tick of the clock would look unchanged.
    usleep(20000);
    c.change(path);
    EXPECT_EQ(chunk_text(lazy.t, 0), first);
    const std::string far = chunk_text(lazy.t, last);
    EXPECT_EQ(lazy.t.source(), c.state);
    EXPECT_TRUE(lazy.t.take_source_news());
    EXPECT_FALSE(lazy.t.take_source_news()) << "told once";
    const std::string out = dir.file("saved.txt");
    if (c.state == source_state::replaced) {
        // The opened file is read on: the text is the first version, whole.
        EXPECT_TRUE(lazy.t.readable());
        EXPECT_EQ(lazy.t.write_to_file(out.c_str(), 0, LINE_ENDS_LF), 1);
        EXPECT_TRUE(read_all(out) == text);
    } else {
        EXPECT_EQ(far, "<no lock>");
        EXPECT_FALSE(lazy.t.readable());
        EXPECT_EQ(lazy.t.write_to_file(out.c_str(), 0, LINE_ENDS_LF), 0);
        EXPECT_FALSE(file_exists(out));
    }
}

const ChangeCase kChanges[] = {
    {"AppendedTo", append, source_state::changed},
    {"Truncated", truncate_half, source_state::changed},
    {"ChangedInPlace", write_in_place, source_state::changed},
    {"ReplacedByRename", replace_by_rename, source_state::replaced},
};
INSTANTIATE_TEST_SUITE_P(Table, FileChangedWhileOpen, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// A save copies the unchanged ranges from the file when their bytes are the bytes written: by
// the system where the blocks of the file and of the text written line up (changed chunks of
// the same size before them), else read and written.
struct CopyCase {
    const char* name;
    const char* line_end;
    int native;
    bool zero;    // a zero byte in the file: dropped, so no range is the same
    bool copied;  // copy_range used
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class SaveCopies : public LazyChunks, public ::testing::WithParamInterface<CopyCase> {
protected:
    void TearDown() override {
        atomic_file_test::reset();
        atomic_file_test::copyBySystem(true);
        LazyChunks::TearDown();
    }
};

TEST_P(SaveCopies, ByteForByte) {
    const CopyCase& c = GetParam();
    for (bool by_system : {true, false}) {
        for (bool same_size : {true, false}) {
            SCOPED_TRACE(by_system ? "copy_file_range" : "read and write");
            SCOPED_TRACE(same_size ? "changed chunks of the same size" : "changed chunks of another size");
            std::string text;
            for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + c.line_end;
            if (c.zero) text.insert(100, 1, '\0');
            const std::string path = file(text);
            Table lazy(path, 1000, true, c.native);
            ASSERT_GT(lazy.t.count, 40);
            // Two chunks changed: the runs between them are copied.
            for (int at : {0, 20}) {
                std::string now = chunk_text(lazy.t, at);
                const int lines = lazy.t.line_counts[at];
                if (same_size)
                    now[0] = 'L';
                else
                    now = at == 0 ? "first\r\n" : "middle\r\n";
                ASSERT_EQ(lazy.t.replace_chunk(block_with(now, 10), at, same_size ? lines : 1,
                                               static_cast<int>(now.size())),
                          1);
            }
            std::string want = all_text(lazy.t);
            if (lazy.t.line_ends == LINE_ENDS_LF) {
                std::string lf;
                for (std::size_t k = 0; k < want.size(); ++k)
                    if (!(want[k] == '\r' && k + 1 < want.size() && want[k + 1] == '\n')) lf += want[k];
                want = lf;
            }
            atomic_file_test::copyBySystem(by_system);
            atomic_file_test::trace(true);
            const std::string out = dir.file("out.txt");
            ASSERT_EQ(lazy.t.write_to_file(out.c_str(), 0, lazy.t.line_ends), 1);
            const std::vector<std::string>& calls = atomic_file_test::calls();
            const bool copied = std::find(calls.begin(), calls.end(), "copy_file_range") != calls.end();
            EXPECT_EQ(copied, c.copied && by_system && same_size);
            EXPECT_TRUE(read_all(out) == want);
            atomic_file_test::reset();
        }
    }
}

const CopyCase kCopyCases[] = {
    {"CrLfFile", "\r\n", LINE_ENDS_CRLF, false, true},
    {"LfFileWrittenLf", "\n", LINE_ENDS_LF, false, true},
    {"LfFileAskedAndWrittenCrLf", "\n", LINE_ENDS_CRLF, false, false},
    {"CrLfFileWithAZeroByte", "\r\n", LINE_ENDS_CRLF, true, false},
    {"LfFileWithAZeroByte", "\n", LINE_ENDS_LF, true, false},
};
INSTANTIATE_TEST_SUITE_P(Table, SaveCopies, ::testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// After a save the table reads its unchanged chunks from the file saved: every chunk whose bytes
// there convert back to its own has that range as its origin and no block; a chunk written
// otherwise (tabs expanded, a lone CR written with LF line ends) keeps a block.
struct RestCase {
    const char* name;
    const char* line_end;
    int native;
    int tabs;         // tab expansion on save
    bool lone_cr;     // a lone CR in a changed chunk
    int written = 0;  // the line ends written, when not the table's own
};

void PrintTo(const RestCase& c, std::ostream* os) { *os << c.name; }

class SaveRests : public LazyChunks, public ::testing::WithParamInterface<RestCase> {};

TEST_P(SaveRests, OnTheSavedFile) {
    const RestCase& c = GetParam();
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "line " + std::to_string(i) + (i % 997 ? " of the text" : "\tx") + c.line_end;
    const std::string path = file(text);
    Table lazy(path, 1000, true, c.native);
    mchunk& t = lazy.t;
    ASSERT_GT(t.count, 100);
    auto change = [&](int i, const std::string& bytes) {
        ASSERT_EQ(t.replace_chunk(block_with(bytes, 10), i, 1, static_cast<int>(bytes.size())), 1);
    };
    // Longer, shorter, with a tab, with a lone CR: chunks cut where a load would not cut them.
    change(3, chunk_text(t, 3) + "an added line of some length\r\n");
    const std::string ten = chunk_text(t, 10);
    change(10, ten.substr(ten.find("\r\n") + 2));
    change(20, "a\ttab\r\n" + chunk_text(t, 20));
    if (c.lone_cr) change(30, "lone\rcr\r\n" + chunk_text(t, 30));
    const std::vector<std::string> before = all_chunks(t);
    const int line_ends = c.written ? c.written : t.line_ends;
    {
        atomic_file out(path.c_str());
        ASSERT_TRUE(out.open());
        ASSERT_EQ(t.write_to(out, c.tabs, line_ends), 1);
        ASSERT_TRUE(out.commit());
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(t.rest_on_saved(f, path.c_str(), line_ends, -1));
    EXPECT_EQ(t.load_kind, line_ends == LINE_ENDS_LF ? line_end_kind::lone : line_end_kind::crlf);
    EXPECT_TRUE(t.reads_from(path.c_str()));
    EXPECT_EQ(t.source(), source_state::intact);
    const std::string saved = read_all(path);
    int unheld = 0;
    for (int i = 0; i < t.count; ++i) {
        SCOPED_TRACE(i);
        const chunk_origin& o = t.origins[i];
        const bool tab = before[static_cast<std::size_t>(i)].find('\t') != std::string::npos;
        const bool plain = !(c.tabs > 0 && tab) && !(c.lone_cr && i == 30 && line_ends == LINE_ENDS_LF);
        ASSERT_EQ(o.from_file(), plain);
        EXPECT_EQ(t.handles[i] == nullptr, plain);
        if (!plain) continue;
        ++unheld;
        EXPECT_TRUE(convert_origin(saved.data() + o.offset, static_cast<std::size_t>(o.length), t.load_kind,
                                   o.after_cr) == before[static_cast<std::size_t>(i)]);
    }
    EXPECT_GT(unheld, t.count - 10);
    EXPECT_TRUE(all_chunks(t) == before);
    // A run of chunks whose ranges a cut from their start gives is found again from its range alone.
    Table fresh(path, 1000, true, c.native);
    ASSERT_EQ(fresh.t.load_kind, t.load_kind);
    int misplaced = 0;
    for (int i = 0; i < t.count;) {
        if (!t.origins[i].from_file() || !t.origins[i].cut) {
            misplaced += t.origins[i].from_file();
            ++i;
            continue;
        }
        int k = i;
        while (k + 1 < t.count && t.origins[k + 1].from_file() && t.origins[k + 1].cut) ++k;
        const long long offset = t.origins[i].offset;
        const long long length = t.origins[k].offset + t.origins[k].length - offset;
        std::vector<mchunk::measured> got;
        ASSERT_TRUE(fresh.t.measure_range(offset, length, k - i + 1, got)) << i << ".." << k;
        for (int j = i; j <= k; ++j) {
            const mchunk::measured& m = got[static_cast<std::size_t>(j - i)];
            EXPECT_EQ(m.origin.offset, t.origins[j].offset);
            EXPECT_EQ(m.origin.length, t.origins[j].length);
            EXPECT_EQ(m.size, t.sizes[j]);
        }
        i = k + 1;
    }
    EXPECT_GT(misplaced, 0);  // the longer and shorter chunks at least
    // Another program's append to the saved file is seen as for a loaded one.
    append(path);
    t.readable();  // looks at the file
    EXPECT_EQ(t.source(), source_state::changed);
    EXPECT_TRUE(t.take_source_news());
}

const RestCase kRestCases[] = {
    {"LfFile", "\n", LINE_ENDS_LF, 0, false},
    {"CrLfFile", "\r\n", LINE_ENDS_CRLF, 0, false},
    {"LfFileAskedAndWrittenCrLf", "\n", LINE_ENDS_CRLF, 0, false},
    {"LfFileTabsExpanded", "\n", LINE_ENDS_LF, 4, false},
    {"CrLfFileTabsExpanded", "\r\n", LINE_ENDS_CRLF, 8, false},
    {"LfFileWithALoneCr", "\n", LINE_ENDS_LF, 0, true},
    {"CrLfFileWithALoneCr", "\r\n", LINE_ENDS_CRLF, 0, true},
    {"CrLfFileWrittenLf", "\r\n", LINE_ENDS_CRLF, 0, false, LINE_ENDS_LF},
    {"LfFileWrittenCrLf", "\n", LINE_ENDS_LF, 0, false, LINE_ENDS_CRLF},
    {"CrCrLfFileConvertedAndWrittenLf", "\r\r\n", LINE_ENDS_LF, 0, false},
};
INSTANTIATE_TEST_SUITE_P(Table, SaveRests, ::testing::ValuesIn(kRestCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LazyChunks, HoldAllNeedsTheFileNoMore) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\r\n";
    const std::string path = file(text);
    Table lazy(path, 1000, true);
    ASSERT_TRUE(lazy.t.reads_from(path.c_str()));
    ASSERT_TRUE(lazy.t.hold_all());
    EXPECT_EQ(lazy.t.held_blocks(), lazy.t.count);
    EXPECT_FALSE(lazy.t.reads_from(path.c_str()));
    write_all(path, "gone\r\n");
    EXPECT_EQ(all_text(lazy.t), text);
    EXPECT_TRUE(lazy.t.readable());
}

TEST_F(LazyChunks, AReadErrorRefusesTheWholeLoad) {
    std::mt19937 rng(3);
    const std::string path = file(random_text(rng, 3000000));
    mchunk_test::failReadAt(2000000);
    Table lazy(path, 15000, true);
    EXPECT_EQ(lazy.result.error, load_error::read);
    EXPECT_EQ(lazy.t.count, 0);
    EXPECT_EQ(lazy.t.source(), source_state::none);
}

TEST_F(LazyChunks, TheClassicTableRefusesAFileOf5Point6MegabytesAsBefore) {
    std::string text;
    while (text.size() < 5600000) text += "a line of a log file, as many as make 5.6 MB\n";
    const std::string path = file(text);
    mchunk t(15000, kOwner, mchunk::classic_max_chunks);
    const load_result r = t.load_file(path.c_str(), LINE_ENDS_LF);
    EXPECT_EQ(r.error, load_error::too_large);
    EXPECT_EQ(r.max_chunks, 99);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.source(), source_state::none);
    report_load(kOwner, path.c_str(), r);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              "The file is too large: it needs more than 99 memory chunks, data not loaded");
    EXPECT_TRUE(read_all(path) == text);
}

TEST_F(LazyChunks, ASmallFileIsHeldWhole) {
    const std::string path = file("a small file\n");
    mchunk t(15000, kOwner, 0);
    ASSERT_EQ(t.load_file(path.c_str(), LINE_ENDS_LF).error, load_error::none);
    EXPECT_EQ(t.held_blocks(), t.count);
    EXPECT_EQ(t.source(), source_state::none);
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> v;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) v.push_back(e->d_name);
        closedir(d);
    }
    std::sort(v.begin(), v.end());
    return v;
}

// The editor on a file large enough to be read when needed.
class LargeFileOpen : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        ed->config.prompt = 1;
        for (int i = 0; i < 40000; ++i) original += "line " + std::to_string(i) + " of the first version\n";
        path = writeFile("large.txt", original);
        openFile(path);
        ASSERT_NE(ed->chunks, nullptr);
        ASSERT_EQ(ed->chunks->source(), source_state::intact);
        ui->boxes.clear();
        type("ix");
        escape();
        usleep(20000);  // a change within one tick of the file clock would not show
    }
    int save() {
        std::vector<char> n(path.begin(), path.end());
        n.push_back(0);
        return ed->save_file(n.data(), 1);
    }
    // What the main window does after every input event.
    void seen() { ed->report_source_news(); }
    std::string boxText(std::size_t i) { return i < ui->boxes.size() ? ui->boxes[i].text : "<none>"; }
    std::string original, path;
};

TEST_F(LargeFileOpen, AnAppendIsToldOfAndTheTextIsNeverSavedMixed) {
    append(path);
    const std::string theirs = read_all(path);
    // The first change read every chunk for the journal and the history: the last ones are still
    // held; one in the middle must be read again, which can no longer be trusted.
    type("20000G");
    seen();
    ASSERT_EQ(ui->boxes.size(), 1u);
    expectBox(
        0,
        path +
            " was changed on disk by another program while it was open (written to, appended to or cut "
            "short). The parts of the text not read from it yet cannot be read any more: the chunks you "
            "changed and those already read are kept, but the text cannot be saved whole. Open the file "
            "again to edit it as it is now.",
        "System Message", MB_OK | MB_ICONEXCLAMATION);
    // Still the first chunk, with the edit.
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(text().substr(0, 7), "xline 0");
    EXPECT_EQ(save(), 0);
    ASSERT_EQ(ui->boxes.size(), 2u);
    expectBox(1,
              path +
                  " was changed on disk by another program while it was open, and the parts of the text not "
                  "read from it before cannot be read any more: the text cannot be saved whole, nothing was "
                  "written.",
              "WARNING", MB_ICONSTOP);
    EXPECT_TRUE(read_all(path) == theirs);
}

TEST_F(LargeFileOpen, AReplacementByRenameIsToldOfOnceAndTheSaveAsks) {
    write_all(path + ".new", "another text\n");
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    type("Gk");
    seen();
    ASSERT_EQ(ui->boxes.size(), 1u) << boxText(1);
    expectBox(
        0,
        path +
            " was replaced on disk by another program. The text shown is still the one you opened, read "
            "on from the file as it was; a save asks before it writes over the new file.",
        "System Message", MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(lineText(), "line 39999 of the first version");
    type("1G");
    seen();
    EXPECT_EQ(ui->boxes.size(), 1u) << "told once";
    ui->answer(IDYES);
    EXPECT_EQ(save(), 1);
    expectBox(1, "The file has changed on disk since it was loaded. Overwrite it?", "System Message",
              MB_YESNO | MB_ICONEXCLAMATION);
    EXPECT_TRUE(read_all(path) == "x" + original);
}

TEST_F(LargeFileOpen, SavedTwiceOverItsOwnFile) {
    EXPECT_EQ(save(), 1);
    EXPECT_TRUE(read_all(path) == "x" + original);
    // The save renamed the loaded file to the backup name: its chunks are still read from it.
    type("Gk$ay");
    escape();
    EXPECT_EQ(save(), 1);
    EXPECT_TRUE(read_all(path) == "x" + original.substr(0, original.size() - 1) + "y\n");
    seen();
    EXPECT_TRUE(ui->boxes.empty()) << boxText(0);
}

// After a save the table reads the file saved: its unchanged chunks and the chunks changed before
// the save give up their blocks, and another program's append to it is told of as for a file
// loaded.
TEST_F(LargeFileOpen, AfterASaveTheTextRestsOnTheSavedFile) {
    // Every line changed: every chunk held.
    HWND dialog = openReplaceAll("line", "LINE");
    beginReplace(dialog);
    SendMessage(dialog, WM_CLOSE, 0, 0);
    ASSERT_GE(ed->chunks->held_blocks(), ed->chunks->count);
    ui->boxes.clear();
    std::string want;
    for (std::size_t at = 0, next; at < original.size(); at = next) {
        next = original.find('\n', at) + 1;
        want += "LINE" + original.substr(at + 4, next - at - 4);
    }
    want = "x" + want;
    EXPECT_EQ(save(), 1);
    EXPECT_TRUE(read_all(path) == want);
    EXPECT_TRUE(ed->chunks->reads_from(path.c_str()));
    int blocks = 0;
    for (int i = 0; i < ed->chunks->count; ++i) blocks += ed->chunks->handles[i] != nullptr;
    EXPECT_LE(blocks, 1);  // the chunk in view
    type("Gk");
    EXPECT_EQ(lineText(), "LINE 39999 of the first version");
    seen();
    EXPECT_TRUE(ui->boxes.empty()) << boxText(0);
    usleep(20000);
    append(path);
    type("20000G");
    seen();
    ASSERT_EQ(ui->boxes.size(), 1u);
    const std::string told = path + " was changed on disk by another program while it was open";
    EXPECT_EQ(boxText(0).substr(0, told.size()), told);
}

// A save that fails or is cancelled leaves everything as it was: the file, the text unsaved, the
// table on the file loaded, the journal.
TEST_F(LargeFileOpen, AFailedOrCancelledSaveChangesNothing) {
    enum How { FailedRename, Cancelled };
    for (How how : {FailedRename, Cancelled}) {
        SCOPED_TRACE(how == Cancelled ? "cancelled" : "failed");
        ed->journal->check();
        const std::string journal = ed->journal->file();
        ASSERT_NE(journal, "");
        const std::vector<chunk_origin> origins = [&] {
            std::vector<chunk_origin> v;
            for (int i = 0; i < ed->chunks->count; ++i) v.push_back(ed->chunks->origins[i]);
            return v;
        }();
        const bool kept = ed->journal->kept_at_exit();
        const std::string folder = path.substr(0, path.rfind('/'));
        const std::vector<std::string> names = names_in(folder);
        ui->boxes.clear();
        bool seen_window = false;
        QTimer watch;  // fires in the progress window's pumps only
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("progress") && w->isVisible()) seen_window = true;
            QCoreApplication::postEvent(ed->View(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        });
        if (how == Cancelled) {
            watch.start(0);
            clock_test::advanceOnEveryRead(600);
        } else {
            atomic_file_test::failNamed("fsync");
            ui->answer(IDCANCEL);
        }
        EXPECT_EQ(save(), 0);
        clock_test::advanceOnEveryRead(0);
        watch.stop();
        atomic_file_test::reset();
        ASSERT_EQ(ui->boxes.size(), 1u);
        if (how == Cancelled) {
            EXPECT_TRUE(seen_window);
            expectBox(0, path + " was not saved: the save was cancelled.", "System Message",
                      MB_OK | MB_ICONINFORMATION);
        } else {
            EXPECT_EQ(boxText(0).substr(0, 37), "Failed to save the file, quit anyway?");
        }
        EXPECT_TRUE(read_all(path) == original);
        EXPECT_TRUE(names_in(folder) == names) << "no temporary file left";
        EXPECT_EQ(ed->chunks_changed(), 1);
        // A failed save's journal stays at exit; a cancelled one leaves that as it was.
        EXPECT_EQ(ed->journal->kept_at_exit(), how == Cancelled ? kept : true);
        ed->journal->check();
        EXPECT_EQ(ed->journal->file(), journal);
        // The chunk in view was stored back before the write, as by every save.
        for (int i = 1; i < ed->chunks->count; ++i) {
            EXPECT_EQ(ed->chunks->origins[i].offset, origins[static_cast<std::size_t>(i)].offset) << i;
            EXPECT_EQ(ed->chunks->origins[i].length, origins[static_cast<std::size_t>(i)].length) << i;
        }
        EXPECT_TRUE(ed->chunks->reads_from(path.c_str()));
        type("Gk");
        EXPECT_EQ(lineText(), "line 39999 of the first version");
        type("1G");
    }
    EXPECT_EQ(save(), 1);
    EXPECT_TRUE(read_all(path) == "x" + original);
}

// A save of a large file with tabs expanded, every block it asks for failing in turn: the text
// stays whole, the file holds the old text or the new one, and a later save writes it all.
TEST_F(LargeFileOpen, ABlockRefusedAnywhereInASaveLosesNothing) {
    std::string tabbed;
    for (int i = 0; i < 40000; ++i)
        tabbed += "line\t" + std::to_string(i) + (i % 500 ? " of a text with tabs\n" : "\tx\n");
    ed->config.expand_tabs = 1;
    ed->config.tab_size = 4;
    auto expanded = [](std::string t) {
        std::string out;
        for (char c : t) c == '\t' ? out.append(4, ' ') : out.append(1, c);
        return out;
    };
    auto whole = [&] {
        std::string t;
        for (int i = 0; i < ed->chunks->count; ++i)
            t += i == ed->current_chunk() ? text() : chunk_text(*ed->chunks, i);
        std::string lf;
        for (std::size_t k = 0; k < t.size(); ++k)
            if (!(t[k] == '\r' && k + 1 < t.size() && t[k + 1] == '\n')) lf += t[k];
        return lf;
    };
    long calls = 0;
    for (long n = 0; n == 0 || n <= calls; ++n) {
        SCOPED_TRACE("block " + std::to_string(n) + " of " + std::to_string(calls));
        write_all(path, tabbed);
        ed->do_new();
        openFile(path);
        ASSERT_NE(ed->chunks, nullptr);
        type("ix");
        escape();
        const std::string want = "x" + tabbed;
        ASSERT_TRUE(whole() == want);
        ui->boxes.clear();
        ui->answer(IDCANCEL);  // to "quit anyway?" after a failure
        global_memory_test::reset();
        if (n > 0) global_memory_test::failAllocation(static_cast<int>(n));
        const int saved = save();
        if (n == 0) calls = global_memory_test::allocationCalls();
        global_memory_test::reset();
        EXPECT_TRUE(whole() == want);
        const std::string on_disk = read_all(path);
        EXPECT_TRUE(on_disk == (saved ? expanded(want) : tabbed) || on_disk == expanded(want));
        type("Gk");
        EXPECT_EQ(lineText(), "line\t39999 of a text with tabs");
        type("1G");
        const std::string later = tempPath("later.txt");
        std::vector<char> name(later.begin(), later.end());
        name.push_back(0);
        ui->boxes.clear();
        EXPECT_EQ(ed->save_file(name.data(), 1), 1);
        EXPECT_TRUE(read_all(later) == expanded(want));
        if (HasFailure()) return;
    }
    EXPECT_GT(calls, 20);  // the chunk stored back, then a block for each chunk with a tab
}

TEST_F(LargeFileOpen, AFileOfSeveralNamesIsReadWholeBeforeItIsWrittenInPlace) {
    const std::string other = tempPath("other.txt");
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    ui->answer(IDYES);  // a new name is a new status: the save asks
    EXPECT_EQ(save(), 1);
    EXPECT_TRUE(read_all(other) == "x" + original);
    // The file written is the one read from now on: the blocks held for the write go.
    EXPECT_TRUE(ed->chunks->reads_from(path.c_str()));
    int blocks = 0;
    for (int i = 0; i < ed->chunks->count; ++i) blocks += ed->chunks->handles[i] != nullptr;
    EXPECT_LE(blocks, 1);
    type("Gk");
    seen();
    EXPECT_EQ(lineText(), "line 39999 of the first version");
    EXPECT_EQ(ui->boxes.size(), 1u) << boxText(1);
}

// A forward search passes over the unchanged chunks by scanning the file's bytes: it stops where
// a search of chunk after chunk stops, also past an occurrence cut in two by a chunk's end.
TEST_F(LazyChunks, SearchThroughTheFileStopsWhereTheChunksSay) {
    std::string text;
    for (int i = 0; i < 30000; ++i) text += "row " + std::to_string(i) + " plain words\n";
    // One long line at the start: the second cut falls inside it, through the first NEEDLE.
    text.insert(0, std::string(29497, 'a') + "NEEDLE" + std::string(400, 'b') + "\n");
    text.insert(text.size() - 5000, "and a needle here\n");
    struct {
        const char* pattern;
        bool cut;  // its first occurrence in the file is cut in two by a chunk's end
    } kCases[] = {
        {"needle", false}, {"NEEDLE", true}, {"row 29999 plain", false}, {"row 29999 plain wordsX", false}};
    for (const auto& row : kCases) {
        const char* pattern = row.pattern;
        SCOPED_TRACE(pattern);
        const std::string path = file(text);
        Table lazy(path, 15000, true, LINE_ENDS_LF), held(path, 15000, false, LINE_ENDS_LF);
        ASSERT_TRUE(lazy.t.source_searchable());
        ASSERT_EQ(lazy.t.count, held.t.count);
        int want = held.t.count;
        for (int c = 1; c < held.t.count && want == held.t.count; ++c)
            if (chunk_text(held.t, c).find(pattern) != std::string::npos) want = c;
        // What the editor's search does: the next chunk that may hold it, searched; on from there.
        const ByteSearch finder(pattern, false);
        // Found without a chunk read: where it starts in the file.
        const int first = lazy.t.next_possible_chunk(1, pattern, finder);
        EXPECT_EQ(lazy.t.held_blocks(), 0);
        EXPECT_EQ(first, row.cut ? 1 : want);
        int got = lazy.t.count;
        for (int c = 1; c < lazy.t.count; ++c) {
            c = lazy.t.next_possible_chunk(c, pattern, finder);
            if (c >= lazy.t.count) break;
            if (chunk_text(lazy.t, c).find(pattern) != std::string::npos) {
                got = c;
                break;
            }
        }
        EXPECT_EQ(got, want);
        EXPECT_LE(lazy.t.held_blocks(), 3);
    }
}

}  // namespace
