// Private profile files and the settings directory.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/private_profile.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

// Calls GetPrivateProfileString and hands back the text as a std::string, with the raw return
// value going through result when that is not null. A size of zero or less is passed on unchanged,
// but the text then comes back empty, because no terminator can be expected in the buffer.
std::string getString(const char* section, const char* key, const char* def, const std::string& file,
                      int size = 256, int* result = nullptr) {
    // At least one byte is allocated so that data() points to something even for size 0. The '#'
    // filler makes text that was never written show up as a mismatch.
    std::vector<char> buf(static_cast<std::size_t>(size > 0 ? size : 1), '#');
    int n = GetPrivateProfileString(section, key, def, buf.data(), size, file.c_str());
    if (result) *result = n;
    return size > 0 ? std::string(buf.data()) : std::string();
}

// Each odd line serves a test: blanks around a value, matched and mismatched quotes, numbers
// beyond the range of int, a commented key, a line without '=', and a second section whose name
// differs only in case. Several tests build their expected file by editing a copy of this text, so
// a change here must keep the substrings they search for.
const char kSample[] =
    "; settings of the editor\n"
    "\n"
    "[Settings]\n"
    "Tab=4\n"
    "  Working_dir =  C:\\WORK   \n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "Mismatch=\"abc'\n"
    "Empty=\n"
    "Negative=-144\n"
    "Mixed=12abc\n"
    "Letters=abc\n"
    "Minus=-\n"
    "Big=99999999999\n"
    "Small=-99999999999\n"
    "Plus=+5\n"
    ";Commented=1\n"
    "NoEquals\n"
    "Eq=a=b\n"
    "\n"
    "[ Key Codes ]\n"
    "Right arrow=21823489\n"
    "\n"
    "[settings]\n"
    "Tab=9\n"
    "Late=1\n";

// Fixture that starts each test with a fresh sample file in a directory of its own. GoogleTest
// builds a new fixture object per test, so a write in one test cannot leak into the next.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ini = dir.file("oxe.ini");
        write_all(ini, kSample);
    }
    TempDir dir{"oxe-profile"};
    std::string ini;
};

// One string lookup: the arguments to pass, the text expected and the count expected. The size is
// that of the buffer and includes room for the terminating zero; the result does not count that
// zero.
struct StringCase {
    const char* section;
    const char* key;
    const char* def;
    int size;
    const char* expect;
    int result;
};

// Joining the fixture with WithParamInterface gives every parameter its own newly written sample
// file.
class ProfileRead : public ProfileTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(ProfileRead, String) {
    const StringCase& c = GetParam();
    // Starts at -1 so that an expected count of 0 can only come from the call itself.
    int n = -1;
    EXPECT_EQ(getString(c.section, c.key, c.def, ini, c.size, &n), c.expect);
    EXPECT_EQ(n, c.result);
}

// Blanks around a value are trimmed, then one matching pair of quotes is removed, so "  spaced  "
// keeps its inner blanks and counts 2+6+2=10. A mismatched pair stays as text. A key that exists
// with no value gives the empty string, not the default. Values and defaults are both cut to
// size-1 characters: size 3 turns C:\WORK into "C:" with result 2, and size 4 turns the default
// abcdef into "abc" with result 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    ::testing::Values(StringCase{"Settings", "Tab", "8", 256, "4", 1},
                      StringCase{"SETTINGS", "tab", "8", 256, "4", 1},  // first section of that name
                      StringCase{"Settings", "Working_dir", "EMPTY", 256, "C:\\WORK", 7},
                      StringCase{"Settings", "Quoted", "", 256, "  spaced  ", 10},
                      StringCase{"Settings", "Single", "", 256, "x", 1},
                      StringCase{"Settings", "Mismatch", "", 256, "\"abc'", 5},
                      StringCase{"Settings", "Empty", "dflt", 256, "", 0},
                      StringCase{"Settings", "Eq", "", 256, "a=b", 3},
                      StringCase{"Settings", "Absent", "dflt", 256, "dflt", 4},
                      StringCase{"Settings", "Absent", nullptr, 256, "", 0},
                      StringCase{"Nowhere", "Tab", "dflt", 256, "dflt", 4},
                      StringCase{"Settings", "Commented", "no", 256, "no", 2},
                      StringCase{"Settings", ";Commented", "no", 256, "no", 2},
                      StringCase{"Settings", "NoEquals", "no", 256, "no", 2},
                      StringCase{"Settings", "Late", "no", 256, "no", 2},  // only in the second [settings]
                      StringCase{"key codes", "RIGHT ARROW", "DEFAULT", 32, "21823489", 8},
                      StringCase{"Settings", "Working_dir", "", 3, "C:", 2},
                      StringCase{"Settings", "Working_dir", "", 1, "", 0},
                      StringCase{"Settings", "Absent", "abcdef", 4, "abc", 3}));

