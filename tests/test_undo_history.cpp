// The undo history: every change a step, undone with u back to the text as loaded and redone
// with Ctrl+R, across the chunks of a split file, with the saved text, the bound on its memory
// and the classic one-level undo one setting away.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/undo_history.h"
#include "platform/clipboard.h"
#include "platform/menu.h"
#include "resources/command_ids.h"
#include "store/chunk_table.h"
#include "store/journal.h"
#include "store/journal_folder.h"
#include "store/journal_format.h"
#include "support/chunk_blocks.h"
#include "support/files.h"
#include "support/key_table.h"
#include "support/main_fixture.h"
#include "support/text_lines.h"

namespace {

const int CTRL_R = 18;

class UndoHistory : public MainWindowFixture {
protected:
    // The program started on the settings given (none: the defaults).
    void begin(const std::string& ini = "") {
        if (!ini.empty()) writeIni(ini);
        start();
        ASSERT_NE(ed, nullptr);
        ed->config.prompt = 0;
    }
    // The file opened as the Open dialog does: the history starts on it.
    void open(const std::string& name, const std::string& bytes) { openFile(writeFile(name, bytes)); }
    // The whole text as a save writes it.
    std::string whole() {
        if (!ed->chunks || !ed->global_storage()) return text();
        std::string s;
        for (int i = 0; i < ed->chunks->count; ++i)
            s += i == ed->current_chunk() ? text() : chunk_text(*ed->chunks, i);
        return s;
    }
    bool modified() { return ed->IsModified() || (ed->global_storage() && ed->chunks_changed()); }
    void undo() { type("u"); }
    void redo() { typeChar(CTRL_R); }
    // A menu command, then the check the main window makes after every input event.
    void menuStep(int id) {
        menu(id);
        ed->history_record();
    }
};

// ---------------------------------------------------------------------------------------------
// Changes in one chunk, each a step: after all of them, u takes them back one by one to the text
// as loaded, and Ctrl+R does them again to the last.

struct StepsCase {
    const char* name;
    const char* before;                // the file's text ("\n" for CR LF); the caret at its start
    std::vector<const char*> changes;  // the keys of each change, from COMMAND mode
};

void PrintTo(const StepsCase& c, std::ostream* os) { *os << c.name; }

const StepsCase kStepsCases[] = {
    {"five_kinds", "one two\nthree four\nfive\nsix\nseven\n", {"2dd", "x", "ihello \x1b", "J", "rZ"}},
    {"insert_stays_and_repeat", "alpha\nbeta\ngamma\n", {"ione \x1b", ".", "j$aend\x1b", "Rxy\x1b", "dw"}},
    {"yank_put_and_open_lines", "a\nb\nc\n", {"yyp", "P", "onew\x1b", "Oup\x1b", "jD"}},
    {"counts_and_change_word", "w1 w2 w3 w4\nx y z\n", {"2x", "cwNEW\x1b", "j3x", "kdd", "p"}},
};

class Steps : public UndoHistory, public ::testing::WithParamInterface<StepsCase> {};

TEST_P(Steps, UndoneOneByOneAndRedone) {
    const StepsCase& c = GetParam();
    begin();
    open("steps.txt", crlf(c.before));
    ASSERT_FALSE(modified());
    std::vector<std::string> texts = {whole()};
    for (const char* keys : c.changes) {
        type(keys);
        ASSERT_EQ(ed->insert_mode, MODE_COMMAND) << keys;
        texts.push_back(whole());
        ASSERT_TRUE(texts.back() != texts[texts.size() - 2]) << keys << " changed nothing";
    }
    for (size_t i = texts.size() - 1; i-- > 0;) {
        undo();
        EXPECT_EQ(lf(whole()), lf(texts[i])) << "u back to before change " << i;
        EXPECT_EQ(modified(), i != 0) << i;
    }
    // Nothing further back: the text as loaded stays.
    undo();
    EXPECT_EQ(whole(), texts[0]);
    for (size_t i = 1; i < texts.size(); ++i) {
        redo();
        EXPECT_EQ(lf(whole()), lf(texts[i])) << "Ctrl+R to after change " << i;
        EXPECT_TRUE(modified());
    }
    redo();
    EXPECT_EQ(whole(), texts.back());
    // . and the mode behave as before after an undo or redo.
    EXPECT_EQ(ed->insert_mode, MODE_COMMAND);
}

INSTANTIATE_TEST_SUITE_P(OneChunk, Steps, ::testing::ValuesIn(kStepsCases), RowName());

// ---------------------------------------------------------------------------------------------
// Across chunks: a change in chunk 0, one in the last chunk, a split and a replace-all across
// every chunk, undone in turn (each loading the chunk it changed, its bytes restored exactly),
// then redone.

TEST_F(UndoHistory, ChangesAcrossChunksAndTheTable) {
    begin();
    open("big.txt", numbered_lines("common line ", 3000));
    ASSERT_TRUE(ed->is_split());
    const int chunks = ed->chunk_count();
    ASSERT_GE(chunks, 4);
    std::vector<std::string> texts = {whole()};
    std::vector<int> chunk_of = {-1};
    std::vector<int> counts = {chunks};

    type("dd");  // chunk 0
    texts.push_back(whole());
    chunk_of.push_back(0);
    counts.push_back(ed->chunk_count());
    ASSERT_TRUE(texts.back() != texts[texts.size() - 2] || counts.back() != counts[counts.size() - 2]);

    type("G");  // the last chunk
    ASSERT_EQ(ed->current_chunk(), chunks - 1);
    type("kx");
    texts.push_back(whole());
    chunk_of.push_back(chunks - 1);
    counts.push_back(ed->chunk_count());
    ASSERT_TRUE(texts.back() != texts[texts.size() - 2] || counts.back() != counts[counts.size() - 2]);

    menuStep(CM_PREV_CHUNK);
    menuStep(CM_SPLIT_CHUNK);
    ASSERT_EQ(ed->chunk_count(), chunks + 1);
    texts.push_back(whole());
    chunk_of.push_back(chunks - 2);
    counts.push_back(ed->chunk_count());
    ASSERT_TRUE(texts.back() != texts[texts.size() - 2] || counts.back() != counts[counts.size() - 2]);

    menuStep(CM_PREV_CHUNK);
    ed->SetSelection(0, 0);
    HWND d = openReplaceAll("common", "shared and frequent");
    ASSERT_NE(d, nullptr);
    beginReplace(d);
    PumpMessages();
    ed->history_record();
    ASSERT_EQ(whole().find("common"), std::string::npos);
    texts.push_back(whole());
    chunk_of.push_back(-1);
    counts.push_back(ed->chunk_count());
    ASSERT_TRUE(texts.back() != texts[texts.size() - 2] || counts.back() != counts[counts.size() - 2]);
    for (auto& b : ui->boxes) ADD_FAILURE() << b.title << ": " << b.text;

    for (size_t i = texts.size() - 1; i-- > 0;) {
        SetFocus(ed->HWindow);
        undo();
        EXPECT_EQ(difference(whole(), texts[i]), "") << "u back to before change " << i;
        EXPECT_EQ(ed->chunk_count(), counts[i]) << i;
        if (chunk_of[i + 1] >= 0) {
            EXPECT_EQ(ed->current_chunk(), chunk_of[i + 1]) << i;
        }
    }
    EXPECT_FALSE(modified());
    for (size_t i = 1; i < texts.size(); ++i) {
        redo();
        EXPECT_EQ(difference(whole(), texts[i]), "") << "Ctrl+R to after change " << i;
        EXPECT_EQ(ed->chunk_count(), counts[i]) << i;
    }
    EXPECT_TRUE(modified());
    // What a save writes is the text as the history left it.
    ASSERT_EQ(ed->save_file(ed->file_name, 1), 1);
    EXPECT_EQ(difference(read_all(ed->file_name), texts.back()), "");
}

// A paste from the Edit menu and one with Ctrl+V in INSERT mode are steps like the commands.
TEST_F(UndoHistory, PastesAreSteps) {
    begin();
    open("paste.txt", crlf("abc\n"));
    ClipboardSetText("XY");
    menuStep(CM_PASTE);
    EXPECT_EQ(lf(text()), "XYabc\n");
    type("$a");
    ctrl('V');
    escape();
    EXPECT_EQ(lf(text()), "XYabcXY\n");
    undo();
    EXPECT_EQ(lf(text()), "XYabc\n");
    undo();
    EXPECT_EQ(lf(text()), "abc\n");
    EXPECT_FALSE(modified());
}

// A replacement across chunks that keeps their number: its undo puts every chunk's bytes back,
// the ones out of view in their blocks, and shows the first chunk it changed.
TEST_F(UndoHistory, AReplacementInEveryChunkIsUndoneAndRedone) {
    begin();
    open("shrink.txt", numbered_lines("common line ", 3000));
    const int chunks = ed->chunk_count();
    ASSERT_GE(chunks, 4);
    const std::string loaded = whole();
    menuStep(CM_NEXT_CHUNK);
    menuStep(CM_NEXT_CHUNK);
    menuStep(CM_NEXT_CHUNK);
    ASSERT_EQ(ed->current_chunk(), 3);
    type("jx");  // a change in chunk 3 first, in view
    const std::string edited = whole();
    type("1G");
    HWND d = openReplaceAll("common", "c");
    ASSERT_NE(d, nullptr);
    beginReplace(d);
    PumpMessages();
    ed->history_record();
    ASSERT_EQ(ed->chunk_count(), chunks);
    const std::string replaced = whole();
    ASSERT_EQ(replaced.find("common"), std::string::npos);
    for (auto& b : ui->boxes) ADD_FAILURE() << b.title << ": " << b.text;
    SetFocus(ed->HWindow);
    undo();
    EXPECT_EQ(difference(whole(), edited), "");
    EXPECT_EQ(ed->current_chunk(), 0);
    undo();
    EXPECT_EQ(difference(whole(), loaded), "");
    EXPECT_EQ(ed->current_chunk(), 3);
    EXPECT_FALSE(modified());
    redo();
    redo();
    EXPECT_EQ(difference(whole(), replaced), "");
    ASSERT_EQ(ed->save_file(ed->file_name, 1), 1);
    EXPECT_EQ(difference(read_all(ed->file_name), replaced), "");
}

// A chunk removed from the middle of the table comes back whole with u, in its place and in
// view, and goes again with Ctrl+R.
TEST_F(UndoHistory, ARemovedChunkComesBack) {
    begin();
    open("remove.txt", numbered_lines("line ", 3000));
    ASSERT_GE(ed->chunk_count(), 3);
    const std::string loaded = whole();
    const int chunks = ed->chunk_count();
    menuStep(CM_NEXT_CHUNK);
    ui->answer(IDYES);
    const size_t boxes = ui->boxes.size();
    menuStep(CM_REMOVE_CHUNK);
    ASSERT_EQ(ui->boxes.size(), boxes + 1);
    EXPECT_EQ(ui->boxes.back().text, "Are you sure you wish to remove this chunk?");
    ASSERT_EQ(ed->chunk_count(), chunks - 1);
    const std::string removed = whole();
    undo();
    EXPECT_EQ(ed->chunk_count(), chunks);
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(difference(whole(), loaded), "");
    EXPECT_FALSE(modified());
    redo();
    EXPECT_EQ(ed->chunk_count(), chunks - 1);
    EXPECT_EQ(difference(whole(), removed), "");
    EXPECT_TRUE(modified());
}

// ---------------------------------------------------------------------------------------------
// The history costs what changed: the chunks unchanged since the load are named, not copied, and
// recording after a command never reads them (their blocks taken away here, as a table that reads
// them from the file on demand would have them).

size_t named_entries(const UndoText& t) {
    size_t n = 0;
    for (const UndoChunk& c : t.chunks) n += c.is_named();
    return n;
}

TEST_F(UndoHistory, TheShadowNamesTheUnchangedChunks) {
    begin();
    open("five_hundred.txt", numbered_lines("line ", 575000));
    const int chunks = ed->chunk_count();
    ASSERT_GE(chunks, 500);
    const std::string loaded = whole();
    EXPECT_EQ(ed->undo_log.shadow_memory(), 0u) << "nothing is held at the load";
    // The blocks of chunks 10 to chunks - 10 go away while the history works.
    std::vector<HANDLE> away;
    for (int i = 10; i < chunks - 10; ++i) {
        away.push_back(ed->chunks->handles[static_cast<size_t>(i)]);
        ed->chunks->handles[static_cast<size_t>(i)] = nullptr;
    }
    type("x");
    type("G");
    ASSERT_EQ(ed->current_chunk(), chunks - 1);
    type("kx");
    type("1G");
    const std::string changed_first = chunk_text(*ed->chunks, 0);
    const std::string changed_last = chunk_text(*ed->chunks, chunks - 1);
    ed->history_record();
    const UndoText& shadow = ed->undo_log.shadow();
    ASSERT_EQ(shadow.chunks.size(), static_cast<size_t>(chunks));
    EXPECT_EQ(named_entries(shadow), static_cast<size_t>(chunks - 2))
        << "only the two changed chunks are held";
    EXPECT_EQ(ed->undo_log.shadow_memory(), changed_first.size() + changed_last.size());
    EXPECT_LE(ed->undo_log.memory(), 4u) << "two steps of one byte each";
    for (size_t k = 0; k < away.size(); ++k) ed->chunks->handles[10 + k] = away[k];
    std::string edited = whole();
    undo();
    undo();
    EXPECT_EQ(difference(whole(), loaded), "");
    EXPECT_FALSE(modified());
    redo();
    redo();
    EXPECT_EQ(difference(whole(), edited), "");
}

// A chunk removed while unchanged is named by its place in the file: u reads it back from there,
// and it is the file's bytes again (named once more, its origin restored).
TEST_F(UndoHistory, AnUnchangedChunkRemovedComesBackFromTheFile) {
    begin();
    open("named.txt", numbered_lines("line ", 5000));
    ASSERT_GE(ed->chunk_count(), 4);
    const std::string loaded = whole();
    const int chunks = ed->chunk_count();
    const chunk_origin origin = ed->chunks->origins[2];
    ASSERT_TRUE(origin.from_file());
    menuStep(CM_NEXT_CHUNK);
    menuStep(CM_NEXT_CHUNK);
    ui->answer(IDYES);
    menuStep(CM_REMOVE_CHUNK);
    ASSERT_EQ(ed->chunk_count(), chunks - 1);
    EXPECT_EQ(ed->undo_log.memory(), 0u) << "the removed chunk is named, not copied";
    undo();
    ASSERT_EQ(ed->chunk_count(), chunks);
    EXPECT_EQ(difference(whole(), loaded), "");
    EXPECT_EQ(ed->chunks->origins[2].offset, origin.offset);
    EXPECT_EQ(ed->chunks->origins[2].length, origin.length);
    ed->history_record();
    EXPECT_EQ(named_entries(ed->undo_log.shadow()), static_cast<size_t>(chunks))
        << "every chunk is the file's";
    // Another program changes the file: a named chunk can no longer be read from it, and the
    // history starts anew rather than undo from other bytes.
    redo();
    ASSERT_EQ(ed->chunk_count(), chunks - 1);
    write_all(ed->file_name, "changed by another program\r\n");
    undo();
    EXPECT_EQ(ed->chunk_count(), chunks - 1) << "nothing undone from the changed file";
    EXPECT_FALSE(ed->history_can(false));
}

// A save over the file first holds the bytes the steps name: undo past the save still works.
TEST_F(UndoHistory, ANamedChunkIsHeldBeforeASaveReplacesTheFile) {
    begin();
    open("save_named.txt", numbered_lines("line ", 5000));
    const std::string loaded = whole();
    const int chunks = ed->chunk_count();
    menuStep(CM_NEXT_CHUNK);
    ui->answer(IDYES);
    menuStep(CM_REMOVE_CHUNK);
    ASSERT_EQ(ed->chunk_count(), chunks - 1);
    EXPECT_EQ(ed->undo_log.memory(), 0u);
    ASSERT_EQ(ed->save_file(ed->file_name, 1), 1);
    EXPECT_GT(ed->undo_log.memory(), 10000u) << "held now";
    undo();
    EXPECT_EQ(difference(whole(), loaded), "");
    EXPECT_TRUE(modified()) << "past the save";
}

// A replace-all over every chunk, beyond the limit as bytes, is kept by naming: the chunks it
// replaced by their place in the file, the ones it made by the table's ids (their blocks move into
// the step on undo and back on redo). Undone and redone byte for byte, the history holding a few
// bytes of its own; undone, the chunks are the file's again.
struct NamedReplaceCase {
    const char* name;
    const char* with;  // the replacement of "common": shorter keeps the chunks, longer splits them
};

void PrintTo(const NamedReplaceCase& c, std::ostream* os) { *os << c.name; }

const NamedReplaceCase kNamedReplaceCases[] = {{"same_chunks", "c"}, {"chunks_split", "shared and frequent"}};

class NamedReplace : public UndoHistory, public ::testing::WithParamInterface<NamedReplaceCase> {};

TEST_P(NamedReplace, KeptByNamesUndoneAndRedone) {
    begin("[Settings]\nUndo_memory=1\n");
    open("named_all.txt", numbered_lines("common line ", 200000));
    const int chunks = ed->chunk_count();
    ASSERT_GE(chunks, 200);
    const std::string loaded = whole();
    ASSERT_GT(loaded.size(), 2u << 20) << "beyond the limit of 1 MB";
    ed->config.prompt = 1;  // no question: it can be kept
    HWND d = openReplaceAll("common", GetParam().with);
    ASSERT_NE(d, nullptr);
    beginReplace(d);
    PumpMessages();
    ed->history_record();
    for (auto& b : ui->boxes) ADD_FAILURE() << b.title << ": " << b.text;
    const std::string replaced = whole();
    ASSERT_EQ(replaced.find("common"), std::string::npos);
    ASSERT_TRUE(ed->history_can(false)) << "kept";
    EXPECT_LT(ed->undo_log.memory(), 65536u);
    EXPECT_LT(ed->undo_log.shadow_memory(), 65536u);
    SetFocus(ed->HWindow);
    for (int round = 0; round < 2; ++round) {
        undo();
        ASSERT_EQ(ed->chunk_count(), chunks);
        EXPECT_EQ(difference(whole(), loaded), "") << round;
        EXPECT_FALSE(modified());
        int from_file = 0;
        for (int i = 0; i < chunks; ++i) from_file += ed->chunks->origins[static_cast<size_t>(i)].from_file();
        EXPECT_GE(from_file, chunks - 1) << "the file's chunks again";
        EXPECT_LT(ed->undo_log.memory(), 65536u);
        redo();
        EXPECT_EQ(difference(whole(), replaced), "") << round;
        EXPECT_TRUE(modified());
    }
    // A save over the file takes the bytes the step names from it: beyond the limit, the step
    // goes (it is not undone from bytes that are gone).
    ASSERT_EQ(ed->save_file(ed->file_name, 1), 1);
    EXPECT_EQ(difference(read_all(ed->file_name), replaced), "");
    EXPECT_FALSE(ed->history_can(false));
    undo();
    EXPECT_EQ(difference(whole(), replaced), "");
}

INSTANTIATE_TEST_SUITE_P(BeyondTheLimit, NamedReplace, ::testing::ValuesIn(kNamedReplaceCases), RowName());

// ---------------------------------------------------------------------------------------------
// The history survives a crash with the journal: after a run that ended without saving, the
// recovered text is undone step by step to the text as loaded (not modified then: it is the
// file on disk) and redone to the last.

TEST_F(UndoHistory, ARecoveredTextIsUndoneStepByStep) {
    begin();
    const std::string name = writeFile("crash.txt", numbered_lines("common line ", 3000));
    openFile(name);
    ASSERT_TRUE(ed->is_split());
    const int chunks = ed->chunk_count();
    // Each change, then what the main window does after every input event.
    auto after = [&] {
        ed->journal->check();
        ed->history_record();
    };
    std::vector<std::string> texts = {whole()};
    std::vector<int> counts = {chunks};
    auto took = [&] {
        after();
        texts.push_back(whole());
        counts.push_back(ed->chunk_count());
    };
    type("x");
    took();
    type("G");
    after();
    type("kdd");
    took();
    type("ione \x1b");
    took();
    menu(CM_PREV_CHUNK);
    menu(CM_SPLIT_CHUNK);
    took();
    ASSERT_EQ(ed->chunk_count(), chunks + 1);
    undo();
    after();
    type("1GJ");  // a new step after an undo: the split cannot be redone
    took();
    texts.erase(texts.end() - 2);
    counts.erase(counts.end() - 2);
    ui->answer(IDYES);
    menu(CM_PREV_CHUNK);
    menu(CM_REMOVE_CHUNK);  // chunk 0, unchanged since the load
    took();
    ASSERT_EQ(ed->chunk_count(), chunks - 1);
    const std::string last = whole();

    // The run ends without a save: its journal is as a killed process leaves it.
    std::string bytes;
    ASSERT_TRUE(journal_folder::read_owned(ed->journal->file(), bytes));
    journal_format::replay_result head = journal_format::read_header(bytes.data(), bytes.size());
    ASSERT_EQ(head.status, journal_format::replay_status::ok);
    head.header.pid = ended_pid();
    head.header.start_ticks = 0;
    const std::string orphan = journal_format::encode_header(head.header) + bytes.substr(head.good_size);
    ed->journal->remove();
    ed->ClearModify();
    ed->set_chunks_changed(false);
    std::string file, reason;
    int fd = journal_folder::create(dir + "/state/oxe/journal", head.header.path, file, reason);
    ASSERT_GE(fd, 0) << reason;
    ASSERT_EQ(write(fd, orphan.data(), orphan.size()), static_cast<ssize_t>(orphan.size()));
    close(fd);

    const size_t boxes = ui->boxes.size();
    ui->answer(IDYES);
    openFile(name);
    ASSERT_EQ(ui->boxes.size(), boxes + 1);
    EXPECT_EQ(ui->boxes[boxes].title, "Recovery");
    ASSERT_EQ(difference(whole(), last), "");
    EXPECT_TRUE(modified());
    ASSERT_EQ(ed->undo_log.size(), texts.size() - 1);
    for (size_t i = texts.size() - 1; i-- > 0;) {
        undo();
        EXPECT_EQ(difference(whole(), texts[i]), "") << "u back to before change " << i;
        EXPECT_EQ(ed->chunk_count(), counts[i]) << i;
        EXPECT_EQ(modified(), i != 0) << i;
    }
    EXPECT_FALSE(ed->history_can(false));
    // Saved as loaded, then forward again: the history goes on past the save.
    ASSERT_EQ(ed->save_file(ed->file_name, 1), 1);
    EXPECT_EQ(difference(read_all(name), texts[0]), "");
    for (size_t i = 1; i < texts.size(); ++i) {
        redo();
        EXPECT_EQ(difference(whole(), texts[i]), "") << "Ctrl+R to after change " << i;
    }
    EXPECT_FALSE(ed->history_can(true));
    EXPECT_EQ(ed->save_file(ed->file_name, 1), 1);
    EXPECT_EQ(difference(read_all(name), last), "");
}

// A journal whose history does not lead to the recovered text (its last step's record lost)
// gives a history that starts on the recovered text: u undoes nothing rather than something else.
TEST_F(UndoHistory, ARecoveredHistoryThatDoesNotFitStartsAnew) {
    begin();
    const std::string name = writeFile("unfit.txt", crlf("one two three\n"));
    openFile(name);
    type("x");
    ed->journal->check();
    ed->history_record();
    type("$x");
    ed->history_record();  // the step's record, but not the text's
    std::string bytes;
    ASSERT_TRUE(journal_folder::read_owned(ed->journal->file(), bytes));
    journal_format::replay_result head = journal_format::read_header(bytes.data(), bytes.size());
    head.header.pid = ended_pid();
    head.header.start_ticks = 0;
    const std::string orphan = journal_format::encode_header(head.header) + bytes.substr(head.good_size);
    ed->journal->remove();
    ed->ClearModify();
    std::string file, reason;
    int fd = journal_folder::create(dir + "/state/oxe/journal", head.header.path, file, reason);
    ASSERT_GE(fd, 0) << reason;
    ASSERT_EQ(write(fd, orphan.data(), orphan.size()), static_cast<ssize_t>(orphan.size()));
    close(fd);
    ui->answer(IDYES);
    openFile(name);
    EXPECT_EQ(lf(whole()), "ne two three\n");
    EXPECT_FALSE(ed->history_can(false));
    undo();
    EXPECT_EQ(lf(whole()), "ne two three\n");
}

// ---------------------------------------------------------------------------------------------
// The saved text: undo past a save makes the text modified again, undo or redo back to it clears
// the flag.

TEST_F(UndoHistory, UndoPastASaveAndBackToIt) {
    begin();
    open("saved.txt", crlf("a\nb\nc\n"));
    type("dd");
    ASSERT_EQ(ed->save_file(ed->file_name, 1), 1);
    EXPECT_FALSE(modified());
    type("x");
    EXPECT_TRUE(modified());
    undo();
    EXPECT_EQ(lf(text()), "b\nc\n");
    EXPECT_FALSE(modified()) << "back at the saved text";
    undo();
    EXPECT_EQ(lf(text()), "a\nb\nc\n");
    EXPECT_TRUE(modified()) << "past the save";
    redo();
    EXPECT_EQ(lf(text()), "b\nc\n");
    EXPECT_FALSE(modified());
    redo();
    EXPECT_EQ(lf(text()), "\nc\n");
    EXPECT_TRUE(modified());
}

TEST_F(UndoHistory, ANewChangeDropsTheUndoneSteps) {
    begin();
    open("drop.txt", crlf("abc\n"));
    type("x");
    type("x");
    undo();
    EXPECT_EQ(lf(text()), "bc\n");
    type("iZ\x1b");
    EXPECT_EQ(lf(text()), "Zbc\n");
    redo();  // nothing to redo: the undone x is gone
    EXPECT_EQ(lf(text()), "Zbc\n");
    undo();
    EXPECT_EQ(lf(text()), "bc\n");
    undo();
    EXPECT_EQ(lf(text()), "abc\n");
}

// The caret lands where the step changed the text.
TEST_F(UndoHistory, TheCaretLandsAtTheChange) {
    begin();
    open("caret.txt", crlf("one\ntwo\nthree\n"));
    type("jjx");
    type("gg");  // not a command: the caret stays; the history is unchanged
    type("1G");
    EXPECT_EQ(ed->GetLineFromPos(-1), 0);
    undo();
    EXPECT_EQ(marked(), crlf("one\ntwo\n|three\n"));
}

// Edit > Undo and Redo walk the same history; their items are greyed when there is nothing.
TEST_F(UndoHistory, TheEditMenuWalksTheHistory) {
    begin();
    open("menu.txt", crlf("abc\n"));
    EXPECT_FALSE(ed->history_can(false));
    EXPECT_FALSE(ed->history_can(true));
    type("x");
    type("x");
    EXPECT_TRUE(ed->history_can(false));
    menu(CM_UNDO);
    EXPECT_EQ(lf(text()), "bc\n");
    menu(CM_UNDO);
    EXPECT_EQ(lf(text()), "abc\n");
    EXPECT_FALSE(ed->history_can(false));
    EXPECT_TRUE(ed->history_can(true));
    menu(CM_REDO);
    EXPECT_EQ(lf(text()), "bc\n");
    // Ctrl+Z in COMMAND mode, and in INSERT mode the stay so far as one step.
    ctrl('Z');
    EXPECT_EQ(lf(text()), "abc\n");
    type("i");
    type("xyz");
    ctrl('Z');
    EXPECT_EQ(ed->insert_mode, MODE_INSERT);
    EXPECT_EQ(lf(text()), "abc\n");
    escape();
}

// The Edit menu's Undo and Redo are greyed when there is nothing to undo or redo, as the main
// window marks them after every input event.
TEST_F(UndoHistory, TheItemsAreGreyedWithNothingToDo) {
    begin();
    open("grey.txt", crlf("abc\n"));
    HMENU edit = GetSubMenu(GetMenu(win->HWindow), 1);
    ASSERT_NE(edit, nullptr);
    auto greyed = [&](UINT id) {
        win->mark_undo_items();
        return (GetMenuState(edit, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
    };
    EXPECT_TRUE(greyed(CM_UNDO));
    EXPECT_TRUE(greyed(CM_REDO));
    type("x");
    EXPECT_FALSE(greyed(CM_UNDO));
    EXPECT_TRUE(greyed(CM_REDO));
    undo();
    EXPECT_TRUE(greyed(CM_UNDO));
    EXPECT_FALSE(greyed(CM_REDO));
    redo();
    EXPECT_FALSE(greyed(CM_UNDO));
    EXPECT_TRUE(greyed(CM_REDO));
}

// An INSERT stay is one step, whatever the window marks in its menu while it lasts.
TEST_F(UndoHistory, AnInsertStayIsOneStep) {
    begin();
    open("stay.txt", crlf("two\n"));
    type("ine");
    win->mark_undo_items();
    EXPECT_TRUE(ed->history_can(false));
    type("w \x1b");
    EXPECT_EQ(lf(text()), "new two\n");
    undo();
    EXPECT_EQ(lf(text()), "two\n");
    EXPECT_FALSE(modified());
}

// Undo=Classic: u is the one-level undo, a second u takes the first back; Ctrl+R is no command.
TEST_F(UndoHistory, ClassicIsTheOneLevelUndo) {
    begin("[Settings]\nUndo=Classic\n");
    ASSERT_EQ(ed->config.undo_classic, 1);
    setText("a|b");
    type("ixy\x1b");
    type("u");
    EXPECT_EQ(marked(), "a|b");
    type("u");
    EXPECT_EQ(text(), "axyb");
    ui->answer(IDOK);
    redo();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].title, "Message Dispatched");
}

TEST_F(UndoHistory, TheSettingIsReadAndWritten) {
    EXPECT_EQ(EditorSettings().undo_classic, 0);
    EXPECT_EQ(EditorSettings().undo_memory_mb, 64);
    begin("[Settings]\nUndo=classic\nUndo_memory=3\n");
    EXPECT_EQ(ed->config.undo_classic, 1);
    EXPECT_EQ(ed->config.undo_memory_mb, 3);
    ed->config.undo_classic = 0;
    win->write_ini();
    std::string ini = iniText();
    EXPECT_NE(ini.find("Undo=History"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Undo_memory=3"), std::string::npos) << ini;
}

// With Extra prompts on, a replacement across chunks larger than the bound is announced before it
// runs; Cancel leaves the text as it was, OK replaces and the history starts after it.
TEST_F(UndoHistory, AChangeLargerThanTheBoundIsAnnounced) {
    begin("[Settings]\nUndo_memory=0\n");
    ed->config.prompt = 1;
    open("large.txt", numbered_lines("common line ", 3000));
    ASSERT_TRUE(ed->is_split());
    type("x");
    const std::string before = whole();
    ed->SetSelection(0, 0);
    ui->answer(IDCANCEL);
    HWND d = openReplaceAll("common", "rare");
    ASSERT_NE(d, nullptr);
    beginReplace(d);
    PumpMessages();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].title, "Warning");
    EXPECT_NE(ui->boxes[0].text.find("could not be undone"), std::string::npos);
    EXPECT_TRUE(whole() == before) << "cancelled: nothing replaced";
    ui->answer(IDOK);
    beginReplace(d);
    PumpMessages();
    ed->history_record();
    EXPECT_EQ(whole().find("common"), std::string::npos);
    EXPECT_FALSE(ed->history_can(false)) << "the replacement is not kept, nor what came before it";
}

// ---------------------------------------------------------------------------------------------
// The bound: the oldest steps go first; a step larger than the bound is not kept.

UndoText one_chunk(const std::string& s) {
    UndoText t;
    t.chunks.push_back(s);
    return t;
}

TEST(UndoBound, TheOldestStepsGoFirst) {
    undo_history h;
    h.set_limit(100);
    h.reset(one_chunk(""), true);
    std::string s;
    for (int i = 0; i < 30; ++i) {
        s += "0123456789";
        ASSERT_TRUE(h.record(one_chunk(s)));
        EXPECT_LE(h.memory(), 100u);
    }
    // Ten steps of ten bytes fit; over the limit the oldest go until an eighth of it is free.
    const size_t kept = h.size();
    EXPECT_GE(kept, 8u);
    EXPECT_LE(kept, 10u);
    EXPECT_EQ(h.memory(), kept * 10);
    for (size_t i = 0; i < kept; ++i) {
        ASSERT_TRUE(h.can_undo());
        h.undone();
    }
    EXPECT_FALSE(h.can_undo());
    EXPECT_EQ(h.shadow().chunks[0], s.substr(0, 300 - kept * 10)) << "back to before the newest kept steps";
    EXPECT_FALSE(h.at_saved()) << "the saved text went with the oldest steps";
}

TEST(UndoBound, AStepLargerThanTheBoundIsNotKept) {
    undo_history h;
    h.set_limit(100);
    h.reset(one_chunk("abc"), true);
    ASSERT_TRUE(h.record(one_chunk("abcd")));
    ASSERT_TRUE(h.record(one_chunk("abcd" + std::string(200, 'x'))));
    EXPECT_FALSE(h.can_undo());
    EXPECT_EQ(h.memory(), 0u);
    EXPECT_EQ(h.dropped_for_size(), 1u);
    ASSERT_TRUE(h.record(one_chunk("abcd" + std::string(199, 'x'))));
    ASSERT_TRUE(h.can_undo());
    h.undone();
    EXPECT_EQ(h.shadow().chunks[0], "abcd" + std::string(200, 'x'));
}

// A step holds what it changed, not the chunk: one byte typed in a long text costs one byte.
TEST(UndoBound, AStepCostsWhatItChanged) {
    undo_history h;
    std::string s(14000, 'a');
    h.reset(one_chunk(s), true);
    s.insert(7000, "b");
    ASSERT_TRUE(h.record(one_chunk(s)));
    EXPECT_EQ(h.memory(), 1u);
    ASSERT_TRUE(h.record_chunk(0, "x", 1, "", 0));
    EXPECT_EQ(h.memory(), 1u + 14001u + 1u);
}

// The bound in the editor, through Undo_memory: with 0 MB nothing is kept.
TEST_F(UndoHistory, UndoMemoryZeroKeepsNothing) {
    begin("[Settings]\nUndo_memory=0\n");
    open("zero.txt", crlf("abc\n"));
    type("x");
    undo();
    EXPECT_EQ(lf(text()), "bc\n");
}

}  // namespace
