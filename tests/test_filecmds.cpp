// File commands: the Open and Save dialogs, opening, new files, saving with a backup, the
// question before another file replaces the text, the q convention and tab expansion.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/status_canvas.h"
#include "editor/editor.h"
#include "platform/atomic_file.h"
#include "platform/common_dialogs.h"
#include "platform/edit_control.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "platform/window.h"
#include "store/backup_record.h"
#include "store/chunk_table.h"
#include "store/recent_files.h"
#include "support/editor_fixture.h"
#include "support/text_lines.h"

namespace {

// These styles are compared whole, so a changed icon, button set or default button fails a test
// just as a changed text does.
const UINT kStop = MB_OK | MB_ICONHAND;
const UINT kYesNoAsk = MB_YESNO | MB_ICONQUESTION;
const UINT kOkCancelStop = MB_OKCANCEL | MB_ICONHAND;
const UINT kQuitAnyway = kOkCancelStop | MB_DEFBUTTON2;  // Cancel, which does not quit, is the default
const char kSaveFirst[] = "Save your edit changes before opening new file?";
const char kOverwrite[] = "Do you want to overwrite existing file?";
const char kTerminate[] = "Do you wish to terminate the program?";

// Base of the tests here. SetUp pins the configuration values that the file commands read, so that
// the results don't hang on the defaults; a test that needs another value changes it after SetUp
// has run.
class FileFixture : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        ed->config.dos_backup_names = 1;  // Backup_name=DOS: these tests name the classic NAME.bak
        ed->config.prompt = 1;
        // With expansion off, tabs reach the disk as they are. The tab test switches it on for its
        // own rows.
        ed->config.expand_tabs = 0;
        ed->config.tab_size = 8;
        ed->config.use_working_dir = 1;
        // The word EMPTY stands for "no working directory": with it the dialogs get an empty
        // initial directory, and use_working_dir stays set.
        std::strcpy(ed->config.working_dir, "EMPTY");
    }
    // save_file takes a writable char pointer, hence the copy made by c_string. A noQuestion of 1
    // silences the overwrite question alone: the question about a foreign file at the backup name
    // still comes up, and so do the failure messages.
    int saveFile(const std::string& path, int noQuestion) {
        auto n = c_string(path);
        return ed->save_file(n.data(), noQuestion);
    }
    // A new, unnamed text holding `content`, modified.
    void newText(const std::string& content) {
        // do_new drops the name and the chunk table of the text before, so what follows is held in
        // the control alone. The content goes in with Insert, as an edit, and the assertion makes
        // sure that the text counts as modified before a test relies on it.
        ed->do_new();
        ed->SetText("");
        ed->Insert(content.c_str());
        ASSERT_TRUE(ed->IsModified());
    }
};

// ---------------------------------------------------------------------------------------------
// The dialogs

using FileDialogs = FileFixture;

// Both dialogs must offer the same pairs in this order, since the filter index counts positions in
// the list.
const std::vector<std::pair<std::string, std::string>> kFilters = {
    {"all files (*.*)", "*.*"}, {".cpp files", "*.cpp"}, {".h files", "*.h"}, {".c files", "*.c"}};

// A null name makes dialog_open show the dialog; with a name it opens that file directly. The
// scripted interaction records the request and answers with the chosen path, so both the request
// and its effect can be checked after a single call.
TEST_F(FileDialogs, OpenDialogRequest) {
    std::string path = writeFile("a.txt", "abc\r\n");
    ui->chooseFile(path);
    ed->dialog_open(OPEN_FILE, nullptr, 0);
    // Stops the test here if no request was made, because the next line takes a reference to
    // element 0.
    ASSERT_EQ(ui->fileRequests.size(), 1u);
    const FileDialogRequest& r = ui->fileRequests[0];
    EXPECT_FALSE(r.save);
    EXPECT_EQ(r.title, "OPEN FILE");
    EXPECT_EQ(r.filters, kFilters);
    ASSERT_NE(r.customFilter, nullptr);
    // This is the size of the buffer, which is larger than the 18 bytes of text checked next.
    EXPECT_EQ(r.customFilterSize, 40);
    // The filter is a pair of strings, each ended by a NUL: 13 letters and a NUL, then 3 and a
    // NUL, 18 bytes in all. The explicit length compares past the inner NUL; a plain C string
    // comparison would stop after 13.
    EXPECT_EQ(std::string(r.customFilter, 18), std::string("Filter string\0*.*\0", 18));
    EXPECT_EQ(r.filterIndex, 0);
    EXPECT_EQ(r.initialDir, "");
    EXPECT_EQ(r.initialPath, "");
    EXPECT_TRUE(r.showReadOnly);
    EXPECT_TRUE(r.pathMustExist);
    EXPECT_EQ(r.owner, ed->HWindow);
    EXPECT_EQ(ed->Model().GetText(), "abc\r\n");
    EXPECT_EQ(caption(), "a.txt");
    EXPECT_EQ(ed->read_only, 0);
    EXPECT_TRUE(ui->boxes.empty());
}

// Runs two dialogs on one text: the first has no name to offer and gives the text its name, the
// second must then offer that name.
TEST_F(FileDialogs, SaveDialogRequest) {
    std::string path = tempPath("new.txt");
    newText("hello");
    ui->chooseFile(path);
    EXPECT_EQ(ed->dialog_save(0), 1);
    ASSERT_EQ(ui->fileRequests.size(), 1u);
    const FileDialogRequest& r = ui->fileRequests[0];
    EXPECT_TRUE(r.save);
    EXPECT_EQ(r.title, "Save File");
    EXPECT_EQ(r.filters, kFilters);
    EXPECT_EQ(r.customFilter, nullptr);
    // In the Windows numbering index 0 is the custom filter and 1 the first pair of the list. This
    // dialog has no custom filter, so it starts at 1 where the Open dialog starts at 0.
    EXPECT_EQ(r.filterIndex, 1);
    EXPECT_EQ(r.initialPath, "");
    EXPECT_EQ(r.initialDir, "");
    EXPECT_FALSE(r.showReadOnly);
    EXPECT_TRUE(r.pathMustExist);
    EXPECT_EQ(read_all(path), "hello");

    // A named text: the path is pre-filled and there is no initial directory.
    std::strcpy(ed->config.working_dir, "/somewhere");
    ed->config.use_working_dir = 1;
    // Cancelling is enough here, as the request is recorded whatever the answer is.
    ui->cancelFile();
    EXPECT_EQ(ed->dialog_save(0), 0);
    ASSERT_EQ(ui->fileRequests.size(), 2u);
    EXPECT_EQ(ui->fileRequests[1].initialPath, path);
    EXPECT_EQ(ui->fileRequests[1].initialDir, "");
    // The working directory was not handed out, so its one use must still be left for a later
    // dialog.
    EXPECT_EQ(ed->config.use_working_dir, 1);
}

// The working directory is offered to one dialog and then used up. Each row runs two dialogs in a
// row, for Open and for Save: the first shows what is offered, the second that it is not offered
// again. A drive prefix is cut at the first colon, so C:\WORK gives \WORK and d:x:y gives x:y,
// with its second colon kept.
TEST_F(FileDialogs, InitialDirectoryIsTheWorkingDirectoryOnce) {
    struct Case {
        const char* working;
        int use;
        const char* initial;
    } cases[] = {{"EMPTY", 1, ""},
                 {"/home/me/src", 1, "/home/me/src"},
                 {"C:\\WORK", 1, "\\WORK"},
                 {"/home/me/src", 0, ""},
                 {"d:x:y", 1, "x:y"}};
    for (bool save : {false, true}) {
        for (const Case& c : cases) {
            // The text must be unnamed: a named one would fill in its path in the Save dialog and
            // leave the initial directory empty.
            ed->do_new();
            std::strcpy(ed->config.working_dir, c.working);
            ed->config.use_working_dir = c.use;
            ui->cancelFile();
            if (save)
                ed->dialog_save(0);
            else
                ed->dialog_open(OPEN_FILE, nullptr, 0);
            ASSERT_FALSE(ui->fileRequests.empty());
            EXPECT_EQ(ui->fileRequests.back().initialDir, c.initial) << c.working << " save " << save;
            // The flag is cleared when a directory was really handed out. With EMPTY, or with the
            // flag already 0, it keeps its value.
            bool consumed = c.use == 1 && std::strcmp(c.working, "EMPTY") != 0;
            EXPECT_EQ(ed->config.use_working_dir, consumed ? 0 : c.use) << c.working;
            // The next dialog starts wherever the platform likes.
            ui->cancelFile();
            if (save)
                ed->dialog_save(0);
            else
                ed->dialog_open(OPEN_FILE, nullptr, 0);
            // In the rows where nothing was consumed c.initial is itself empty, so the second
            // dialog is expected to start without a directory in every row.
            EXPECT_EQ(ui->fileRequests.back().initialDir, consumed ? "" : c.initial);
        }
    }
    EXPECT_TRUE(ui->boxes.empty());
}

