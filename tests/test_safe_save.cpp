// Saving without losing anything: the file replaced as a whole, links followed, special files
// refused, a file changed by another program noticed, and every file call of a save failed in
// turn.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "platform/atomic_file.h"
#include "platform/file_identity.h"
#include "platform/private_profile.h"
#include "platform/temp_files.h"
#include "store/backup_record.h"
#include "store/chunk_table.h"
#include "store/journal_folder.h"
#include "support/editor_fixture.h"
#include "support/files.h"
#include "support/key_table.h"
#include "support/text_lines.h"

namespace fs = std::filesystem;

namespace {

// Reports on the name itself, since lstat does not follow a symbolic link. A name that cannot be
// examined comes back zeroed with inode 0, so its mode matches no file type and the tests can
// compare the result without a separate check.
struct stat lstat_of(const std::string& path) {
    struct stat st;
    std::memset(&st, 0, sizeof st);
    if (lstat(path.c_str(), &st) != 0) st.st_ino = 0;
    return st;
}

bool is_link(const std::string& path) { return S_ISLNK(lstat_of(path).st_mode); }

// readlink adds no terminating zero, so the string is built from the returned length. A name that
// is not a link gives "".
std::string link_text(const std::string& path) {
    char buf[4096];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

// Every name below root (folders end in '/'), sorted.
std::vector<std::string> tree(const std::string& root) {
    atomic_file::settle();  // the removals a save leaves to its thread
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms do not throw: a root that is missing or cannot be read ends the loop,
    // and the list holds what was found up to then.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The extra 1 drops the slash after root: with root "/tmp/x", the entry
        // "/tmp/x/real/notes.txt" is listed as "real/notes.txt".
        std::string n = it->path().string().substr(root.size() + 1);
        // is_directory follows links, so a link to a folder has to be ruled out separately. It is
        // listed without the slash, like a file.
        if (it->is_directory() && !it->is_symlink()) n += "/";
        names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A socket file at path, for as long as the object lives.
struct SocketFile {
    // Binding the socket is what creates the file. made stays false when the socket, the length
    // check or the bind fails, and the tests then leave the socket case out instead of failing.
    explicit SocketFile(const std::string& path) {
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a;
        std::memset(&a, 0, sizeof a);
        a.sun_family = AF_UNIX;
        // The path must be shorter than sun_path, because the copy below brings no terminating
        // zero and relies on one left by the memset.
        if (fd < 0 || path.size() >= sizeof a.sun_path) return;
        std::memcpy(a.sun_path, path.c_str(), path.size());
        made = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    // Closes the descriptor only. close does not unlink a bound name, so the socket file stays in
    // its folder.
    ~SocketFile() {
        if (fd >= 0) close(fd);
    }
    int fd = -1;
    bool made = false;
};

// ---------------------------------------------------------------------------------------------
// The replacement on its own

class AtomicFile : public ::testing::Test {
protected:
    // Failures and tracing set through atomic_file_test are not tied to one atomic_file object, so
    // they are cleared here before the next test runs.
    void TearDown() override { atomic_file_test::reset(); }
    // A whole replacement in one call. The steps stop at the first that fails, and out is
    // destroyed on return, so callers look at the disk only after its cleanup has run. A null
    // backup asks for no backup.
    bool replace(const std::string& path, const std::string& text, const char* backup = nullptr) {
        atomic_file out(path.c_str());
        return out.open() && out.write(text.data(), text.size()) && out.commit(backup);
    }
    TempDir dir;
};

TEST_F(AtomicFile, NewTextInPlaceOldTextUnderTheBackupName) {
    std::string p = dir.write("notes.txt", "old");
    std::string bak = dir.write("notes.bak", "older");
    ASSERT_EQ(chmod(p.c_str(), 0640), 0);
    EXPECT_TRUE(replace(p, "new", bak.c_str()));
    EXPECT_EQ(read_all(p), "new");
    EXPECT_EQ(read_all(bak), "old");
    // The mask 07777 keeps the permission bits and drops the file type. The mode 0640 set on the
    // old file has to reappear on the file that took its place.
    EXPECT_EQ(lstat_of(p).st_mode & 07777, 0640u);
    // The full listing, not just the two contents, is what shows that no temporary name was left
    // in the folder.
    EXPECT_EQ(tree(dir.path), (std::vector<std::string>{"notes.bak", "notes.txt"}));
    // Without a backup name, and for a new file, no backup is made.
    EXPECT_TRUE(replace(p, "newer"));
    EXPECT_EQ(read_all(bak), "old");
    std::string fresh = dir.file("fresh.txt");
    // A backup name is given here, but there is no old text to keep, so fresh.bak must not appear
    // in the listing below.
    EXPECT_TRUE(replace(fresh, "first", dir.file("fresh.bak").c_str()));
    EXPECT_EQ(read_all(fresh), "first");
    EXPECT_EQ(tree(dir.path), (std::vector<std::string>{"fresh.txt", "notes.bak", "notes.txt"}));
}

// The older backup is removed after the save has returned; a program that ends at once still
// leaves nothing behind (a child process, so that its end is the test's).
TEST_F(AtomicFile, OlderBackupIsGoneWhenTheProgramEndsRightAfterTheSave) {
    std::string p = dir.write("notes.txt", "old");
    std::string bak = dir.write("notes.bak", std::string(4 << 20, 'b'));
    atomic_file::settle();  // no thread of the removals here to be copied into the child
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // std::exit runs the exit handlers and static destructors, which _exit would skip, so this is
    // an ordinary end of a program. The exit status carries the result of the save back to the
    // parent.
    if (child == 0) std::exit(replace(p, "new", bak.c_str()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_all(p), "new");
    EXPECT_EQ(read_all(bak), "old");
    // The removal belonged to the child, so the settle inside tree has none of that work to wait
    // for in this process. The listing shows what the child itself left behind.
    EXPECT_EQ(tree(dir.path), (std::vector<std::string>{"notes.bak", "notes.txt"}));
}

// A save that ends at any of its file calls, as in a crash, leaves the file with its old text or
// its new one, whole, and the backup name with the older backup or the old text; with the new text
// in place, the old one is the backup. A text of a few megabytes, so that the disk is set to work
// on it several times on the way.
TEST_F(AtomicFile, ASaveEndedAtAnyCallLeavesTheOldOrTheNewTextWhole) {
    const std::string old_text(3 << 20, 'o'), older = "older backup", new_text(3 << 20, 'n');
    auto scene = [&](int k) {
        const std::string folder = dir.path + "/run" + std::to_string(k);
        EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
        write_all(folder + "/notes.txt", old_text);
        write_all(folder + "/notes.txt~", older);
        return folder;
    };
    auto save = [&](const std::string& folder) {
        atomic_file out((folder + "/notes.txt").c_str());
        return out.open() && out.write(new_text.data(), new_text.size()) &&
               out.commit((folder + "/notes.txt~").c_str());
    };
    atomic_file_test::trace(true);
    ASSERT_TRUE(save(scene(0)));
    const std::vector<std::string> calls = atomic_file_test::calls();
    atomic_file_test::reset();
    ASSERT_GE(calls.size(), 8u);
    for (std::size_t i = 1; i <= calls.size(); ++i) {
        SCOPED_TRACE("ended at call " + std::to_string(i) + ", " + calls[i - 1]);
        const std::string folder = scene(static_cast<int>(i));
        atomic_file::settle();  // no thread of the removals to be copied into the child
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            atomic_file_test::crashAt(static_cast<int>(i));
            std::_Exit(save(folder) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 86);
        const std::string now = read_all(folder + "/notes.txt"), backup = read_all(folder + "/notes.txt~");
        EXPECT_TRUE(now == old_text || now == new_text);
        EXPECT_TRUE(backup == older || backup == old_text);
        if (now == new_text) {
            EXPECT_TRUE(backup == old_text);
        }
    }
}

// Pieces small and large, around the size of one write, copied and kept, come out whole and in
// order, in few writes: none smaller than needed but the last.
TEST_F(AtomicFile, PiecesOfAnySizeGoOutInOrderInLargeWrites) {
    std::string text;
    std::string p = dir.file("big.txt");
    atomic_file out(p.c_str());
    ASSERT_TRUE(out.open());
    atomic_file_test::trace(true);
    const std::size_t sizes[] = {1000, 300000, 10, 200000, 70000, 5, 262144, 0, 3};
    std::vector<std::string> pieces;
    pieces.reserve(std::size(sizes));  // kept pieces stay where they are until the commit
    char fill = 'a';
    for (std::size_t n : sizes) {
        pieces.emplace_back(n, fill++);
        const std::string& piece = pieces.back();
        text += piece;
        // Odd-numbered pieces are kept, even-numbered ones copied: 1000 is kept, 300000 copied, 10
        // kept, and so on. The empty piece is a copied one and must neither fail nor cost a write.
        bool kept = pieces.size() % 2 == 1;
        ASSERT_TRUE(kept ? out.write_kept(piece.data(), piece.size())
                         : out.write(piece.data(), piece.size()));
    }
    ASSERT_TRUE(out.commit());
    std::vector<std::string> calls = atomic_file_test::calls();
    EXPECT_EQ(read_all(p), text);
    EXPECT_EQ(
        std::count(calls.begin(), calls.end(), "write") + std::count(calls.begin(), calls.end(), "flush"),
        6);  // 1000 | 300000 | 10+200000 | 70000+5 | 262144 | 3

    // Many small pieces from places apart: a write takes at most 1024 of them.
    std::string from(6000, 'x');
    // Only the even positions get letters; the odd ones stay 'x' and are never written. No two
    // pieces touch in memory, so they cannot be joined into one longer range: 6000 / 2 gives 3000
    // separate pieces of one byte.
    for (std::size_t i = 0; i < from.size(); i += 2) from[i] = static_cast<char>('a' + i % 26);
    atomic_file many(p.c_str());
    ASSERT_TRUE(many.open());
    // Drops the calls recorded for the first file, so that the count below covers only this one.
    atomic_file_test::reset();
    atomic_file_test::trace(true);
    std::string want;
    for (std::size_t i = 0; i < from.size(); i += 2) {
        // Only the address is handed over, so from must not change or move until the pieces have
        // gone out.
        ASSERT_TRUE(many.write_kept(&from[i], 1));
        want += from[i];
    }
    // Sends the kept pieces still waiting, so the "!" that follows cannot share a write with them.
    // The three writes counted below are those of the 3000 pieces alone.
    ASSERT_TRUE(many.flush());
    ASSERT_TRUE(many.write("!", 1));
    ASSERT_TRUE(many.commit());
    EXPECT_EQ(read_all(p), want + "!");
    calls = atomic_file_test::calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "write"), 3);  // 1024 + 1024 + 952
}

TEST_F(AtomicFile, NewFileTakesTheUsualPermissions) {
    // A new file is normally created with 0666 less the umask: 0666 without 027 is 0640. The umask
    // belongs to the whole process, so it is put back before any check.
    mode_t mask = umask(027);
    std::string p = dir.file("fresh.txt");
    bool ok = replace(p, "x");
    umask(mask);
    EXPECT_TRUE(ok);
    EXPECT_EQ(lstat_of(p).st_mode & 07777, 0640u);
}

// One way for a symbolic link to lead to the file that is to be written.
struct LinkCase {
    const char* name;
    const char* link;    // the name saved to, a symbolic link
    // "" stands for the full path of real/notes.txt, which is known only once the temporary folder
    // exists.
    const char* points;  // what it holds
    const char* target;  // the file written, relative to the folder
    // False for a dangling link: the save then creates the target and there is no old text to back
    // up.
    bool target_exists;
};

// A relative link is resolved from the folder the link is in, not from the current one:
// sub/link.txt holding "../real/notes.txt" leads to real/notes.txt.
const LinkCase kLinkCases[] = {
    {"relative_in_the_same_folder", "link.txt", "notes.txt", "notes.txt", true},
    {"into_another_folder", "link.txt", "real/notes.txt", "real/notes.txt", true},
    {"from_another_folder", "sub/link.txt", "../real/notes.txt", "real/notes.txt", true},
    {"link_to_a_link", "link.txt", "link2.txt", "real/notes.txt", true},
    {"absolute", "link.txt", "", "real/notes.txt", true},
    {"dangling", "link.txt", "real/fresh.txt", "real/fresh.txt", false},
};

class Links : public AtomicFile, public ::testing::WithParamInterface<LinkCase> {};

// Saves through the link and checks both ends: the link must still hold the same text, and the new
// content and the backup must be at the target.
TEST_P(Links, TheTargetIsWrittenTheLinkStays) {
    const LinkCase& c = GetParam();
    fs::create_directories(dir.file("real"));
    fs::create_directories(dir.file("sub"));
    dir.write("notes.txt", "old");
    dir.write("real/notes.txt", "old");
    ASSERT_EQ(symlink("real/notes.txt", dir.file("link2.txt").c_str()), 0);
    std::string points = *c.points ? c.points : dir.file("real/notes.txt");
    std::string link = dir.file(c.link);
    ASSERT_EQ(symlink(points.c_str(), link.c_str()), 0);
    std::string target = dir.file(c.target);
    // The backup name comes from the target, not from the link: real/notes.txt gives
    // real/notes.bak.
    std::string bak = target.substr(0, target.rfind('.')) + ".bak";

    atomic_file out(link.c_str());
    // exists and refusal are asked before open, and both must already speak of the file at the end
    // of the link.
    EXPECT_EQ(out.exists(), c.target_exists);
    EXPECT_EQ(out.refusal(), nullptr);
    ASSERT_TRUE(out.open());
    ASSERT_TRUE(out.write("new", 3));
    ASSERT_TRUE(out.commit(bak.c_str()));

    EXPECT_TRUE(is_link(link));
    EXPECT_EQ(link_text(link), points);
    EXPECT_EQ(read_all(target), "new");
    EXPECT_EQ(read_all(bak), c.target_exists ? "old" : "");
    // A backup beside the link, such as link.bak, would mean that the link had been taken for the
    // file.
    EXPECT_FALSE(file_exists(link.substr(0, link.rfind('.')) + ".bak"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Links, ::testing::ValuesIn(kLinkCases), RowName());

// Renaming a new file over one of two names would leave the other name on the old text. The inode
// and the link count of 2 must therefore survive, which means that the content is rewritten in
// place.
TEST_F(AtomicFile, HardLinkedFileKeepsItsIdentity) {
    std::string p = dir.write("notes.txt", "old text");
    std::string other = dir.file("other.txt");
    ASSERT_EQ(link(p.c_str(), other.c_str()), 0);
    ASSERT_EQ(chmod(p.c_str(), 0604), 0);
    std::string bak = dir.write("notes.bak", "older");
    ino_t inode = lstat_of(p).st_ino;
    EXPECT_TRUE(replace(p, "new", bak.c_str()));
    EXPECT_EQ(read_all(p), "new");
    EXPECT_EQ(read_all(other), "new");
    EXPECT_EQ(lstat_of(p).st_ino, inode);
    EXPECT_EQ(lstat_of(p).st_nlink, 2u);
    EXPECT_EQ(lstat_of(p).st_mode & 07777, 0604u);
    EXPECT_EQ(read_all(bak), "old text");
    // The backup needs an inode of its own. As another link to the same file it would show the new
    // text after the rewrite.
    EXPECT_NE(lstat_of(bak).st_ino, inode);
    EXPECT_EQ(lstat_of(bak).st_mode & 07777, 0604u);
    EXPECT_EQ(tree(dir.path), (std::vector<std::string>{"notes.bak", "notes.txt", "other.txt"}));
    // Longer, and shorter again.
    EXPECT_TRUE(replace(p, std::string(100000, 'x')));
    EXPECT_EQ(read_all(other), std::string(100000, 'x'));
    // Rewriting in place must also cut the file: going from 100000 bytes to 5, the rest of the old
    // text would otherwise follow "short".
    EXPECT_TRUE(replace(p, "short"));
    EXPECT_EQ(read_all(other), "short");
    EXPECT_EQ(tree(dir.path), (std::vector<std::string>{"notes.bak", "notes.txt", "other.txt"}));
}

TEST_F(AtomicFile, OwnerAndGroupAreKeptWhereTheUserMay) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    // With one name the text ends up in a newly made file, with two names in the old one.
    // Ownership has to come out the same both ways.
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "hard-linked" : "one name");
        std::string p = dir.write("owned.txt", "old");
        std::string bak = dir.file("owned.bak");
        // The second round uses the same names. Without these removals link would fail on an
        // existing other.txt, and the backup checked could be the one from the first round.
        std::remove(bak.c_str());
        std::string other = dir.file("other.txt");
        std::remove(other.c_str());
        if (linked) {
            ASSERT_EQ(link(p.c_str(), other.c_str()), 0);
        }
        ASSERT_EQ(chown(p.c_str(), 4321, 4322), 0);
        EXPECT_TRUE(replace(p, "new", bak.c_str()));
        EXPECT_EQ(read_all(p), "new");
        for (const std::string& n : {p, bak}) {
            EXPECT_EQ(lstat_of(n).st_uid, 4321u) << n;
            EXPECT_EQ(lstat_of(n).st_gid, 4322u) << n;
        }
    }
}

// Each special file must be named in words, fail at every step of a save, and remain the same file
// afterwards.
TEST_F(AtomicFile, SpecialFilesAreRefusedAndLeftAlone) {
    fs::create_directories(dir.file("adir"));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    SocketFile sock(dir.file("sock"));
    struct Case {
        std::string path;
        const char* what;
    } cases[] = {{dir.file("adir"), "a directory"},
                 {dir.file("fifo"), "a named pipe (FIFO)"},
                 {"/dev/null", "a device"}};
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The socket takes part only if it could be made, for instance not when the path is too long
    // for its address.
    if (sock.made) all.push_back({dir.file("sock"), "a socket"});
    std::vector<std::string> before = tree(dir.path);
    for (const Case& c : all) {
        SCOPED_TRACE(c.path);
        struct stat was = lstat_of(c.path);
        atomic_file out(c.path.c_str());
        ASSERT_NE(out.refusal(), nullptr);
        EXPECT_STREQ(out.refusal(), c.what);
        EXPECT_FALSE(out.open());
        EXPECT_FALSE(out.write("x", 1));
        // Even a commit with a backup name must do nothing after the refusal. The listing after
        // the loop would show a file called backup.
        EXPECT_FALSE(out.commit(dir.file("backup").c_str()));
        struct stat now = lstat_of(c.path);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_mode, was.st_mode);
        // st_rdev is the device number, so /dev/null has to remain the same device, not merely
        // something with the same name.
        EXPECT_EQ(now.st_rdev, was.st_rdev);
    }
    EXPECT_EQ(tree(dir.path), before);
}

// A rename needs write permission on the folder, not on the file, so it could replace a read-only
// file. The refusal has to come from opening the file itself, before anything is made in the
// folder.
TEST_F(AtomicFile, FileThatMayNotBeWrittenIsNotReplaced) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write every file";
    std::string p = dir.write("ro.txt", "old");
    ASSERT_EQ(chmod(p.c_str(), 0444), 0);
    atomic_file out(p.c_str());
    EXPECT_FALSE(out.open());
    EXPECT_STREQ(out.failed_call(), "open");
    EXPECT_EQ(read_all(p), "old");
    EXPECT_EQ(tree(dir.path), std::vector<std::string>{"ro.txt"});
}