// A file that cannot be found behaves like one without the key: the caller's default comes back,
// and the string form still reports its length.
TEST_F(ProfileTest, MissingFileGivesTheDefault) {
    int n = -1;
    EXPECT_EQ(getString("Settings", "Tab", "8", dir.file("none.ini"), 256, &n), "8");
    EXPECT_EQ(n, 1);
    EXPECT_EQ(GetPrivateProfileInt("Settings", "Tab", 8, dir.file("none.ini").c_str()), 8u);
}

// With size 0 there is no room even for a terminator, so nothing may be stored and the count is 0.
TEST_F(ProfileTest, ZeroSizeBufferIsLeftAlone) {
    char buf[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(GetPrivateProfileString("Settings", "Tab", "8", buf, 0, ini.c_str()), 0);
    EXPECT_EQ(buf[0], '#');
}

struct IntCase {
    const char* section;
    const char* key;
    int def;
    int expect;
};

// Same arrangement as ProfileRead, for the integer lookup.
class ProfileReadInt : public ProfileTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(ProfileReadInt, Integer) {
    const IntCase& c = GetParam();
    // The function returns an unsigned value, so the cast is needed to compare negative results:
    // -144 comes back as a large unsigned number and turns into -144 again.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt(c.section, c.key, c.def, ini.c_str())), c.expect);
}

// The default is used only when the key or section is absent. A key that is present but has no
// leading number gives 0, as Letters, Empty, Minus and Plus show; a leading '+' is not accepted as
// a sign. Digits are read up to the first other character, so 12abc gives 12, and values out of
// range stop at INT_MAX or INT_MIN.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileReadInt,
    ::testing::Values(IntCase{"Settings", "Tab", 8, 4}, IntCase{"settings", "TAB", 8, 4},
                      IntCase{"Settings", "Negative", 0, -144}, IntCase{"Settings", "Mixed", 7, 12},
                      IntCase{"Settings", "Letters", 7, 0}, IntCase{"Settings", "Empty", 7, 0},
                      IntCase{"Settings", "Minus", 7, 0}, IntCase{"Settings", "Plus", 7, 0},
                      IntCase{"Settings", "Big", 7, INT_MAX}, IntCase{"Settings", "Small", 7, INT_MIN},
                      IntCase{"Settings", "Absent", 7, 7}, IntCase{"Settings", "Absent", -144, -144},
                      IntCase{"Nowhere", "Tab", 3, 3}, IntCase{"Key Codes", "Right arrow", 0, 21823489}));

// A null key lists the keys of a section, and a null section lists the section names. Each name
// ends with a zero and one more zero closes the list.
TEST_F(ProfileTest, ListsKeysAndSections) {
    std::string file = dir.file("small.ini");
    write_all(file, "[One]\na=1\n;c=3\nbb=2\n[Two]\n");
    char buf[64];
    // The filler proves that the closing zeros were really stored and were not in the buffer
    // beforehand.
    std::memset(buf, '#', sizeof buf);
    // The commented line ;c=3 is not listed. The count covers the names with their own zeros but
    // not the closing one: "a" and "bb" give 2+3=5.
    int n = GetPrivateProfileString("one", nullptr, "", buf, sizeof buf, file.c_str());
    EXPECT_EQ(n, 5);
    EXPECT_EQ(std::string(buf, 6), std::string("a\0bb\0\0", 6));
    n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, file.c_str());
    EXPECT_EQ(n, 8);
    EXPECT_EQ(std::string(buf, 9), std::string("One\0Two\0\0", 9));
    // Cut short: ends with two zeros, result size - 2.
    std::memset(buf, '#', sizeof buf);
    // Two of the 6 bytes are kept for the closing zeros, which leaves 4 for names. "One" and its
    // zero fill those exactly, so nothing of "Two" remains.
    n = GetPrivateProfileString(nullptr, nullptr, "", buf, 6, file.c_str());
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::string(buf, 6), std::string("One\0T\0", 6).substr(0, 4) + std::string("\0\0", 2));
    // A section without keys gives an empty list: count 0 and a zero in the first byte.
    n = GetPrivateProfileString("Two", nullptr, "", buf, sizeof buf, file.c_str());
    EXPECT_EQ(n, 0);
    EXPECT_EQ(buf[0], 0);
}

