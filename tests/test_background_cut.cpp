// A large file's load that cuts its first chunks at once and measures the rest on a thread of its
// own: the same chunks as a load that cuts it all, appended only by the table's own thread, and
// waited for by what needs the whole text.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/interaction.h"
#include "store/chunk_table.h"
#include "store/journal.h"
#include "store/journal_folder.h"
#include "support/chunk_blocks.h"
#include "support/editor_fixture.h"
#include "support/files.h"

namespace {

HWND const kOwner = reinterpret_cast<HWND>(0x5151);

int asked = 0;
int answer_yes(HWND) {
    ++asked;
    return 1;
}

struct Table {
    mchunk t;
    load_result result;
    Table(const std::string& path, int size, bool background, int native, long first = 0)
        : t(size, kOwner, 0) {
        t.lazy_from = 0;
        t.cut_in_background = background;
        t.first_cut = first;
        result = t.load_file(path.c_str(), native, answer_yes);
    }
};

// Lines of varied lengths; now and then a CR, a zero byte or a UTF-8 character far into the text.
std::string random_text(std::mt19937& rng, std::size_t size) {
    const char* ends[] = {"\n", "\r\n", "\r", "\n\r"};
    const int lineEvery = 1 + static_cast<int>(rng() % 90);
    const int odd = static_cast<int>(rng() % 4);  // 0: none; 1: a CR, 2: a zero, 3: "é", late
    std::string data = rng() % 2 ? "dos\r\n" : "unix\n";
    while (data.size() < size) {
        unsigned r = rng();
        data += r % static_cast<unsigned>(lineEvery) == 0
                    ? std::string(ends[(r >> 8) % (rng() % 5 == 0 ? 4 : 2)])
                    : std::string(1, static_cast<char>(32 + (r >> 8) % 95));
    }
    const std::size_t at = data.size() - data.size() / 5;
    if (odd == 1) data.insert(at, "\r");
    if (odd == 2) data.insert(at, std::string(1, '\0'));
    if (odd == 3) data.insert(at, "\xC3\xA9");
    return data;
}

class BackgroundCut : public NoLeakedBlocks {
protected:
    std::string file(const std::string& data) {
        std::string p = dir.file("f.txt");
        write_all(p, data);
        return p;
    }
    ScriptedInteraction ui;
    TempDir dir{"oxe-background"};
};

TEST_F(BackgroundCut, GivesTheChunksOfTheCutAtOnceOnRandomFiles) {
    std::mt19937 rng(20270105);
    const int sizes[] = {15000, 1000, 300, 260};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string path = file(random_text(rng, 2000 + rng() % 80000));
        const int size = sizes[rng() % 4];
        const int native = rng() % 2 ? LINE_ENDS_LF : LINE_ENDS_CRLF;
        asked = 0;
        Table whole(path, size, false, native);
        const int asked_whole = asked;
        asked = 0;
        Table bg(path, size, true, native, static_cast<long>(rng() % 3000));
        ASSERT_EQ(bg.result.error, load_error::none);
        bg.t.finish_cut();
        EXPECT_FALSE(bg.t.cutting());
        const load_result& end = bg.t.cut_outcome();
        ASSERT_EQ(end.error, load_error::none);
        EXPECT_EQ(asked, asked_whole) << "the question, once, when the file asks it";
        EXPECT_EQ(bg.result.zeros + end.zeros, whole.result.zeros);
        ASSERT_EQ(bg.t.count, whole.t.count);
        EXPECT_EQ(bg.t.converted, whole.t.converted);
        EXPECT_EQ(bg.t.line_ends, whole.t.line_ends);
        for (int i = 0; i < bg.t.count; ++i) {
            EXPECT_EQ(bg.t.sizes[i], whole.t.sizes[i]) << i;
            EXPECT_EQ(bg.t.line_counts[i], whole.t.line_counts[i]) << i;
            EXPECT_EQ(bg.t.origins[i].offset, whole.t.origins[i].offset) << i;
            EXPECT_EQ(chunk_text(bg.t, i), chunk_text(whole.t, i)) << i;
        }
        // Ids as a load gives them: one each, none reused.
        EXPECT_EQ(bg.t.last_id(), static_cast<unsigned long long>(bg.t.count));
        ASSERT_NE(bg.t.load_scan(), nullptr);
        EXPECT_EQ(bg.t.load_scan()->valid(), whole.t.load_scan()->valid());
        EXPECT_EQ(bg.t.load_scan()->multibyte(), whole.t.load_scan()->multibyte());
        const std::string a = dir.file("a.out"), b = dir.file("b.out");
        EXPECT_EQ(bg.t.write_to_file(a.c_str(), 0, bg.t.line_ends), 1);
        EXPECT_EQ(whole.t.write_to_file(b.c_str(), 0, whole.t.line_ends), 1);
        EXPECT_TRUE(read_all(a) == read_all(b));
    }
}