TEST_F(AtomicFile, UnfinishedReplacementLeavesNothingBehind) {
    std::string p = dir.write("notes.txt", "old");
    {
        // The block ends the object's life without a commit, so its cleanup has run before the
        // folder is looked at.
        atomic_file out(p.c_str());
        ASSERT_TRUE(out.open());
        // The string is a temporary that is gone after this line, so its bytes have to go through
        // write, which copies, and not write_kept.
        ASSERT_TRUE(out.write(std::string(50000, 'n').data(), 50000));
    }
    EXPECT_EQ(read_all(p), "old");
    EXPECT_EQ(tree(dir.path), std::vector<std::string>{"notes.txt"});
}

TEST_F(AtomicFile, FailureNamesTheCallTheFileAndTheError) {
    std::string p = dir.write("notes.txt", "old");
    // Fails the first fsync once, with ENOSPC. The later calls work, so the cleanup can finish and
    // the message may say that nothing was changed.
    atomic_file_test::failNamed("fsync", 1, false, ENOSPC);
    atomic_file out(p.c_str());
    ASSERT_TRUE(out.open());
    ASSERT_TRUE(out.write("new", 3));
    EXPECT_FALSE(out.commit(dir.file("notes.bak").c_str()));
    EXPECT_STREQ(out.failed_call(), "fsync");
    EXPECT_EQ(out.error(), ENOSPC);
    EXPECT_TRUE(out.intact());
    EXPECT_FALSE(out.failed_at_backup());
    EXPECT_EQ(out.failure(),
              "fsync failed for " + p + ": No space left on device. Nothing on disk was changed.");
    EXPECT_EQ(read_all(p), "old");
    EXPECT_EQ(tree(dir.path), std::vector<std::string>{"notes.txt"});
}