// Writing ----------------------------------------------------------------------------------

TEST_F(ProfileTest, FirstWriteCreatesFileAndSection) {
    std::string file = dir.file("new.ini");
    EXPECT_EQ(WritePrivateProfileString("Settings", "Tab", "8", file.c_str()), TRUE);
    EXPECT_EQ(read_all(file), "[Settings]\nTab=8\n");
    EXPECT_EQ(WritePrivateProfileString("Settings", "Prompt", "1", file.c_str()), TRUE);
    EXPECT_EQ(WritePrivateProfileString("Colors", "Background", "000000", file.c_str()), TRUE);
    // Settings is no longer the last section at this point, so the new key has to be inserted
    // under Prompt, before the blank line that separates it from [Colors].
    EXPECT_EQ(WritePrivateProfileString("Settings", "Autoindent", "0", file.c_str()), TRUE);
    EXPECT_EQ(read_all(file), "[Settings]\nTab=8\nPrompt=1\nAutoindent=0\n\n[Colors]\nBackground=000000\n");
    EXPECT_EQ(getString("Colors", "Background", "", file), "000000");
    EXPECT_EQ(GetPrivateProfileInt("Settings", "Prompt", 7, file.c_str()), 1u);
}

// Section and key are matched without regard to case. The section header keeps its spelling, while
// the key line is rewritten with the caller's spelling, so Tab=4 becomes tab=2.
TEST_F(ProfileTest, ReplacesInPlaceAndKeepsEverythingElse) {
    EXPECT_EQ(WritePrivateProfileString("SETTINGS", "tab", "2", ini.c_str()), TRUE);
    std::string expect = kSample;
    // find returns the first match, which lies in the first [Settings] section; the later section
    // holds Tab=9 and does not match.
    expect.replace(expect.find("Tab=4\n"), 6, "tab=2\n");
    EXPECT_EQ(read_all(ini), expect);
    EXPECT_EQ(GetPrivateProfileInt("Settings", "Tab", 8, ini.c_str()), 2u);
    // The second [settings] section is untouched.
    EXPECT_NE(read_all(ini).find("[settings]\nTab=9\nLate=1\n"), std::string::npos);
}

// The new line is placed directly under the last key, not at the end of the section's text, so the
// blank line before the next header stays where it was.
TEST_F(ProfileTest, NewKeyGoesAfterTheSectionsLastKey) {
    EXPECT_EQ(WritePrivateProfileString("Key Codes", "Home key", "21430273", ini.c_str()), TRUE);
    std::string expect = kSample;
    expect.replace(expect.find("Right arrow=21823489\n"), 21, "Right arrow=21823489\nHome key=21430273\n");
    EXPECT_EQ(read_all(ini), expect);
}

// An empty string and a null pointer mean different things as a value: the first stores the key
// with nothing after '=', the second deletes it. Getting "" back instead of "dflt" proves that the
// key exists.
TEST_F(ProfileTest, EmptyValueIsKept) {
    EXPECT_EQ(WritePrivateProfileString("Stored Menus", "Menu_0", "", ini.c_str()), TRUE);
    int n = -1;
    EXPECT_EQ(getString("Stored Menus", "Menu_0", "dflt", ini, 256, &n), "");
    EXPECT_EQ(n, 0);
}