std::string lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + " of the text\n";
    return s;
}

TEST_F(BackgroundCut, TheFirstChunksComeAtOnceAndTheRestIsAppendedInOrder) {
    const std::string text = lines(200000);
    const std::string path = file(text);
    Table bg(path, 15000, true, LINE_ENDS_LF, 1 << 20);
    ASSERT_EQ(bg.result.error, load_error::none);
    ASSERT_TRUE(bg.t.cutting());
    const int first = bg.t.count;
    EXPECT_GE(first, 1);
    EXPECT_LT(first, 100);
    EXPECT_EQ(chunk_text(bg.t, 0).substr(0, 22), "line 0 of the text\r\nli");
    EXPECT_EQ(bg.t.cut_length(), static_cast<long long>(text.size()));
    int before = first;
    while (!bg.t.take_cut(20)) {
        EXPECT_GE(bg.t.count, before);
        before = bg.t.count;
    }
    EXPECT_GT(bg.t.count, first);
    long long end = 0;
    long lines_seen = 0;
    for (int i = 0; i < bg.t.count; ++i) {
        EXPECT_EQ(bg.t.origins[i].offset, end) << i;
        end += bg.t.origins[i].length;
        lines_seen += bg.t.line_counts[i];
    }
    EXPECT_EQ(end, static_cast<long long>(text.size()));
    EXPECT_EQ(lines_seen, 200000);
}

TEST_F(BackgroundCut, ASaveWaitsForTheWholeText) {
    const std::string text = lines(150000);
    const std::string path = file(text);
    Table bg(path, 15000, true, LINE_ENDS_LF, 1 << 20);
    ASSERT_TRUE(bg.t.cutting());
    const std::string out = dir.file("saved.txt");
    EXPECT_EQ(bg.t.write_to_file(out.c_str(), 0, bg.t.line_ends), 1);
    EXPECT_FALSE(bg.t.cutting());
    EXPECT_TRUE(read_all(out) == text);
}

TEST_F(BackgroundCut, ClosingWhileItMeasuresStopsItCleanly) {
    const std::string path = file(lines(300000));
    for (int i = 0; i < 5; ++i) {
        Table bg(path, 15000, true, LINE_ENDS_LF, 1 << 20);
        ASSERT_TRUE(bg.t.cutting());
        bg.t.take_cut(i);
    }  // the table goes while its thread reads
}

TEST_F(BackgroundCut, AFileChangedWhileItIsMeasuredIsNotLoaded) {
    const std::string path = file(lines(300000));
    Table bg(path, 15000, true, LINE_ENDS_LF, 1 << 20);
    ASSERT_TRUE(bg.t.cutting());
    {
        std::FILE* f = std::fopen(path.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs("more\n", f);
        std::fclose(f);
    }
    bg.t.finish_cut();
    EXPECT_EQ(bg.t.cut_outcome().error, load_error::read);
    EXPECT_EQ(bg.t.count, 0);
    EXPECT_EQ(bg.t.source(), source_state::none);
}

}  // namespace