// A plain cancel and a dialog that fails both come back without a file. They differ in the
// extended error code: none for a cancel, which stays silent, and a number for a failure, which is
// shown. The text must survive both.
TEST_F(FileDialogs, CancelReportsNothingAnErrorIsReported) {
    ed->SetText("keep");
    ui->cancelFile();
    ed->dialog_open(OPEN_FILE, nullptr, 0);
    ui->cancelFile();
    EXPECT_EQ(ed->dialog_save(0), 0);
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(ed->Model().GetText(), "keep");

    // FNERR_BUFFERTOOSMALL is 0x3003, that is 3 * 4096 + 3 = 12291, the decimal number in the
    // message.
    ui->cancelFile(FNERR_BUFFERTOOSMALL);
    ed->dialog_open(OPEN_FILE, nullptr, 0);
    expectBox(0, "GetOpenFileName returned Error #12291", "WARNING", kStop);
    ui->cancelFile(5);
    EXPECT_EQ(ed->dialog_save(0), 0);
    // The two messages are not built alike: this one has a space between # and the number, the one
    // for opening has none.
    expectBox(1, "GetSaveFileName returned Error # 5", "WARNING", kStop);
    EXPECT_EQ(ed->Model().GetText(), "keep");
}

TEST_F(FileDialogs, LongFileTitlesAreNotCut) {
    std::string name = "a_rather_long_file_name_for_a_title.text";
    std::string path = writeFile(name, "x\r\n");
    ui->chooseFile(path);
    ed->dialog_open(OPEN_FILE, nullptr, 0);
    EXPECT_EQ(caption(), name);

    newText("y");
    std::string saved = tempPath("Another_Long_Saved_Name.txt");
    ui->chooseFile(saved);
    EXPECT_EQ(ed->dialog_save(0), 1);
    // The caption comes from the chosen path, so saving has to refresh it; the text had no name
    // before.
    EXPECT_EQ(caption(), "Another_Long_Saved_Name.txt");  // in its own case
    EXPECT_EQ(std::string(ed->file_name), saved);
}

