// A file replaced as a whole, so that a failure at any step leaves it as it was.
// Every temporary file is made exclusively under a name of its own (platform/temp_files.h).
//
// The new text goes to a temporary file in the target's folder, is flushed to the disk, and only
// then takes the target's place: by rename for a file with one name, by a copy into the file
// itself for one with several hard links (the other names then see the new text). A symbolic
// link is followed: its target is written, the link stays. The old text can be kept under a
// backup name; the previous holder of that name stays until the new text is in place, and is
// removed just after.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class atomic_file {
public:
    // Looks at what path leads to; nothing on disk changes before open().
    explicit atomic_file(const char* path);
    // An unfinished replacement removes its temporary files and leaves the target alone.
    ~atomic_file();
    atomic_file(const atomic_file&) = delete;
    atomic_file& operator=(const atomic_file&) = delete;

    const std::string& target() const { return target_; }  // the file written (a link followed)
    bool exists() const { return exists_; }
    // Null for a regular file or a name that does not exist yet; else what the name leads to, in
    // the words of file_kind_words ("a directory", "a named pipe (FIFO)", "a socket", "a device").
    const char* refusal() const;

    // Makes the temporary file. False when it cannot be made, when the target is refused, or
    // when an existing target may not be written.
    bool open();
    // Adds bytes to the new text; false once anything has failed.
    bool write(const void* data, std::size_t size);
    // As write, without a copy: the bytes must stay as they are until flush() or commit() has
    // returned.
    bool write_kept(const void* data, std::size_t size);
    // Adds the bytes [offset, offset + length) of the open file from, copied by the system
    // (copy_file_range) on a file system that copies on its server, or can share the blocks where
    // those of both files line up; else read and written. False when it has fewer bytes there.
    bool copy_range(int from, long long offset, long long length);
    // Writes out what write and write_kept have gathered.
    bool flush();
    // Puts the new text in place. With a backup name (in the target's folder), an existing
    // target's old text is kept under it, replacing what it held. False on a failure: then the
    // temporary files are gone and, unless intact() says otherwise, the target and the backup
    // name hold what they held before.
    bool commit(const char* backup = nullptr);
    // Gives up an unfinished replacement now: its temporary files go, the target stays.
    void abandon();

    // After a failure.
    const char* failed_call() const { return failed_call_; }  // "open", "write", "fsync", ...
    int error() const { return error_; }
    bool failed_at_backup() const { return at_backup_; }  // while keeping the old text
    // False only when a failure and the undoing of it both failed; the old text is then kept
    // under the backup name.
    bool intact() const { return intact_; }
    // After a failed rewrite of a file with several names: the old text was written back into
    // it (the file is as it was, its times are new).
    bool rewritten_back() const { return rewritten_back_; }
    // After a commit that could not keep the target's owner and group: the new ones and the old,
    // "user:group (it belonged to user:group)"; else "".
    const std::string& owner_change() const { return owner_change_; }
    // After a commit: the device and inode of the file that holds the new text (the one renamed
    // into place, or the target itself when it was written in place).
    unsigned long long text_device() const { return text_device_; }
    unsigned long long text_inode() const { return text_inode_; }
    // The failure in words: the call, the file, the system's message, and what is on disk.
    std::string failure() const;

    // Waits until the files finished replacements left to remove (the backup name's previous
    // text, copies kept for undoing) are gone; they go on a thread of their own, soon after.
    static void settle();

private:
    bool fail(const char* call, int error, const std::string& path);
    bool drain(const char* call);
    void written(std::size_t bytes);
    bool add(const void* data, std::size_t size, bool copy);
    bool keep_old_text(const char* backup);
    bool copy_old_text(const std::string& into_dir, const std::string& like_name);
    void undo_backup();
    void remove_temporaries();
    void keep_owner();

    std::string target_;
    std::string dir_;
    std::string backup_;             // the backup name asked for, once the old text is under it
    std::string keep_;               // the old text under a temporary name
    std::string old_backup_;         // the backup name's previous file under a temporary name
    bool old_backup_moved_ = false;  // renamed away (not linked): it must come back
    std::string temp_;               // the new text
    std::string buffer_;             // the copied pieces
    std::vector<iovec> pieces_;      // what the next write takes, in order: copied and kept pieces
    std::size_t gathered_ = 0;       // their bytes
    long long size_ = 0;             // bytes in the temporary file
    long long started_ = 0;          // of them, those the disk was set to work on
    struct writeback;
    std::unique_ptr<writeback> writeback_;  // the thread that sets it to work, once there is one
    long long block_ = 0;                   // the temporary file's block size
    int system_copy_ = 0;                   // when its file system's copy_file_range is the faster
    int fd_ = -1;
    bool exists_ = false;
    bool link_loop_ = false;
    bool in_place_ = false;
    unsigned mode_ = 0;
    unsigned uid_ = 0;
    unsigned gid_ = 0;
    unsigned kind_ = 0;
    bool done_ = false;
    const char* failed_call_ = nullptr;
    int error_ = 0;
    std::string failed_path_;
    bool at_backup_ = false;
    bool intact_ = true;
    std::string note_;  // where the old text is when not intact
    bool rewritten_back_ = false;
    std::string owner_change_;
    unsigned long long text_device_ = 0;
    unsigned long long text_inode_ = 0;
};

// Test hooks for the file calls made by atomic_file. Call n counts from the hook's call (1 = the
// next one); a failed call fails with error. A build with OXE_TEST_HOOKS also reads
// OXE_TEST_FILE_FAULT=<call>[:<n>][+] at the first call (the nth call of that name, and every
// later call with '+').
namespace atomic_file_test {
void failCall(int n, bool andAllAfter = false, int error = 5 /* EIO */);
void failNamed(const char* call, int n = 1, bool andAllAfter = false, int error = 5 /* EIO */);
void trace(bool on);                // record the names of the calls made
void crashAt(int n);                // the process ends at call n (1 = the next one), before making it
void writeSize(std::size_t bytes);  // the size of the writes (0: the usual one); kept by reset()
// copy_range through copy_file_range wherever the blocks line up (or everywhere, as on a file
// system that copies on its server), whatever the file system, or never; the default until then:
// as the file system calls for.
void copyBySystem(bool on, bool where_lined_up = true);
const std::vector<std::string>& calls();  // the recorded names, in order
void reset();                             // no failures, no record
}  // namespace atomic_file_test