namespace {

// The editor on a file of a few MB, measured in the background as the program's own window does.
class BackgroundOpen : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        ed->background_cut = true;
        for (int i = 0; i < 120000; ++i) text += "line " + std::to_string(i) + " of the text\n";
        path = writeFile("large.txt", text);
        mchunk_test::holdBackground(true);
        openFile(path);
        ASSERT_NE(ed->chunks, nullptr);
    }
    void TearDown() override {
        mchunk_test::holdBackground(false);
        EditorFixture::TearDown();
    }
    std::string text, path;
};

TEST_F(BackgroundOpen, TheFirstChunkShowsWhileTheRestIsCountedAndGWaitsForTheCount) {
    ASSERT_TRUE(ed->cutting());
    EXPECT_EQ(lineText(), "line 0 of the text");
    const int known = ed->chunks->count;
    EXPECT_GT(known, 1);
    EXPECT_EQ(chunkIndicator(), "Memory chunk (0-" + std::to_string(known - 1) + "...):  0");
    mchunk_test::holdBackground(false);
    type("G");
    EXPECT_FALSE(ed->cutting());
    EXPECT_GT(ed->chunks->count, known);
    EXPECT_EQ(ed->current_chunk(), ed->chunks->count - 1);
    type("k");  // from the empty line after the last line end
    EXPECT_EQ(lineText(), "line 119999 of the text");
    EXPECT_EQ(chunkIndicator(), "Memory chunk (0-" + std::to_string(ed->chunks->count - 1) +
                                    "):  " + std::to_string(ed->chunks->count - 1));
    EXPECT_EQ(ui->boxes.size(), 0u);
}

TEST_F(BackgroundOpen, TheCountsEndIsNoChangeAndASaveWritesTheWholeFile) {
    ASSERT_TRUE(ed->cutting());
    mchunk_test::holdBackground(false);
    ASSERT_TRUE(ed->take_cut(true));
    EXPECT_FALSE(ed->cutting());
    EXPECT_FALSE(ed->IsModified());
    EXPECT_EQ(ed->chunks_changed(), 0);
    // Typed at the start and saved: the file with the one key, every chunk after it as it was.
    type("ix");
    escape();
    std::vector<char> n(path.begin(), path.end());
    n.push_back(0);
    ed->config.prompt = 0;
    EXPECT_EQ(ed->save_file(n.data(), 1), 1);
    EXPECT_TRUE(read_all(path) == "x" + text);
}

TEST_F(BackgroundOpen, TheJournalAndTheHistoryStartOnTheWholeTextAndRecordNoAppendedChunk) {
    ASSERT_TRUE(ed->cutting());
    ASSERT_NE(ed->journal, nullptr);
    mchunk_test::holdBackground(false);
    ASSERT_TRUE(ed->take_cut(true));
    ed->journal->check();
    EXPECT_EQ(ed->journal->file(), "") << "an unchanged text has no journal";
    EXPECT_EQ(ed->undo_log.shadow_memory(), 0u);
    EXPECT_EQ(ed->undo_log.memory(), 0u);
    // One key typed in the last chunk: the journal names the other chunks, and u takes back the
    // key alone, to the text as loaded.
    type("Gix");
    escape();
    ed->journal->check();
    ASSERT_NE(ed->journal->file(), "");
    std::string bytes;
    ASSERT_TRUE(journal_folder::read_owned(ed->journal->file(), bytes));
    EXPECT_LT(bytes.size(), 64u * 1024) << "the chunks are named, never copied";
    EXPECT_LE(ed->undo_log.memory(), 4u);
    type("u");
    EXPECT_EQ(ed->chunks_changed(), 0);
    EXPECT_FALSE(ed->IsModified());
    const std::string out = dir + "/out.txt";
    std::vector<char> n(out.begin(), out.end());
    n.push_back(0);
    EXPECT_EQ(ed->save_file(n.data(), 1), 1);
    EXPECT_TRUE(read_all(out) == text);
}

TEST_F(BackgroundOpen, OpeningAnotherFileWhileCountingStopsTheCount) {
    ASSERT_TRUE(ed->cutting());
    const std::string other = writeFile("small.txt", "small\n");
    openFile(other);
    EXPECT_FALSE(ed->cutting());
    EXPECT_EQ(lineText(), "small");
}

}  // namespace
