// Working directory and paths: the parents prefix, the path form handed to the file system,
// the single drive, validating and changing to a directory, and the Open dialog that then
// starts in the working directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/status_canvas.h"
#include "editor/editor.h"
#include "platform/file_identity.h"
#include "platform/interaction.h"
#include "platform/window.h"
#include "store/paths.h"
#include "support/main_fixture.h"

namespace {

const UINT kStop = MB_OK | MB_ICONSTOP;

// A temporary directory tree; the current directory is put back and the tree removed after.
class PathTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.path.empty());
        base = real_path(temp_.path);
    }

    // Makes a directory this many levels below the root (base's own levels included) and
    // makes it current.
    void goToDepth(int depth) {
        int have = levels(base);
        ASSERT_GE(depth, have);
        std::string p = base;
        for (int i = have; i < depth; ++i) {
            p += "/d" + std::to_string(i);
            mkdir(p.c_str(), 0755);
        }
        ASSERT_EQ(chdir(p.c_str()), 0) << p;
        ASSERT_EQ(levels(current_dir()), depth);
    }

    static int levels(const std::string& path) {
        int n = 0;
        for (size_t i = 0; i < path.size(); ++i)
            if (path[i] != '/' && (i == 0 || path[i - 1] == '/')) ++n;
        return n;
    }

    static std::string fixed(const char* path) {
        std::unique_ptr<char[]> f(fixup_path(path));
        return f ? f.get() : "(null)";
    }

    static std::string ups(int n) {  // n steps up in the program's form
        std::string s;
        for (int i = 0; i < n; ++i) s += i ? "//.." : "..";
        return s;
    }

    std::string base;

private:
    TempDir temp_{"oxe-path"};
    CwdGuard back_;  // goes first: the tree is removed from outside it
};

// ---------------------------------------------------------------------------------------------
// The parents prefix

TEST_F(PathTest, ParentsPrefixHasOneStepUpPerLevel) {
    ASSERT_EQ(chdir("/"), 0);
    char out[100];
    EXPECT_EQ(prepend_parents(out, sizeof out), 1);
    EXPECT_STREQ(out, ".");
    for (int depth = levels(base); depth <= levels(base) + 3; ++depth) {
        SCOPED_TRACE(depth);
        goToDepth(depth);
        std::string want = ups(depth);
        EXPECT_EQ(prepend_parents(out, sizeof out), static_cast<int>(want.size()));
        EXPECT_EQ(std::string(out), want);
    }
}

TEST_F(PathTest, ParentsPrefixThatDoesNotFitIsRefused) {
    goToDepth(3);
    char out[64];
    const std::string want = "..//..//..";
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(prepend_parents(out, 2), -1);
    EXPECT_EQ(out[0], 0);  // emptied, nothing written past it
    EXPECT_EQ(out[1], 'z');
    EXPECT_EQ(prepend_parents(out, static_cast<int>(want.size())), -1);
    EXPECT_EQ(prepend_parents(out, static_cast<int>(want.size()) + 1), static_cast<int>(want.size()));
    EXPECT_EQ(std::string(out), want);
    EXPECT_EQ(prepend_parents(nullptr, 10), -1);
    EXPECT_EQ(prepend_parents(out, 0), -1);
    EXPECT_EQ(prepend_parents(out, -5), -1);
}

// The single dot at the root needs its byte too.
TEST_F(PathTest, ParentsPrefixAtTheRootNeedsTwoBytes) {
    ASSERT_EQ(chdir("/"), 0);
    char out[2] = {'z', 'z'};
    EXPECT_EQ(prepend_parents(out, 1), -1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(prepend_parents(out, 2), 1);
    EXPECT_STREQ(out, ".");
}

// ---------------------------------------------------------------------------------------------
// The path form

TEST_F(PathTest, FixupDoublesSeparatorsAndDropsTrailingOnes) {
    goToDepth(2);
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"/proj/src", "..//..//proj//src"},
        {"proj/src/", "proj//src"},
        {"proj/src", "proj//src"},
        {"proj//src", "proj//src"},  // a doubled separator stays doubled
        {"proj///src", "proj////src"},
        {"a", "a"},
        {"ab/", "ab"},
        {"a/", "a/"},  // trailing separators go only while more than two characters remain
        {"a//", "a/"},
        {"", ""},
        {"../up/", "..//up"},
        {"/", "..//.."},
    };
    for (const Case& c : cases) EXPECT_EQ(fixed(c.in), c.out) << c.in;
    EXPECT_EQ(fixup_path(nullptr), nullptr);
}