// Paths as long as the system takes them: 4095 bytes, a name part of 255. Each dialog hands
// them over whole, and opening and saving (with its backup) use them as they are.
TEST_F(FileDialogs, LongPathsAreTakenWhole) {
    std::string folder = tempPath(std::string(150, 'd'));
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string name = std::string(130, 'f') + ".txt";
    std::string path = folder + "/" + name;
    // Holds wherever the temporary directory is: a slash and 150 bytes, then a slash and 134
    // bytes, make 286 without it.
    ASSERT_GT(path.size(), 280u);
    write_all(path, "old\r\n");

    ui->chooseFile(path);
    ed->dialog_open(OPEN_FILE, nullptr, 0);
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(std::string(ed->file_name), path);
    EXPECT_EQ(ed->Model().GetText(), "old\r\n");
    // After opening, the caret is at the start of the text, so the insertion lands in front of
    // "old".
    ed->Insert("new ");
    // The chosen file exists, so the save that follows asks the overwrite question, and this is
    // its answer.
    ui->answer(IDYES);
    ui->chooseFile(path);
    EXPECT_EQ(ed->dialog_save(0), 1);
    EXPECT_EQ(read_all(path), "new old\r\n");
    EXPECT_EQ(read_all(folder + "/" + std::string(130, 'f') + ".bak"), "old\r\n");

    // A name part of 255 bytes, from the Save dialog of an unnamed text.
    std::string longest = folder + "/" + std::string(251, 'n') + ".txt";
    newText("unnamed");
    ui->chooseFile(longest);
    EXPECT_EQ(ed->dialog_save(0), 1);
    EXPECT_EQ(read_all(longest), "unnamed");
    EXPECT_EQ(std::string(ed->file_name), longest);
    EXPECT_EQ(caption(), std::string(251, 'n') + ".txt");

    // A path of 4095 bytes, given by name.
    std::string deep = folder;
    // Each turn adds 201 bytes and the loop ends once deep has 3886 bytes or more, but at most
    // 4086. The last name then fills up to 4095 bytes with 4094 - size letters, between 8 and 208,
    // which is a valid name part in either case.
    while (deep.size() + 201 < 4095 - 8) {
        deep += "/" + std::string(200, 'p');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    std::string deepest = deep + "/" + std::string(4095 - deep.size() - 1, 'e');
    // The system's limit of 4096 counts the closing NUL, which leaves 4095 bytes for the path
    // itself.
    ASSERT_EQ(deepest.size(), 4095u);
    newText("deep");
    ui->boxes.clear();
    EXPECT_EQ(saveFile(deepest, 1), 1);
    EXPECT_EQ(read_all(deepest), "deep");
    openFile(deepest);
    EXPECT_EQ(std::string(ed->file_name), deepest);
    EXPECT_EQ(ed->Model().GetText(), "deep");
    EXPECT_TRUE(ui->boxes.empty());

    // What the system refuses keeps its message: a name part of 256 bytes.
    newText("too long");
    // One byte over the limit of a name part, while the whole path is still short. The refusal
    // thus comes from the system's open and not from the editor's own length check, which has
    // another message.
    std::string refused = folder + "/" + std::string(256, 'n');
    EXPECT_EQ(saveFile(refused, 1), 0);
    expectBox(0,
              "Unable to open text file for writing, sorry.\n\nopen failed for " + refused +
                  ": File name too long. Nothing on disk was changed.",
              "WARNING", kStop);
}

// ---------------------------------------------------------------------------------------------
// Opening

using FileOpen = FileFixture;

// The caption is the part after the last slash, backslash or colon, in its own case. Here
// backslash and colon are ordinary characters of a file name, so the file is found under the full
// name, and file_name must keep that name uncut.
TEST_F(FileOpen, DisplayNameOfAGivenName) {
    struct Case {
        const char* sub;
        const char* caption;
    } cases[] = {
        {"Plain.TXT", "Plain.TXT"}, {"back\\slash.txt", "slash.txt"}, {"drive:name.txt", "name.txt"}};
    for (const Case& c : cases) {
        std::string path = writeFile(c.sub, "abc\r\n");
        openFile(path);
        EXPECT_EQ(caption(), c.caption);
        EXPECT_EQ(std::string(ed->file_name), path);
        // The text is now held in the chunk table; a new text and a failed load both give 0 here.
        EXPECT_EQ(ed->global_storage(), 1);
    }
}

// A name that does not exist is not an error: the editor starts an empty text of one chunk under
// that name. Opening must not create the file, which appears with the first save.
TEST_F(FileOpen, MissingFileOpensAnEmptyTextUnderItsName) {
    std::string path = tempPath("not_there.txt");
    openFile(path);
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(ed->Model().GetText(), "");
    EXPECT_EQ(std::string(ed->file_name), path);
    EXPECT_EQ(caption(), "not_there.txt");
    ASSERT_NE(ed->chunks, nullptr);
    EXPECT_EQ(ed->chunks->count, 1);
    EXPECT_FALSE(file_exists(path));
}

TEST_F(FileOpen, NameTooLongToKeepLeavesTheTextUnnamed) {
    // 25 folders of 201 bytes with their slash and a name of 150 make 5175 bytes, well over the
    // 4095 that can be kept.
    std::string path = tempPath(repeat(std::string(200, 'd') + "/", 25) + std::string(150, 'f'));
    ASSERT_GE(path.size(), 4096u);
    openFile(path);
    EXPECT_EQ(ed->global_storage(), 1);
    EXPECT_STREQ(ed->file_name, "");
    // The caption still shows something of the name: its first 78 letters and three dots, although
    // the text counts as unnamed.
    EXPECT_EQ(caption(), std::string(78, 'f') + "...");
    // Saving asks for a name instead of writing under a cut one.
    ed->Insert("text");
    ui->cancelFile();
    menu(CM_SAVE);
    ASSERT_EQ(ui->fileRequests.size(), 1u);
    EXPECT_TRUE(ui->fileRequests[0].save);
}

// The argument is the editor's own file_name, which loading also sets. The path has to survive
// that, or the editor would reload under an empty or damaged name. The No drops the edit, so the
// text is that of the disk again.
TEST_F(FileOpen, ReopeningTheOwnNameReloads) {
    std::string path = writeFile("own.txt", "disk\r\n");
    openFile(path);
    ed->Insert("edit ");
    ui->answer(IDNO);
    ed->dialog_open(OPEN_FILE, ed->file_name, 0);
    EXPECT_EQ(std::string(ed->file_name), path);
    EXPECT_EQ(ed->Model().GetText(), "disk\r\n");
}

TEST_F(FileOpen, MarksAreClearedWhateverTheOutcome) {
    // Gives the slots values other than -1, the mark of an unset one. Slot 0 gets 0, which is a
    // valid position and must be cleared too.
    for (int i = 0; i < kNameSlots; ++i) ed->mark_pos[i] = ed->mark_chunk[i] = i;
    openFile("/proc/sys/vm/drop_caches");  // exists, cannot be read
    for (int i = 0; i < kNameSlots; ++i) {
        EXPECT_EQ(ed->mark_pos[i], -1);
        EXPECT_EQ(ed->mark_chunk[i], -1);
    }
    ed->mark_pos[3] = 3;
    // The second outcome: a new text instead of a failed load. One set slot is enough to see that
    // this path clears the marks as well.
    ed->dialog_open(OPEN_NEW_TEXT, nullptr, 0);
    EXPECT_EQ(ed->mark_pos[3], -1);
}

// The read-only state lives in two places, the editor's flag and the control, and the caption
// shows it. An ordinary open must reset all three, whatever the text before was.
TEST_F(FileOpen, ReadOnlyOpenAndTheNextOpen) {
    std::string a = writeFile("a.txt", "aaa\r\n");
    std::string b = writeFile("b.txt", "bbb\r\n");
    openFile(a, 1);
    EXPECT_EQ(ed->read_only, 1);
    EXPECT_TRUE(ed->Model().IsReadOnly());
    EXPECT_EQ(caption(), "a.txt  [read only]");
    EXPECT_EQ(ed->config.tab_size, 8);

    // Edits of a read-only text are dropped without a question.
    ed->Insert("changed ");
    ASSERT_TRUE(ed->IsModified());
    openFile(b);
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(ed->read_only, 0);
    EXPECT_FALSE(ed->Model().IsReadOnly());
    EXPECT_EQ(caption(), "b.txt");
    // Dropping the edit must not have written it to the file.
    EXPECT_EQ(read_all(a), "aaa\r\n");

    // New keeps the read-only state.
    openFile(a, 1);
    ed->dialog_open(OPEN_NEW_TEXT, nullptr, 0);
    EXPECT_EQ(ed->read_only, 1);
    EXPECT_TRUE(ed->Model().IsReadOnly());
    // The state is kept, but the caption of a new text does not show it.
    EXPECT_EQ(caption(), "[NoName]");
}

TEST_F(FileOpen, ReadOnlyFromTheDialogCheckBox) {
    std::string a = writeFile("a.txt", "aaa\r\n");
    // The second argument ticks the read-only box of the dialog, which must have the same effect
    // as the read-only argument of an open by name.
    ui->chooseFile(a, true);
    ed->dialog_open(OPEN_FILE, nullptr, 0);
    EXPECT_EQ(ed->read_only, 1);
    EXPECT_TRUE(ed->Model().IsReadOnly());
    // A read-only text is saved like any other.
    ed->Insert("more ");
    EXPECT_EQ(saveFile(a, 1), 1);
    EXPECT_EQ(read_all(a), "more aaa\r\n");
}

// The open fails after the old text is gone. If the control kept the read-only state of that text,
// the user would be left with an empty text that takes no typing.
TEST_F(FileOpen, FailedLoadAfterReadOnlyLeavesAnEditableControl) {
    std::string a = writeFile("a.txt", "aaa\r\n");
    openFile(a, 1);
    ASSERT_TRUE(ed->Model().IsReadOnly());
    openFile("/proc/sys/vm/drop_caches");
    EXPECT_EQ(ed->read_only, 0);
    EXPECT_FALSE(ed->Model().IsReadOnly());
    // A failed load is captioned "noname", a new text "[NoName]", so the caption tells which path
    // was taken.
    EXPECT_EQ(caption(), "noname");
}

// A pipe, a device or a directory named as the text, by the Open dialog, a dropped file or a
// recent file, is refused at once: a message and an empty text under the name of a failed load.
TEST_F(FileOpen, WhatIsNotARegularFileLeavesAnEmptyUnnamedText) {
    std::string fifo = tempPath("pipe");
    // Opening a pipe for reading blocks until something opens it for writing, and nothing does
    // here. The editor has to look at the kind of file before it reads.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string names[] = {fifo, "/dev/zero", dir};
    const char* kinds[] = {"a named pipe (FIFO)", "a device", "a directory"};
    alarm(20);  // an open that blocks ends the test instead of hanging it
    // The three ways into the editor are an open by name, a dropped file and a path from the
    // dialog. Each is tried with each kind of file, since each could miss the check.
    for (int way = 0; way < 3; ++way) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(names[i] + (way == 0 ? " opened" : way == 1 ? " dropped" : " from the dialog"));
            // Every round starts from a loaded text, so that the empty text afterwards is the
            // result of the refusal and not left from the round before.
            std::string kept = writeFile("kept.txt", "kept\r\n");
            openFile(kept);
            ui->boxes.clear();
            auto n = c_string(names[i]);
            if (way == 0) {
                openFile(names[i]);
            } else if (way == 1) {
                EXPECT_EQ(ed->save_then_load(n.data()), 0);
            } else {
                ui->chooseFile(names[i]);
                ed->dialog_open(OPEN_FILE, nullptr, 0);
            }
            ASSERT_EQ(ui->boxes.size(), 1u);
            expectBox(0,
                      names[i] + " is " + kinds[i] +
                          ", not a regular file: it cannot be opened as a text, data not loaded",
                      "Message Dispatched", kStop);
            EXPECT_EQ(ed->Model().GetText(), "");
            EXPECT_EQ(caption(), "noname");
            EXPECT_STREQ(ed->file_name, "noname");
            EXPECT_EQ(ed->chunks, nullptr);
            EXPECT_EQ(ed->global_storage(), 0);
            // The refused name must not enter the list of recent files: its first entry is still
            // the file opened before.
            EXPECT_STREQ(ed->menu_store->get_stored(0), kept.c_str());
        }
    }
    // Takes back the pending alarm, whose signal would otherwise end the process in the middle of
    // a later test.
    alarm(0);
}

// Starts from a text of several chunks, so that there is a table to give up. Afterwards nothing
// may be left of it: no chunks, no unsaved state, no name and no text in the chunk indicator.
TEST_F(FileOpen, NewFile) {
    std::string a = writeFile("a.txt", dos_lines(925));
    openFile(a);
    ASSERT_EQ(ed->chunks->count, 5);
    ed->dialog_open(OPEN_NEW_TEXT, nullptr, 0);
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(ed->chunks, nullptr);
    EXPECT_EQ(ed->global_storage(), 0);
    EXPECT_EQ(ed->chunks_changed(), 0);
    EXPECT_STREQ(ed->file_name, "");
    EXPECT_EQ(caption(), "[NoName]");
    EXPECT_EQ(ed->Model().GetText(), "");
    EXPECT_FALSE(ed->IsModified());
    // Either form counts as blank, and the pointer is tested first because it may be null.
    const char* indicator = win->chunk_canvas->GetText();
    EXPECT_TRUE(indicator == nullptr || *indicator == 0);
}

// One row of the question asked before another file replaces a modified text. For a named text
// saveOk also picks the file that is opened first, so it matters even in rows where no save takes
// place.
struct AskCase {
    const char* name;
    bool named;   // the text has a name
    int answer;   // to the save-first question
    bool saveOk;  // the save that Yes starts succeeds
    bool opened;  // the other file is opened afterwards
};

// Joins the file fixture with the rows of AskCase; the one test below runs once per row.
class SaveFirst : public FileFixture, public ::testing::WithParamInterface<AskCase> {};