TEST_F(ProfileTest, NullValueDeletesTheKey) {
    EXPECT_EQ(WritePrivateProfileString("settings", "NEGATIVE", nullptr, ini.c_str()), TRUE);
    std::string expect = kSample;
    // The 14 characters are the whole line with its line end, so no blank line may be left behind.
    expect.erase(expect.find("Negative=-144\n"), 14);
    EXPECT_EQ(read_all(ini), expect);
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("Settings", "Negative", 5, ini.c_str())), 5);
    // Deleting what is not there changes nothing and succeeds.
    EXPECT_EQ(WritePrivateProfileString("Settings", "Negative", nullptr, ini.c_str()), TRUE);
    EXPECT_EQ(WritePrivateProfileString("Nowhere", "Negative", nullptr, ini.c_str()), TRUE);
    EXPECT_EQ(read_all(ini), expect);
}

TEST_F(ProfileTest, NullKeyDeletesTheSection) {
    EXPECT_EQ(WritePrivateProfileString("KEY CODES", nullptr, nullptr, ini.c_str()), TRUE);
    std::string expect = kSample;
    // The blank line after the section's last key belongs to the section and is removed with it.
    expect.erase(expect.find("[ Key Codes ]"), std::strlen("[ Key Codes ]\nRight arrow=21823489\n\n"));
    EXPECT_EQ(read_all(ini), expect);
    // Both sections of one name go, so no older copy comes to light.
    EXPECT_EQ(WritePrivateProfileString("Settings", nullptr, nullptr, ini.c_str()), TRUE);
    // Text ahead of the first header belongs to no section, so the comment and its blank line
    // survive.
    EXPECT_EQ(read_all(ini), "; settings of the editor\n\n");
    EXPECT_EQ(GetPrivateProfileInt("Settings", "Tab", 8, ini.c_str()), 8u);
}

// There is nothing to delete, so both calls succeed, but they must not leave an empty file as a
// side effect.
TEST_F(ProfileTest, DeletingFromAMissingFileMakesNoFile) {
    std::string file = dir.file("none.ini");
    EXPECT_EQ(WritePrivateProfileString("Settings", "Tab", nullptr, file.c_str()), TRUE);
    EXPECT_EQ(WritePrivateProfileString("Settings", nullptr, nullptr, file.c_str()), TRUE);
    EXPECT_FALSE(fs::exists(file));
}

// Added lines take over the line ends already used in the file, including the blank line put
// before a new section. Prompt lands above the note because the comment line does not count as a
// key.
TEST_F(ProfileTest, KeepsCrLfLineEnds) {
    std::string file = dir.file("dos.ini");
    write_all(file, "[Settings]\r\nTab=4\r\n; note\r\n");
    EXPECT_EQ(WritePrivateProfileString("Settings", "Tab", "6", file.c_str()), TRUE);
    EXPECT_EQ(WritePrivateProfileString("Settings", "Prompt", "0", file.c_str()), TRUE);
    EXPECT_EQ(WritePrivateProfileString("Colors", "Foreground", "ffff00", file.c_str()), TRUE);
    EXPECT_EQ(read_all(file),
              "[Settings]\r\nTab=6\r\nPrompt=0\r\n; note\r\n\r\n[Colors]\r\nForeground=ffff00\r\n");
    EXPECT_EQ(getString("Settings", "Tab", "", file), "6");
}

// The unfinished last line must be ended before anything is added, or the new text would run on as
// x=1y=2. The three cases are a new key, a new section, and a file that holds only a header.
TEST_F(ProfileTest, LastLineWithoutLineEnd) {
    std::string file = dir.file("cut.ini");
    write_all(file, "[A]\nx=1");
    EXPECT_EQ(WritePrivateProfileString("A", "y", "2", file.c_str()), TRUE);
    EXPECT_EQ(read_all(file), "[A]\nx=1\ny=2\n");
    write_all(file, "[A]\nx=1");
    EXPECT_EQ(WritePrivateProfileString("B", "z", "3", file.c_str()), TRUE);
    EXPECT_EQ(read_all(file), "[A]\nx=1\n\n[B]\nz=3\n");
    write_all(file, "[A]");
    EXPECT_EQ(WritePrivateProfileString("a", "k", "v", file.c_str()), TRUE);
    EXPECT_EQ(read_all(file), "[A]\nk=v\n");
}