TEST_F(PathTest, FixupOfARootPathAtTheRoot) {
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(fixed("/proj/src"), ".//proj//src");
    EXPECT_EQ(fixed("/"), "./");
}

// The parents prefix may take nearly all of the room kept for it; the rest of the path still fits.
TEST_F(PathTest, FixupOfALongPrefixAndADeepPath) {
    goToDepth(16);
    EXPECT_EQ(fixed("/a/b/c/d"), ups(16) + "//a//b//c//d");
    EXPECT_EQ(fixed("/a/b/c/d/"), ups(16) + "//a//b//c//d");
}

TEST_F(PathTest, FixupFailsWhenTheParentsPrefixDoesNotFit) {
    // A path of length L leaves 2 L + 49 characters for the prefix; 14 levels need 54.
    goToDepth(13);
    EXPECT_EQ(fixed("/"), ups(13));
    goToDepth(14);
    EXPECT_EQ(fixed("/"), "(null)");
    EXPECT_EQ(fixed("/ab"), ups(14) + "//ab");
}

// The converted path reaches the same directory.
TEST_F(PathTest, FixedPathNamesTheSameDirectory) {
    std::string target = base + "/t/u";
    ASSERT_EQ(std::system(("mkdir -p '" + target + "'").c_str()), 0);
    goToDepth(levels(base) + 2);
    std::string f = fixed(target.c_str());
    EXPECT_EQ(f.compare(0, 2, ".."), 0) << f;
    EXPECT_EQ(real_path(f), target);
}

// ---------------------------------------------------------------------------------------------
// The drive

TEST_F(PathTest, TheOnlyDriveIsTheFirst) {
    EXPECT_EQ(my_setdisk(0), 0);
    for (int d : {1, 2, 25, -1, 26}) EXPECT_EQ(my_setdisk(d), -1) << d;
}

// ---------------------------------------------------------------------------------------------
// Validating and changing the working directory

class WorkingDir : public MainWindowFixture {
protected:
    int change(const std::string& path, int is_file, int mode, HWND focus = nullptr, int max_len = 71) {
        std::string copy = path;
        return ed->change_working_dir(&copy[0], max_len, focus, is_file, mode);
    }

    void mkdirs(const std::string& rel) {
        ASSERT_EQ(std::system(("mkdir -p '" + tempPath(rel) + "'").c_str()), 0);
    }

    std::string fixedShown(const std::string& dirWithSep) {
        std::unique_ptr<char[]> f(fixup_path(dirWithSep.c_str()));
        return f ? f.get() : "";
    }

    CwdGuard back_;
};

TEST_F(WorkingDir, AnExistingDirectoryArmsTheFlagAndLeavesTheCurrentDirectory) {
    start();
    mkdirs("work/src");
    std::string before = current_dir();
    for (const std::string& path : {tempPath("work/src"), tempPath("work/src/"), tempPath("work")}) {
        SCOPED_TRACE(path);
        ed->config.use_working_dir = 0;
        EXPECT_EQ(change(path, 0, 0), 1);
        EXPECT_EQ(ed->config.use_working_dir, 1);
        EXPECT_EQ(current_dir(), before);
    }
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(ui->beeps, 0);
    EXPECT_STREQ(ed->config.working_dir, "EMPTY");  // validating stores nothing
}

