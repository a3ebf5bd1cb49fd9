// Start-up: the command line and what the set-up makes of it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "app/status_canvas.h"
#include "platform/menu.h"
#include "platform/win_main.h"
#include "store/chunk_table.h"
#include "store/file_commands.h"
#include "support/main_fixture.h"

// The parser copies its strings through this global function pointer. AllocationFailuresFallBack
// swaps in a function that returns null to make those copies fail, and has to put a working one
// back, because the pointer outlives the test.
extern char* (*cmdline_copy)(const char*);

namespace {

// One row of ParsesEveryRule: a raw command line and the state expected after it. A result of 1
// means the line was accepted, 2 that an unrecognized option was met, and 0 another problem, such
// as a second file name. The first problem decides: "-z a.txt b.txt" gives 2 although b.txt is a
// second file.
struct Case {
    const char* line;
    int result;
    const char* file;  // null = none
    const char* help;
    const char* ini;  // null = the default
    int mono;
};

// Lets many parses run against one started window: resetParse puts the parsed fields back, the
// test parses, and expectParsed compares. Both helpers use win and ed, so start() has to come
// first.
class CommandLine : public MainWindowFixture {
protected:
    // The state a parse starts from: the default help and settings file, no file, colour.
    void resetParse(const std::string& default_ini) {
        // The old string is freed before the pointer is replaced, so these paths have to be heap
        // arrays the window owns. After a row without a file, initial_filename is null, which
        // delete[] accepts.
        delete[] win->help_path;
        win->help_path = copy_string("oxe_h.hlp");
        delete[] win->ini_path;
        win->ini_path = copy_string(default_ini.c_str());
        delete[] win->initial_filename;
        win->initial_filename = nullptr;
        // Without these two resets a row would begin with the file flag or the mono setting left
        // by the row before, and a parse that failed to set them could still pass.
        win->file_given = 0;
        ed->config.mono = 0;
    }
    // What a case of either table expects the parse to have left.
    template <typename C>
    void expectParsed(const C& c, int result, const std::string& default_ini) {
        // The template serves Case and TokenCase alike, as both have the fields file, help, ini
        // and mono. The result comes as an argument so that the parse call can stand inside the
        // call of this helper.
        EXPECT_EQ(result, c.result);
        if (c.file) {
            EXPECT_EQ(win->file_given, 1);
            // A failed ASSERT leaves this helper but not the test: the help, settings and mono
            // checks of that row are skipped, and the table goes on with the next row.
            ASSERT_NE(win->initial_filename, nullptr);
            EXPECT_STREQ(win->initial_filename, c.file);
        } else {
            EXPECT_EQ(win->file_given, 0);
            EXPECT_EQ(win->initial_filename, nullptr);
        }
        EXPECT_STREQ(win->help_path, c.help);
        // The default settings path lies under the directory of the running test, so a table
        // cannot spell it out. Null in the ini column stands for it.
        EXPECT_EQ(std::string(win->ini_path), c.ini ? std::string(c.ini) : default_ini);
        EXPECT_EQ(ed->config.mono, c.mono);
    }
};

TEST_F(CommandLine, ParsesEveryRule) {
    // Option letters are case-sensitive, so "-H" is unrecognized. An option with a value takes the
    // next token whatever it looks like: "-i -m" names the settings file "-m" and leaves mono at
    // 0. A slash starts an option in "/hmy.hlp", but "/i/etc/oxe.ini", with a second slash, is a
    // file name. A final "-h" without a value changes nothing and still gives 1.
    const Case cases[] = {
        {"", 1, nullptr, "oxe_h.hlp", nullptr, 0},
        {"a.txt", 1, "a.txt", "oxe_h.hlp", nullptr, 0},
        {"  \t a.txt \t ", 1, "a.txt", "oxe_h.hlp", nullptr, 0},
        {"-h my.hlp", 1, nullptr, "my.hlp", nullptr, 0},
        {"-hmy.hlp", 1, nullptr, "my.hlp", nullptr, 0},
        {"/h my.hlp", 1, nullptr, "my.hlp", nullptr, 0},
        {"/hmy.hlp a.txt", 1, "a.txt", "my.hlp", nullptr, 0},
        {"-i -m", 1, nullptr, "oxe_h.hlp", "-m", 0},
        {"-ic:x.ini", 1, nullptr, "oxe_h.hlp", "c:x.ini", 0},
        {"-m", 1, nullptr, "oxe_h.hlp", nullptr, 1},
        {"-mono", 1, nullptr, "oxe_h.hlp", nullptr, 1},
        {"/m b.txt", 1, "b.txt", "oxe_h.hlp", nullptr, 1},
        {"-H a.txt", 2, "a.txt", "oxe_h.hlp", nullptr, 0},
        {"-", 0, nullptr, "oxe_h.hlp", nullptr, 0},
        {"/", 0, nullptr, "oxe_h.hlp", nullptr, 0},
        {"a.txt b.txt", 0, "a.txt", "oxe_h.hlp", nullptr, 0},
        {"-z a.txt b.txt", 2, "a.txt", "oxe_h.hlp", nullptr, 0},
        {"a.txt -z b.txt", 2, "a.txt", "oxe_h.hlp", nullptr, 0},
        {"a.txt b.txt -m", 0, "a.txt", "oxe_h.hlp", nullptr, 0},
        {"-h", 1, nullptr, "oxe_h.hlp", nullptr, 0},
        {"a.txt -h", 1, "a.txt", "oxe_h.hlp", nullptr, 0},
        {"-h -x", 1, nullptr, "-x", nullptr, 0},
        {"/tmp/a.txt", 1, "/tmp/a.txt", "oxe_h.hlp", nullptr, 0},
        {"-h /usr/x.hlp /m /home/u/b.txt", 1, "/home/u/b.txt", "/usr/x.hlp", nullptr, 1},
        {"/i/etc/oxe.ini", 1, "/i/etc/oxe.ini", "oxe_h.hlp", nullptr, 0},
        {"-- -dash.txt", 1, "-dash.txt", "oxe_h.hlp", nullptr, 0},
        {"-m -- -m", 1, "-m", "oxe_h.hlp", nullptr, 1},
        {"-- a.txt -z", 0, "a.txt", "oxe_h.hlp", nullptr, 0},
        {"-z -- a.txt", 2, "a.txt", "oxe_h.hlp", nullptr, 0},
    };
    start();
    // This has to be a copy of the characters, since resetParse frees the buffer that
    // win->ini_path points to now.
    const std::string default_ini = win->ini_path;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        resetParse(default_ini);
        // parseCmdLine takes a writable char*, which a string literal is not. The std::string
        // gives it a terminated buffer, and for the empty line &line[0] points at the terminator.
        std::string line = c.line;
        expectParsed(c, win->parseCmdLine(&line[0]), default_ini);
    }
    // A null line counts as an empty one and is accepted.
    EXPECT_EQ(win->parseCmdLine(nullptr), 1);
}

