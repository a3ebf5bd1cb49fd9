// The recent-files list: entries at the end of the File menu, their labels and command ids, the
// ring of positions, the "Stored Menus" section, and reopening a file through its entry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "editor/editor.h"
#include "platform/interaction.h"
#include "platform/menu.h"
#include "platform/private_profile.h"
#include "platform/window.h"
#include "store/recent_files.h"
#include "support/main_fixture.h"

namespace {

// Positions from this one on belong to the list. The helpers and tests count from here, so an item
// added to or taken from the File menu's resource has to change this number too.
const int kResourceItems = 8;  // New, Open, Save, Save As, Print, separator, Exit, separator

// A test calls start() itself, so it can write the initialization file or create files before the
// program runs. Entries are compared as strings holding id, digit and name, which checks order,
// command and label in one step.
class Recent : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Built after the base SetUp and again at each call, because EntriesAreReadFromTheFile
        // runs TearDown and SetUp by hand for each case.
        ini = dir + "/config/oxe/oxe.ini";
    }

    // Looked up through the window at each call, so the handle is also right after restart() has
    // made a new window.
    HMENU fileMenu() { return GetSubMenu(GetMenu(win->HWindow), 0); }

    // The File menu's items after the resource's own, as "id label".
    std::vector<std::string> entryItems() {
        std::vector<std::string> v;
        HMENU m = fileMenu();
        for (int pos = kResourceItems; pos < GetMenuItemCount(m); ++pos) {
            // The longest label in these tests is "&1. " and an 80-character name, 84 characters
            // and the final zero, so nothing is cut here.
            char label[200];
            GetMenuString(m, static_cast<UINT>(pos), label, sizeof label, MF_BYPOSITION);
            v.push_back(std::to_string(GetMenuItemID(m, pos)) + " " + label);
        }
        return v;
    }

    std::vector<std::string> stored() {
        std::vector<std::string> v;
        // Goes by position, not by age, and skips positions without a name. After five names in
        // four positions the result starts with the fifth.
        for (int i = 0; i < ed->menu_store->capacity; ++i) {
            const char* s = ed->menu_store->get_stored(i);
            if (s) v.push_back(s);
        }
        return v;
    }

    // Opens a file through the Open dialog, as the user does.
    void openThroughDialog(const std::string& path) {
        // The answer is queued first because the command asks for the file name while it runs.
        ui->chooseFile(path);
        menu(CM_OPEN);
    }

    std::string makeFile(const std::string& name, const std::string& text = "text\r\n") {
        return writeFile(name, text);
    }

    // Ends the program as the user does; the initialization file is written.
    void closeProgram() {
        ed->config.prompt = 0;
        // The handle is copied before the command, to be tested once the window is gone.
        // ASSERT_FALSE returns from this helper alone; the calling test goes on.
        HWND h = win->HWindow;
        menu(CM_EXIT);
        ASSERT_FALSE(IsWindow(h));
    }

    // A second run of the program on the same initialization file.
    void restart() {
        // The first run has to close before app is deleted, because the close writes the file that
        // the second run reads. The pointers are cleared and leftover messages pumped before
        // start() begins anew.
        closeProgram();
        delete app;
        app = nullptr;
        win = nullptr;
        ed = nullptr;
        PumpMessages();
        start();
    }

    std::string iniValue(const char* key, const char* def = "(none)") {
        char buf[300];
        // A missing key gives def, while a key with nothing after the equals sign gives an empty
        // string, so "(none)" tells the two apart.
        GetPrivateProfileString("Stored Menus", key, def, buf, sizeof buf, ini.c_str());
        return buf;
    }

    std::string ini;
};

// item(150, 1, "/a") gives "150 &1. /a", the form entryItems() builds. The ampersand makes the
// digit the item's access key.
std::string item(int id, int digit, const std::string& name) {
    return std::to_string(id) + " &" + std::to_string(digit) + ". " + name;
}