// A rewrite must carry over the mode of the existing file, here 0640, rather than fall back to the
// one the umask gives.
TEST_F(ProfileTest, KeepsPermissionBits) {
    ASSERT_EQ(chmod(ini.c_str(), 0640), 0);
    EXPECT_EQ(WritePrivateProfileString("Settings", "Tab", "3", ini.c_str()), TRUE);
    struct stat st;
    ASSERT_EQ(stat(ini.c_str(), &st), 0);
    // The mask 07777 drops the file type from st_mode and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A new file gets the usual bits for the umask.
    mode_t mask = umask(027);
    std::string file = dir.file("fresh.ini");
    EXPECT_EQ(WritePrivateProfileString("S", "k", "v", file.c_str()), TRUE);
    // The umask belongs to the whole process, so it is put back before the ASSERT below, which
    // could leave the test early. The expected mode follows from 0666 with the bits of 027
    // cleared: 0640.
    umask(mask);
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A file put in place of the given path would turn the link into a plain file and leave the real
// one unchanged. Both outcomes are checked.
TEST_F(ProfileTest, WritesThroughASymbolicLink) {
    std::string link = dir.file("link.ini");
    ASSERT_EQ(symlink(ini.c_str(), link.c_str()), 0);
    EXPECT_EQ(WritePrivateProfileString("Settings", "Tab", "5", link.c_str()), TRUE);
    struct stat st;
    // lstat describes the link itself, where stat would follow it to the target.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(GetPrivateProfileInt("Settings", "Tab", 8, ini.c_str()), 5u);
}

TEST_F(ProfileTest, ManyWritesLeaveNoTemporaryFiles) {
    for (int i = 0; i < 40; ++i) {
        std::string key = "Key" + std::to_string(i);
        ASSERT_EQ(WritePrivateProfileString("Many", key.c_str(), std::to_string(i * 3).c_str(), ini.c_str()),
                  TRUE);
    }
    // The lookups use another case than the writes. The default of -1 cannot be mistaken for a
    // stored value, since those run from 0 to 117.
    for (int i = 0; i < 40; ++i) {
        std::string key = "key" + std::to_string(i);
        EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("MANY", key.c_str(), -1, ini.c_str())), i * 3);
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"oxe.ini"});
}

// Covers failures of the file system and arguments that are refused. After each one the sample
// file must still be the same byte for byte.
TEST_F(ProfileTest, FailedWritesReturnZeroAndChangeNothing) {
    struct Case {
        const char* name;
        std::string file;
        const char* section;
        const char* key;
        const char* value;
    };
    fs::create_directory(dir.file("adir"));
    // Line breaks are refused in all three parts because the format has no way to escape them: the
    // value "1\n[Evil]" would otherwise be read back as a section header of its own.
    const Case cases[] = {
        {"missing directory", dir.file("no/such/dir/oxe.ini"), "Settings", "Tab", "1"},
        {"file is a directory", dir.file("adir"), "Settings", "Tab", "1"},
        {"line break in value", ini, "Settings", "Tab", "1\n[Evil]"},
        {"line break in key", ini, "Settings", "T\rab", "1"},
        {"line break in section", ini, "Set\ntings", "Tab", "1"},
        {"null section", ini, nullptr, "Tab", "1"},
        {"empty file name", std::string(), "Settings", "Tab", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, c.file.c_str()), FALSE);
        EXPECT_EQ(read_all(ini), kSample);
    }
    // Tested apart from the table, whose std::string member cannot hold a null pointer.
    EXPECT_EQ(WritePrivateProfileString("Settings", "Tab", "1", nullptr), FALSE);
    // Missing parent directories are not created on the way to the failure.
    EXPECT_FALSE(fs::exists(dir.file("no")));
    auto names = dir.entries();
    // Sorted so that the comparison does not depend on the order in which the directory is listed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"adir", "oxe.ini"}));
}