// As Case, but the arguments come already split, so blanks inside one belong to it.
struct TokenCase {
    std::vector<std::string> arguments;
    int result;
    const char* file;  // null = none
    const char* help;
    const char* ini;  // null = the default
    int mono;
};

TEST_F(CommandLine, EachArgumentIsOneToken) {
    // An element is taken whole: "-imy settings.ini" names the file "my settings.ini", and leading
    // blanks of a file name stay. Empty elements are skipped, even while an option waits for its
    // value, so "-h", "", "x.hlp" sets the help file to x.hlp. "--help me" is one element and
    // therefore an unrecognized option.
    const TokenCase cases[] = {
        {{"a b.txt"}, 1, "a b.txt", "oxe_h.hlp", nullptr, 0},
        {{"my notes.txt", "-m"}, 1, "my notes.txt", "oxe_h.hlp", nullptr, 1},
        {{" lead and trail "}, 1, " lead and trail ", "oxe_h.hlp", nullptr, 0},
        {{"tab\there.txt"}, 1, "tab\there.txt", "oxe_h.hlp", nullptr, 0},
        {{"-i", "my settings.ini"}, 1, nullptr, "oxe_h.hlp", "my settings.ini", 0},
        {{"-imy settings.ini"}, 1, nullptr, "oxe_h.hlp", "my settings.ini", 0},
        {{"-h", "a b.hlp", "x y.txt"}, 1, "x y.txt", "a b.hlp", nullptr, 0},
        {{"/h", "-m"}, 1, nullptr, "-m", nullptr, 0},
        {{"-i", "-m"}, 1, nullptr, "oxe_h.hlp", "-m", 0},
        {{"", "a.txt", ""}, 1, "a.txt", "oxe_h.hlp", nullptr, 0},
        {{"-h", "", "x.hlp"}, 1, nullptr, "x.hlp", nullptr, 0},
        {{"a.txt", "b c.txt"}, 0, "a.txt", "oxe_h.hlp", nullptr, 0},
        {{"-z", "a b", "c"}, 2, "a b", "oxe_h.hlp", nullptr, 0},
        {{"-"}, 0, nullptr, "oxe_h.hlp", nullptr, 0},
        {{"--help me"}, 2, nullptr, "oxe_h.hlp", nullptr, 0},
        {{"/srv/notes/new.txt"}, 1, "/srv/notes/new.txt", "oxe_h.hlp", nullptr, 0},
        {{"/m", "/tmp/x y.txt"}, 1, "/tmp/x y.txt", "oxe_h.hlp", nullptr, 1},
        {{"a.txt", "-h"}, 1, "a.txt", "oxe_h.hlp", nullptr, 0},
        // "--" ends the options; it is a value only where -h or -i waits for one.
        {{"--", "-dash.txt"}, 1, "-dash.txt", "oxe_h.hlp", nullptr, 0},
        {{"--", "--"}, 1, "--", "oxe_h.hlp", nullptr, 0},
        {{"--", "/m"}, 1, "/m", "oxe_h.hlp", nullptr, 0},
        {{"--", "--help"}, 1, "--help", "oxe_h.hlp", nullptr, 0},
        {{"-m", "--", "-i", "x.ini"}, 0, "-i", "oxe_h.hlp", nullptr, 1},
        {{"-i", "--", "a.txt"}, 1, "a.txt", "oxe_h.hlp", "--", 0},
        {{"-h", "--", "--", "-x.txt"}, 1, "-x.txt", "--", nullptr, 0},
        {{"a.txt", "--"}, 1, "a.txt", "oxe_h.hlp", nullptr, 0},
        {{"--", "", "b.txt"}, 1, "b.txt", "oxe_h.hlp", nullptr, 0},
    };
    start();
    const std::string default_ini = win->ini_path;
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(JoinArguments(c.arguments));
        resetParse(default_ini);
        expectParsed(c, win->parse_arguments(c.arguments), default_ini);
    }
}