TEST_F(WorkingDir, ModeTwoMakesTheDirectoryCurrent) {
    start();
    mkdirs("work/src");
    ed->config.use_working_dir = 0;
    EXPECT_EQ(change(tempPath("work/src"), 0, 2), 1);
    EXPECT_EQ(current_dir(), real_path(tempPath("work/src")));
    EXPECT_EQ(ed->config.use_working_dir, 1);
    EXPECT_STREQ(ed->config.working_dir, "EMPTY");

    // A relative directory is taken from the current one.
    mkdirs("work/src/deeper");
    EXPECT_EQ(change("deeper", 0, 2), 1);
    EXPECT_EQ(current_dir(), real_path(tempPath("work/src/deeper")));
    EXPECT_EQ(change("..", 0, 2), 1);
    EXPECT_EQ(current_dir(), real_path(tempPath("work/src")));
    EXPECT_EQ(change("/", 0, 2), 1);
    EXPECT_EQ(current_dir(), "/");
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(WorkingDir, AFileNameGivesItsDirectory) {
    start();
    mkdirs("proj");
    std::string file = writeFile("proj/main.c", "x");
    EXPECT_EQ(change(file, 1, 2), 1);
    EXPECT_EQ(current_dir(), real_path(tempPath("proj")));
    // The file need not exist, its directory must.
    EXPECT_EQ(change(tempPath("proj/absent.c"), 1, 0), 1);
    // A bare file name has no directory part: nothing to do, nothing said.
    ed->config.use_working_dir = 0;
    EXPECT_EQ(change("main.c", 1, 2), 0);
    EXPECT_EQ(ed->config.use_working_dir, 0);
    EXPECT_EQ(current_dir(), real_path(tempPath("proj")));
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(ui->beeps, 0);
}

TEST_F(WorkingDir, AMissingDirectoryIsReported) {
    start();
    writeFile("plain.txt", "x");
    struct Case {
        std::string path;
        int is_file;
        std::string dirPart;  // what is converted for the message
    };
    const Case cases[] = {
        {tempPath("nothere"), 0, tempPath("nothere/")},
        {tempPath("nothere/sub/"), 0, tempPath("nothere/sub//")},
        {tempPath("plain.txt"), 0, tempPath("plain.txt/")},  // a file is no directory
        {tempPath("nothere/file.c"), 1, tempPath("nothere/")},
        {"relative/missing", 0, "relative/missing/"},
    };
    std::string before = current_dir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ui->boxes.clear();
        ui->beeps = 0;
        ed->config.use_working_dir = 0;
        EXPECT_EQ(change(c.path, c.is_file, 2), 0);
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes[0].text, "Unable to change directory to\n" + fixedShown(c.dirPart));
        EXPECT_EQ(ui->boxes[0].title, "Error");
        EXPECT_EQ(ui->boxes[0].style, kStop);
        EXPECT_EQ(ui->beeps, 1);
        EXPECT_EQ(ed->config.use_working_dir, 0);
        EXPECT_EQ(current_dir(), before);
    }
    // The message shows the converted path: from the current directory, separators doubled.
    const std::string first = fixedShown(tempPath("nothere/"));
    EXPECT_EQ(first.compare(0, 4, "..//"), 0) << first;
    EXPECT_EQ(first.substr(first.size() - 9), "//nothere");
}

TEST_F(WorkingDir, AfterAMessageTheFocusGoesWhereAsked) {
    start();
    HWND target = win->mode_canvas->HWindow;
    ASSERT_NE(GetFocus(), target);
    EXPECT_EQ(change(tempPath("nothere"), 0, 0, target), 0);
    ASSERT_EQ(ui->boxes.size(), 1u);
    PumpMessages();
    EXPECT_EQ(GetFocus(), target);
}

TEST_F(WorkingDir, APathThatCannotBeConvertedIsReported) {
    start();
    // Fourteen levels down the parents of the root no longer fit the room kept for them.
    std::string deep = dir;
    while (std::count(deep.begin(), deep.end(), '/') < 14) deep += "/d";
    ASSERT_EQ(std::system(("mkdir -p '" + deep + "'").c_str()), 0);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    ed->config.use_working_dir = 0;
    EXPECT_EQ(change("/", 0, 2), 0);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Failed to fixup path string");
    EXPECT_EQ(ui->boxes[0].title, "Error");
    EXPECT_EQ(ui->boxes[0].style, kStop);
    EXPECT_EQ(ui->beeps, 1);
    EXPECT_EQ(ed->config.use_working_dir, 0);
    EXPECT_EQ(current_dir(), real_path(deep));
}