// ---------------------------------------------------------------------------------------------
// Adding names

TEST_F(Recent, FiveFilesFromAnEmptyListReuseTheFirstPosition) {
    start();
    ASSERT_NE(ed->menu_store, nullptr);
    EXPECT_TRUE(entryItems().empty());
    std::vector<std::string> f;
    for (const char* n : {"one.txt", "two.txt", "three.txt", "four.txt", "five.txt"})
        f.push_back(makeFile(n));
    for (const std::string& p : f) openThroughDialog(p);
    // The list has four positions. The fifth name takes position 0 and with it id 150 and digit 1;
    // the other three keep theirs, so a command id stays tied to a position.
    EXPECT_EQ(entryItems(), (std::vector<std::string>{item(150, 1, f[4]), item(151, 2, f[1]),
                                                      item(152, 3, f[2]), item(153, 4, f[3])}));
    EXPECT_EQ(stored(), (std::vector<std::string>{f[4], f[1], f[2], f[3]}));
    EXPECT_EQ(ed->menu_store->entry_count, 4);
    // The ring wraps to 0 after the fourth name, and the fifth leaves it at 1. The count stops at
    // the capacity.
    EXPECT_EQ(ed->menu_store->next_slot, 1);
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(Recent, ANameAlreadyInTheListChangesNothing) {
    start();
    std::string a = makeFile("a.txt"), b = makeFile("b.txt");
    openThroughDialog(a);
    openThroughDialog(b);
    std::vector<std::string> before = entryItems();
    openThroughDialog(a);
    EXPECT_EQ(std::string(ed->file_name), a);
    // Reopening a listed file neither moves its entry nor advances next_slot.
    EXPECT_EQ(entryItems(), before);
    EXPECT_EQ(ed->menu_store->next_slot, 2);
    EXPECT_EQ(ed->menu_store->entry_count, 2);
    // A name that is already listed counts as success: the result is 1, while 0 stands for a
    // refused name.
    EXPECT_EQ(ed->menu_store->add_menu(&a[0]), 1);
    EXPECT_EQ(entryItems(), before);
}

TEST_F(Recent, NamesDifferingInCaseAreDifferentEntries) {
    start();
    std::string lower = makeFile("notes.txt"), upper = makeFile("NOTES.TXT");
    openThroughDialog(lower);
    openThroughDialog(upper);
    // Names are compared with case, so the second one takes a position of its own.
    EXPECT_EQ(stored(), (std::vector<std::string>{lower, upper}));
}

TEST_F(Recent, NoNameEmptyNameAndTooLongNameAreNotAdded) {
    start();
    mmenu* list = ed->menu_store;
    char empty[] = "";
    EXPECT_EQ(list->add_menu(nullptr), 0);
    EXPECT_EQ(list->add_menu(empty), 0);
    // 80 characters is the longest name accepted; 81 is refused with result 0. Refused names use
    // up no position, so the accepted one still gets id 150 and digit 1.
    std::string longest(80, 'x');
    std::string tooLong(81, 'y');
    EXPECT_EQ(list->add_menu(&tooLong[0]), 0);
    EXPECT_EQ(list->entry_count, 0);
    EXPECT_EQ(list->add_menu(&longest[0]), 1);
    EXPECT_EQ(entryItems(), (std::vector<std::string>{item(150, 1, longest)}));
}

// A file with a name longer than an entry holds still opens; it just gets no entry.
TEST_F(Recent, AFileWithATooLongNameOpensWithoutAnEntry) {
    start();
    // dir, a slash, 90 - dir.size() letters and ".txt" make 95 characters however long dir is. dir
    // may not be longer than 90: the subtraction is unsigned and would wrap.
    std::string name = std::string(90 - dir.size(), 'n') + ".txt";
    std::string path = makeFile(name, "long\r\n");
    ASSERT_GT(path.size(), 80u);
    openThroughDialog(path);
    EXPECT_EQ(text(), "long\r\n");
    EXPECT_EQ(std::string(ed->file_name), path);
    EXPECT_TRUE(entryItems().empty());
}

TEST_F(Recent, GetStoredAnswersOnlyPositionsInUse) {
    start();
    std::string a = makeFile("a.txt");
    openThroughDialog(a);
    mmenu* list = ed->menu_store;
    EXPECT_EQ(std::string(list->get_stored(0)), a);
    // 1 and 3 lie within the four positions but are empty; -1, 4 and 100 lie outside them.
    for (int p : {-1, 1, 3, 4, 100}) EXPECT_EQ(list->get_stored(p), nullptr) << p;
}

// Saving a text that had no name gives it an entry; saving a named text elsewhere writes a copy.
TEST_F(Recent, SavingAnUnnamedTextAddsItsNewName) {
    start();
    setText("fresh");
    std::string target = tempPath("saved.txt");
    ui->chooseFile(target);
    // The text has no name yet, so plain Save asks for one and takes the queued answer.
    menu(CM_SAVE);
    EXPECT_EQ(stored(), (std::vector<std::string>{target}));

    std::string copy = tempPath("copy.txt");
    ui->chooseFile(copy);
    menu(CM_SAVE_AS);
    EXPECT_EQ(read_all(copy), "fresh");
    EXPECT_EQ(stored(), (std::vector<std::string>{target}));
}

// ---------------------------------------------------------------------------------------------
// The menu

TEST_F(Recent, EntriesFollowTheSeparatorThatEndsTheFileMenu) {
    start();
    HMENU m = fileMenu();
    ASSERT_EQ(GetMenuItemCount(m), kResourceItems);
    EXPECT_EQ(GetMenuState(m, kResourceItems - 1, MF_BYPOSITION) & MF_SEPARATOR,
              static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(GetMenuItemID(m, kResourceItems - 2), static_cast<UINT>(CM_EXIT));
    std::string a = makeFile("a.txt"), b = makeFile("b.txt"), c = makeFile("c.txt");
    for (const std::string& p : {a, b, c}) openThroughDialog(p);
    ASSERT_EQ(GetMenuItemCount(m), kResourceItems + 3);
    EXPECT_EQ(entryItems(), (std::vector<std::string>{item(150, 1, a), item(151, 2, b), item(152, 3, c)}));
    // 153 is the id of the fourth position, still unused. GetMenuState returns all bits set when
    // no item has the id.
    EXPECT_EQ(GetMenuState(m, 153, MF_BYCOMMAND), 0xFFFFFFFFu);
}

TEST_F(Recent, DestroyingTheListRemovesItsItems) {
    start();
    std::string a = makeFile("a.txt"), b = makeFile("b.txt");
    openThroughDialog(a);
    openThroughDialog(b);
    HMENU m = fileMenu();
    ASSERT_EQ(GetMenuItemCount(m), kResourceItems + 2);
    // The destructor takes the items out of the menu. The pointer is cleared because the program
    // goes on running: opening a file below would otherwise reach a deleted list.
    delete ed->menu_store;
    ed->menu_store = nullptr;
    EXPECT_EQ(GetMenuItemCount(m), kResourceItems);
    EXPECT_EQ(GetMenuItemID(m, kResourceItems - 2), static_cast<UINT>(CM_EXIT));
    // Without a list, opening still works and the menu stays as the resource made it.
    openThroughDialog(a);
    EXPECT_EQ(std::string(ed->file_name), a);
    EXPECT_EQ(GetMenuItemCount(m), kResourceItems);
}

// A second list on the same menu, with its own ids and no file.
TEST_F(Recent, AListWithoutAFileKeepsNothing) {
    start();
    HMENU m = fileMenu();
    // Two positions, ids from 160 and no file name. Without a file write_ini() returns 0 even for
    // an empty list; with a path an empty list gives 1, as AFailingWriteIsReported shows.
    mmenu* other = new mmenu(m, 2, 160, nullptr);
    EXPECT_EQ(other->read_ini(), 0);
    EXPECT_EQ(other->write_ini(), 0);
    char x[] = "/x", y[] = "/y", z[] = "/z";
    EXPECT_EQ(other->add_menu(x), 1);
    EXPECT_EQ(other->add_menu(y), 1);
    EXPECT_EQ(other->add_menu(z), 1);
    // /x takes position 0 and /y position 1; /z wraps to 0 and replaces /x.
    EXPECT_EQ(entryItems(), (std::vector<std::string>{item(160, 1, "/z"), item(161, 2, "/y")}));
    EXPECT_EQ(other->write_ini(), 0);
    delete other;
    EXPECT_TRUE(entryItems().empty());
    EXPECT_EQ(read_all(ini), "");
}

// ---------------------------------------------------------------------------------------------
// The initialization file

TEST_F(Recent, EntriesAreReadFromTheFile) {
    struct Case {
        const char* section;
        std::vector<std::string> want;  // by position
        int next_slot;
    };
    // An empty or repeated name takes no position, and names past Menu Count are not read. With a
    // count of 6, /n4 and /n5 replace /n0 and /n1, which leaves the next position at 2. A missing,
    // zero or negative count gives an empty list, and keys match without regard to case.
    const Case cases[] = {
        {"Menu Count=2\nMenu_0=\nMenu_1=/src/b.c\n", {"/src/b.c"}, 1},
        {"Menu Count=3\nMenu_0=/a\nMenu_1=/a\nMenu_2=/b\n", {"/a", "/b"}, 2},
        {"Menu Count=1\nMenu_0=/a\nMenu_1=/b\n", {"/a"}, 1},
        {"Menu Count=6\nMenu_0=/n0\nMenu_1=/n1\nMenu_2=/n2\nMenu_3=/n3\nMenu_4=/n4\nMenu_5=/n5\n",
         {"/n4", "/n5", "/n2", "/n3"},
         2},
        {"Menu Count=0\nMenu_0=/a\n", {}, 0},
        {"Menu Count=-3\nMenu_0=/a\n", {}, 0},
        {"menu count=1\nMENU_0=/case\n", {"/case"}, 1},
        {"Menu_0=/nocount\n", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // Each case needs a fresh program. The framework's SetUp has already run, so that state is
        // torn down first; the last case is left to the framework's TearDown.
        TearDown();
        SetUp();
        writeIni(std::string("[Stored Menus]\n") + c.section);
        start();
        EXPECT_EQ(stored(), c.want);
        EXPECT_EQ(ed->menu_store->next_slot, c.next_slot);
        std::vector<std::string> items;
        for (size_t p = 0; p < c.want.size(); ++p)
            items.push_back(item(150 + static_cast<int>(p), static_cast<int>(p) + 1, c.want[p]));
        EXPECT_EQ(entryItems(), items);
        EXPECT_TRUE(ui->boxes.empty());
    }
}

TEST_F(Recent, EntriesAreWrittenAtCloseInPositionOrder) {
    start();
    std::vector<std::string> f;
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) f.push_back(makeFile(n));
    for (const std::string& p : f) openThroughDialog(p);
    closeProgram();
    EXPECT_EQ(iniValue("Menu Count"), "4");
    // The number in a key is a position, not an age: Menu_0 holds the newest name because that one
    // replaced the first.
    EXPECT_EQ(iniValue("Menu_0"), f[4]);
    EXPECT_EQ(iniValue("Menu_1"), f[1]);
    EXPECT_EQ(iniValue("Menu_2"), f[2]);
    EXPECT_EQ(iniValue("Menu_3"), f[3]);
    EXPECT_EQ(iniValue("Menu_4"), "(none)");
}

// The position of the next new name is not kept: a full list read back starts again at 0.
TEST_F(Recent, AFullListReadBackStartsItsRingAgainAtTheFirstPosition) {
    std::vector<std::string> f;
    for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) f.push_back(makeFile(n));
    writeIni("[Stored Menus]\nMenu Count=4\nMenu_0=" + f[0] + "\nMenu_1=" + f[1] + "\nMenu_2=" + f[2] +
             "\nMenu_3=" + f[3] + "\n");
    start();
    // Reading four names has brought the ring round to 0, so this fifth name replaces f[0].
    openThroughDialog(f[4]);
    EXPECT_EQ(stored(), (std::vector<std::string>{f[4], f[1], f[2], f[3]}));
    EXPECT_EQ(entryItems()[0], item(150, 1, f[4]));
    restart();
    EXPECT_EQ(stored(), (std::vector<std::string>{f[4], f[1], f[2], f[3]}));
}

TEST_F(Recent, WithNoEntriesAnEarlierSectionStaysAsItWas) {
    const std::string section = "[Stored Menus]\nMenu Count=2\nMenu_0=\nMenu_1=\n; kept as it is\n";
    writeIni(section + "[Other]\nx=1\n");
    start();
    EXPECT_TRUE(stored().empty());
    closeProgram();
    std::string after = read_all(ini);
    // Two empty names make an empty list, which writes nothing at close. Comparing raw bytes,
    // comment line included, shows that the section was not rewritten; whatever the close adds
    // further on does not matter.
    EXPECT_EQ(after.substr(0, section.size()), section);
    EXPECT_EQ(iniValue("Menu Count"), "2");
}

// The list is written at every close, also when the settings are not saved.
TEST_F(Recent, EntriesAreWrittenAlsoWhenSettingsAreNotSaved) {
    writeIni("[Settings]\nSave_settings=0\n");
    start();
    std::string a = makeFile("a.txt");
    openThroughDialog(a);
    closeProgram();
    EXPECT_EQ(iniValue("Menu Count"), "1");
    EXPECT_EQ(iniValue("Menu_0"), a);
    char tab[20];
    // The missing Tab key shows that this close left the settings out although it wrote the list.
    GetPrivateProfileString("Settings", "Tab", "(none)", tab, sizeof tab, ini.c_str());
    EXPECT_STREQ(tab, "(none)");
}

// The longest name an entry holds survives a run; a longer one in the file is not cut into
// another file's name but left out.
TEST_F(Recent, NamesAreNeverCutOnTheWayThroughTheFile) {
    // 80 characters, the limit, against 81 below. The longer name takes no position, so longest is
    // read into position 0 and moves from Menu_1 to Menu_0 at the next write.
    std::string longest = "/" + std::string(79, 'L');
    std::string tooLong = "/" + std::string(80, 'T');
    writeIni("[Stored Menus]\nMenu Count=2\nMenu_0=" + tooLong + "\nMenu_1=" + longest + "\n");
    start();
    EXPECT_EQ(stored(), (std::vector<std::string>{longest}));
    restart();
    EXPECT_EQ(stored(), (std::vector<std::string>{longest}));
    EXPECT_EQ(iniValue("Menu_0"), longest);
}

TEST_F(Recent, AFailingWriteIsReported) {
    start();
    // These directories do not exist, so the file cannot be created. An empty list still reports
    // 1, because it never gets as far as writing; with one entry the result is 0.
    std::string missing = dir + "/no/such/dir/oxe.ini";
    mmenu* other = new mmenu(fileMenu(), 1, 170, &missing[0]);
    EXPECT_EQ(other->write_ini(), 1);  // nothing to write
    char x[] = "/x";
    ASSERT_EQ(other->add_menu(x), 1);
    EXPECT_EQ(other->write_ini(), 0);
    delete other;
}

// ---------------------------------------------------------------------------------------------
// Reopening

TEST_F(Recent, ChoosingAnEntryReopensItsFileAndMakesItsDirectoryCurrent) {
    // Choosing an entry changes the current directory of the whole process, so the guard comes
    // before anything else.
    CwdGuard keep;
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/src/lib' '" + dir + "/doc'").c_str()), 0);
    std::string a = writeFile("src/lib/a.c", "int a;\r\n");
    std::string b = writeFile("doc/b.txt", "bee\r\n");
    start();
    openThroughDialog(a);
    openThroughDialog(b);
    ASSERT_EQ(text(), "bee\r\n");
    // Cleared so that the 1 expected below can come from nothing but the reopening.
    ed->config.use_working_dir = 0;
    std::string before = current_dir();

    menu(CM_MENU_0);
    EXPECT_EQ(text(), "int a;\r\n");
    EXPECT_EQ(std::string(ed->file_name), a);
    EXPECT_EQ(current_dir(), real_path(dir + "/src/lib"));
    EXPECT_EQ(ed->config.use_working_dir, 1);
    EXPECT_STREQ(ed->config.working_dir, "EMPTY");  // the directory is not stored
    EXPECT_EQ(ui->fileRequests.size(), 2u);         // no dialog for a reopened file
    // Reopening leaves the order alone: a is not moved, though it was used last.
    EXPECT_EQ(stored(), (std::vector<std::string>{a, b}));

    menu(CM_MENU_0 + 1);
    EXPECT_EQ(text(), "bee\r\n");
    EXPECT_EQ(current_dir(), real_path(dir + "/doc"));
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_NE(before, current_dir());
}

TEST_F(Recent, AnEntryWithoutAFileDoesNothing) {
    start();
    std::string a = makeFile("a.txt", "kept\r\n");
    openThroughDialog(a);
    // Positions 1 to 3 are empty and have no menu items, but the command can still be sent and has
    // to be ignored.
    for (int n = 1; n < 4; ++n) menu(CM_MENU_0 + n);
    EXPECT_EQ(text(), "kept\r\n");
    EXPECT_EQ(std::string(ed->file_name), a);
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(Recent, AnEntryWhoseFileIsGoneOpensANewEmptyTextUnderThatName) {
    CwdGuard keep;
    std::string gone = tempPath("gone.txt");
    writeIni("[Stored Menus]\nMenu Count=1\nMenu_0=" + gone + "\n");
    start();
    setText("scratch|");
    // Without this the changed text would bring up the question about unsaved changes, and the
    // check for no boxes would fail.
    ed->ClearModify();
    menu(CM_MENU_0);
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(text(), "");
    EXPECT_EQ(std::string(ed->file_name), gone);
    EXPECT_EQ(current_dir(), real_path(dir));
    EXPECT_EQ(stored(), (std::vector<std::string>{gone}));

    // Saving writes the file under that name.
    type("inew");
    escape();
    menu(CM_SAVE);
    EXPECT_EQ(read_all(gone), "new");
}

TEST_F(Recent, ReopeningAsksFirstAboutUnsavedChanges) {
    std::string a = makeFile("a.txt", "aaa\r\n"), b = makeFile("b.txt", "bbb\r\n");
    start();
    openThroughDialog(a);
    openThroughDialog(b);
    type("ixyz");
    escape();
    // Cancel has to stop the reopening before anything changes: text and name stay those of b, and
    // the text still counts as changed, so the second attempt asks again.
    ui->answer(IDCANCEL);
    menu(CM_MENU_0);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Save your edit changes before opening new file?");
    EXPECT_EQ(text(), "xyzbbb\r\n");
    EXPECT_EQ(std::string(ed->file_name), b);

    ui->answer(IDYES);
    menu(CM_MENU_0);
    // Yes writes b under its own name before a is loaded; the other order would lose the edit.
    EXPECT_EQ(read_all(b), "xyzbbb\r\n");
    EXPECT_EQ(text(), "aaa\r\n");
}

}  // namespace
