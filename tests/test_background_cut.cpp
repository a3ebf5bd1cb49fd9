// A large file's load that cuts its first chunks at once and measures the rest on a thread of its
// own: the same chunks as a load that cuts it all, appended only by the table's own thread, and
// waited for by what needs the whole text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/clock.h"
#include "platform/interaction.h"
#include "store/chunk_table.h"
#include "store/journal.h"
#include "store/journal_folder.h"
#include "store/journal_format.h"
#include "support/chunk_blocks.h"
#include "support/editor_fixture.h"
#include "support/files.h"

#include <unistd.h>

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

// The text as the table holds it: every line end a CR LF.
std::string held(std::string s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string saved(medit* ed, const std::string& path) {
    std::vector<char> n(path.begin(), path.end());
    n.push_back(0);
    ed->config.prompt = 0;
    EXPECT_EQ(ed->save_file(n.data(), 1), 1);
    return read_all(path);
}

// The journal as it is now, replayed on the file it names: the text it gives, as the table holds it.
std::string replayed_text(medit* ed) {
    ed->journal->check();
    ed->journal->sync_now();
    std::string bytes;
    EXPECT_TRUE(journal_folder::read_owned(ed->journal->file(), bytes)) << ed->journal->file();
    journal_format::replay_result r = journal_format::replay(bytes.data(), bytes.size());
    EXPECT_EQ(r.status, journal_format::replay_status::ok);
    EXPECT_TRUE(replay_on_file(ed, bytes, r.header.path.c_str(), r, true));
    std::string out;
    for (const std::string& c : r.text.chunks) out += c;
    return out;
}

TEST_F(BackgroundOpen, KeysTypedWhileCountingEditTheChunkInViewAtOnce) {
    ASSERT_TRUE(ed->cutting());
    const int known = ed->chunks->count;
    type("ixyz\r");
    escape();
    type("jx");  // a move and an edit within the chunk
    EXPECT_TRUE(ed->cutting()) << "nothing of it waited for the count";
    EXPECT_EQ(ed->chunks->count, known);
    EXPECT_EQ(lineText(), "ine 1 of the text");
    type("kk");
    EXPECT_EQ(lineText(), "xyz");
    EXPECT_EQ(chunkIndicator(), "Memory chunk (0-" + std::to_string(known - 1) + "...):  0");
    EXPECT_EQ(ui->boxes.size(), 0u);
    // More measured meanwhile is appended as the text goes on: the edits stay.
    mchunk_test::holdBackground(false);
    ASSERT_TRUE(ed->take_cut(true));
    EXPECT_GT(ed->chunks->count, known);
    std::string expected = text;
    expected.replace(0, 0, "xyz\n");
    expected.erase(expected.find("line 1 "), 1);
    EXPECT_TRUE(saved(ed, dir + "/out.txt") == expected);
}

// What needs the whole table waits for the count at its own start, then works on the whole file.
TEST_F(BackgroundOpen, WhatNeedsTheWholeTableWaitsForTheCountAndGivesTheWholeFilesAnswer) {
    struct Case {
        const char* name;
        std::function<void()> run, check;
    } cases[] = {
        {"G", [this] { type("Gk"); }, [this] { EXPECT_EQ(lineText(), "line 119999 of the text"); }},
        {"go to line",
         [this] {
             ui->input("119990");
             type(":1");
         },
         [this] { EXPECT_EQ(lineText(), "line 119989 of the text"); }},
        {"search",
         [this] {
             ui->input("line 119995 ");
             type("/");
         },
         [this] { EXPECT_EQ(lineText(), "line 119995 of the text"); }},
        {"paging",
         [this] {
             ui->input("99999");
             ed->dialog_chunk();
         },
         [this] {
             ASSERT_EQ(ui->prompts.size(), 1u);
             EXPECT_EQ(ui->prompts[0].prompt,
                       "Enter desired memory page (0-" + std::to_string(ed->chunks->count - 1) + "):");
             EXPECT_EQ(ed->current_chunk(), ed->chunks->count - 1);
         }},
        {"save", [this] { EXPECT_TRUE(saved(ed, dir + "/saved.txt") == text); }, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mchunk_test::holdBackground(true);
        openFile(path);
        ASSERT_TRUE(ed->cutting());
        ui->prompts.clear();
        mchunk_test::holdBackground(false);
        c.run();
        EXPECT_FALSE(ed->cutting());
        c.check();
        EXPECT_EQ(ui->boxes.size(), 0u);
    }
}

TEST_F(BackgroundOpen, ACancelledWaitCancelsTheOperationAndTheCountGoesOn) {
    ASSERT_TRUE(ed->cutting());
    const int known = ed->chunks->count;
    // Cancel once the progress window shows (after half a second).
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("progress") && w->isVisible())
                if (QPushButton* b = w->findChild<QPushButton*>()) b->click();
    });
    poll.start(10);
    clock_test::advanceOnEveryRead(50);  // the half second passes as it waits
    type("G");
    clock_test::advanceOnEveryRead(0);
    poll.stop();
    EXPECT_TRUE(ed->cutting());
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(lineText(), "line 0 of the text");
    mchunk_test::holdBackground(false);
    ASSERT_TRUE(ed->take_cut(true));
    EXPECT_GT(ed->chunks->count, known);
    type("G");
    EXPECT_EQ(ed->current_chunk(), ed->chunks->count - 1);
}

