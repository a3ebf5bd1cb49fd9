#include "platform/atomic_file.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/files.h"
#include "platform/temp_files.h"

namespace {

// The new text is gathered into writes of up to this size (a piece as large goes as it is): a
// file written in a few large writes is flushed to the disk much sooner than one written a chunk
// at a time (about 2.7 against 4.7 ms for 1.3 MB in 29 KB writes here), and takes fewer calls.
// Copied pieces are gathered in a buffer of the same size, kept pieces where they are.
const std::size_t kBuffer = 256 * 1024;
const int kMaxPieces = IOV_MAX < 1024 ? IOV_MAX : 1024;  // of one write
// The disk is set to work on what was written while the rest is being written, every quarter of
// the bytes so far (256 KB to 4 MB): the flush at the end then waits for the last piece only
// (here 100 MB are written and flushed in 30 ms instead of 45, 1.3 MB in 0.7 instead of 1).
const long long kStartWritebackMin = 256 * 1024;
const long long kStartWritebackMax = 4 * 1024 * 1024;
const long long kWritebackThreadFrom = 8 * 1024 * 1024;
// A range of another file is read and written in pieces of this size.
const std::size_t kCopyPiece = 512 * 1024;

// ---- The test hooks: which call fails, and the record of the calls made.

// When copy_range has the system copy: as the file system calls for, where the blocks line up,
// never, or always.
enum { kCopyAsTheFileSystem, kCopyLinedUp, kCopyNever, kCopyAlways };

struct FaultPlan {
    int countdown = 0;  // calls (of name, when set) until the one that fails; 0: none
    std::string name;
    bool all_after = false;
    bool failing = false;  // every call (of name) fails from now on
    int error = EIO;
    bool tracing = false;
    std::vector<std::string> calls;
    bool environment_read = false;
    std::size_t buffer = kBuffer;               // smaller in tests, for several writes of a small text
    int copy_by_system = kCopyAsTheFileSystem;  // when copy_range uses copy_file_range
    int crash_countdown = 0;                    // calls until the process ends at one, as in a crash; 0: none
};

FaultPlan& plan() {
    static FaultPlan p;
    return p;
}

void read_environment(FaultPlan& p) {
    p.environment_read = true;
#ifdef OXE_TEST_HOOKS
    const char* v = std::getenv("OXE_TEST_FILE_FAULT");
    if (!v || !*v) return;
    std::string s(v);
    bool all = s.back() == '+';
    if (all) s.pop_back();
    int n = 1;
    std::string::size_type colon = s.find(':');
    if (colon != std::string::npos) {
        n = std::atoi(s.c_str() + colon + 1);
        s.erase(colon);
    }
    p.name = s;
    p.countdown = n < 1 ? 1 : n;
    p.all_after = all;
    p.error = EIO;
#endif
}

// True when this call is to fail; errno then holds the planned error.
bool fault(const char* call) {
    FaultPlan& p = plan();
    if (!p.environment_read) read_environment(p);
    if (p.tracing) p.calls.push_back(call);
    if (p.crash_countdown > 0 && --p.crash_countdown == 0) _exit(86);
    bool ours = p.name.empty() || p.name == call;
    bool fails = false;
    if (p.failing) {
        fails = ours;
    } else if (p.countdown > 0 && ours && --p.countdown == 0) {
        fails = true;
        p.failing = p.all_after;
    }
    if (fails) errno = p.error;
    return fails;
}

// ---- Names.

std::string folder_of(const std::string& path) {
    std::string::size_type cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string name_of(const std::string& path) {
    std::string::size_type cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The file a name leads to through any symbolic links, also when the last one's target does not
// exist yet; loop is set when there are too many links to follow.
std::string follow_links(const std::string& path, bool& loop) {
    std::string p = path;
    for (int i = 0; i < 40; ++i) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::vector<char> buf(PATH_MAX + 1);
        ssize_t n = readlink(p.c_str(), buf.data(), buf.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return p;
        std::string to(buf.data(), static_cast<std::size_t>(n));
        if (to[0] == '/' || p.find('/') == std::string::npos) {
            p = to;
        } else {
            std::string dir = folder_of(p);
            p = (dir == "/" ? std::string() : dir) + "/" + to;
        }
    }
    loop = true;
    return p;
}

// ---- The file calls, each one that can fail through the hook.

struct Failure {
    const char* call = nullptr;
    int error = 0;
    std::string path;
};

bool failed(Failure& f, const char* call, const std::string& path) {
    f.call = call;
    f.error = errno ? errno : EIO;
    f.path = path;
    return false;
}

bool link_unsupported(int e) {
    return e == EPERM || e == EXDEV || e == EMLINK || e == EOPNOTSUPP || e == ENOTSUP || e == ENOSYS;
}

// A new file under a temporary name beside like; its descriptor, or -1 with errno set.
int create_temp(const std::string& dir, const std::string& like, mode_t mode, std::string& name) {
    name.clear();
    if (fault("open")) return -1;
    return create_temp_file(dir, like, mode, name);
}

// A second name for an existing file, under a temporary name in dir; 0, or -1 with errno set.
int link_temp(const std::string& from, const std::string& dir, const std::string& like, std::string& name) {
    name.clear();
    if (fault("link")) return -1;
    for (int i = 0; i < 100; ++i) {
        std::string n = temp_file_name(dir, like);
        if (::link(from.c_str(), n.c_str()) == 0) {
            name = n;
            return 0;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Renames from to a fresh temporary name in dir, never over a name that is there; 0, or -1 with
// errno set.
int rename_away(const std::string& from, const std::string& dir, const std::string& like, std::string& name) {
    for (int i = 0; i < 100; ++i) {
        name = temp_file_name(dir, like);
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
        if (errno == EINVAL || errno == ENOSYS)
            return ::rename(from.c_str(), name.c_str());  // not offered here
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool write_fully(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Writes the pieces in order, taking up where a short write stopped; the pieces are used up.
bool write_pieces(int fd, iovec* v, int n) {
    while (n > 0) {
        ssize_t w = ::writev(fd, v, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        std::size_t left = static_cast<std::size_t>(w);
        for (; n > 0 && left >= v->iov_len; ++v, --n) left -= v->iov_len;
        if (n > 0) {
            v->iov_base = static_cast<char*>(v->iov_base) + left;
            v->iov_len -= left;
        }
    }
    return true;
}

// Copies the whole of from into the open file to; total receives the bytes copied. The names are
// the ones a failure shows.
bool copy_bytes(const std::string& from, const std::string& from_name, int to, const std::string& to_name,
                long long& total, Failure& f) {
    total = 0;
    if (fault("open")) return failed(f, "open", from_name);
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return failed(f, "open", from_name);
    std::vector<char> buf(65536);
    bool ok = true;
    for (;;) {
        ssize_t n = -1;
        if (!fault("read")) {
            do n = ::read(in, buf.data(), buf.size());
            while (n < 0 && errno == EINTR);
        }
        if (n < 0) {
            ok = failed(f, "read", from_name);
            break;
        }
        if (n == 0) break;
        if (fault("write") || !write_fully(to, buf.data(), static_cast<std::size_t>(n))) {
            ok = failed(f, "write", to_name);
            break;
        }
        total += n;
    }
    ::close(in);
    return ok;
}

// Flushes an open file to the disk and closes it; fd is -1 afterwards either way.
bool finish(int& fd, const std::string& name, Failure& f) {
    if (fault("fsync") || fsync(fd) != 0) {
        int e = errno;
        ::close(fd);
        fd = -1;
        errno = e;
        return failed(f, "fsync", name);
    }
    bool faulted = fault("close");
    int e = errno;
    int r = ::close(fd);
    if (!faulted) e = errno;
    fd = -1;
    if (faulted || r != 0) {
        errno = e;
        return failed(f, "close", name);
    }
    return true;
}

// Writes the bytes of from into the existing file to itself, which keeps its identity; touched
// tells whether the file may have changed.
bool copy_in_place(const std::string& from, const std::string& to, bool& touched, Failure& f) {
    touched = false;
    int fd = -1;
    if (fault("open") || (fd = ::open(to.c_str(), O_WRONLY | O_CLOEXEC)) < 0) return failed(f, "open", to);
    touched = true;
    long long total = 0;
    if (!copy_bytes(from, to, fd, to, total, f)) {
        ::close(fd);
        return false;
    }
    if (fault("truncate") || ftruncate(fd, static_cast<off_t>(total)) != 0) {
        failed(f, "truncate", to);
        ::close(fd);
        return false;
    }
    return finish(fd, to, f);
}

void sync_folder(const std::string& dir) {
    int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    if (fsync(d) != 0) {
        // The rename is done; a folder that cannot be flushed changes nothing of it.
    }
    ::close(d);
}

void remove_name(std::string& name) {
    if (!name.empty()) ::unlink(name.c_str());
    name.clear();
}

// The files a finished replacement leaves behind (what the backup name held, the copies kept for
// undoing a write into the file itself) are removed on a thread of their own: freeing a large
// file's blocks takes up to a millisecond, which the save need not wait for. Each name is a fresh
// temporary one no one else uses. The thread runs only while names are queued, so no thread is
// left between saves; the queue is emptied before the program ends, and a name given after that
// is removed at once. The object lives to the end of the program.
class Removals {
public:
    static Removals& get() {
        static Removals* r = [] {
            Removals* made = new Removals;
            std::atexit([] { get().stop(); });
            return made;
        }();
        return *r;
    }

    void later(std::string& name) {
        if (name.empty()) return;
        {
            std::lock_guard<std::mutex> lock(m_);
            if (!stopped_ && (running_ || start())) {
                queue_.push_back(std::move(name));
                name.clear();
                return;
            }
        }
        remove_name(name);
    }

    // Until the queue is empty and its thread has ended.
    void settle() {
        std::unique_lock<std::mutex> lock(m_);
        idle_.wait(lock, [this] { return !running_; });
        if (thread_.joinable()) thread_.join();
    }

private:
    // Under the lock: a thread for the queue; false when none can be started.
    bool start() {
        if (thread_.joinable()) thread_.join();  // the last one, which has left run()
        try {
            thread_ = std::thread([this] { run(); });
        } catch (...) {
            return false;
        }
        running_ = true;
        return true;
    }

    void run() {
        std::unique_lock<std::mutex> lock(m_);
        while (!queue_.empty()) {
            std::string name = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            ::unlink(name.c_str());
            lock.lock();
        }
        running_ = false;
        idle_.notify_all();
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stopped_ = true;
        }
        settle();
    }

    std::mutex m_;
    std::condition_variable idle_;
    std::deque<std::string> queue_;
    bool running_ = false;  // a thread is in run(); it empties the queue before it leaves
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace

// From the first kWritebackThreadFrom bytes on, a thread of the replacement's own sets the disk to
// work on what was written, so that the writing goes on meanwhile (setting it to work on 100 MB
// costs 3 ms, a tenth of the save; for a few megabytes the thread would cost more than it saves).
// Only a start: a failure of it leaves the flush in commit() to do all the work.
struct atomic_file::writeback {
    writeback(int fd, long long from) : fd_(fd), to_(from), done_(from), thread_([this] { run(); }) {}
    ~writeback() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void start(long long to) {
        {
            std::lock_guard<std::mutex> lock(m_);
            to_ = to;
        }
        wake_.notify_one();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || to_ > done_; });
            if (to_ <= done_) return;
            const long long from = done_, to = to_;
            lock.unlock();
            sync_file_range(fd_, from, to - from, SYNC_FILE_RANGE_WRITE);
            lock.lock();
            done_ = to;
        }
    }
    int fd_;
    long long to_, done_;
    bool stop_ = false;
    std::mutex m_;
    std::condition_variable wake_;
    std::thread thread_;
};

atomic_file::atomic_file(const char* path) {
    if (!path || !*path) return;
    target_ = follow_links(path, link_loop_);
    dir_ = folder_of(target_);
    struct stat st;
    if (!link_loop_ && stat(target_.c_str(), &st) == 0) {
        exists_ = true;
        kind_ = st.st_mode & S_IFMT;
        mode_ = st.st_mode & 07777;
        uid_ = st.st_uid;
        gid_ = st.st_gid;
        in_place_ = S_ISREG(st.st_mode) && st.st_nlink > 1;
        if (in_place_) {
            text_device_ = static_cast<unsigned long long>(st.st_dev);
            text_inode_ = static_cast<unsigned long long>(st.st_ino);
        }
    }
}

atomic_file::~atomic_file() {
    if (!done_) remove_temporaries();
}

const char* atomic_file::refusal() const {
    if (!exists_) return nullptr;
    switch (kind_) {
        case S_IFREG:
            return nullptr;
        case S_IFDIR:
            return file_kind_words(FILE_KIND_DIRECTORY);
        case S_IFIFO:
            return file_kind_words(FILE_KIND_FIFO);
        case S_IFSOCK:
            return file_kind_words(FILE_KIND_SOCKET);
        case S_IFCHR:
        case S_IFBLK:
            return file_kind_words(FILE_KIND_DEVICE);
        default:
            return file_kind_words(FILE_KIND_NONE);
    }
}

bool atomic_file::fail(const char* call, int error, const std::string& path) {
    if (!failed_call_) {
        failed_call_ = call;
        error_ = error ? error : EIO;
        failed_path_ = path;
    }
    return false;
}

bool atomic_file::open() {
    if (fd_ >= 0 || done_ || failed_call_) return false;
    if (target_.empty()) return fail("open", ENOENT, target_);
    if (link_loop_) return fail("open", ELOOP, target_);
    // A name the system would refuse: the temporary file, cut short, would be made all the same.
    if (name_of(target_).size() > NAME_MAX || target_.size() >= PATH_MAX)
        return fail("open", ENAMETOOLONG, target_);
    if (refusal()) return fail("open", kind_ == S_IFDIR ? EISDIR : EINVAL, target_);
    // A file that may not be written is not replaced either.
    if (exists_ && access(target_.c_str(), W_OK) != 0) return fail("open", errno, target_);
    fd_ = create_temp(dir_, name_of(target_), exists_ ? 0600 : 0666, temp_);
    if (fd_ < 0) return fail("open", errno, target_);
    struct stat st;
    block_ = fstat(fd_, &st) == 0 ? static_cast<long long>(st.st_blksize) : 0;
    // How the file system copies between files: ext2/3/4 and tmpfs through the page cache, no
    // faster than reading and writing; NFS and SMB on the server, with no bytes over the network;
    // the others may share the blocks, where they line up.
    system_copy_ = kCopyLinedUp;
    struct statfs fs;
    if (fstatfs(fd_, &fs) == 0) {
        if (fs.f_type == EXT4_SUPER_MAGIC || fs.f_type == TMPFS_MAGIC)
            system_copy_ = kCopyNever;
        else if (fs.f_type == NFS_SUPER_MAGIC || fs.f_type == CIFS_SUPER_MAGIC ||
                 fs.f_type == SMB2_SUPER_MAGIC)
            system_copy_ = kCopyAlways;
    }
    buffer_.reserve(plan().buffer);
    return true;
}

void atomic_file::written(std::size_t bytes) {
    size_ += static_cast<long long>(bytes);
    const long long every = std::min(std::max(size_ / 4, kStartWritebackMin), kStartWritebackMax);
    if (size_ - started_ < every) return;
    const long long from = started_;
    started_ = size_;
    if (!writeback_ && size_ >= kWritebackThreadFrom) {
        try {
            writeback_ = std::make_unique<writeback>(fd_, from);
        } catch (...) {
        }
    }
    if (writeback_)
        writeback_->start(size_);
    else
        sync_file_range(fd_, from, size_ - from, SYNC_FILE_RANGE_WRITE);
}

bool atomic_file::drain(const char* call) {
    if (fault(call) || !write_pieces(fd_, pieces_.data(), static_cast<int>(pieces_.size())))
        return fail(call, errno, target_);
    written(gathered_);
    pieces_.clear();
    gathered_ = 0;
    buffer_.clear();
    return true;
}

bool atomic_file::add(const void* data, std::size_t size, bool copy) {
    if (fd_ < 0 || failed_call_) return false;
    const std::size_t limit = plan().buffer;
    // What would go past the size of one write goes out first. The copied pieces are part of
    // what is gathered, so the buffer never grows past its first size (the pieces point into it).
    bool full = gathered_ + size > limit || static_cast<int>(pieces_.size()) >= kMaxPieces;
    bool ok = pieces_.empty() || !full || drain("write");
    if (ok && size >= limit) {  // large enough to go as it is, without a copy
        if (fault("write") || !write_fully(fd_, static_cast<const char*>(data), size))
            ok = fail("write", errno, target_);
        else
            written(size);
    } else if (ok && size > 0) {
        const char* p = static_cast<const char*>(data);
        if (copy) {
            p = buffer_.data() + buffer_.size();
            buffer_.append(static_cast<const char*>(data), size);
        }
        if (!pieces_.empty() && static_cast<char*>(pieces_.back().iov_base) + pieces_.back().iov_len == p)
            pieces_.back().iov_len += size;
        else
            pieces_.push_back(iovec{const_cast<char*>(p), size});
        gathered_ += size;
    }
    if (!ok) remove_temporaries();
    return ok;
}

bool atomic_file::write(const void* data, std::size_t size) { return add(data, size, true); }

bool atomic_file::write_kept(const void* data, std::size_t size) { return add(data, size, false); }

bool atomic_file::copy_range(int from, long long offset, long long length) {
    if (fd_ < 0 || failed_call_) return false;
    // What was gathered goes before the copied bytes.
    if (!pieces_.empty() && !drain("write")) {
        remove_temporaries();
        return false;
    }
    off_t in = static_cast<off_t>(offset);
    long long left = length;
    // The system copies on a file system that copies on its server, and where the blocks of both
    // files line up, so that a file system that can share them copies none. Elsewhere, and on a
    // file system that copies through the page cache anyway, the bytes are read and written:
    // there the system's copy costs a fifth more (half as much again, and its flush as well,
    // where the blocks do not line up).
    const long long block = block_ > 0 ? block_ : 4096;
    const int how = plan().copy_by_system == kCopyAsTheFileSystem ? system_copy_ : plan().copy_by_system;
    bool by_system = how == kCopyAlways || (how == kCopyLinedUp && (offset - size_) % block == 0);
    std::string buffer;
    for (bool lined_up = false; left > 0;) {
        if (by_system && lined_up) {
            if (fault("copy_file_range")) {
                fail("copy_file_range", plan().error, target_);
                remove_temporaries();
                return false;
            }
            const std::size_t want =
                static_cast<std::size_t>(left < kStartWritebackMax ? left : kStartWritebackMax);
            const ssize_t n = ::copy_file_range(from, &in, fd_, nullptr, want, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                by_system = false;  // not between these files: read and written instead
                continue;
            }
            if (n <= 0) {
                fail("copy_file_range", n < 0 ? errno : EIO, target_);
                remove_temporaries();
                return false;
            }
            written(static_cast<std::size_t>(n));
            left -= n;
            continue;
        }
        // Read and written: by the system's copy, only the bytes up to the first whole block.
        long long piece = !by_system           ? static_cast<long long>(kCopyPiece)
                          : how == kCopyAlways ? 0
                                               : (block - size_ % block) % block;
        lined_up = by_system;
        if (piece == 0) continue;
        if (piece > left) piece = left;
        if (buffer.size() < static_cast<std::size_t>(piece)) buffer.resize(static_cast<std::size_t>(piece));
        const long long got =
            fault("read") ? -1 : read_at(from, &buffer[0], static_cast<std::size_t>(piece), in);
        if (got <= 0) {
            fail("read", got < 0 ? errno : EIO, target_);
            remove_temporaries();
            return false;
        }
        if (fault("write") || !write_fully(fd_, buffer.data(), static_cast<std::size_t>(got))) {
            fail("write", errno, target_);
            remove_temporaries();
            return false;
        }
        written(static_cast<std::size_t>(got));
        in += static_cast<off_t>(got);
        left -= got;
    }
    return true;
}

bool atomic_file::flush() {
    if (fd_ < 0 || failed_call_) return false;
    if (drain("write")) return true;
    remove_temporaries();
    return false;
}

bool atomic_file::commit(const char* backup) {
    if (fd_ < 0 || failed_call_ || done_) return false;
    Failure f;
    if (!drain("flush")) {
        remove_temporaries();
        return false;
    }
    writeback_.reset();  // its last start made before the flush
    if (exists_ && !in_place_) {
        // The new file takes the old one's owner where the user may give it, and its mode.
        if (uid_ != geteuid() || gid_ != getegid()) keep_owner();
        if (fault("chmod") || fchmod(fd_, static_cast<mode_t>(mode_)) != 0) {
            fail("chmod", errno, target_);
            remove_temporaries();
            return false;
        }
    }
    struct stat written;
    if (!in_place_ && fstat(fd_, &written) == 0) {
        text_device_ = static_cast<unsigned long long>(written.st_dev);
        text_inode_ = static_cast<unsigned long long>(written.st_ino);
    }
    if (!finish(fd_, target_, f)) {
        fail(f.call, f.error, f.path);
        remove_temporaries();
        return false;
    }

    if (backup && *backup && exists_) {
        if (!keep_old_text(backup)) {
            at_backup_ = true;
            remove_temporaries();
            return false;
        }
    } else if (in_place_ && !copy_old_text(dir_, name_of(target_))) {
        // The copy to put back should the write into the file fail.
        remove_temporaries();
        return false;
    }

    if (!in_place_) {
        if (fault("rename") || ::rename(temp_.c_str(), target_.c_str()) != 0) {
            fail("rename", errno, target_);
            undo_backup();
            remove_temporaries();
            return false;
        }
        temp_.clear();
    } else if (bool touched = false; !copy_in_place(temp_, target_, touched, f)) {
        fail(f.call, f.error, f.path);
        // The old text goes back into the file.
        const std::string& old = backup_.empty() ? keep_ : backup_;
        Failure back;
        if (!touched || copy_in_place(old, target_, touched, back)) {
            rewritten_back_ = touched;
            undo_backup();
        } else {
            intact_ = false;
            note_ = "The previous text is kept in " + old + ".";
            keep_.clear();  // it holds the only copy
            if (!old_backup_.empty()) {
                note_ += " The older backup is kept in " + old_backup_ + ".";
                old_backup_.clear();
            }
        }
        remove_temporaries();
        return false;
    }

    // Done: the copies kept for undoing go, once the folder holds the new names.
    sync_folder(dir_);
    Removals& removals = Removals::get();
    removals.later(old_backup_);
    removals.later(keep_);
    removals.later(temp_);
    done_ = true;
    return true;
}

namespace {

std::string user_name(unsigned uid) {
    struct passwd* pw = getpwuid(static_cast<uid_t>(uid));
    return pw ? pw->pw_name : std::to_string(uid);
}

std::string group_name(unsigned gid) {
    struct group* gr = getgrgid(static_cast<gid_t>(gid));
    return gr ? gr->gr_name : std::to_string(gid);
}

}  // namespace

void atomic_file::keep_owner() {
    // The owner only where the user may give it; else the group, where the user belongs to it.
    if (!fault("chown") && fchown(fd_, uid_, gid_) == 0) return;
    if (gid_ != getegid() && !fault("chown") && fchown(fd_, static_cast<uid_t>(-1), gid_) != 0) {
        // Not the user's to give either: the new file's group stays.
    }
    struct stat st;
    if (fstat(fd_, &st) != 0 || (st.st_uid == uid_ && st.st_gid == gid_)) return;
    owner_change_ = user_name(st.st_uid) + ":" + group_name(st.st_gid) + " (it belonged to " +
                    user_name(uid_) + ":" + group_name(gid_) + ")";
}

bool atomic_file::copy_old_text(const std::string& into_dir, const std::string& like_name) {
    std::string shown = (into_dir == "/" ? std::string() : into_dir) + "/" + like_name;
    int fd = create_temp(into_dir, like_name, 0600, keep_);
    if (fd < 0) return fail("open", errno, shown);
    Failure f;
    long long total = 0;
    bool ok = copy_bytes(target_, target_, fd, shown, total, f);
    if (ok) {
        if ((uid_ != geteuid() || gid_ != getegid()) && fchown(fd, uid_, gid_) != 0) {
            // As for the new file: the owner only where the user may give it.
        }
        if (fault("chmod") || fchmod(fd, static_cast<mode_t>(mode_)) != 0) ok = failed(f, "chmod", shown);
    }
    if (ok) {
        ok = finish(fd, shown, f);
    } else {
        ::close(fd);
    }
    if (!ok) {
        remove_name(keep_);
        return fail(f.call, f.error, f.path);
    }
    return true;
}

bool atomic_file::keep_old_text(const char* backup) {
    std::string name = backup;
    std::string bdir = folder_of(name), bname = name_of(name);
    // The old text under a temporary name beside the backup: a second name for the file (with a
    // single name it is renamed over), else a copy.
    if (!in_place_) {
        if (link_temp(target_, bdir, bname, keep_) != 0) {
            int e = errno;
            if (!link_unsupported(e)) return fail("link", e, name);
            if (!copy_old_text(bdir, bname)) return false;
        }
    } else if (!copy_old_text(bdir, bname)) {
        return false;
    }
    // What the backup name holds stays under a temporary name until the new text is in place.
    struct stat st;
    if (lstat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        if (link_temp(name, bdir, bname, old_backup_) != 0) {
            int e = errno;
            if (!link_unsupported(e)) {
                remove_name(keep_);
                return fail("link", e, name);
            }
            std::string away;
            if (fault("rename") || rename_away(name, bdir, bname, away) != 0) {
                e = errno;
                remove_name(keep_);
                return fail("rename", e, name);
            }
            old_backup_ = away;
            old_backup_moved_ = true;
        }
    }
    if (fault("rename") || ::rename(keep_.c_str(), name.c_str()) != 0) {
        int e = errno;
        remove_name(keep_);
        if (old_backup_moved_) {
            if (fault("rename") || ::rename(old_backup_.c_str(), name.c_str()) != 0) {
                intact_ = false;
                note_ = "The file is as it was; its old backup is kept in " + old_backup_ + ".";
            }
            old_backup_.clear();
            old_backup_moved_ = false;
        } else {
            remove_name(old_backup_);
        }
        return fail("rename", e, name);
    }
    keep_.clear();
    backup_ = name;
    return true;
}

void atomic_file::undo_backup() {
    if (backup_.empty()) {
        remove_name(keep_);
        return;
    }
    if (old_backup_.empty()) {
        ::unlink(backup_.c_str());
    } else if (fault("rename") || ::rename(old_backup_.c_str(), backup_.c_str()) != 0) {
        // The backup name keeps the old text, the text it held stays under a temporary name.
        intact_ = false;
        note_ =
            backup_ + " holds the same text as the file; the older backup is kept in " + old_backup_ + ".";
    }
    old_backup_.clear();
    old_backup_moved_ = false;
    backup_.clear();
}

void atomic_file::remove_temporaries() {
    writeback_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    pieces_.clear();
    gathered_ = 0;
    remove_name(temp_);
    remove_name(keep_);
    remove_name(old_backup_);
}

void atomic_file::abandon() {
    if (!done_) remove_temporaries();
}

void atomic_file::settle() { Removals::get().settle(); }

std::string atomic_file::failure() const {
    if (!failed_call_) return std::string();
    std::string s =
        std::string(failed_call_) + " failed for " + failed_path_ + ": " + std::strerror(error_) + ".";
    s += intact_ ? std::string(" Nothing on disk was changed.") : " " + note_;
    return s;
}

namespace atomic_file_test {
void failCall(int n, bool andAllAfter, int error) {
    FaultPlan& p = plan();
    p.environment_read = true;
    p.name.clear();
    p.countdown = n;
    p.all_after = andAllAfter;
    p.failing = false;
    p.error = error;
}
void failNamed(const char* call, int n, bool andAllAfter, int error) {
    failCall(n, andAllAfter, error);
    plan().name = call ? call : "";
}
void trace(bool on) { plan().tracing = on; }
void crashAt(int n) { plan().crash_countdown = n; }
void writeSize(std::size_t bytes) { plan().buffer = bytes ? bytes : kBuffer; }
const std::vector<std::string>& calls() { return plan().calls; }
void copyBySystem(bool on, bool where_lined_up) {
    plan().copy_by_system = !on ? kCopyNever : where_lined_up ? kCopyLinedUp : kCopyAlways;
}
void reset() {
    FaultPlan& p = plan();
    p.environment_read = true;
    p.countdown = 0;
    p.name.clear();
    p.all_after = false;
    p.failing = false;
    p.tracing = false;
    p.calls.clear();
    p.crash_countdown = 0;
}
}  // namespace atomic_file_test