TEST_P(SaveFirst, QuestionBeforeOpening) {
    const AskCase& c = GetParam();
    std::string other = writeFile("other.txt", "other\r\n");
    std::string mine = writeFile("mine.txt", "mine\r\n");
    if (c.named) {
        // A path in a folder that does not exist still opens, as an empty text under that name,
        // but its save must fail because the file cannot be created.
        openFile(c.saveOk ? mine : tempPath("gone/mine.txt"));
    } else {
        ed->do_new();
    }
    ed->Insert("EDIT ");
    // The answers are scripted before the action and used in the order of the questions, so the
    // one to the save-first question has to come first.
    ui->answer(c.answer);
    if (c.answer == IDYES) {
        if (c.named && !c.saveOk) ui->answer(IDCANCEL);  // "Failed to save the file, quit anyway?"
        // An unnamed text has nowhere to go, so Yes leads to the Save dialog. Cancelling that
        // dialog counts as a failed save and must keep the other file from being opened.
        if (!c.named) {
            if (c.saveOk)
                ui->chooseFile(tempPath("saved.txt"));
            else
                ui->cancelFile();
        }
    }
    openFile(other);
    expectBox(0, kSaveFirst, "System Message", MB_YESNOCANCEL | MB_ICONQUESTION);
    // Comparing the two truth values checks both directions: the other text is there when it
    // should be, and is not there when it should not.
    EXPECT_EQ(ed->Model().GetText() == "other\r\n", c.opened) << c.name;
    if (c.answer == IDYES && c.saveOk) {
        if (c.named) {
            EXPECT_EQ(read_all(mine), "EDIT mine\r\n");
        } else {
            EXPECT_EQ(read_all(tempPath("saved.txt")), "EDIT ");
        }
    }
    // No means the edit is dropped, so the file must still have its old content.
    if (c.answer == IDNO) {
        EXPECT_EQ(read_all(mine), "mine\r\n");
    }
    if (!c.opened) {
        // A failed save may already have stored the control's text in the table, which clears the
        // control's modified flag. The edit is then known as unsaved by the table, so either sign
        // will do.
        EXPECT_TRUE(ed->IsModified() || (ed->global_storage() == 1 && ed->chunks_changed() == 1));
        EXPECT_NE(ed->Model().GetText().find("EDIT "), std::string::npos);
    }
    EXPECT_EQ(ui->unscripted, 0);
    expectCursorBalanced();
}

// The rows with No carry saveOk true so that a named text comes from the existing mine.txt, whose
// unchanged content is checked afterwards.
INSTANTIATE_TEST_SUITE_P(Answers, SaveFirst,
                         ::testing::Values(AskCase{"named yes", true, IDYES, true, true},
                                           AskCase{"named no", true, IDNO, true, true},
                                           AskCase{"named cancel", true, IDCANCEL, true, false},
                                           AskCase{"named yes, save fails", true, IDYES, false, false},
                                           AskCase{"unnamed yes", false, IDYES, true, true},
                                           AskCase{"unnamed yes, dialog cancelled", false, IDYES, false,
                                                   false},
                                           AskCase{"unnamed no", false, IDNO, true, true}),
                         RowName());