// A key typed while the table is partial is journalled at once: a crash then, or after the count,
// recovers the whole text with every key.
TEST_F(BackgroundOpen, TheJournalOfKeysTypedWhileCountingGivesTheWholeTextBack) {
    ASSERT_TRUE(ed->cutting());
    type("iab");
    escape();
    EXPECT_TRUE(ed->cutting());
    EXPECT_TRUE(replayed_text(ed) == held("ab" + text)) << "a crash while it counts";
    std::string bytes;
    ASSERT_TRUE(journal_folder::read_owned(ed->journal->file(), bytes));
    EXPECT_LT(bytes.size(), 20000u) << "the chunk in view alone held, the rest of the file named";
    mchunk_test::holdBackground(false);
    ASSERT_TRUE(ed->take_cut(true));
    EXPECT_TRUE(replayed_text(ed) == held("ab" + text)) << "the chunks appended are no change";
    type("Gix");
    escape();
    ed->history_record();  // as the main window does after every input event
    EXPECT_TRUE(replayed_text(ed) == held("ab" + text + "x"));
    // Recovered as after a kill: the journal of a run that ended, found when the file is opened.
    std::string journal;
    ASSERT_TRUE(journal_folder::read_owned(ed->journal->file(), journal));
    journal_format::replay_result head = journal_format::read_header(journal.data(), journal.size());
    head.header.pid = ended_pid();
    head.header.start_ticks = 0;
    const std::string orphan = journal_format::encode_header(head.header) + journal.substr(head.good_size);
    const std::string folder = journal_folder::path();
    std::string file, reason;
    const int fd = journal_folder::create(folder, head.header.path, file, reason);
    ASSERT_GE(fd, 0) << reason;
    ASSERT_EQ(write(fd, orphan.data(), orphan.size()), static_cast<ssize_t>(orphan.size()));
    close(fd);
    ui->answer(IDNO);  // the edits of this run are not saved
    ui->answer(IDYES);
    openFile(path);
    ASSERT_FALSE(ui->boxes.empty());
    EXPECT_EQ(ui->boxes.back().title, "Recovery");
    EXPECT_TRUE(saved(ed, dir + "/recovered.txt") == "ab" + text + "x");
    // Its history came with it: the keys typed while it counted are undone too.
    EXPECT_EQ(ed->undo_log.size(), 2u);
    type("uu");
    EXPECT_TRUE(saved(ed, dir + "/undone.txt") == text);
}

TEST_F(BackgroundOpen, AnUndoAfterTheCountsEndTakesBackKeysTypedBeforeIt) {
    ASSERT_TRUE(ed->cutting());
    type("ixy");
    escape();
    type("ddu");  // undone while it counts too
    EXPECT_EQ(lineText(), "xyline 0 of the text");
    mchunk_test::holdBackground(false);
    ASSERT_TRUE(ed->take_cut(true));
    EXPECT_TRUE(ed->IsModified() || ed->chunks_changed());
    type("u");
    EXPECT_EQ(lineText(), "line 0 of the text");
    EXPECT_FALSE(ed->IsModified());
    EXPECT_EQ(ed->chunks_changed(), 0);
    EXPECT_FALSE(ed->history_can(false)) << "the count's end is no step";
    type("\x12");  // Ctrl+R
    EXPECT_EQ(lineText(), "xyline 0 of the text");
    EXPECT_TRUE(saved(ed, dir + "/out.txt") == "xy" + text);
}

