// The initialization file at start: the first start on a new account, and the window's stored
// place checked against the screens.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "editor/editor.h"
#include "platform/window.h"
#include "resources/command_ids.h"
#include "settings/window_placement.h"
#include "support/main_fixture.h"

namespace {

// Starts the editor against settings files laid out below dir, then compares the message boxes,
// the window and the file on disk with what is expected. A test prepares or removes the file
// before start(), because that is where it is read, and reaches the save through CanClose or the
// Exit command. A test that needs another start calls TearDown and SetUp itself, in that order, so
// the framework's own pair around the test stays balanced. The placement rule is checked first
// alone, on plain rectangles, and then through the file and a real window.
class IniFile : public MainWindowFixture {
protected:
    std::string defaultIni() { return dir + "/config/oxe/oxe.ini"; }
    void writeIni(const std::string& text) { write_all(defaultIni(), text); }
    // The file's text with LF line ends, whichever it was written with.
    std::string iniText(const std::string& path) {
        std::string t;
        // Dropping the carriage returns lets a search for "Tab=8\n" match a file with CR LF line
        // ends as well as one with LF.
        for (char c : read_all(path))
            if (c != '\r') t += c;
        return t;
    }
    // Title and text are joined so that one comparison checks the number, order, titles and
    // wording of the boxes; an empty vector means that none appeared.
    std::vector<std::string> boxTexts() {
        std::vector<std::string> t;
        for (auto& b : ui->boxes) t.push_back(b.title + ": " + b.text);
        return t;
    }
    RECT windowRect() {
        RECT r;
        GetWindowRect(win->HWindow, &r);
        return r;
    }
};

// ---------------------------------------------------------------------------------------------
// First start

TEST_F(IniFile, FirstStartWritesTheDefaultsQuietly) {
    // The fixture leaves a settings file in place, so it has to go before start() for this to
    // count as a first start.
    ASSERT_EQ(std::remove(defaultIni().c_str()), 0);
    start();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{});
    // The window is still open here, so what is found was written during the start and not by a
    // save at the close.
    std::string t = iniText(defaultIni());
    for (const char* line :
         {"[Settings]", "Save_settings=1", "Prompt=1", "Autoindent=0", "Tab=8", "Working_dir=EMPTY",
          "Print_height_small=-144", "[Colors]", "Background=000000", "Foreground=ffff00", "[SizeAndShape]",
          "Left=50", "Top=50", "Right=600", "Bottom=450"})
        EXPECT_NE(t.find(std::string(line) + "\n"), std::string::npos) << line << " in\n" << t;
    EXPECT_EQ(t.find("FontCodes"), std::string::npos);
    EXPECT_EQ(t.find("Key Codes"), std::string::npos);

    // The next start reads it like any other.
    TearDown();
    SetUp();
    // t has lost its carriage returns in iniText, so this start also shows that a file with bare
    // LF line ends is read without complaint.
    write_all(defaultIni(), t);
    start();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{});
    EXPECT_EQ(ed->config.prompt, 1);
}

// With -m the defaults written are black on white, where the plain first start writes ffff00 on
// 000000.
TEST_F(IniFile, FirstStartInMonochromeWritesItsColours) {
    ASSERT_EQ(std::remove(defaultIni().c_str()), 0);
    start("-m");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{});
    std::string t = iniText(defaultIni());
    EXPECT_NE(t.find("Background=ffffff\n"), std::string::npos) << t;
    EXPECT_NE(t.find("Foreground=000000\n"), std::string::npos) << t;
}

// A file named with -i is the user's choice: its absence is reported at the start, and the file is
// made only when the window closes.
TEST_F(IniFile, MissingFileNamedWithIIsStillReported) {
    std::string named = dir + "/named.ini";
    start("-i " + named);
    EXPECT_EQ(boxTexts(),
              std::vector<std::string>{"System Message: Unable to find initialization file: " + named});
    EXPECT_NE(access(named.c_str(), F_OK), 0);  // made at close, as before
    // With the prompts off, CanClose asks nothing and goes straight on to the save.
    ed->config.prompt = 0;
    ASSERT_TRUE(win->CanClose());
    EXPECT_EQ(access(named.c_str(), F_OK), 0);

    // Named with -i, the default file is the user's choice too.
    TearDown();
    SetUp();
    ASSERT_EQ(std::remove(defaultIni().c_str()), 0);
    // The path is the same one whose absence passes quietly in the first-start test; giving it
    // with -i is what brings the report.
    start("-i " + defaultIni());
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"System Message: Unable to find initialization file: " +
                                                   defaultIni()});
}