TEST_F(CommandLine, MessagesShowTheArgumentsJoinedBySingleSpaces) {
    // The joining adds one space between arguments but leaves blanks inside them alone: "x  y.txt"
    // keeps both of its spaces in the message.
    const struct {
        std::vector<std::string> arguments;
        const char* text;
    } cases[] = {
        {{"a b.txt", "c d.txt"}, "Problem parsing cmd line: a b.txt c d.txt"},
        {{"-z", "x  y.txt"}, "Unrecognized option found: -z x  y.txt"},
        {{"-"}, "Problem parsing cmd line: -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The problem is reported during start-up, so a row needs a window of its own. The pair
        // runs inside the framework's own SetUp and TearDown, which keeps the calls balanced.
        TearDown();
        SetUp();
        ASSERT_EQ(chdir(dir.c_str()), 0);
        startArgs(c.arguments);
        std::vector<std::string> shown;
        // Other boxes may appear at start-up too; the title picks out those that report a command
        // line problem.
        for (auto& b : ui->boxes)
            if (b.title == "OXE Message") shown.push_back(b.text);
        // Comparing whole vectors checks the text and, at the same time, that exactly one such box
        // appeared.
        EXPECT_EQ(shown, std::vector<std::string>{c.text});
    }
}

TEST_F(CommandLine, FileAfterDoubleDashOpens) {
    writeFile("-dash.txt", "dash\r\n");
    // The argument is a relative name, so the directory has to be set before start-up. Afterwards
    // the editor holds the full path.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    startArgs({"--", "-dash.txt"});
    EXPECT_EQ(text(), "dash\r\n");
    EXPECT_EQ(std::string(ed->file_name), dir + "/-dash.txt");
    for (auto& b : ui->boxes) ADD_FAILURE() << "unexpected box " << b.title << ": " << b.text;
}

TEST_F(CommandLine, FileNameWithSpacesOpens) {
    std::string path = writeFile("a b.txt", "two words\r\n");
    startArgs({path});
    EXPECT_EQ(text(), "two words\r\n");
    char title[100];
    GetWindowText(win->HWindow, title, sizeof title);
    // The title shows the name without its directory, although the argument was the full path.
    EXPECT_STREQ(title, "a b.txt");
    for (auto& b : ui->boxes) ADD_FAILURE() << "unexpected box " << b.title << ": " << b.text;
}

// Opening a recent file in another folder makes that folder current: the settings file named
// relative to the start directory stays there.
TEST_F(CommandLine, RelativePathsAreTakenFromTheStartDirectory) {
    std::string other = dir + "/elsewhere";
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    writeFile("rel.ini", "[Settings]\r\nPrompt=0\r\n");
    writeFile("start.txt", "here\r\n");
    std::string far = writeFile("elsewhere/far.txt", "far\r\n");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // Both names are relative here. Start-up has to turn them into full paths at once, because the
    // menu command below changes the current directory.
    startArgs({"-i", "rel.ini", "start.txt"});
    EXPECT_EQ(std::string(win->ini_path), dir + "/rel.ini");
    EXPECT_EQ(text(), "here\r\n");
    EXPECT_EQ(std::string(ed->file_name), dir + "/start.txt");

    add_recent_file(ed, far.c_str());  // after start.txt, the first entry
    // Opening far.txt moves the process into its folder, as getcwd confirms. A settings path still
    // relative would from here on mean a file in that folder.
    win->WM_Menu(1);
    EXPECT_EQ(text(), "far\r\n");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), other);

    // The changed tab size gives the settings a value to look for. CanClose writes them, and
    // "Tab=5" has to turn up in the start directory while no rel.ini appears in the other one.
    ed->config.tab_size = 5;
    ASSERT_TRUE(win->CanClose());
    EXPECT_NE(read_all(dir + "/rel.ini").find("Tab=5"), std::string::npos);
    EXPECT_NE(access((other + "/rel.ini").c_str(), F_OK), 0);
}