// A dropped file goes through save_then_load, which must ask, clear the marks and set the caption
// just as the Open dialog does.
TEST_F(FileOpen, DroppedFile) {
    std::string a = writeFile("dropped.TXT", "dropped\r\n");
    ed->SetText("typed");
    // The question depends on the modified flag, so the test sets it itself after SetText.
    ed->Model().SetModify(true);
    ed->mark_pos[0] = 1;
    ui->answer(IDNO);
    auto n = c_string(a);
    EXPECT_EQ(ed->save_then_load(n.data()), 1);
    expectBox(0, kSaveFirst, "System Message", MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(ed->Model().GetText(), "dropped\r\n");
    EXPECT_EQ(caption(), "dropped.TXT");
    EXPECT_EQ(ed->mark_pos[0], -1);

    ed->Insert("x");
    ui->answer(IDCANCEL);
    // The result is 1 although Cancel kept the old text. It is 0 for a file that is refused, so 1
    // does not prove that the file was loaded.
    EXPECT_EQ(ed->save_then_load(n.data()), 1);
    EXPECT_EQ(ed->Model().GetText(), "xdropped\r\n");
}

TEST_F(FileOpen, LfFileAsksConversionAndSavesCrLfWithDosLineEnds) {
    ed->config.dos_line_ends = 1;
    std::string a = writeFile("unix.txt", "one\ntwo\n\tthree\n");
    ui->answer(IDYES);
    openFile(a);
    expectBox(0, "This may not be a pure DOS text file, attempt conversion?", "System Message", kYesNoAsk);
    // The conversion alone makes the text differ from the file, so it counts as unsaved before the
    // user has typed anything.
    EXPECT_EQ(ed->chunks_changed(), 1);
    EXPECT_EQ(ed->Model().GetText(), "one\r\ntwo\r\n\tthree\r\n");
    EXPECT_EQ(saveFile(a, 1), 1);
    EXPECT_EQ(read_all(a), "one\r\ntwo\r\n\tthree\r\n");
    // The backup holds the bytes of the old file, with its bare LF line ends, and not the
    // converted text.
    EXPECT_EQ(read_all(tempPath("unix.bak")), "one\ntwo\n\tthree\n");
    EXPECT_EQ(ed->chunks_changed(), 0);
}

// ---------------------------------------------------------------------------------------------
// Saving

using FileSave = FileFixture;

// Edits the start of the first chunk and the ends of the third and fifth, so the save has to join
// stored chunks with the one still in the control. The old backup is written as one the editor
// knows, which is why the overwrite question is the one expected here.
TEST_F(FileSave, WholeFileWithBackupAfterEditsInSeveralChunks) {
    std::string data = dos_lines(925);
    std::string path = writeFile("DATA.TXT", data);
    write_backup(tempPath("DATA.bak"), "an old backup", path);
    openFile(path);
    ASSERT_EQ(ed->chunks->count, 5);
    ed->Insert("FIRST ");
    // Moving to another chunk must first store the edit of the current one; otherwise the saved
    // file would lack "FIRST ".
    ed->next_chunk();
    ed->next_chunk();
    ed->bottom_of_chunk();
    ed->Insert("THIRD");
    ed->next_chunk();
    ed->next_chunk();
    ed->bottom_of_chunk();
    ed->Insert("END");
    ui->answer(IDYES);
    int shown = ui->waitShown;
    EXPECT_EQ(saveFile(path, 0), 1);
    EXPECT_GT(ui->waitShown, shown);  // shown while an existing file is replaced
    expectBox(0, kOverwrite, "System Message", kYesNoAsk);
    // A chunk holds 14800 bytes here. The first two end at 29600 and the third at 44400, so
    // "THIRD" belongs at that offset of the old data, and "END" after the last byte.
    std::string want =
        "FIRST " + data.substr(0, 29600) + data.substr(29600, 14800) + "THIRD" + data.substr(44400) + "END";
    EXPECT_EQ(read_all(path), want);
    EXPECT_EQ(read_all(tempPath("DATA.bak")), data);
    EXPECT_EQ(ed->chunks_changed(), 0);
    EXPECT_FALSE(ed->IsModified());
    expectCursorBalanced();
}

// The question comes before the file is touched: after No there is neither a new content nor a
// backup, the result is 0 and the edit still counts as unsaved.
TEST_F(FileSave, OverwriteQuestionNoKeepsEverything) {
    std::string path = writeFile("DATA.TXT", "old\r\n");
    openFile(path);
    ed->Insert("new ");
    ui->answer(IDNO);
    EXPECT_EQ(saveFile(path, 0), 0);
    EXPECT_EQ(read_all(path), "old\r\n");
    EXPECT_FALSE(file_exists(tempPath("DATA.bak")));
    EXPECT_TRUE(ed->IsModified());
}

// Runs with noQuestion 0, so the absence of a box shows that there was nothing to ask about. Both
// ways of holding a text are covered, the chunk table and the control alone.
TEST_F(FileSave, NewFileAsksNothingAndMakesNoBackup) {
    for (bool chunked : {false, true}) {
        std::string path = tempPath(chunked ? "fresh2.txt" : "fresh.txt");
        if (chunked) {
            openFile(tempPath("base.txt"));  // a missing file: an empty chunk under that name
            ed->Insert("chunked text");
        } else {
            newText("single text");
        }
        int shown = ui->waitShown;
        EXPECT_EQ(saveFile(path, 0), 1);
        EXPECT_TRUE(ui->boxes.empty());
        EXPECT_EQ(read_all(path), chunked ? "chunked text" : "single text");
        EXPECT_FALSE(file_exists(tempPath(chunked ? "fresh2.bak" : "fresh.bak")));
        // The wait cursor belongs to the replacing of an existing file, and a new file must not
        // show it.
        EXPECT_EQ(ui->waitShown, shown);
    }
}

// The classic name is cut at the first dot of the last path part, so a.b.c gives a.bak, and then
// takes ".bak". Dots in folder names don't count. A name that would become its own backup gets
// ".bak" added instead: notes.bak gives notes.bak.bak.
TEST_F(FileSave, BackupNames) {
    ASSERT_EQ(mkdir(tempPath("dir.v2").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(tempPath("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(tempPath("b").c_str(), 0755), 0);
    std::string cwd = current_dir();
    ASSERT_NE(cwd, "");
    // The relative rows start with ../a and need a current folder next to it. The old folder is
    // set again at the end, because it is shared by the whole process.
    ASSERT_EQ(chdir(tempPath("b").c_str()), 0);
    struct Case {
        std::string file;
        std::string backup;
    } cases[] = {
        {tempPath("REPORT.TXT"), tempPath("REPORT.bak")},
        {tempPath("README"), tempPath("README.bak")},
        {tempPath("a.b.c"), tempPath("a.bak")},
        {tempPath("dir.v2/notes"), tempPath("dir.v2/notes.bak")},
        {"../a/REPORT.TXT", "../a/REPORT.bak"},
        {tempPath("notes.bak"), tempPath("notes.bak.bak")},
        // A leading '.' does not start an extension.
        {tempPath(".bashrc"), tempPath(".bashrc.bak")},
        {tempPath(".profile"), tempPath(".profile.bak")},
        {tempPath(".config.old"), tempPath(".config.bak")},
        {tempPath("dir.v2/.hidden"), tempPath("dir.v2/.hidden.bak")},
        {tempPath(".bak"), tempPath(".bak.bak")},
        {"../a/.rc", "../a/.rc.bak"},
    };
    for (const Case& c : cases) {
        write_all(c.file, "content of " + c.file);
        auto n = c_string(c.file);
        EXPECT_EQ(ed->save_to_bak(n.data()), 1) << c.file;
        // save_to_bak moves the file instead of copying it, so the old name must be free
        // afterwards.
        EXPECT_FALSE(file_exists(c.file)) << c.file;
        EXPECT_EQ(read_all(c.backup), "content of " + c.file) << c.file;
    }
    // Null and a file that does not exist both give 0, since there is nothing to move.
    EXPECT_EQ(ed->save_to_bak(nullptr), 0);
    auto missing = c_string(tempPath("missing.txt"));
    EXPECT_EQ(ed->save_to_bak(missing.data()), 0);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

// By default the backup of a name is the whole name and a '~'.
TEST_F(FileSave, BackupNamesByDefault) {
    ed->config.dos_backup_names = 0;
    ASSERT_EQ(mkdir(tempPath("dir.v2").c_str(), 0755), 0);
    // The last name already ends in a tilde and must still get one more, x~~, or the file would be
    // its own backup.
    const char* const names[] = {"REPORT.TXT", "README",  "a.b.c", "dir.v2/notes",
                                 "notes.bak",  ".bashrc", "x~"};
    for (const char* name : names) {
        std::string file = tempPath(name);
        write_all(file, std::string("content of ") + name);
        auto n = c_string(file);
        EXPECT_EQ(ed->save_to_bak(n.data()), 1) << name;
        EXPECT_FALSE(file_exists(file)) << name;
        EXPECT_EQ(read_all(file + "~"), std::string("content of ") + name) << name;
    }
}

TEST_F(FileSave, OldBackupIsReplaced) {
    std::string path = writeFile("DATA.TXT", "version 1\r\n");
    // write_backup makes the file known as the editor's backup of this path, so it may be replaced
    // without a question. With write_all the same save would ask.
    write_backup(tempPath("DATA.bak"), "version 0\r\n", path);
    openFile(path);
    ed->Insert("version 2 ");
    EXPECT_EQ(saveFile(path, 1), 1);
    EXPECT_EQ(read_all(tempPath("DATA.bak")), "version 1\r\n");
    EXPECT_EQ(read_all(path), "version 2 version 1\r\n");
    EXPECT_TRUE(ui->boxes.empty());
}

// A file at the backup name that the editor did not write there as a backup of this file is
// the user's own: the save asks before replacing it (No is the default), and No keeps it and
// saves without a backup, after saying so.
TEST_F(FileSave, AUsersFileAtTheBackupNameIsReplacedOnlyWhenTheUserSaysSo) {
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        ui->boxes.clear();
        ed->do_new();
        std::string path = writeFile("data.txt", "old text\r\n");
        std::string bak = tempPath("data.bak");
        // Written without an entry in the editor's record, which is what makes it the user's file.
        write_all(bak, "the user's own notes\r\n");
        openFile(path);
        ed->Insert("x");
        ui->answer(answer);
        // noQuestion is 1, and the warning must appear all the same. The result is 1 for both
        // answers, because the text is saved even when the backup is declined.
        EXPECT_EQ(saveFile(path, 1), 1);
        expectBox(0,
                  bak + " already exists and is not a backup that OXE Editor made of " + path +
                      ". Replace it with the backup of " + path + "?",
                  "Warning", MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2);
        EXPECT_EQ(read_all(path), "xold text\r\n");
        // No leads to a second box that names the kept file, while Yes must not add any further
        // message.
        if (answer == IDNO) {
            ASSERT_EQ(ui->boxes.size(), 2u);
            expectBox(1, bak + " is kept. " + path + " is saved without a backup.", "System Message",
                      MB_OK | MB_ICONINFORMATION);
            EXPECT_EQ(read_all(bak), "the user's own notes\r\n");
        } else {
            ASSERT_EQ(ui->boxes.size(), 1u);
            EXPECT_EQ(read_all(bak), "old text\r\n");
            // Now it is this file's backup: the next save replaces it without a question.
            ui->boxes.clear();
            ed->Insert("y");
            EXPECT_EQ(saveFile(path, 1), 1);
            EXPECT_TRUE(ui->boxes.empty()) << ui->boxes[0].text;
            EXPECT_EQ(read_all(bak), "xold text\r\n");
        }
    }
}

// NAME~ by default: prog.c and prog.h keep a backup each. With Backup_name=DOS they share
// prog.bak, and the save of the one asks before it replaces the other's backup.
TEST_F(FileSave, EachFileKeepsItsOwnBackup) {
    ed->config.dos_backup_names = 0;
    std::string c = writeFile("prog.c", "int main;\r\n");
    std::string h = writeFile("prog.h", "extern int main;\r\n");
    // The first round creates the two backups and the second replaces them. That no question comes
    // up in the second shows that each was recorded for its own file.
    for (int round = 1; round <= 2; ++round) {
        for (const std::string& f : {c, h}) {
            std::string before = read_all(f);
            openFile(f);
            ed->Insert(("/* " + std::to_string(round) + " */ ").c_str());
            EXPECT_EQ(saveFile(f, 1), 1);
            EXPECT_EQ(read_all(f + "~"), before) << f;
        }
    }
    EXPECT_TRUE(ui->boxes.empty()) << ui->boxes[0].text;
    EXPECT_EQ(read_all(c + "~"), "/* 1 */ int main;\r\n");
    EXPECT_EQ(read_all(h + "~"), "/* 1 */ extern int main;\r\n");
    EXPECT_FALSE(file_exists(tempPath("prog.bak")));

    ed->config.dos_backup_names = 1;
    // The first save under the classic name finds prog.bak free and asks nothing. From then on the
    // file belongs to prog.c.
    openFile(c);
    ed->Insert("a");
    EXPECT_EQ(saveFile(c, 1), 1);
    EXPECT_TRUE(ui->boxes.empty()) << ui->boxes[0].text;
    EXPECT_EQ(read_all(tempPath("prog.bak")), "/* 2 */ /* 1 */ int main;\r\n");
    openFile(h);
    ed->Insert("b");
    ui->answer(IDNO);
    EXPECT_EQ(saveFile(h, 1), 1);
    // The question and, after No, the notice that the save went without a backup. The content of
    // prog.bak must still be that of prog.c.
    ASSERT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(ui->boxes[0].title, "Warning");
    EXPECT_EQ(read_all(tempPath("prog.bak")), "/* 2 */ /* 1 */ int main;\r\n");
}

// A crash between a save and the record's line of its backup: the record does not know the
// backup, so the next save asks once; the one after that asks nothing.
TEST_F(FileSave, ABackupTheRecordMissedAfterACrashCostsOneQuestion) {
    ed->config.dos_backup_names = 0;
    std::string path = writeFile("notes.txt", "one\r\n");
    openFile(path);
    ed->Insert("a");
    EXPECT_EQ(saveFile(path, 1), 1);
    const std::string record = backup_record::path();
    // Taken after the first save, when the record knows the backup with "one". The second save
    // replaces that backup and adds to the record.
    const std::string before = read_all(record);
    ed->Insert("b");
    EXPECT_EQ(saveFile(path, 1), 1);
    EXPECT_TRUE(ui->boxes.empty()) << ui->boxes[0].text;
    EXPECT_EQ(read_all(path + "~"), "aone\r\n");
    // The record still has an entry for this backup name, but for the older content. The next save
    // must ask all the same, so a known name alone is not enough to replace the file.
    write_all(record, before);  // as the crash left it

    ed->Insert("c");
    ui->answer(IDYES);
    EXPECT_EQ(saveFile(path, 1), 1);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].title, "Warning");
    EXPECT_EQ(read_all(path + "~"), "abone\r\n");
    ui->boxes.clear();
    // The typed letters follow one another, so the file goes from aone to abone, abcone and
    // abcdone, and the backup is one letter behind each time.
    ed->Insert("d");
    EXPECT_EQ(saveFile(path, 1), 1);
    EXPECT_TRUE(ui->boxes.empty()) << ui->boxes[0].text;
    EXPECT_EQ(read_all(path + "~"), "abcone\r\n");
    EXPECT_EQ(read_all(path), "abcdone\r\n");
}

// Where the old owner and group cannot be given to the new file, the save says so.
TEST_F(FileSave, AnOwnerThatCannotBeKeptIsSaid) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
    std::string path = writeFile("theirs.txt", "old\r\n");
    // Any user other than root will do as the owner, so that there is an owner to lose. Setting
    // one takes root, hence the skip above.
    ASSERT_EQ(chown(path.c_str(), 65534, 0), 0);
    openFile(path);
    ed->Insert("x");
    // Makes the first chown of the save fail with EPERM. Root would otherwise be allowed to keep
    // the owner, and the message would not come up.
    atomic_file_test::failNamed("chown", 1, true, EPERM);
    EXPECT_EQ(saveFile(path, 1), 1);
    // Taken back before the checks, so that a failing assertion cannot leave the injected error to
    // the next test.
    atomic_file_test::reset();
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].title, "System Message");
    const std::string head = path + " now belongs to ";
    // Just the start of the text and one later part are compared, since how an owner is written
    // depends on the users of the machine.
    EXPECT_EQ(ui->boxes[0].text.substr(0, head.size()), head) << ui->boxes[0].text;
    EXPECT_NE(ui->boxes[0].text.find("(it belonged to "), std::string::npos) << ui->boxes[0].text;
    // The save puts a new file in the place of the old one. It belongs to the user who saved, root
    // here, unless the owner is given back.
    EXPECT_EQ(st.st_uid, 0u);
    // Where the owner can be kept, nothing is said.
    ui->boxes.clear();
    std::string kept = writeFile("kept.txt", "old\r\n");
    ASSERT_EQ(chown(kept.c_str(), 65534, 0), 0);
    openFile(kept);
    ed->Insert("y");
    EXPECT_EQ(saveFile(kept, 1), 1);
    EXPECT_TRUE(ui->boxes.empty()) << ui->boxes[0].text;
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
}