TEST_F(IniFile, SettingsFileThatCannotBeMadeIsReported) {
    if (geteuid() == 0) GTEST_SKIP() << "running as root: permission bits do not stop writes";
    ASSERT_EQ(std::remove(defaultIni().c_str()), 0);
    // Mode 0500 lets the directory be entered and listed but not written, so creating the file in
    // it fails.
    ASSERT_EQ(chmod((dir + "/config/oxe").c_str(), 0500), 0);
    start();
    // Restored before the check, so that the directory can be cleaned up whatever the check finds.
    chmod((dir + "/config/oxe").c_str(), 0700);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"System Message: Unable to find initialization file: " +
                                                   defaultIni()});
}

// Without a settings directory the file is "oxe.ini" in the current directory: not made there
// unasked.
TEST_F(IniFile, NoSettingsDirectoryIsReportedAsBefore) {
    // Directories cannot be made under /proc, not even by root, so this test needs no skip like
    // the one above. It must be set before start(), which looks for the directory.
    setenv("XDG_CONFIG_HOME", "/proc/oxe-no-such-place", 1);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    start();
    EXPECT_EQ(std::string(win->ini_path), dir + "/oxe.ini");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{
                              "System Message: Unable to find initialization file: " + dir + "/oxe.ini"});
    EXPECT_NE(access((dir + "/oxe.ini").c_str(), F_OK), 0);
}