TEST_F(ProfileTest, FailedWriteInReadOnlyDirectoryKeepsTheFile) {
    if (geteuid() == 0) GTEST_SKIP() << "running as root: permission bits do not stop writes";
    std::string sub = dir.file("ro");
    fs::create_directory(sub);
    std::string file = sub + "/oxe.ini";
    write_all(file, kSample);
    // Mode 0555 still allows reading and lookup but no creating, renaming or deleting of entries.
    // The mode of the file itself is not changed, so the failure comes from the directory alone.
    ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
    EXPECT_EQ(WritePrivateProfileString("Settings", "Tab", "1", file.c_str()), FALSE);
    EXPECT_EQ(WritePrivateProfileString("Settings", nullptr, nullptr, file.c_str()), FALSE);
    // Write permission is given back so that the entries can be removed again.
    chmod(sub.c_str(), 0755);
    EXPECT_EQ(read_all(file), kSample);
}

// On POSIX systems renaming over a file needs write permission on the directory only, so a
// replacement could succeed here. The test requires that the file's own read-only mode is
// respected and that no temporary file stays behind.
TEST_F(ProfileTest, ReadOnlyFileIsNotReplaced) {
    if (geteuid() == 0) GTEST_SKIP() << "running as root: permission bits do not stop writes";
    ASSERT_EQ(chmod(ini.c_str(), 0444), 0);
    EXPECT_EQ(WritePrivateProfileString("Settings", "Tab", "1", ini.c_str()), FALSE);
    EXPECT_EQ(read_all(ini), kSample);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"oxe.ini"});
}

// Mode 0200 allows writing but not reading. The existing settings then cannot be merged with the
// new value, and writing regardless would lose them.
TEST_F(ProfileTest, UnreadableFileIsNeverReplaced) {
    if (geteuid() == 0) GTEST_SKIP() << "running as root: permission bits do not stop reads";
    ASSERT_EQ(chmod(ini.c_str(), 0200), 0);
    EXPECT_EQ(WritePrivateProfileString("Settings", "Tab", "1", ini.c_str()), FALSE);
    // Reading has to be allowed again before the contents can be compared.
    chmod(ini.c_str(), 0600);
    EXPECT_EQ(read_all(ini), kSample);
}

// Files and the settings directory ---------------------------------------------------------