TEST(AnswerWithoutWindow, HelpAndVersionOnStandardOutput) {
    // The call returns 0 when it has answered and -1 when there was nothing to answer. The first
    // of --help and --version wins. Neither counts where the parser would not read an option: as
    // the value of -h or -i, or after "--".
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* starts;  // what standard output starts with; null = nothing printed
    } cases[] = {
        {{"--help"}, 0, "Usage: oxe [-h helpfile] [-i inifile] [-m] [file]\n"},
        {{"--version"}, 0, "OXE Editor "},
        {{"a b.txt", "--version"}, 0, "OXE Editor "},
        {{"-m", "--help", "--version"}, 0, "Usage: "},
        {{"--version", "--help"}, 0, "OXE Editor "},
        {{"-hx.hlp", "--help"}, 0, "Usage: "},
        {{"-h", "--help"}, -1, nullptr},  // the help file named "--help"
        {{"-i", "--version"}, -1, nullptr},
        {{"--helpme"}, -1, nullptr},
        {{"-help"}, -1, nullptr},
        {{}, -1, nullptr},
        {{"--", "--help"}, -1, nullptr},  // the file named "--help"
        {{"-m", "--", "--version"}, -1, nullptr},
        {{"-i", "--", "--version"}, 0, "OXE Editor "},  // the settings file named "--"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(JoinArguments(c.arguments));
        testing::internal::CaptureStdout();
        int status = AnswerWithoutWindow(c.arguments);
        // Ending the capture gives standard output back before the checks, so their failure
        // messages are not swallowed.
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status);
        if (c.starts)
            EXPECT_EQ(out.substr(0, std::strlen(c.starts)), c.starts);
        else
            EXPECT_EQ(out, "");
    }
}