// As the replaced file is a new one, its mode has to be copied from the old. The modes are
// stricter and looser than a fresh file would usually get, so a default would show.
TEST_F(FileSave, ReplacedFileKeepsItsPermissions) {
    for (mode_t mode : {0600, 0640, 0755, 0444}) {
        for (bool chunked : {false, true}) {
            std::string path = writeFile("perm.txt", "old\r\n");
            ASSERT_EQ(chmod(path.c_str(), mode), 0);
            if (access(path.c_str(), W_OK) != 0) continue;  // not writable for this user
            if (chunked) {
                openFile(path);
                ed->Insert("x");
            } else {
                newText("single");
            }
            ASSERT_EQ(saveFile(path, 1), 1) << std::oct << mode;
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            // The mask drops the bits for the kind of file and keeps the permissions with the
            // set-id and sticky bits.
            EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode << " chunked " << chunked;
            ed->do_new();
        }
    }
}

TEST_F(FileSave, UnusableNames) {
    std::string tooLong(4096, 'x');  // the system takes 4095 bytes at most
    for (const std::string& name : {std::string(""), tooLong}) {
        ui->boxes.clear();
        EXPECT_EQ(saveFile(name, 1), 0);
        expectBox(0, "Sorry, either you haven't supplied a filename\nor it is too long.", "WARNING", kStop);
    }
    ui->boxes.clear();
    // Null is treated like an empty name, with the same message, and must not be read.
    EXPECT_EQ(ed->save_file(nullptr, 1), 0);
    expectBox(0, "Sorry, either you haven't supplied a filename\nor it is too long.", "WARNING", kStop);
}

// A file that exists, can be read and cannot be written, also by root: a read-only control
// file (and, for other users, a file without write permission).
TEST_F(FileSave, FileWithoutWriteAccess) {
    std::vector<std::string> paths = {"/proc/sys/kernel/ostype"};
    if (geteuid() != 0) {
        std::string p = writeFile("ro.txt", "ro\r\n");
        chmod(p.c_str(), 0444);
        paths.push_back(p);
    }
    for (const std::string& p : paths) {
        // Skips a path that this system does not offer in the needed state, readable but not
        // writable, because the test would then show nothing.
        if (access(p.c_str(), R_OK) != 0 || access(p.c_str(), W_OK) == 0) continue;
        std::string before = read_all(p);
        for (bool chunked : {false, true}) {
            ui->boxes.clear();
            ed->do_new();
            if (chunked) {
                openFile(tempPath("x.txt"));
                ed->Insert("text");
            } else {
                newText("text");
            }
            // noQuestion is 0 and the file exists, yet the one box is the refusal. The access
            // check thus comes before the overwrite question, and the user isn't asked about a
            // file that can't be written.
            EXPECT_EQ(saveFile(p, 0), 0);
            ASSERT_EQ(ui->boxes.size(), 1u);
            expectBox(0, "File does not have write access", "WARNING", kStop);
            EXPECT_EQ(read_all(p), before);
        }
    }
}

// A path in a directory that does not exist: the file cannot be created.
TEST_F(FileSave, FileThatCannotBeCreated) {
    std::string path = tempPath("no/such/dir/file.txt");
    newText("text");
    EXPECT_EQ(saveFile(path, 0), 0);
    const std::string why =
        "\n\nopen failed for " + path + ": No such file or directory. Nothing on disk was changed.";
    expectBox(0, "Unable to open text file for writing, sorry." + why, "WARNING", kStop);
    EXPECT_TRUE(ed->IsModified());
    ed->do_new();

    // A chunked text asks whether to quit anyway, where a single-buffer text just reports the
    // failure. OK gives 1, which means "go on" and not "saved": the table must still count as
    // changed in both rows.
    struct Case {
        int answer;
        int result;
    } cases[] = {{IDCANCEL, 0}, {IDOK, 1}};
    for (const Case& c : cases) {
        ui->boxes.clear();
        openFile(tempPath("chunked.txt"));
        ed->Insert("chunked");
        ui->answer(c.answer);
        EXPECT_EQ(saveFile(path, 0), c.result);
        expectBox(0, "Failed to save the file, quit anyway?" + why, "Warning", kQuitAnyway);
        EXPECT_EQ(ed->chunks_changed(), 1);
        expectCursorBalanced();
        ed->do_new();
    }
}

TEST_F(FileSave, FailedBackupAborts) {
    // The backup name is a directory that is not empty: it can neither be removed nor replaced.
    std::string path = writeFile("DATA.TXT", "old\r\n");
    // A file cannot be renamed onto a directory, so the backup step fails with "Is a directory",
    // the reason quoted in the message.
    ASSERT_EQ(mkdir(tempPath("DATA.bak").c_str(), 0755), 0);
    write_all(tempPath("DATA.bak/inside"), "keep");
    for (bool chunked : {false, true}) {
        ui->boxes.clear();
        ed->do_new();
        if (chunked) {
            openFile(path);
            ed->Insert("new ");
        } else {
            newText("new");
        }
        EXPECT_EQ(saveFile(path, 1), 0);
        expectBox(0,
                  "Unable to save a backup of old file, aborting\n\nrename failed for " +
                      tempPath("DATA.bak") + ": Is a directory. Nothing on disk was changed.",
                  "WARNING", kStop);
        // Without a backup the old file must not be replaced, so the save ends here, with the old
        // content in place.
        EXPECT_EQ(read_all(path), "old\r\n");
        EXPECT_EQ(read_all(tempPath("DATA.bak/inside")), "keep");
        // Still unsaved: in the control, or (once stored back) in the table.
        EXPECT_TRUE(ed->IsModified() || ed->chunks_changed() == 1);
        expectCursorBalanced();
    }
}