// A settings file that is there but cannot be read is said to be unreadable, with the reason;
// the editor runs on its defaults and never writes over it.
TEST_F(IniFile, UnreadableFileIsNotTakenForANewOne) {
    struct Case {
        const char* name;
        // This flag also selects how the file is made unreadable: by its mode bits when true, by a
        // link to itself when false.
        bool root_reads;  // permission bits do not stop root
    } cases[] = {{"no read permission", true}, {"a link that leads to itself", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the permission case is passed over for root; a link loop stops root too.
        if (c.root_reads && geteuid() == 0) continue;
        TearDown();
        SetUp();
        std::string reason;
        if (c.root_reads) {
            writeIni("[Settings]\r\nTab=4\r\n");
            ASSERT_EQ(chmod(defaultIni().c_str(), 0), 0);
            // The expected reason is taken from strerror, so the check does not depend on the
            // system's wording.
            reason = std::strerror(EACCES);
        } else {
            // The results of these calls are ignored: a directory that exists already, or a file
            // that does not, is fine. The unlink matters because symlink fails when the name is
            // taken.
            mkdir((dir + "/config").c_str(), 0700);
            mkdir((dir + "/config/oxe").c_str(), 0700);
            unlink(defaultIni().c_str());
            ASSERT_EQ(symlink(defaultIni().c_str(), defaultIni().c_str()), 0) << std::strerror(errno);
            reason = std::strerror(ELOOP);
        }
        start();
        EXPECT_EQ(boxTexts(),
                  std::vector<std::string>{
                      "System Message: Unable to read initialization file: " + defaultIni() + ": " + reason +
                      ".\nOXE Editor runs on its default settings and "
                      "leaves the file as it is."});
        // The file says Tab=4, so 8 shows that the default is in force.
        EXPECT_EQ(ed->config.tab_size, 8);
        // The handle is kept because the window is gone after the Exit command, and IsWindow needs
        // something to ask about.
        HWND h = win->HWindow;
        ui->answer(IDYES);  // "Do you wish to terminate the program?" (Extra prompts by default)
        menu(CM_EXIT);
        EXPECT_FALSE(IsWindow(h));
        // The two boxes are the read error and the question about terminating; a failed save would
        // have added a third.
        EXPECT_EQ(ui->boxes.size(), 2u);  // and no attempt to write the file at the close
        if (c.root_reads) {
            chmod(defaultIni().c_str(), 0600);
            EXPECT_EQ(read_all(defaultIni()), "[Settings]\r\nTab=4\r\n");
        } else {
            // lstat looks at the link itself. A save that replaced it with a regular file would
            // fail the S_ISLNK check.
            struct stat st;
            ASSERT_EQ(lstat(defaultIni().c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The window's stored place

struct PlaceCase {
    const char* name;
    RECT stored;
    // The first entry is the primary screen, the one the default rectangle is placed on; the list
    // may be empty.
    std::vector<RECT> screens;
    RECT placed;
};

// A stored rectangle is kept if it is well formed and enough of it lies on one screen; otherwise
// the default is used, moved to the primary screen's origin.
TEST(WindowPlacement, StoredRectangleOrTheDefault) {
    const RECT def{50, 50, 600, 450};
    const RECT one{0, 0, 800, 600};
    const RECT left{0, 0, 1920, 1080}, right{1920, 0, 3840, 1080};
    const RECT offset{1000, 200, 2000, 1000};  // a primary screen that does not start at 0, 0
    // The edge rows pin the limits. On the 800 by 600 screen Left=700 leaves 100 columns visible
    // and is kept, 701 leaves 99 and is not; Top=550 leaves 50 rows and is kept, 551 leaves 49 and
    // is not. The corner row shows 50 by 40 on each of two screens, and the parts are not added
    // up. With the primary at 1000, 200 the default 50, 50, 600, 450 becomes 1050, 250, 1600, 650.
    // Without screens only the shape is judged.
    const PlaceCase cases[] = {
        {"inside", {100, 100, 700, 500}, {one}, {100, 100, 700, 500}},
        {"whole_screen", {0, 0, 800, 600}, {one}, {0, 0, 800, 600}},
        {"right_before_left", {900, 50, 10, 450}, {one}, def},
        {"bottom_before_top", {50, 450, 600, 50}, {one}, def},
        {"zero_width", {50, 50, 50, 450}, {one}, def},
        {"zero_height", {50, 50, 600, 50}, {one}, def},
        {"far_right", {5000, 50, 5550, 450}, {one}, def},
        {"far_left_up", {-3000, -3000, -2000, -2000}, {one}, def},
        {"just_usable_right_edge", {700, 100, 1300, 500}, {one}, {700, 100, 1300, 500}},
        {"too_little_right_edge", {701, 100, 1300, 500}, {one}, def},
        {"just_usable_bottom_edge", {100, 550, 700, 950}, {one}, {100, 550, 700, 950}},
        {"too_little_bottom_edge", {100, 551, 700, 950}, {one}, def},
        {"title_above_the_screen", {100, -349, 700, 51}, {one}, {100, -349, 700, 51}},
        {"tiny_window", {100, 100, 180, 140}, {one}, def},
        {"second_screen", {2000, 100, 2600, 500}, {left, right}, {2000, 100, 2600, 500}},
        {"across_both", {1800, 100, 2400, 500}, {left, right}, {1800, 100, 2400, 500}},
        {"corner_of_two_screens", {1870, 1040, 1970, 1200}, {left, right}, def},
        {"default_on_offset_primary", {-500, -500, -10, -10}, {offset, one}, {1050, 250, 1600, 650}},
        {"on_the_other_screen", {100, 100, 700, 500}, {offset, one}, {100, 100, 700, 500}},
        {"no_screen_empty", {10, 10, 5, 5}, {}, def},
        {"no_screen_far", {5000, 5000, 5600, 5400}, {}, {5000, 5000, 5600, 5400}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RECT& want = c.placed;
        RECT got = usable_window_rect(c.stored, def, c.screens);
        // The four edges are compared as vectors, so a failure prints them all together.
        EXPECT_EQ(std::vector<int>({got.left, got.top, got.right, got.bottom}),
                  std::vector<int>({want.left, want.top, want.right, want.bottom}));
    }
}

struct StoredCase {
    const char* ini;  // the SizeAndShape section's keys
    // Expected twice: as the window's place after the start and as the numbers in the file after
    // the close.
    RECT placed;
};

TEST_F(IniFile, UnusableStoredRectangleGivesTheDefaultAndIsWrittenBack) {
    // 2147483647 has 0xFFFF as its low 16 bits, which is -1 as a signed number, so that right edge
    // falls before Left=50 and the default is taken.
    const StoredCase cases[] = {
        {"Left=900\r\nTop=50\r\nRight=10\r\nBottom=450\r\n", {50, 50, 600, 450}},
        {"Left=50\r\nTop=50\r\nRight=2147483647\r\nBottom=450\r\n", {50, 50, 600, 450}},
        {"Left=50\r\nTop=50\r\nRight=600\r\nBottom=50\r\n", {50, 50, 600, 450}},
        {"Left=-4000\r\nTop=50\r\nRight=-3400\r\nBottom=450\r\n", {50, 50, 600, 450}},
        {"Left=100\r\nTop=3000\r\nRight=700\r\nBottom=3400\r\n", {50, 50, 600, 450}},
        // 65636 reads as 100 in 16 bits: a usable rectangle.
        {"Left=65636\r\nTop=100\r\nRight=700\r\nBottom=500\r\n", {100, 100, 700, 500}},
        {"Left=120\r\nTop=80\r\nRight=620\r\nBottom=480\r\n", {120, 80, 620, 480}},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.ini);
        TearDown();
        SetUp();
        // Prompt=0 keeps CanClose below from asking a question.
        writeIni(std::string("[Settings]\r\nPrompt=0\r\n[SizeAndShape]\r\n") + c.ini);
        start();
        RECT r = windowRect();
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int>({c.placed.left, c.placed.top, c.placed.right, c.placed.bottom}));
        EXPECT_TRUE(IsWindowVisible(win->HWindow));
        ASSERT_TRUE(win->CanClose());
        std::string t = iniText(defaultIni());
        // The file must hold the numbers in use, not those it was read with: the row with
        // Left=65636 ends with Left=100.
        for (const std::string& kv :
             {"Left=" + std::to_string(c.placed.left), "Top=" + std::to_string(c.placed.top),
              "Right=" + std::to_string(c.placed.right), "Bottom=" + std::to_string(c.placed.bottom)})
            EXPECT_NE(t.find(kv + "\n"), std::string::npos) << kv << " in\n" << t;
    }
}

// While maximized, the window's own rectangle is that of the screen, so the save has to take the
// corrected one from elsewhere.
TEST_F(IniFile, CorrectedRectangleIsWrittenBackEvenWhenMaximized) {
    writeIni("[Settings]\r\nPrompt=0\r\n[SizeAndShape]\r\nLeft=900\r\nTop=50\r\nRight=10\r\nBottom=450\r\n");
    start();
    ShowWindow(win->HWindow, SW_SHOWMAXIMIZED);
    // The maximizing may take effect only once its messages are handled, so they are pumped before
    // IsZoomed is asked.
    PumpMessages();
    if (!IsZoomed(win->HWindow)) GTEST_SKIP() << "this platform does not maximize";
    ASSERT_TRUE(win->CanClose());
    std::string t = iniText(defaultIni());
    // Searching for the four lines as one string also checks their order and that nothing stands
    // between them.
    EXPECT_NE(t.find("Left=50\nTop=50\nRight=600\nBottom=450\n"), std::string::npos) << t;
}

// The counterpart of the test above: a rectangle that needed no correction must survive a close
// while maximized, and not be replaced by the size of the screen.
TEST_F(IniFile, UsableRectangleStaysWhenMaximized) {
    writeIni("[Settings]\r\nPrompt=0\r\n[SizeAndShape]\r\nLeft=120\r\nTop=80\r\nRight=620\r\nBottom=480\r\n");
    start();
    ShowWindow(win->HWindow, SW_SHOWMAXIMIZED);
    PumpMessages();
    if (!IsZoomed(win->HWindow)) GTEST_SKIP() << "this platform does not maximize";
    ASSERT_TRUE(win->CanClose());
    std::string t = iniText(defaultIni());
    EXPECT_NE(t.find("Left=120\nTop=80\nRight=620\nBottom=480\n"), std::string::npos) << t;
}

}  // namespace