// A problem is told on standard error, as one line holding the box's text, before any display is
// tried; a line without a problem and an answered --help print nothing there.
TEST(AnswerWithoutWindow, ProblemsGoToStandardError) {
    // Each CR or LF inside an argument becomes a question mark, which keeps the report on one
    // line. The long row is cut after 229 bytes of arguments: "-", a space and 227 of the 400 x.
    // An answered --help silences the complaint about an earlier unknown option.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    } cases[] = {
        {{"--bogus"}, -1, "oxe: Unrecognized option found: --bogus\n"},
        {{"-z", "a.txt", "b.txt"}, -1, "oxe: Unrecognized option found: -z a.txt b.txt\n"},
        {{"a.txt", "b.txt"}, -1, "oxe: Problem parsing cmd line: a.txt b.txt\n"},
        {{"-"}, -1, "oxe: Problem parsing cmd line: -\n"},
        {{"two\nlines.txt", "x\r.txt"}, -1, "oxe: Problem parsing cmd line: two?lines.txt x?.txt\n"},
        {{"-", std::string(400, 'x')},
         -1,
         "oxe: Problem parsing cmd line: - " + std::string(227, 'x') + "\n"},
        {{"two\nlines.txt"}, -1, ""},
        {{"-m", "-i", "a.ini", "a.txt"}, -1, ""},
        {{"--", "-bogus"}, -1, ""},
        {{}, -1, ""},
        {{"--bogus", "--help"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(JoinArguments(c.arguments));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = AnswerWithoutWindow(c.arguments);
        std::string err = testing::internal::GetCapturedStderr();
        // The usage text is thrown away, but the call is still needed: a capture has to be ended
        // before the next row can start another.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(err, c.err);
    }
}

TEST(AnswerWithoutWindow, UsageNamesTheSettingsFileWithoutMakingIt) {
    // mkdtemp writes the chosen name over the X characters, so this has to be an array and not a
    // pointer to a literal.
    char templ[] = "/tmp/oxe-usage-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    std::string base = templ;
    // The directory named here does not exist. The usage text has to give the path below it
    // without creating it, which the access call at the end confirms.
    setenv("XDG_CONFIG_HOME", (base + "/cfg").c_str(), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(AnswerWithoutWindow({"--help"}), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Settings file: " + base + "/cfg/oxe/oxe.ini\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Help file:     "), std::string::npos);
    EXPECT_NE(out.find("-i inifile"), std::string::npos);
    EXPECT_NE(access((base + "/cfg").c_str(), F_OK), 0);  // nothing made
    rmdir(base.c_str());
}

TEST_F(CommandLine, IniFileLivesInTheSettingsDirectory) {
    start();
    std::string expected = dir + "/config/oxe/oxe.ini";
    // Without options the settings path is a full one, while the help file stays a bare name.
    EXPECT_EQ(std::string(win->ini_path), expected);
    EXPECT_STREQ(win->help_path, "oxe_h.hlp");
}

struct Reported {
    const char* line;
    const char* text;  // null = nothing shown
};

TEST_F(CommandLine, ProblemsAreReportedOnceAtStart) {
    const Reported cases[] = {
        {"", nullptr},
        {"-m", nullptr},
        {"-", "Problem parsing cmd line: -"},
        {"a.txt b.txt", "Problem parsing cmd line: a.txt b.txt"},
        {"-z a.txt b.txt", "Unrecognized option found: -z a.txt b.txt"},
        {"-H a.txt", "Unrecognized option found: -H a.txt"},
    };
    for (const Reported& c : cases) {
        SCOPED_TRACE(c.line);
        // Each start runs in a directory of its own, where the named files do not exist.
        TearDown();
        SetUp();
        ASSERT_EQ(chdir(dir.c_str()), 0);
        start(c.line);
        // Whole boxes are kept, not just their texts, since style and owner are checked as well.
        std::vector<ScriptedInteraction::Box> shown;
        for (auto& b : ui->boxes)
            if (b.title == "OXE Message") shown.push_back(b);
        if (!c.text) {
            EXPECT_TRUE(shown.empty());
            // A quiet row ends here; the checks below index shown[0], which needs one element.
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.text);
        EXPECT_EQ(shown[0].style, static_cast<UINT>(MB_OK));
        EXPECT_EQ(shown[0].owner, win->HWindow);
    }
}

TEST_F(CommandLine, LongLinesAreCutInTheMessage) {
    std::string line = "- " + std::string(400, 'x');
    start(line);
    ASSERT_FALSE(ui->boxes.empty());
    const std::string& t = ui->boxes[0].text;
    // The message is cut to 255 characters in total: the prefix has 26, which leaves 229 for the
    // arguments.
    EXPECT_EQ(t.size(), std::strlen("Problem parsing cmd line: ") + 229);
    EXPECT_EQ(t.substr(0, 28), "Problem parsing cmd line: - ");

    TearDown();
    SetUp();
    line = "-z a b " + std::string(400, 'y');
    start(line);
    ASSERT_FALSE(ui->boxes.empty());
    // This prefix is one character longer, 27, so one less of the line fits: 27 + 228 = 255.
    EXPECT_EQ(ui->boxes[0].text.size(), std::strlen("Unrecognized option found: ") + 228);
}

TEST_F(CommandLine, AllocationFailuresFallBack) {
    // The window is started with the working copier; the failing one is swapped in just for the
    // parses below.
    start();
    auto failing = [](const char*) -> char* { return nullptr; };
    cmdline_copy = failing;
    std::string line = "-h x.hlp -i y.ini";
    // A failed copy makes the result 0. The help path then reads as its default, and the settings
    // path falls back to the bare "oxe.ini" instead of the full default path.
    EXPECT_EQ(win->parseCmdLine(&line[0]), 0);
    EXPECT_STREQ(win->help_path, "oxe_h.hlp");
    EXPECT_STREQ(win->ini_path, "oxe.ini");
    line = "a.txt";
    EXPECT_EQ(win->parseCmdLine(&line[0]), 0);
    // A file whose name could not be copied does not count as given.
    EXPECT_EQ(win->file_given, 0);
    cmdline_copy = [](const char* s) -> char* {
        char* p = new (std::nothrow) char[std::strlen(s) + 1];
        std::strcpy(p, s);
        return p;
    };
    std::vector<std::string> texts;
    for (auto& b : ui->boxes)
        if (b.title == "Message Dispatched") {
            texts.push_back(b.text);
            EXPECT_EQ(b.style, static_cast<UINT>(MB_ICONHAND));
            EXPECT_EQ(b.owner, nullptr);
        }
    // One box appears for each failed copy, in the order of the options on the line, and none of
    // them has an owner window.
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Unable to allocate for help_path", "Unable to allocate for ini_path",
                                        "Unable to allocate for initial filename"}));
}