TEST_F(FileSave, FailedStoreOfTheControl) {
    std::string path = writeFile("DATA.TXT", dos_lines(10));
    // Cancel comes first on purpose: its checks want no DATA.bak, and the save that goes on after
    // OK creates one.
    struct Case {
        int answer;
        int result;
    } cases[] = {{IDCANCEL, 0}, {IDOK, 1}};
    for (const Case& c : cases) {
        ui->boxes.clear();
        write_all(path, dos_lines(10));
        openFile(path);
        ed->Insert("EDIT ");
        ui->answer(c.answer);
        // Armed after opening and editing, so that the allocation which fails is the one for
        // storing the control's text during the save.
        global_memory_test::failAllocation(1);
        EXPECT_EQ(saveFile(path, 1), c.result);
        global_memory_test::reset();
        expectBox(0, "Failed to copy local buffer to global storage, quit anyway?", "Warning", kQuitAnyway);
        // Cancel gives result 0 and leaves the table changed, 1 - 0 = 1. OK gives result 1 and
        // writes the table, which then counts as saved, 1 - 1 = 0.
        EXPECT_EQ(ed->chunks_changed(), 1 - c.result);
        if (c.answer == IDCANCEL) {
            // Nothing on disk changed.
            EXPECT_EQ(read_all(path), dos_lines(10));
            EXPECT_FALSE(file_exists(tempPath("DATA.bak")));
            EXPECT_TRUE(ed->IsModified());
        } else {
            // The table's text is written; the control keeps the edit.
            EXPECT_EQ(read_all(path), dos_lines(10));
            // The edit did not reach the table, so the written text and the backup are both the
            // old ten lines.
            EXPECT_EQ(read_all(tempPath("DATA.bak")), dos_lines(10));
        }
        expectCursorBalanced();
        ed->do_new();
    }
}

TEST_F(FileSave, WaitCursorIsRestoredBeforeFailureMessages) {
    std::string path = writeFile("DATA.TXT", dos_lines(10));
    // Each row fails at another step: making the backup, storing the control, and writing a
    // chunked or a single-buffer text to a folder that does not exist. Every one of these paths
    // has to give the cursor back on its own before it shows its message.
    struct Case {
        const char* what;
        bool chunked;
        const char* target;
        int failAlloc;
        int shownAtLeast;  // the wait cursor was shown while an existing file was replaced
    } cases[] = {
        {"backup", false, "blocked.txt", 0, 1},
        {"store", true, "DATA.TXT", 1, 1},
        {"write chunked", true, "no/dir/x.txt", 0, 0},
        {"write single", false, "no/dir/x.txt", 0, 0},
    };
    writeFile("blocked.txt", "b");
    // A folder with a file in it at the backup name blocks the backup step of the first row.
    ASSERT_EQ(mkdir(tempPath("blocked.bak").c_str(), 0755), 0);
    writeFile("blocked.bak/inside", "x");
    for (const Case& c : cases) {
        ed->do_new();
        if (c.chunked) {
            openFile(path);
            ed->Insert("x");
        } else {
            newText("text");
        }
        // Records how deep the wait cursor is nested at the moment a box opens. A depth of 0 means
        // the user sees the normal cursor while answering.
        DepthAtBox user;
        user.answer(IDCANCEL);
        if (c.failAlloc) global_memory_test::failAllocation(c.failAlloc);
        EXPECT_EQ(saveFile(tempPath(c.target), 1), 0) << c.what;
        global_memory_test::reset();
        ASSERT_EQ(user.depths.size(), 1u) << c.what;
        EXPECT_EQ(user.depths[0], 0) << c.what;
        EXPECT_EQ(user.waitDepth, 0) << c.what;
        EXPECT_EQ(user.unbalanced, 0) << c.what;
        EXPECT_GE(user.waitShown, c.shownAtLeast) << c.what;
    }
}

TEST_F(FileSave, SingleBufferTextAcrossPieceBoundaries) {
    // Line ends just before, on and after the 1023-byte boundaries (a CR LF cut between two
    // pieces is one LF in the native style).
    std::string t;
    while (t.size() < 5000) {
        // 1021 letters with CR LF make 1023 bytes, so the first line ends exactly on a boundary. A
        // round of three lines has 1029 bytes, 6 more than a piece, which moves the later
        // boundaries to other places in the lines. Five rounds give 5145 bytes.
        t += std::string(1021, 'a') + "\r\n";
        t += std::string(1, 'b') + "\r\n";
        t += "c\r\n";
    }
    // Makes sure the text remains small enough for the single-buffer path that this test is about.
    ASSERT_LT(t.size(), 32000u);
    for (int dos : {0, 1}) {
        ed->config.dos_line_ends = dos;
        newText(t);
        std::string path = tempPath("pieces.txt");
        // Each line-end style must write a new file; otherwise the second round would replace the
        // first one's file and make a backup.
        std::remove(path.c_str());
        EXPECT_EQ(saveFile(path, 1), 1);
        EXPECT_EQ(read_all(path), dos ? t : lf(t)) << dos;
        EXPECT_FALSE(ed->IsModified());
    }
}

TEST_F(FileSave, TabExpansionInBothModes) {
    // A tab becomes a fixed number of spaces, not a fill up to the next tab stop. With width 3,
    // "ab", a tab and "c" give three spaces, where a stop at column 3 would need just one. Each
    // row is saved from the control alone and from a chunk table, and both must write the same
    // bytes.
    struct Case {
        int expand;
        int width;
        const char* text;
        const char* written;
        int dos;  // Line_ends=DOS
    } cases[] = {{1, 4, "a\tb", "a    b", 0},
                 {1, 4, "\t\tx\r\n", "        x\n", 0},
                 {1, 4, "\t\tx\r\n", "        x\r\n", 1},
                 {1, 3, "ab\tc", "ab   c", 0},
                 {0, 4, "a\tb\r\n", "a\tb\n", 0}};
    for (const Case& c : cases) {
        ed->config.dos_line_ends = c.dos;
        ed->config.expand_tabs = c.expand;
        ed->config.tab_size = c.width;
        newText(c.text);
        std::string single = tempPath("single.txt");
        EXPECT_EQ(saveFile(single, 1), 1);
        EXPECT_EQ(read_all(single), c.written) << c.text;

        std::string chunked = tempPath("chunked.txt");
        // The name must be free, so that opening it gives an empty chunked text and not the file
        // of the row before.
        std::remove(chunked.c_str());
        openFile(chunked);
        ed->Insert(c.text);
        EXPECT_EQ(saveFile(chunked, 1), 1);
        EXPECT_EQ(read_all(chunked), c.written) << c.text;
        ed->do_new();
        std::remove(single.c_str());
    }
}

// A write that fails only when the last bytes are flushed.
TEST_F(FileSave, WriteFailureOfTheLastBytesIsReported) {
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default the signal sent at the size limit ends the process. Ignored, it lets the write
    // fail with "File too large", an error the save can report.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    std::string path = tempPath("limited.txt");
    newText(std::string(3000, 'z'));
    struct rlimit small = old;
    // Lowers the soft limit alone, which may be raised again without special rights. The 3000
    // bytes exceed it, but they are few enough to wait in the buffer until the flush.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int r = saveFile(path, 1);
    // The limit holds for the whole process, so it is lifted before the checks, whose own output
    // could otherwise be cut off.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(r, 0);
    expectBox(0,
              "Something may have gone wrong\nPlease check the output\n\nflush failed for " + path +
                  ": File too large. Nothing on disk was changed.",
              "WARNING", kStop);
    // No partial file may be left under the name.
    EXPECT_FALSE(file_exists(path));
    EXPECT_TRUE(ed->IsModified());
}

// ---------------------------------------------------------------------------------------------
// Save As and the q convention

using SaveAs = FileFixture;