// A file system without hard links: the backup is then a copy.
TEST_F(AtomicFile, BackupByCopyWhereLinksAreRefused) {
    std::string p = dir.write("notes.txt", "old");
    std::string bak = dir.write("notes.bak", "older");
    // Fails link from its first call on, with EPERM, the error Linux gives when a file system has
    // no hard links.
    atomic_file_test::failNamed("link", 1, true, EPERM);
    EXPECT_TRUE(replace(p, "new", bak.c_str()));
    EXPECT_EQ(read_all(p), "new");
    EXPECT_EQ(read_all(bak), "old");
    EXPECT_EQ(tree(dir.path), (std::vector<std::string>{"notes.bak", "notes.txt"}));
}

// Ranges of another file among written pieces, 12 MB in all (the disk is set to work on what was
// written several times on the way, from 8 MB on by a thread of its own): the bytes come out whole and in
// order; the system copies only where the blocks of the two files line up.
struct RangeCase {
    const char* name;
    std::size_t before;  // bytes written before the range
    long long offset;    // of the range in the other file
    bool by_system;      // copy_file_range allowed wherever the blocks line up
    bool everywhere;     // or everywhere, as on a file system that copies on its server
    bool copied;         // copy_file_range used
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class CopiedRanges : public AtomicFile, public ::testing::WithParamInterface<RangeCase> {
protected:
    void TearDown() override {
        atomic_file_test::copyBySystem(true);
        AtomicFile::TearDown();
    }
};

TEST_P(CopiedRanges, ComeOutWholeAndInOrder) {
    const RangeCase& c = GetParam();
    std::string source(12 << 20, '\0');
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<char>('a' + (i * 7 + i / 4099) % 26);
    const std::string from = dir.write("from.txt", source);
    const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string head(c.before, 'h'), tail = "the end\n";
    const long long length = static_cast<long long>(source.size()) - c.offset - 1000;
    std::string p = dir.file("out.txt");
    atomic_file out(p.c_str());
    ASSERT_TRUE(out.open());
    atomic_file_test::copyBySystem(c.by_system, !c.everywhere);
    atomic_file_test::trace(true);
    EXPECT_TRUE(out.write(head.data(), head.size()));
    EXPECT_TRUE(out.copy_range(fd, c.offset, length));
    EXPECT_TRUE(out.write_kept(tail.data(), tail.size()));
    EXPECT_TRUE(out.commit());
    ::close(fd);
    const std::vector<std::string>& calls = atomic_file_test::calls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "copy_file_range") != calls.end(), c.copied);
    const std::string got = read_all(p);
    EXPECT_EQ(got.size(), head.size() + static_cast<std::size_t>(length) + tail.size());
    EXPECT_TRUE(got ==
                head + source.substr(static_cast<std::size_t>(c.offset), static_cast<std::size_t>(length)) +
                    tail);
}