TEST_F(CommandLine, WindowIsSetUpAsStated) {
    start();
    char title[100];
    GetWindowText(win->HWindow, title, sizeof title);
    EXPECT_STREQ(title, "OXE Editor");
    EXPECT_STREQ(win->GetClassName(), "Medit_Win");
    EXPECT_EQ(win->Attr.X, 50);
    EXPECT_EQ(win->Attr.Y, 50);
    EXPECT_EQ(win->Attr.W, 550);
    EXPECT_EQ(win->Attr.H, 400);
    // The mask asks that these bits are set; further style bits may be set as well.
    EXPECT_EQ(win->Attr.Style & 0x80CC0000u, 0x80CC0000u);
    EXPECT_EQ(win->sr_settings.confirm, 1);
    EXPECT_EQ(win->sr_dialog, nullptr);
    EXPECT_STREQ(win->mode_canvas->GetText(), "Command");
    EXPECT_EQ(win->chunk_canvas->GetText(), nullptr);
    EXPECT_NE(ed->text_handle, nullptr);
    EXPECT_EQ(ed->GetId(), 100);
    EXPECT_FALSE(ed->IsModified());

    HMENU sys = GetSystemMenu(win->HWindow, FALSE);
    char item[40];
    GetMenuString(sys, 0, item, sizeof item, MF_BYPOSITION);
    EXPECT_STREQ(item, "&Lower");
    EXPECT_EQ(GetMenuItemID(sys, 0), 0x401u);
}