// Save As has two meanings. For a named text it writes a copy: name, caption and unsaved state
// stay with the original. For an unnamed text the chosen file becomes its own, so it takes the
// name and counts as saved.
TEST_F(SaveAs, CopyOfANamedTextAdoptionOfAnUnnamedOne) {
    std::string path = writeFile("orig.txt", "orig\r\n");
    openFile(path);
    ed->Insert("edit ");
    std::string copy = tempPath("copy.txt");
    ui->chooseFile(copy);
    EXPECT_EQ(ed->save_as(0), 1);
    EXPECT_EQ(read_all(copy), "edit orig\r\n");
    EXPECT_EQ(read_all(path), "orig\r\n");
    EXPECT_EQ(std::string(ed->file_name), path);
    EXPECT_EQ(caption(), "orig.txt");
    // The text's own file still lacks the edit.
    EXPECT_EQ(ed->chunks_changed(), 1);

    // The same for a named text in single-buffer mode.
    std::string single = tempPath("single.txt");
    newText("one");
    ui->chooseFile(single);
    ASSERT_EQ(ed->save_as(0), 1);
    // Puts the caret at the start, as the text typed before left it at the end. The copy then
    // reads "two one".
    ed->SetSelection(0, 0);
    ed->Insert("two ");
    ui->chooseFile(tempPath("single_copy.txt"));
    EXPECT_EQ(ed->save_as(0), 1);
    EXPECT_EQ(read_all(tempPath("single_copy.txt")), "two one");
    EXPECT_EQ(read_all(single), "one");
    // The text's own file lacks the edit, so saving the copy must not clear the modified flag.
    EXPECT_TRUE(ed->IsModified());
    // An unchanged text stays unchanged.
    ASSERT_EQ(saveFile(single, 1), 1);
    ui->chooseFile(tempPath("single_copy2.txt"));
    EXPECT_EQ(ed->save_as(0), 1);
    EXPECT_FALSE(ed->IsModified());

    newText("fresh");
    std::string adopted = tempPath("Adopted.TXT");
    ui->chooseFile(adopted);
    EXPECT_EQ(ed->save_as(0), 1);
    EXPECT_EQ(read_all(adopted), "fresh");
    EXPECT_EQ(std::string(ed->file_name), adopted);
    EXPECT_EQ(caption(), "Adopted.TXT");
    EXPECT_FALSE(ed->IsModified());
}

TEST_F(SaveAs, OverwriteQuestionUnlessTold) {
    std::string target = writeFile("target.txt", "old");
    newText("new");
    ui->chooseFile(target);
    ui->answer(IDYES);
    EXPECT_EQ(ed->dialog_save(0), 1);
    expectBox(0, kOverwrite, "System Message", kYesNoAsk);
    EXPECT_EQ(read_all(target), "new");

    ui->boxes.clear();
    newText("newer");
    ui->chooseFile(target);
    // The argument has the meaning of noQuestion in save_file. The text is unnamed again and the
    // file exists, so the same save would otherwise ask.
    EXPECT_EQ(ed->dialog_save(1), 1);
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(read_all(target), "newer");
}

// One row of the rule that a title of q or q!, in either case, typed in the Save dialog means
// "save and quit". The prompt setting decides whether a named text is asked about it first.
struct QuitCase {
    const char* name;
    const char* title;  // typed in the Save dialog
    bool named;
    int prompt;
    std::vector<int> answers;
    std::vector<std::string> questions;  // texts of the boxes, in order
    int result;
    bool quits;          // the main window was asked to close
    const char* writes;  // the file written: "own" = the text's own name, else a title
};

// Joins the file fixture with the rows of QuitCase.
class QuitConvention : public FileFixture, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitConvention, TitleQ) {
    const QuitCase& c = GetParam();
    ed->config.prompt = c.prompt;
    std::string own = writeFile("own.txt", "own\r\n");
    if (c.named) {
        openFile(own);
    } else {
        ed->do_new();
    }
    ed->Insert("EDIT ");
    // The dialog returns a full path, so the rule has to look at the last part of it and not at
    // the whole string.
    ui->chooseFile(tempPath(c.title));
    for (int a : c.answers) ui->answer(a);
    // The close the quit starts asks the main window: keep the program running.
    if (c.quits && c.prompt) ui->answer(IDNO);
    EXPECT_EQ(ed->dialog_save(c.prompt ? 0 : 1), c.result) << c.name;
    std::vector<std::string> asked;
    for (const auto& b : ui->boxes) asked.push_back(b.text);
    std::vector<std::string> want = c.questions;
    // With the prompt on, a quit adds the question of the main window at the end. The rows leave
    // it out, and it is added here.
    if (c.quits && c.prompt) want.push_back(kTerminate);
    EXPECT_EQ(asked, want) << c.name;
    for (const auto& b : ui->boxes) {
        // rfind with position 0 tests whether the text starts with the words, so this matches the
        // questions whatever title they quote.
        if (b.text.rfind("Treat", 0) == 0 || b.text.rfind("File has no name, treat", 0) == 0) {
            EXPECT_EQ(b.title, "System Message");
            EXPECT_EQ(b.style, kYesNoAsk);
        }
        if (b.text == "File has no name, quit aborted") {
            EXPECT_EQ(b.title, "WARNING");
            EXPECT_EQ(b.style, MB_OK);
        }
    }
    std::string titled = tempPath(c.title);
    if (std::string(c.writes) == "own") {
        // When q is taken as quit, the text goes to its own file, and no file with the typed title
        // may appear.
        EXPECT_FALSE(file_exists(titled)) << c.name;
        if (c.named) {
            EXPECT_EQ(read_all(own), "EDIT own\r\n");
        }
    } else if (*c.writes) {
        EXPECT_EQ(read_all(titled), c.named ? "EDIT own\r\n" : "EDIT ") << c.name;
        if (c.named) {
            EXPECT_EQ(read_all(own), "own\r\n");
        }
    } else {
        EXPECT_FALSE(file_exists(titled)) << c.name;
    }
    if (c.quits) {
        if (c.prompt) {
            // No to the question ends in an empty, unnamed text.
            EXPECT_EQ(caption(), "[NoName]");
        } else {
            // With the prompt off nothing is asked and the window is really closed.
            EXPECT_FALSE(IsWindow(win->HWindow)) << c.name;
        }
    } else {
        EXPECT_TRUE(IsWindow(win->HWindow)) << c.name;
    }
    EXPECT_EQ(ui->unscripted, 0) << c.name;
}

const char kTreat[] = "Treat 'q' as quit, not a filename right?";
// The title is quoted as it was typed, so the capital letter has to show up in the question.
const char kTreatBang[] = "Treat 'Q!' as quit, not a filename right?";
const char kNoName[] = "File has no name, treat 'q' as the name?";

// The rows with qq, q1 and q!! show that the whole title must match and not just its start. An
// unnamed text has no file of its own to save to, so it is asked whether q is to be its name, even
// with the prompt off; No ends with result 0 and nothing written.
INSTANTIATE_TEST_SUITE_P(
    Titles, QuitConvention,
    ::testing::Values(
        QuitCase{"named_prompt_off", "q", true, 0, {}, {}, 1, true, "own"},
        QuitCase{"named_prompt_on_yes", "q", true, 1, {IDYES}, {kTreat}, 1, true, "own"},
        QuitCase{"named_prompt_on_no", "q", true, 1, {IDNO}, {kTreat}, 1, false, "q"},
        QuitCase{"bang_prompt_on_yes", "Q!", true, 1, {IDYES}, {kTreatBang}, 1, true, "own"},
        QuitCase{"bang_prompt_off", "Q!", true, 0, {}, {}, 1, true, "own"},
        QuitCase{"qq_is_a_name", "qq", true, 1, {}, {}, 1, false, "qq"},
        QuitCase{"q1_is_a_name", "q1", true, 0, {}, {}, 1, false, "q1"},
        QuitCase{"q_bang_bang_is_a_name", "q!!", true, 0, {}, {}, 1, false, "q!!"},
        QuitCase{"unnamed_yes", "q", false, 1, {IDYES}, {kNoName}, 1, false, "q"},
        QuitCase{
            "unnamed_no", "q", false, 1, {IDNO}, {kNoName, "File has no name, quit aborted"}, 0, false, ""},
        QuitCase{"unnamed_prompt_off", "q", false, 0, {IDYES}, {kNoName}, 1, false, "q"}),
    RowName());

// Once confirmed as a name, q is treated like any other title: the unnamed text takes over the
// path and shows it in the caption.
TEST_F(SaveAs, UnnamedQAdoptsTheName) {
    newText("text");
    ui->chooseFile(tempPath("q"));
    ui->answer(IDYES);
    EXPECT_EQ(ed->dialog_save(0), 1);
    EXPECT_EQ(std::string(ed->file_name), tempPath("q"));
    EXPECT_EQ(caption(), "q");
}

}  // namespace