// A copy that fails, by the system or read and written, leaves the target as it was and nothing
// behind.
TEST_F(AtomicFile, AFailedCopyLeavesTheTargetAsItWas) {
    const std::string from = dir.write("from.txt", std::string(9 << 20, 'f'));
    const std::string p = dir.write("notes.txt", "old");
    for (const char* call : {"copy_file_range", "read", "write"}) {
        SCOPED_TRACE(call);
        const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        atomic_file_test::copyBySystem(std::string(call) == "copy_file_range");
        atomic_file out(p.c_str());
        ASSERT_TRUE(out.open());
        atomic_file_test::failNamed(call, 2);
        EXPECT_FALSE(out.copy_range(fd, 0, 9 << 20) && out.commit());
        EXPECT_STREQ(out.failed_call(), call);
        atomic_file_test::reset();
        ::close(fd);
        EXPECT_TRUE(read_all(p) == "old");
        EXPECT_EQ(tree(dir.path), (std::vector<std::string>{"from.txt", "notes.txt"}));
    }
    atomic_file_test::copyBySystem(true);
}

const RangeCase kRangeCases[] = {
    {"LinedUpAtTheStart", 0, 0, true, false, true},
    {"LinedUpAfterAPiece", 5000, 5000, true, false, true},
    {"OneByteOut", 5001, 5000, true, false, false},
    {"OneByteOutOnAServer", 5001, 5000, true, true, true},
    {"ReadAndWritten", 0, 0, false, false, false},
    {"ReadAndWrittenOneByteOut", 14791, 14790, false, false, false},
};
INSTANTIATE_TEST_SUITE_P(Table, CopiedRanges, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Saving from the editor

class SafeSave : public EditorFixture {
protected:
    // Writes of 16 KB, so that the small texts here go out in several (a failure can come
    // between them).
    void SetUp() override {
        EditorFixture::SetUp();
        ed->config.dos_backup_names = 1;  // Backup_name=DOS: these tests name the classic NAME.bak
        ed->config.prompt = 1;
        ed->config.expand_tabs = 0;
        atomic_file_test::writeSize(16384);
    }
    void TearDown() override {
        atomic_file_test::writeSize(0);
        EditorFixture::TearDown();
    }
    int save(const std::string& path, int noQuestion = 1) {
        auto n = c_string(path);
        return ed->save_file(n.data(), noQuestion);
    }
    // An empty unnamed text, unchanged: opening a file asks nothing.
    void fresh() {
        ed->do_new();
        ed->ClearModify();
    }
    // A new, unnamed text holding content, modified.
    void newText(const std::string& content) {
        ed->do_new();
        ed->SetText("");
        ed->Insert(content.c_str());
    }
    std::string lastBox() { return ui->boxes.empty() ? std::string() : ui->boxes.back().text; }
};

TEST_F(SafeSave, ThroughASymbolicLinkTheTargetChangesTheLinkStays) {
    fs::create_directories(tempPath("real"));
    std::string target = writeFile("real/notes.txt", "old\r\n");
    std::string link = tempPath("link.txt");
    ASSERT_EQ(symlink("real/notes.txt", link.c_str()), 0);
    for (bool chunked : {true, false}) {
        SCOPED_TRACE(chunked ? "chunked" : "single buffer");
        // The round before has saved over the target, so the old text is put back for this one.
        write_all(target, "old\r\n");
        // An opened file is held in chunks, a text typed into a new document in a single buffer.
        // Both ways of saving must follow the link.
        if (chunked) {
            openFile(link);
            ed->Insert("new ");
        } else {
            newText("new old\r\n");
        }
        EXPECT_EQ(save(link), 1);
        EXPECT_TRUE(is_link(link));
        EXPECT_EQ(link_text(link), "real/notes.txt");
        // A new text is written with the system's line ends.
        EXPECT_EQ(read_all(target), chunked ? "new old\r\n" : "new old\n");
        EXPECT_EQ(read_all(tempPath("real/notes.bak")), "old\r\n");
        EXPECT_FALSE(file_exists(tempPath("link.bak")));
        EXPECT_TRUE(ui->boxes.empty()) << lastBox();
    }
}

// Saves twice, because a rewrite in place keeps the inode but changes size and time. Unless the
// editor took in the new state after the first save, the second would ask about a change it had
// made itself.
TEST_F(SafeSave, HardLinkedFileOtherNamesSeeTheNewText) {
    std::string p = writeFile("notes.txt", dos_lines(400));
    std::string other = tempPath("other.txt");
    ASSERT_EQ(link(p.c_str(), other.c_str()), 0);
    ino_t inode = lstat_of(p).st_ino;
    openFile(p);
    ed->Insert("NEW ");
    EXPECT_EQ(save(p), 1);
    EXPECT_EQ(read_all(other), "NEW " + dos_lines(400));
    EXPECT_EQ(lstat_of(p).st_ino, inode);
    EXPECT_EQ(read_all(tempPath("notes.bak")), dos_lines(400));
    // A second save asks nothing: the file is as the first save left it.
    ed->Insert("2 ");
    EXPECT_EQ(save(p), 1);
    EXPECT_EQ(read_all(other), "NEW 2 " + dos_lines(400));
    EXPECT_TRUE(ui->boxes.empty()) << lastBox();
}

TEST_F(SafeSave, SpecialFilesAreRefusedNothingIsRenamed) {
    fs::create_directories(tempPath("adir"));
    ASSERT_EQ(mkfifo(tempPath("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/null", tempPath("null").c_str()), 0);
    SocketFile sock(tempPath("sock"));
    struct Case {
        std::string path;
        const char* what;
    };
    std::vector<Case> cases = {{tempPath("adir"), "a directory"},
                               {tempPath("fifo"), "a named pipe (FIFO)"},
                               {"/dev/null", "a device"},
                               {tempPath("null"), "a device"}};
    if (sock.made) cases.push_back({tempPath("sock"), "a socket"});
    for (const Case& c : cases) {
        for (bool chunked : {false, true}) {
            SCOPED_TRACE(c.path + (chunked ? " chunked" : " single buffer"));
            fresh();
            if (chunked) {
                openFile(tempPath("text.txt"));
                ed->Insert("text");
            } else {
                newText("text");
            }
            std::vector<std::string> before = tree(dir);
            struct stat was = lstat_of(c.path);
            struct stat null_was = lstat_of("/dev/null");
            ui->boxes.clear();
            EXPECT_EQ(save(c.path, 0), 0);
            ASSERT_EQ(ui->boxes.size(), 1u);
            expectBox(
                0,
                c.path + " is " + c.what + ", not a regular file: it cannot be saved to, nothing was written",
                "WARNING", MB_OK | MB_ICONHAND);
            EXPECT_EQ(tree(dir), before);
            EXPECT_EQ(lstat_of(c.path).st_ino, was.st_ino);
            EXPECT_EQ(lstat_of(c.path).st_mode, was.st_mode);
            EXPECT_EQ(lstat_of("/dev/null").st_ino, null_was.st_ino);
            EXPECT_EQ(lstat_of("/dev/null").st_rdev, null_was.st_rdev);
            EXPECT_TRUE(ed->IsModified() || ed->chunks_changed() == 1);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// A file changed on disk since it was loaded

const char kChanged[] = "The file has changed on disk since it was loaded. Overwrite it?";

// One thing that happens to the file between load and save, the answer given, and what the save
// must then do.
struct ChangeCase {
    const char* name;
    int change;  // what another program does to the file after the load
    int answer;  // to the question, when it is asked
    bool asked;
    bool saved;
};

enum { kNoChange, kSameSizeNewTime, kGrown, kReplaced, kRemoved };

// A removed file asks nothing, because there is nothing left to overwrite. Each change that leaves
// a file in place is tried with Yes and with No.
const ChangeCase kChangeCases[] = {
    {"unchanged_asks_nothing", kNoChange, 0, false, true},
    {"new_time_yes", kSameSizeNewTime, IDYES, true, true},
    {"new_time_no", kSameSizeNewTime, IDNO, true, false},
    {"grown_yes", kGrown, IDYES, true, true},
    {"grown_no", kGrown, IDNO, true, false},
    {"replaced_yes", kReplaced, IDYES, true, true},
    {"replaced_no", kReplaced, IDNO, true, false},
    {"removed_asks_nothing", kRemoved, 0, false, true},
};

class ChangedOnDisk : public SafeSave, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedOnDisk, AskedBeforeOverwriting) {
    const ChangeCase& c = GetParam();
    std::string p = writeFile("notes.txt", "old\r\n");
    openFile(p);
    ed->Insert("mine ");
    std::string theirs = "old\r\n";
    switch (c.change) {
        case kSameSizeNewTime: {
            // The size stays at 5 bytes, so only the time can give the change away.
            theirs = "OLD\r\n";
            write_all(p, theirs);
            // Leaves the access time alone and sets the modification time to a fixed second far in
            // the past. Writing alone might land within the clock's resolution and leave the time
            // looking the same.
            struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
            break;
        }
        case kGrown:
            theirs = "old\r\nand more\r\n";
            write_all(p, theirs);
            break;
        case kReplaced: {
            // Same bytes and time, another file.
            struct stat st = lstat_of(p);
            std::string fresh = writeFile("fresh.txt", "old\r\n");
            struct timespec times[2] = {st.st_atim, st.st_mtim};
            ASSERT_EQ(utimensat(AT_FDCWD, fresh.c_str(), times, 0), 0);
            // The rename puts a file with another inode under the name. Size, bytes and
            // modification time are those of the loaded file, so only the file's identity differs.
            ASSERT_EQ(rename(fresh.c_str(), p.c_str()), 0);
            break;
        }
        case kRemoved:
            ASSERT_EQ(unlink(p.c_str()), 0);
            // No file means no backup, and reading the missing notes.bak is expected to give "".
            theirs = "";
            break;
    }
    if (c.asked) ui->answer(c.answer);
    // Passing 1 for noQuestion must not silence this question: the cases marked asked expect it
    // all the same.
    EXPECT_EQ(save(p, 1), c.saved ? 1 : 0);
    if (c.asked) {
        ASSERT_EQ(ui->boxes.size(), 1u);
        expectBox(0, kChanged, "System Message", MB_YESNO | MB_ICONEXCLAMATION);
    } else {
        EXPECT_TRUE(ui->boxes.empty()) << lastBox();
    }
    if (c.saved) {
        EXPECT_EQ(read_all(p), "mine old\r\n");
        // The backup holds what was on disk at the time of the save, such as "OLD\r\n", not the
        // text that was loaded. The other program's work is thus still there after a Yes.
        EXPECT_EQ(read_all(tempPath("notes.bak")), theirs);
        // The save is the new starting point: the next one asks nothing.
        ui->boxes.clear();
        ed->Insert("again ");
        EXPECT_EQ(save(p, 1), 1);
        EXPECT_TRUE(ui->boxes.empty()) << lastBox();
    } else {
        // No writes nothing and keeps the text.
        EXPECT_EQ(read_all(p), theirs);
        EXPECT_FALSE(file_exists(tempPath("notes.bak")));
        EXPECT_TRUE(ed->IsModified());
        EXPECT_EQ(text(), "mine old\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedOnDisk, ::testing::ValuesIn(kChangeCases), RowName());

// A hard link and a symbolic link planted at the names the save's temporary file would take
// are neither opened nor written through: the save takes another name, the victims stay.
TEST_F(SafeSave, LinksPlantedAtTheTemporaryNamesAreNotWrittenThrough) {
    std::string p = writeFile("notes.txt", "old\r\n");
    std::string victim = writeFile("victim.txt", "the victim's own text\n");
    std::string folder = real_path(tempPath(""));
    temp_files_test::queue_suffix("Plant1");
    std::string hard = temp_file_name(folder, "notes.txt");
    temp_files_test::queue_suffix("Plant2");
    std::string soft = temp_file_name(folder, "notes.txt");
    ASSERT_EQ(link(victim.c_str(), hard.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), soft.c_str()), 0);
    openFile(p);
    ed->Insert("new ");
    temp_files_test::queue_suffix("Plant1");
    temp_files_test::queue_suffix("Plant2");
    ASSERT_EQ(save(tempPath("notes.txt"), 1), 1) << lastBox();
    EXPECT_EQ(read_all(p), "new old\r\n");
    EXPECT_EQ(read_all(tempPath("notes.bak")), "old\r\n");
    EXPECT_EQ(read_all(victim), "the victim's own text\n");
    EXPECT_EQ(lstat_of(hard).st_nlink, 2u);
    EXPECT_TRUE(is_link(soft));
    EXPECT_EQ(link_text(soft), victim);
}

// A rewrite of a hard-linked file that failed and was undone leaves the file as the editor last
// wrote it: the next save asks nothing about a change on disk.
TEST_F(SafeSave, AnUndoneRewriteIsNoChangeOnDisk) {
    std::string p = writeFile("linked.txt", "old\r\n");
    ASSERT_EQ(link(p.c_str(), tempPath("other.txt").c_str()), 0);
    openFile(p);
    ed->Insert("new ");
    atomic_file_test::failNamed("truncate");
    ui->answer(IDCANCEL);  // "Failed to save the file, quit anyway?"
    EXPECT_EQ(save(p, 1), 0);
    atomic_file_test::reset();
    EXPECT_EQ(read_all(p), "old\r\n");
    ui->boxes.clear();
    EXPECT_EQ(save(p, 1), 1);
    EXPECT_TRUE(ui->boxes.empty()) << lastBox();
    EXPECT_EQ(read_all(tempPath("other.txt")), "new old\r\n");
}

// A save killed before its end leaves its temporary file; the next run that opens a file in that
// folder removes it. Nothing else goes: not the temporary file of a process that still runs, nor
// a file of the old hidden shape, a link, a folder, or a file of another user of the same shape.
TEST_F(SafeSave, LeftoversOfAKilledSaveGoAtTheNextOpen) {
    std::string p = writeFile("notes.txt", "old\r\n");
    std::string folder = real_path(tempPath(""));
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_t child = fork();
    if (child == 0) {
        // The save's temporary file is written, then the process ends as if killed.
        atomic_file out(p.c_str());
        bool ok = out.open() && out.write("half", 4) && out.flush();
        char c = ok ? '1' : '0';
        if (write(pipe_fds[1], &c, 1) != 1) _exit(2);
        _exit(0);
    }
    close(pipe_fds[1]);
    char c = 0;
    ASSERT_EQ(read(pipe_fds[0], &c, 1), 1);
    close(pipe_fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(c, '1');
    std::vector<std::string> left;
    for (const std::string& n : tree(folder))
        if (is_temp_file_name(n)) left.push_back(n);
    ASSERT_EQ(left.size(), 1u);
    const std::string killed = folder + "/" + left[0];
    EXPECT_EQ(read_all(killed), "half");

    // Of the same shape, or like it, and not the killed save's.
    std::string dead_shape = left[0];
    dead_shape.replace(dead_shape.size() - std::strlen("notes.txt"), std::string::npos, "other.txt");
    std::string running;
    int fd = create_temp_file(folder, "mine.txt", 0600, running);
    ASSERT_GE(fd, 0);
    close(fd);
    std::vector<std::string> kept = {
        running,
        writeFile(".notes.txt.Ab12Cd", "an old hidden shape"),
        writeFile(".oxe-notes.txt", "not the shape"),
    };
    ASSERT_EQ(symlink(p.c_str(), (folder + "/" + dead_shape).c_str()), 0);
    kept.push_back(folder + "/" + dead_shape);
    std::string dead_dir = dead_shape;
    dead_dir.replace(dead_dir.size() - std::strlen("other.txt"), std::string::npos, "folder");
    ASSERT_EQ(mkdir((folder + "/" + dead_dir).c_str(), 0700), 0);
    kept.push_back(folder + "/" + dead_dir);
    if (geteuid() == 0) {
        std::string theirs = dead_shape;
        theirs.replace(theirs.size() - std::strlen("other.txt"), std::string::npos, "their.txt");
        theirs = writeFile(theirs, "another user's");
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        kept.push_back(theirs);
    }

    openFile(p);
    EXPECT_FALSE(file_exists(killed));
    for (const std::string& k : kept) EXPECT_TRUE(lstat_of(k).st_ino != 0) << k;
    EXPECT_EQ(text(), "old\r\n");
    unlink(running.c_str());
}

TEST_F(SafeSave, LoadedFileIsSetAtLoadAndSaveClearedForANewText) {
    std::string p = writeFile("notes.txt", "old\r\n");
    openFile(p);
    EXPECT_TRUE(same_file_state(ed->loaded_file, file_identity_of(p.c_str())));
    EXPECT_TRUE(ed->loaded_file.exists);
    ed->Insert("x");
    ASSERT_EQ(save(p), 1);
    EXPECT_TRUE(same_file_state(ed->loaded_file, file_identity_of(p.c_str())));

    // A copy under another name leaves the text's own file as the one it came from.
    file_identity own = ed->loaded_file;
    ui->chooseFile(tempPath("copy.txt"));
    ASSERT_EQ(ed->save_as(1), 1);
    EXPECT_TRUE(same_file_state(ed->loaded_file, own));
    ed->Insert("y");
    EXPECT_EQ(save(p), 1);
    EXPECT_TRUE(ui->boxes.empty()) << lastBox();

    ed->do_new();
    EXPECT_FALSE(ed->loaded_file.exists);
    // An unnamed text that is given a name takes that file as its own.
    ed->Insert("z");
    ui->chooseFile(tempPath("named.txt"));
    // Here the text had no name, so unlike the copy above, the file chosen becomes the one that
    // later saves are checked against.
    ASSERT_EQ(ed->dialog_save(1), 1);
    EXPECT_TRUE(same_file_state(ed->loaded_file, file_identity_of(tempPath("named.txt").c_str())));
    // A file that is not there yet.
    openFile(tempPath("missing.txt"));
    EXPECT_FALSE(ed->loaded_file.exists);
    // The file was absent at load and is there now. That counts as a change too, or the other
    // program's new file would be overwritten without a word.
    write_all(tempPath("missing.txt"), "made by another program");
    ed->Insert("w");
    EXPECT_EQ(save(tempPath("missing.txt")), 0);  // the question, answered No
    EXPECT_EQ(lastBox(), kChanged);
}

// ---------------------------------------------------------------------------------------------
// Every file call of a save failed in turn, once and from then on

enum SweepKind { kSingle, kChunked, kHardLinked, kSymlinked, kNewFile, kIniFile };

struct SweepCase {
    const char* name;
    SweepKind kind;
};

const SweepCase kSweepCases[] = {
    {"single_buffer_over_a_file_and_its_backup", kSingle},
    {"chunks_over_a_file_and_its_backup", kChunked},
    {"hard_linked_file", kHardLinked},
    {"through_a_symbolic_link", kSymlinked},
    {"new_file", kNewFile},
    {"initialization_file", kIniFile},
};

// The files of one run, made afresh.
struct Scene {
    std::string root;
    std::string saved;  // the name saved to
    std::string real;   // the file it leads to
    std::string bak;    // its backup, "" when none is made
    std::string other;  // a second name of the same file, or ""
    std::string old_text, old_bak, new_text;
};

class SaveFaults : public SafeSave, public ::testing::WithParamInterface<SweepCase> {
protected:
    Scene prepare() {
        SweepKind kind = GetParam().kind;
        Scene s;
        s.root = tempPath("scene");
        atomic_file::settle();
        fs::remove_all(s.root);
        fs::create_directories(s.root + "/real");
        s.old_text = dos_lines(500);  // 40000 bytes: three chunks, more than one write
        s.old_bak = "an older backup\r\n";
        std::string folder = kind == kSymlinked ? s.root + "/real" : s.root;
        s.real = folder + "/notes.txt";
        s.saved = kind == kSymlinked ? s.root + "/link.txt" : s.real;
        s.bak = folder + "/notes.bak";
        if (kind == kNewFile) {
            s.real = s.saved = folder + "/fresh.txt";
            s.bak.clear();
            s.old_text.clear();
        } else if (kind == kIniFile) {
            s.real = s.saved = folder + "/oxe.ini";
            s.bak.clear();
            s.old_text = "[Settings]\r\nTab=4\r\n" + repeat("Other=" + std::string(60, 'v') + "\r\n", 400);
        }
        if (!s.old_text.empty()) write_all(s.real, s.old_text);
        if (!s.bak.empty()) write_backup(s.bak, s.old_bak, s.real);
        if (kind == kSymlinked) {
            EXPECT_EQ(symlink("real/notes.txt", s.saved.c_str()), 0);
        }
        if (kind == kHardLinked) {
            s.other = s.root + "/other.txt";
            EXPECT_EQ(link(s.real.c_str(), s.other.c_str()), 0);
        }
        switch (kind) {
            case kSingle:
            case kNewFile:
                newText(dos_lines(250, 80, 1000));          // 20000 bytes
                s.new_text = lf(dos_lines(250, 80, 1000));  // as a new text is written
                break;
            case kChunked:
            case kHardLinked:
            case kSymlinked:
                fresh();
                openFile(s.saved);
                EXPECT_EQ(ed->chunks ? ed->chunks->count : 0, 3);
                ed->Insert("NEW ");
                s.new_text = "NEW " + s.old_text;
                break;
            case kIniFile:
                s.new_text =
                    "[Settings]\r\nTab=8\r\n" + s.old_text.substr(std::strlen("[Settings]\r\nTab=4\r\n"));
                break;
        }
        ui->boxes.clear();
        return s;
    }
    int save(const Scene& s) {
        if (GetParam().kind == kIniFile)
            return WritePrivateProfileString("Settings", "Tab", "8", s.saved.c_str());
        // A file the failed save left changed is overwritten on purpose.
        file_identity now = file_identity_of(s.saved.c_str());
        if (now.exists && !same_file_state(now, ed->loaded_file) && GetParam().kind != kSingle &&
            GetParam().kind != kNewFile)
            ui->answer(IDYES);
        ui->answer(IDCANCEL);  // to "Failed to save the file, quit anyway?"
        int r = SafeSave::save(s.saved, 1);
        ui->boxAnswers.clear();
        return r;
    }
    void expectEditorHoldsTheNewText(const Scene& s) {
        switch (GetParam().kind) {
            case kSingle:
            case kNewFile:
                EXPECT_TRUE(ed->IsModified());
                EXPECT_EQ(ed->GetTextLen(), static_cast<int>(crlf(s.new_text).size()));
                break;
            case kChunked:
            case kHardLinked:
            case kSymlinked:
                EXPECT_EQ(ed->chunks_changed(), 1);
                break;
            case kIniFile:
                break;
        }
    }
};

// Records the file calls of one good save, then repeats that save with call 1, 2, 3 and so on
// failing, first just that call and then it and all after it. After each failure it checks the
// disk, the message and the editor, and saves again.
TEST_P(SaveFaults, OldTextSurvivesAndALaterSaveSucceeds) {
    SweepKind kind = GetParam().kind;
    // The calls of a save that succeeds.
    Scene clean = prepare();
    atomic_file_test::trace(true);
    ASSERT_EQ(save(clean), 1) << lastBox();
    std::vector<std::string> calls = atomic_file_test::calls();
    atomic_file_test::reset();
    ASSERT_EQ(read_all(clean.real), clean.new_text);
    ASSERT_GE(calls.size(), 5u);
    for (const char* must : {"open", "write", "flush", "fsync", "close", "rename"}) {
        // A hard-linked file is rewritten in place to keep its other names, so its save need not
        // contain a rename.
        if (kind != kHardLinked || std::strcmp(must, "rename") != 0) {
            EXPECT_NE(std::find(calls.begin(), calls.end(), must), calls.end()) << must;
        }
    }

    for (bool persistent : {false, true}) {
        for (size_t i = 1; i <= calls.size(); ++i) {
            SCOPED_TRACE(std::string(persistent ? "from call " : "call ") + std::to_string(i) + ", " +
                         calls[i - 1]);
            Scene s = prepare();
            ino_t inode = lstat_of(s.real).st_ino;
            std::vector<std::string> before = tree(s.root);
            atomic_file_test::failCall(static_cast<int>(i), persistent);
            int r = save(s);
            // Ends the failures before anything is checked, and lets the later save at the end of
            // the round run normally.
            atomic_file_test::reset();
            EXPECT_EQ(r, 0);

            // The message names the failure (the initialization file's is the caller's to give).
            std::string message = lastBox();
            if (kind != kIniFile) {
                ASSERT_EQ(ui->boxes.size(), 1u);
                // The message must name the call that failed first. With persistent failures the
                // cleanup calls fail as well, and they must not take its place.
                EXPECT_NE(message.find("\n\n" + calls[i - 1] + " failed for "), std::string::npos) << message;
            }
            // The old text survives byte for byte.
            std::string now = read_all(s.real);
            // After a single failure the calls that undo the work succeed, so file, backup and
            // folder must all be as before.
            if (!persistent) {
                EXPECT_EQ(now, s.old_text);
                if (!s.bak.empty()) {
                    EXPECT_EQ(read_all(s.bak), s.old_bak);
                }
                EXPECT_EQ(tree(s.root), before);
                if (kind != kIniFile) {
                    EXPECT_NE(message.find("Nothing on disk was changed."), std::string::npos) << message;
                }
            } else {
                // When the undoing fails too, the old text may be left only under the backup name,
                // but it must be whole in one of the two places. Without a backup it must still be
                // in the file.
                EXPECT_TRUE(now == s.old_text || (!s.bak.empty() && read_all(s.bak) == s.old_text));
                // Nothing left over that the message does not name.
                for (const std::string& n : tree(s.root)) {
                    if (std::find(before.begin(), before.end(), n) == before.end()) {
                        // A leftover is acceptable here only if the user can find it: its full
                        // path has to be in the message.
                        EXPECT_NE(message.find(s.root + "/" + n), std::string::npos)
                            << n << " in " << message;
                    }
                }
            }
            if (!s.other.empty()) {
                EXPECT_EQ(lstat_of(s.real).st_ino, inode);
            }
            if (kind == kSymlinked) {
                EXPECT_TRUE(is_link(s.saved));
            }
            expectEditorHoldsTheNewText(s);

            // A later save succeeds.
            ui->boxes.clear();
            // Noted before the next save. If the failed save left something else under the name,
            // that is what the next save backs up, so the backup can be checked only when the old
            // text was still there.
            bool old_in_place = now == s.old_text;
            EXPECT_EQ(save(s), 1) << lastBox();
            EXPECT_EQ(read_all(s.real), s.new_text);
            if (!s.bak.empty() && old_in_place) {
                EXPECT_EQ(read_all(s.bak), s.old_text);
            }
            if (!s.other.empty()) {
                EXPECT_EQ(read_all(s.other), s.new_text);
            }
            if (kind == kSymlinked) {
                EXPECT_TRUE(is_link(s.saved));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveFaults, ::testing::ValuesIn(kSweepCases), RowName());

}  // namespace

// The record of backups knows a backup by its name, the file it is of and its identity: a
// backup changed since, or one of another file, is not taken for the editor's.
TEST(BackupRecord, KnowsTheBackupsTheEditorMadeAsTheyWere) {
    TempDir dir;
    std::string c = dir.write("prog.c", "c");
    std::string h = dir.write("prog.h", "h");
    std::string bak = dir.write("prog.bak", "old c");
    EXPECT_FALSE(backup_record::made(bak, c));
    ASSERT_TRUE(backup_record::remember(bak, c));
    EXPECT_TRUE(backup_record::made(bak, c));
    EXPECT_FALSE(backup_record::made(bak, h));
    // Through another spelling of the same folder.
    EXPECT_TRUE(backup_record::made(
        dir.path + "/./prog.bak", dir.path + "/../" + dir.path.substr(dir.path.rfind('/') + 1) + "/prog.c"));
    usleep(20000);
    write_all(bak, "changed");  // by the user, since
    EXPECT_FALSE(backup_record::made(bak, c));
    ASSERT_EQ(unlink(bak.c_str()), 0);
    EXPECT_FALSE(backup_record::made(bak, c));

    // A record's temporary file that an ended run left goes at the next write of the record.
    const std::string state = journal_folder::state();
    pid_t child = fork();
    if (child == 0) {
        std::string name;
        _exit(journal_folder::create_temporary(state, "backups", name) >= 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(status, 0);
    auto leftovers = [&]() {
        int n = 0;
        for (const std::string& f : tree(state))
            if (is_temp_file_name(f)) ++n;
        return n;
    };
    EXPECT_EQ(leftovers(), 1);
    std::string again = dir.write("prog.bak", "old c");
    ASSERT_TRUE(backup_record::remember(again, c));
    EXPECT_EQ(leftovers(), 0);
}

namespace {

// A new file at path (a file of its own, as a save's backup is).
void put_new(const TempDir& dir, const std::string& path, const std::string& bytes) {
    std::string fresh = dir.write("fresh", bytes);
    ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
}

// The record's file touched as another program would, so that what this process holds of it is
// read again.
void touch_record() {
    timespec times[2] = {{1, 0}, {1, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, backup_record::path().c_str(), times, 0), 0);
}

int lines_naming(const std::string& name) {
    int n = 0;
    std::string bytes = read_all(backup_record::path());
    for (std::size_t at = bytes.find("\t" + name + "\t"); at != std::string::npos;
         at = bytes.find("\t" + name + "\t", at + 1))
        ++n;
    return n;
}

// Three files, each with a backup beside it.
struct Files {
    TempDir dir;
    std::string a = dir.write("a.txt", "a"), b = dir.write("b.txt", "b"), c = dir.write("c.txt", "c");
    std::string a_bak = dir.write("a.txt~", "old a"), b_bak = dir.write("b.txt~", "old b"),
                c_bak = dir.write("c.txt~", "old c");
};

// Which of the three backups the record knows as the editor's: "abc", a '-' for each it does not.
std::string known(const Files& f) {
    std::string k;
    k += backup_record::made(f.a_bak, f.a) ? 'a' : '-';
    k += backup_record::made(f.b_bak, f.b) ? 'b' : '-';
    k += backup_record::made(f.c_bak, f.c) ? 'c' : '-';
    return k;
}

// Runs f in another process, as another editor: its exit status, 0 when f held.
template <typename F>
int in_another_editor(F f) {
    pid_t child = fork();
    if (child == 0) _exit(f() ? 0 : 1);
    int status = -1;
    waitpid(child, &status, 0);
    return status;
}

}  // namespace

// Each save adds its backup's line: the record is rewritten before the lines of one backup made
// again and again outgrow it, and the backups of other files stay in it.
TEST(BackupRecord, ABackupMadeAgainAndAgainKeepsTheRecordSmall) {
    Files f;
    const std::string &a = f.a, &b = f.b, &a_bak = f.a_bak, &b_bak = f.b_bak;
    ASSERT_TRUE(backup_record::remember(b_bak, b));
    for (int i = 0; i < 300; ++i) {
        put_new(f.dir, a_bak, "old a " + std::to_string(i));
        ASSERT_TRUE(backup_record::remember(a_bak, a)) << i;
        ASSERT_TRUE(backup_record::made(a_bak, a)) << i;
    }
    EXPECT_GE(lines_naming(real_path(a_bak)), 1);
    EXPECT_LE(lines_naming(real_path(a_bak)), 100);
    EXPECT_EQ(lines_naming(real_path(b_bak)), 1);
    touch_record();
    EXPECT_EQ(known(f), "ab-");
}

// A line that a crash cut short is the only one lost: the next line starts on a line of its own.
TEST(BackupRecord, ALineCutShortByACrashLosesOnlyItsOwnBackup) {
    Files f;
    ASSERT_TRUE(backup_record::remember(f.a_bak, f.a));
    ASSERT_TRUE(backup_record::remember(f.b_bak, f.b));
    std::string bytes = read_all(backup_record::path());
    ASSERT_EQ(truncate(backup_record::path().c_str(), static_cast<off_t>(bytes.size() - 3)), 0);
    EXPECT_EQ(known(f), "a--");
    ASSERT_TRUE(backup_record::remember(f.c_bak, f.c));
    touch_record();
    EXPECT_EQ(known(f), "a-c");
    // Recorded again, it is known again.
    ASSERT_TRUE(backup_record::remember(f.b_bak, f.b));
    touch_record();
    EXPECT_EQ(known(f), "abc");
}

// What this process holds of the record follows what other editors write to it: a line they
// add, and a record they rewrite; and what this process adds afterwards goes into their record.
TEST(BackupRecord, WhatAnotherEditorRecordsIsSeen) {
    Files f;
    const std::string &a = f.a, &b = f.b, &c = f.c, &a_bak = f.a_bak, &b_bak = f.b_bak, &c_bak = f.c_bak;
    ASSERT_TRUE(backup_record::remember(a_bak, a));
    EXPECT_EQ(known(f), "a--");
    EXPECT_EQ(in_another_editor([&] { return backup_record::remember(b_bak, b); }), 0);
    EXPECT_EQ(known(f), "ab-");

    // Another editor saves c again and again: its record is rewritten, under a new file. The old
    // file is held open meanwhile, so that its inode cannot be given to the new one.
    struct stat before;
    const int old_record = open(backup_record::path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old_record, 0);
    ASSERT_EQ(fstat(old_record, &before), 0);
    EXPECT_EQ(in_another_editor([&] {
                  for (int i = 0; i < 200; ++i) {
                      put_new(f.dir, c_bak, "old c " + std::to_string(i));
                      if (!backup_record::remember(c_bak, c)) return false;
                  }
                  return true;
              }),
              0);
    struct stat after;
    ASSERT_EQ(stat(backup_record::path().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    close(old_record);
    EXPECT_EQ(known(f), "abc");

    // A new backup of a, recorded by this process, is in the other editor's record.
    put_new(f.dir, a_bak, "older a");
    ASSERT_TRUE(backup_record::remember(a_bak, a));
    touch_record();
    EXPECT_EQ(known(f), "abc");
    EXPECT_EQ(in_another_editor([&] { return known(f) == "abc"; }), 0);
}