TEST_F(CommandLine, MenuBarHasEveryItem) {
    start();
    struct Item {
        int popup;
        int id;
        const char* text;
    };
    // Items are looked up by command id inside their popup, so the order of the rows proves
    // nothing about the order in the menu. The texts include the tab and the key shown after it.
    const Item items[] = {
        {0, 101, " &New File...    \t:e"},
        {0, 102, " &Open File...\t:e"},
        {0, 103, " &Save   \t:w"},
        {0, 104, " S&ave As...\t:w"},
        {0, 128, " &Print..."},
        {0, 105, " E&xit\t:q"},
        {1, 106, "&Undo\tu"},
        {1, 108, "&Copy Selection\tyy"},
        {1, 109, "&Paste\tp"},
        {1, 107, "Cu&t Selection\tdd"},
        {1, 112, "Foreward &Search...\t/"},
        {1, 113, "&Backward Search...\t?"},
        {1, 114, "&Next Search\tn"},
        {1, 115, "P&revious Search\tN"},
        {1, 127, "Search &and Replace\t:g"},
        {2, 110, "&Command Mode\tEsc"},
        {2, 111, "&Insert Mode\ti"},
        {2, 123, "&Next Chunk"},
        {2, 124, "&Previous Chunk"},
        {2, 125, "&Goto Chunk..."},
        {2, 130, "&Top of Chunk\t^Home"},
        {2, 131, "&Bottom of Chunk\t^End"},
        {2, 126, "&Split Current Chunk"},
        {2, 129, "&Remove Current Chunk"},
        {3, 116, "&Font...\tF"},
        {3, 117, "&Colors..."},
        {3, 118, "&Settings...\t:s"},
        {3, 119, "C&lear buffers"},
        {3, 132, "&Diagnostics"},
        {4, 120, "&Contents...\tF1"},
        {4, 121, "&Index..."},
        {4, 122, "&About OXE..."},
    };
    HMENU bar = GetMenu(win->HWindow);
    ASSERT_EQ(GetMenuItemCount(bar), 5);
    for (const Item& it : items) {
        SCOPED_TRACE(it.id);
        char buf[64];
        HMENU popup = GetSubMenu(bar, it.popup);
        ASSERT_NE(popup, nullptr);
        ASSERT_GT(GetMenuString(popup, static_cast<UINT>(it.id), buf, sizeof buf, MF_BYCOMMAND), 0);
        EXPECT_STREQ(buf, it.text);
    }
    // Command Mode starts with its check mark, in step with the mode display, which begins as
    // "Command".
    EXPECT_EQ(GetMenuState(GetSubMenu(bar, 2), 110, MF_BYCOMMAND) & MF_CHECKED,
              static_cast<UINT>(MF_CHECKED));
    // The File menu ends with a separator after Exit.
    HMENU file = GetSubMenu(bar, 0);
    EXPECT_EQ(GetMenuState(file, static_cast<UINT>(GetMenuItemCount(file) - 1), MF_BYPOSITION) & MF_SEPARATOR,
              static_cast<UINT>(MF_SEPARATOR));
}

TEST_F(CommandLine, NamedFileIsLoadedAtTheTop) {
    std::string body;
    // 300 lines are more than the window shows, so a view left at the end of the text would be
    // noticed.
    for (int i = 0; i < 300; ++i) body += "line " + std::to_string(i) + "\r\n";
    std::string path = writeFile("start.txt", body);
    start(path);
    // EXPECT_TRUE on the comparison keeps a failure from printing both long texts.
    EXPECT_TRUE(text() == body) << "text not loaded";
    EXPECT_EQ(caret(), 0);
    EXPECT_EQ(ed->GetFirstVisibleLine(), 0);
    EXPECT_EQ(ed->global_storage(), 1);
    char title[100];
    GetWindowText(win->HWindow, title, sizeof title);
    EXPECT_STREQ(title, "start.txt");
    for (auto& b : ui->boxes) ADD_FAILURE() << "unexpected box " << b.title << ": " << b.text;
}

}  // namespace