class EnvGuard {
public:
    // Remembers the variable as it is now. Only the pointer to the name is kept, so the name must
    // outlive the guard; string literals do.
    explicit EnvGuard(const char* name) : name_(name) {
        const char* v = std::getenv(name);
        had_ = v != nullptr;
        // Copied because a later setenv or unsetenv may invalidate the memory that getenv
        // returned.
        if (had_) value_ = v;
    }
    // Puts the old value back, or removes the variable if it was not set before.
    ~EnvGuard() {
        if (had_)
            setenv(name_, value_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    // Tells an unset variable from one set to the empty string, which value_ alone could not do.
    bool had_;
    std::string value_;
};

// Tests on this fixture may change HOME and XDG_CONFIG_HOME freely, because the guards restore
// both when the fixture is destroyed, even after a failed ASSERT.
class SettingsDirTest : public ::testing::Test {
protected:
    EnvGuard home{"HOME"}, xdg{"XDG_CONFIG_HOME"};
    TempDir dir{"oxe-profile"};
};

TEST_F(SettingsDirTest, UsesXdgConfigHomeAndMakesTheDirectory) {
    std::string base = dir.file("cfg");
    setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    // HOME names a directory that does not exist. It must still be missing at the end, which shows
    // that the fallback was not touched.
    setenv("HOME", dir.file("home").c_str(), 1);
    char buf[256];
    std::string expect = base + "/oxe";
    // On success the return value is the length of the path without the terminating zero.
    EXPECT_EQ(GetWindowsDirectory(buf, sizeof buf), expect.size());
    EXPECT_EQ(std::string(buf), expect);
    EXPECT_TRUE(fs::is_directory(expect));
    EXPECT_FALSE(fs::exists(dir.file("home")));
    // Again, with the directory already there.
    EXPECT_EQ(GetWindowsDirectory(buf, sizeof buf), expect.size());
}

TEST_F(SettingsDirTest, FallsBackToHomeConfig) {
    // Unset, empty and relative values are all ignored in favour of HOME. The cast gives every
    // list element the type const char*, without which the list type could not be deduced.
    for (const char* xdgValue : {static_cast<const char*>(nullptr), "", "relative/path"}) {
        SCOPED_TRACE(xdgValue ? xdgValue : "(unset)");
        if (xdgValue)
            setenv("XDG_CONFIG_HOME", xdgValue, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::string home = dir.file("home");
        // The slash at the end of HOME must not appear twice in the result.
        setenv("HOME", (home + "/").c_str(), 1);
        char buf[256];
        std::string expect = home + "/.config/oxe";
        EXPECT_EQ(GetWindowsDirectory(buf, sizeof buf), expect.size());
        EXPECT_EQ(std::string(buf), expect);
        EXPECT_TRUE(fs::is_directory(expect));
    }
}

// A buffer that is too small is left as it was, and the return value is the size needed with the
// terminating zero. Success returns one less, so a caller can tell the two apart by comparing the
// result with the size it passed.
TEST_F(SettingsDirTest, SmallBufferGetsTheSizeNeeded) {
    std::string base = dir.file("c");
    setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    std::string expect = base + "/oxe";
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(GetWindowsDirectory(buf, sizeof buf), expect.size() + 1);
    EXPECT_EQ(buf[0], '#');
    // A null buffer with size 0 is a valid way to ask for the size alone.
    EXPECT_EQ(GetWindowsDirectory(nullptr, 0), expect.size() + 1);
    // A buffer of exactly the reported size must be enough.
    std::vector<char> exact(expect.size() + 1);
    EXPECT_EQ(GetWindowsDirectory(exact.data(), static_cast<UINT>(exact.size())), expect.size());
    EXPECT_EQ(std::string(exact.data()), expect);
}

// Zero means that no directory could be provided, either because neither variable is set or
// because it cannot be created.
TEST_F(SettingsDirTest, NoDirectoryGivesZero) {
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    char buf[256];
    EXPECT_EQ(GetWindowsDirectory(buf, sizeof buf), 0u);
    // A plain file where the directory should be.
    std::string blocker = dir.file("file");
    write_all(blocker, "x");
    // The base path is a plain file, so no subdirectory can be made below it.
    setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    EXPECT_EQ(GetWindowsDirectory(buf, sizeof buf), 0u);
}

TEST(Files, FileLength) {
    TempDir dir{"oxe-profile"};
    std::string file = dir.file("f");
    write_all(file, std::string(12345, 'q'));
    int fd = open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(filelength(fd), 12345);
    close(fd);
    // An invalid descriptor gives -1 and not a length of 0.
    EXPECT_EQ(filelength(-1), -1);
    // Mode 0 asks only whether the file exists, not whether it may be read or written.
    EXPECT_EQ(access(file.c_str(), 0), 0);
    EXPECT_NE(access(dir.file("none").c_str(), 0), 0);
}

// ---------------------------------------------------------------------------------------------
// Batches: many keys, one reading and one writing of the file.

struct BatchWrite {
    const char* section;
    // Null together with a null value deletes the whole section.
    const char* key;
    // Null deletes the key.
    const char* value;
};

// The order matters: Tab is set twice and the last value must win, while Fresh is created,
// extended and then removed again. Gone is deleted without ever existing, and the key with a line
// break must be refused.
const BatchWrite kBatchWrites[] = {
    {"Settings", "Tab", "8"},      {"settings", "NEWKEY", "1"},    {"Fresh", "A", "x"},
    {"Fresh", "B", "y"},           {"Settings", "Empty", nullptr}, {"Gone", nullptr, nullptr},
    {"Settings", "Tab", "2"},      {"Fresh", nullptr, nullptr},    {"Last", "K", "v"},
    {"Settings", "Bad\nKey", "x"},
};

// The structure starts zeroed, so a failed stat gives zeros rather than random contents. The word
// struct is needed because a function has the same name.
struct stat statOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st;
}

// Runs one list of changes twice, once with a write per call and once through a batch. Return
// values and final bytes must agree, so the unbatched path serves as the reference.
TEST_F(ProfileTest, ABatchGivesTheFileThatSingleWritesGive) {
    const std::string single = dir.file("single.ini");
    write_all(single, kSample);
    std::vector<BOOL> single_results;
    for (const BatchWrite& w : kBatchWrites)
        single_results.push_back(WritePrivateProfileString(w.section, w.key, w.value, single.c_str()));

    // A file moved into place by rename has another inode number, so an unchanged number shows
    // that no replacement happened.
    const ino_t before = statOf(ini).st_ino;
    {
        PrivateProfileBatch batch(ini.c_str());
        for (size_t i = 0; i < std::size(kBatchWrites); ++i) {
            const BatchWrite& w = kBatchWrites[i];
            // Also holds for the refused key: the batch has to report that failure at the call,
            // not later at commit.
            EXPECT_EQ(WritePrivateProfileString(w.section, w.key, w.value, ini.c_str()), single_results[i])
                << i;
        }
        // Nothing on disk yet; reads see the batch.
        EXPECT_EQ(read_all(ini), kSample);
        EXPECT_EQ(getString("Settings", "Tab", "", ini), "2");
        EXPECT_EQ(GetPrivateProfileInt("Settings", "Tab", 7, ini.c_str()), 2u);
        EXPECT_EQ(getString("Last", "K", "", ini), "v");
        EXPECT_EQ(statOf(ini).st_ino, before);
        EXPECT_EQ(batch.commit(), TRUE);
        EXPECT_EQ(read_all(ini), read_all(single));
        EXPECT_EQ(batch.commit(), TRUE);  // nothing more to write
    }
    // Checked again after the batch has ended, because its end must not alter what commit already
    // wrote.
    EXPECT_EQ(read_all(ini), read_all(single));
    // Only the two files: no temporary file left.
    EXPECT_EQ(dir.entries().size(), 2u);
}

// Without a commit, the end of the scope writes the pending changes. Reads and deletions that find
// nothing do not count as changes, so the file is then not replaced and a missing one is not
// created.
TEST_F(ProfileTest, ABatchWritesWhenItEndsAndNotAtAllWithoutAChange) {
    const ino_t before = statOf(ini).st_ino;
    {
        PrivateProfileBatch batch(ini.c_str());
        EXPECT_EQ(getString("Settings", "Tab", "", ini), "4");
        WritePrivateProfileString("Settings", "Nothing", nullptr, ini.c_str());  // removes no key
    }
    EXPECT_EQ(statOf(ini).st_ino, before);
    const std::string missing = dir.file("new.ini");
    { PrivateProfileBatch batch(missing.c_str()); }
    EXPECT_FALSE(fs::exists(missing));
    {
        PrivateProfileBatch batch(missing.c_str());
        EXPECT_EQ(WritePrivateProfileString("S", "K", "v", missing.c_str()), TRUE);
        EXPECT_FALSE(fs::exists(missing));
    }
    EXPECT_EQ(read_all(missing), "[S]\nK=v\n");
}

TEST_F(ProfileTest, ABatchThatCannotWriteSaysSoAtCommit) {
    const std::string nowhere = dir.file("no-such-dir/oxe.ini");
    PrivateProfileBatch batch(nowhere.c_str());
    // The call succeeds because the change is only held in memory; the missing directory is not
    // noticed until commit.
    EXPECT_EQ(WritePrivateProfileString("S", "K", "v", nowhere.c_str()), TRUE);
    EXPECT_EQ(batch.commit(), FALSE);
    EXPECT_EQ(batch.commit(), FALSE);  // the failure stays reported
    EXPECT_FALSE(fs::exists(nowhere));
}

// A second batch on the same file takes nothing over from the first: its end writes nothing, and
// the change made inside it waits for the outer commit. A batch covers its own file only, so the
// write to the other file is on disk at once.
TEST_F(ProfileTest, BatchesDoNotNestAndOtherFilesGoStraightToDisk) {
    const std::string other = dir.file("other.ini");
    PrivateProfileBatch outer(ini.c_str());
    {
        PrivateProfileBatch inner(ini.c_str());
        WritePrivateProfileString("Settings", "Tab", "9", ini.c_str());
        WritePrivateProfileString("S", "K", "v", other.c_str());
    }
    EXPECT_EQ(read_all(ini), kSample);  // still held by the outer batch
    EXPECT_EQ(read_all(other), "[S]\nK=v\n");
    EXPECT_EQ(outer.commit(), TRUE);
    EXPECT_EQ(getString("Settings", "Tab", "", ini), "9");
}

}  // namespace