TEST_F(WorkingDir, NoPathOrNoRoomIsRefusedSilently) {
    start();
    ed->config.use_working_dir = 0;
    EXPECT_EQ(ed->change_working_dir(nullptr, 71, nullptr, 0, 0), 0);
    EXPECT_EQ(change(dir, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(change(dir, 0, 0, nullptr, -1), 0);
    EXPECT_EQ(ed->config.use_working_dir, 0);
    EXPECT_TRUE(ui->boxes.empty());
}

// A directory that cannot be entered is not reported as the new current directory.
TEST_F(WorkingDir, ADirectoryThatCannotBeEnteredIsReported) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
    start();
    mkdirs("locked");
    ASSERT_EQ(chmod(tempPath("locked").c_str(), 0600), 0);
    std::string before = current_dir();
    ed->config.use_working_dir = 0;
    EXPECT_EQ(change(tempPath("locked"), 0, 2), 0);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Unable to change directory to\n" + fixedShown(tempPath("locked/")));
    EXPECT_EQ(ed->config.use_working_dir, 0);
    EXPECT_EQ(current_dir(), before);
    chmod(tempPath("locked").c_str(), 0755);
}

// ---------------------------------------------------------------------------------------------
// The file dialogs start in the working directory once it is armed

TEST_F(WorkingDir, TheOpenDialogThenStartsInTheWorkingDirectory) {
    start();
    mkdirs("work");
    std::string work = tempPath("work");
    std::strcpy(ed->config.working_dir, work.c_str());
    ed->config.use_working_dir = 0;
    ASSERT_EQ(change(work, 0, 0), 1);
    ui->cancelFile();
    menu(CM_OPEN);
    ASSERT_EQ(ui->fileRequests.size(), 1u);
    EXPECT_EQ(ui->fileRequests.back().initialDir, work);
    EXPECT_EQ(ed->config.use_working_dir, 0);  // used up
    ui->cancelFile();
    menu(CM_OPEN);
    EXPECT_EQ(ui->fileRequests.back().initialDir, "");
}

// The configured directory is validated at start-up and arms the first dialog.
TEST_F(WorkingDir, AConfiguredDirectoryIsTakenAtStartUp) {
    mkdirs("conf");
    std::string work = tempPath("conf");
    writeIni("[Settings]\nWorking_dir=" + work + "\n");
    start();
    EXPECT_EQ(std::string(ed->config.working_dir), work);
    EXPECT_TRUE(ui->boxes.empty());
    ui->cancelFile();
    menu(CM_OPEN);
    EXPECT_EQ(ui->fileRequests.back().initialDir, work);
}

TEST_F(WorkingDir, AMissingConfiguredDirectoryIsReportedAndDropped) {
    std::string work = tempPath("gone");
    writeIni("[Settings]\nWorking_dir=" + work + "\n");
    start();
    EXPECT_STREQ(ed->config.working_dir, "EMPTY");
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Unable to change directory to\n" + fixedShown(work + "/"));
    EXPECT_EQ(ui->boxes[0].title, "Error");
    ui->cancelFile();
    menu(CM_OPEN);
    EXPECT_EQ(ui->fileRequests.back().initialDir, "");
}

}  // namespace

// A file's identity tells a rewrite in place, a replacement under the same name and a missing
// file from the file as it was read; a symbolic link leads to its target.
TEST(FileIdentity, TellsChangedReplacedAndMissingFiles) {
    TempDir dir;
    std::string name = dir.write("a.txt", "one\r\n");
    file_identity read = file_identity_of(name.c_str());
    ASSERT_TRUE(read.exists);
    EXPECT_EQ(read.size, 5);
    EXPECT_TRUE(same_file_state(read, file_identity_of(name.c_str())));

    ASSERT_EQ(symlink(name.c_str(), dir.file("link").c_str()), 0);
    EXPECT_TRUE(same_file_state(read, file_identity_of(dir.file("link").c_str())));

    write_all(name, "one two\r\n");  // rewritten in place: the size differs
    EXPECT_FALSE(same_file_state(read, file_identity_of(name.c_str())));

    read = file_identity_of(name.c_str());
    std::string other = dir.write("b.txt", "one two\r\n");
    ASSERT_EQ(rename(other.c_str(), name.c_str()), 0);  // replaced: same size, new inode
    EXPECT_FALSE(same_file_state(read, file_identity_of(name.c_str())));

    // Rewritten with the same size, its modification time put back: the status change tells.
    read = file_identity_of(name.c_str());
    struct stat before;
    ASSERT_EQ(stat(name.c_str(), &before), 0);
    usleep(20000);
    write_all(name, "ONE TWO\r\n");
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
    file_identity restored = file_identity_of(name.c_str());
    EXPECT_EQ(restored.size, read.size);
    EXPECT_EQ(restored.mtime_ns, read.mtime_ns);
    EXPECT_FALSE(same_file_state(read, restored));
    // An identity kept without the status change time (a journal's) still compares the rest.
    file_identity kept = restored;
    kept.ctime_ns = 0;
    EXPECT_TRUE(same_file_state(kept, restored));

    ASSERT_EQ(unlink(name.c_str()), 0);
    file_identity gone = file_identity_of(name.c_str());
    EXPECT_FALSE(gone.exists);
    EXPECT_FALSE(same_file_state(read, gone));
    EXPECT_TRUE(same_file_state(gone, file_identity_of(dir.file("never").c_str())));
}