// A CR far into a file taken for LF-only: an unedited text asks, as a file with a CR in its head
// does; an edited one keeps its edits, converted unasked (its chunks shown were converted).
TEST_F(BackgroundOpen, ALateCrAsksUnlessTheTextWasEditedAndNothingTypedIsLost) {
    std::string late = text;
    late.insert(late.find('\n', late.size() - 100), "\r");  // a CR LF among the last lines
    const std::string lf = text;                            // converted, as saved with LF
    const std::string file = writeFile("late.txt", late);
    struct Case {
        const char* name;
        const char* typed;  // before the count's end
        int answer;         // to the question, 0: none asked
        std::string saved;
    } cases[] = {
        {"yes", "", IDYES, lf},
        {"no", "", IDNO, late},
        {"edited", "ixy", 0, "xy" + lf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mchunk_test::holdBackground(true);
        ed->ClearModify();
        openFile(file);
        ASSERT_TRUE(ed->cutting());
        ui->boxes.clear();
        type(c.typed);
        escape();
        if (c.answer) ui->answer(c.answer);
        mchunk_test::holdBackground(false);
        ASSERT_TRUE(ed->take_cut(true));
        ASSERT_EQ(ui->boxes.size(), 1u);
        if (c.answer)
            EXPECT_EQ(ui->boxes[0].text, "This may not be a pure DOS text file, attempt conversion?");
        else
            EXPECT_NE(ui->boxes[0].text.find("has CR line ends after the part shown first"),
                      std::string::npos);
        EXPECT_EQ(ed->chunks_changed(), c.answer == IDNO ? 0 : 1);
        // Its journal names the file's chunks converted as the text is.
        if (*c.typed) {
            EXPECT_TRUE(replayed_text(ed) == held("xy" + lf));
        }
        // Undone to the text as loaded, a converted text still differs from its file.
        type("ia");
        escape();
        type("u");
        EXPECT_EQ(ed->chunks_changed(), c.answer == IDNO ? 0 : 1);
        const std::string out = saved(ed, dir + "/" + c.name + ".txt");
        EXPECT_TRUE(out == c.saved);
    }
}

// What only the whole file tells (its character set, its zero bytes) is decided at the count's
// end; the keys typed before stay as typed.
TEST_F(BackgroundOpen, TheCountsEndDecidesTheCharacterSetAndTheZeroBytesAndKeepsWhatWasTyped) {
    struct Case {
        const char* name;
        std::string late;  // put among the last lines
        int encoding;      // after the count
        const char* box;   // the notice at the count's end, if any
        std::string saved;
    } cases[] = {
        {"windows-1252", "\xE9", ENCODING_1252, nullptr,
         "\xC3\xA9" + text.substr(0, text.size() - 100) + "\xE9" + text.substr(text.size() - 100)},
        {"zero byte", std::string(1, '\0'), ENCODING_UTF8, "1 zero byte", "\xC3\xA9" + text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string late = text;
        late.insert(late.size() - 100, c.late);
        const std::string file = writeFile(std::string(c.name) + ".txt", late);
        mchunk_test::holdBackground(true);
        ed->ClearModify();
        openFile(file);
        ASSERT_TRUE(ed->cutting());
        EXPECT_EQ(ed->encoding, ENCODING_UTF8) << "an ASCII head";
        ui->boxes.clear();
        type("i\xC3\xA9");
        escape();
        mchunk_test::holdBackground(false);
        ASSERT_TRUE(ed->take_cut(true));
        EXPECT_EQ(ed->encoding, c.encoding);
        if (c.box) {
            ASSERT_EQ(ui->boxes.size(), 1u);
            EXPECT_NE(ui->boxes[0].text.find(c.box), std::string::npos) << ui->boxes[0].text;
        } else {
            EXPECT_EQ(ui->boxes.size(), 0u);
        }
        type("0");
        EXPECT_TRUE(saved(ed, dir + "/" + c.name + ".out") == c.saved);
    }
}

// A file changed while it is counted is dropped as a failed load, unless keys were typed: then
// the text keeps them with the chunks known, as a text whose file changed, and is never saved.
TEST_F(BackgroundOpen, AFileChangedWhileCountedKeepsTheKeysTypedAndIsNotSavedHalf) {
    ASSERT_TRUE(ed->cutting());
    const int known = ed->chunks->count;
    type("ix");
    escape();
    {
        std::FILE* f = std::fopen(path.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs("more\n", f);
        std::fclose(f);
    }
    mchunk_test::holdBackground(false);
    ASSERT_TRUE(ed->take_cut(true));
    ASSERT_NE(ed->chunks, nullptr);
    EXPECT_FALSE(ed->cutting());
    EXPECT_GE(ed->chunks->count, known);
    EXPECT_EQ(lineText(), "xline 0 of the text");
    EXPECT_EQ(ed->chunks->source(), source_state::changed);
    ed->report_source_news();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_NE(ui->boxes[0].text.find("was changed on disk by another program"), std::string::npos);
    const std::string out = dir + "/out.txt";
    std::vector<char> n(out.begin(), out.end());
    n.push_back(0);
    EXPECT_EQ(ed->save_file(n.data(), 1), 0);
    EXPECT_NE(ui->boxes.back().text.find("cannot be saved whole"), std::string::npos);
    // Its journal is not replayed on the file as it is now.
    ed->journal->check();
    std::string bytes;
    ASSERT_TRUE(journal_folder::read_owned(ed->journal->file(), bytes));
    journal_format::replay_result r = journal_format::replay(bytes.data(), bytes.size());
    EXPECT_EQ(r.status, journal_format::replay_status::ok);
    EXPECT_FALSE(replay_on_file(ed, bytes, r.header.path.c_str(), r, true));
}

TEST_F(BackgroundOpen, OpeningAnotherFileWhileCountingStopsTheCount) {
    ASSERT_TRUE(ed->cutting());
    const std::string other = writeFile("small.txt", "small\n");
    openFile(other);
    EXPECT_FALSE(ed->cutting());
    EXPECT_EQ(lineText(), "small");
}

}  // namespace

namespace {

// The loaded file's chunks as a replay asks for them: [0, 100), [100, 250), [250, 400).
class ThreeChunks : public journal_source {
public:
    bool expand(long long offset, long long length, int count, journal_text& out) override {
        int n = 0;
        long long covered = 0;
        for (const auto& c : kChunks) {
            if (c.first < offset || c.first + c.second > offset + length) continue;
            covered += c.second;
            chunk_origin o;
            o.offset = c.first;
            o.length = c.second;
            out.chunks.emplace_back();
            out.lines.push_back(1);
            out.origins.push_back(o);
            ++n;
        }
        return covered == length && (count == 0 || n == count);
    }
    bool bytes(const chunk_origin&, std::string&) override { return false; }
    static constexpr std::pair<long long, long long> kChunks[] = {{0, 100}, {100, 150}, {250, 150}};
};

// A table record of a table still being measured: the chunks known, then the rest of the file as
// one range, which a replay on the file expands into as many chunks as cover it.
TEST(JournalRest, TheRestOfTheFileIsOneRangeExpandedOnTheFile) {
    journal_text t;
    t.chunked = true;
    t.chunks = {"held"};
    t.lines = {0};
    t.origins = {chunk_origin()};
    t.rest.offset = 100;
    t.rest.length = 300;
    t.chunk_size = 15000;
    journal_header h;
    h.path = "/f";
    const std::string bytes = journal_format::encode_header(h) + journal_format::encode_snapshot(t);
    struct Case {
        const char* name;
        bool on_file;
        std::vector<long long> offsets;  // of the chunks after the held one
    } cases[] = {{"on the file", true, {100, 250}}, {"without it", false, {100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreeChunks file;
        journal_format::replay_result r =
            journal_format::replay(bytes.data(), bytes.size(), c.on_file ? &file : nullptr);
        ASSERT_EQ(r.status, journal_format::replay_status::ok);
        ASSERT_EQ(r.text.chunks.size(), 1 + c.offsets.size());
        EXPECT_EQ(r.text.chunks[0], "held");
        for (std::size_t i = 0; i < c.offsets.size(); ++i)
            EXPECT_EQ(r.text.origins[i + 1].offset, c.offsets[i]);
        if (!c.on_file) {
            EXPECT_EQ(r.text.origins[1].length, 300);
        }
        EXPECT_FALSE(r.text.rest.from_file());
    }
    // A rest that the file's chunks do not cover exactly is damage.
    t.rest.length = 200;
    const std::string off = journal_format::encode_header(h) + journal_format::encode_snapshot(t);
    ThreeChunks file;
    EXPECT_NE(journal_format::replay(off.data(), off.size(), &file).status,
              journal_format::replay_status::ok);
}

}  // namespace
