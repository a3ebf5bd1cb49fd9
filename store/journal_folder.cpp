// The journals' folder: its path and mode, names of journals, finding a text's journals, and
// telling a journal of a running process from one of a process that ended.
#include "store/journal_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/temp_files.h"

namespace {

// Works out where the edit journals are kept, makes that folder the user's alone, and creates,
// lists, reads and renames the journals in it. A journal's name carries a cleaned file name, a
// hash of the text's full path and the writer's process id; find narrows by that name and then
// settles the match by the path in the header. scan serves both find and all, taking candidates
// through read_owned and journal_format::read_header before it compares the header's process with
// the running ones. prepare makes the folder that create needs; scan takes a missing folder as one
// without journals.
const char kSuffix[] = ".journal";

// The length is tested first because s.size() - n would wrap round for a name shorter than tail.
bool ends_with(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// FNV-1a, 64 bits, as 16 hex digits.
std::string path_hash(const std::string& path) {
    // Unnamed texts share this one hash, and so one prefix, which lets find("") give them
    // together.
    if (path.empty()) return std::string(16, '0');
    unsigned long long h = 1469598103934665603ULL;
    for (unsigned char c : path) {
        // The byte goes in before the multiplication; the other order would give other hashes, and
        // existing journals would no longer be found by name.
        h ^= c;
        h *= 1099511628211ULL;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", h);
    return buf;
}

// The start of the names of a text's journals: its file's name (safe characters only) and the
// hash of its full path.
std::string name_prefix(const std::string& text_path) {
    // For "/home/u/my notes.txt" the prefix is "my_notes.txt.", the 16 digits for the whole path,
    // and a dot. Both create and find build names from it, so they must agree.
    std::string base = "unnamed";
    if (!text_path.empty()) {
        size_t slash = text_path.rfind('/');
        std::string last = slash == std::string::npos ? text_path : text_path.substr(slash + 1);
        base.clear();
        for (char c : last) {
            bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-' || c == '_';
            base += safe ? c : '_';
            // The cut leaves room for the hash, the process id and the suffix. Long names that are
            // cut to the same start are told apart by the hash.
            if (base.size() >= 48) break;
        }
        // scan passes over names that start with '.', so the journals of ".profile" must begin
        // with "_.profile" to be found. A path that ends in '/' leaves the base empty and gives
        // "_".
        if (base.empty() || base[0] == '.') base.insert(0, "_");
    }
    return base + "." + path_hash(text_path) + ".";
}

// Makes each missing folder from the top down: "/a/b/c" gives "/a", "/a/b", then "/a/b/c". The
// search starts at index 1 to step over the leading slash, and a step that already exists is no
// error. Returns "" or the step that failed with its reason.
std::string make_dirs(const std::string& dir) {
    std::string part;
    size_t at = 0;
    while (at != std::string::npos) {
        at = dir.find('/', at + 1);
        part = dir.substr(0, at);
        if (part.empty()) continue;
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return part + ": " + std::strerror(errno);
    }
    return "";
}

// Lists the journals whose names start with prefix ("" takes any name). any_path turns off the
// comparison with text_path. Files that read_owned refuses are left out silently; those read but
// with a bad header go to bad.
std::vector<journal_entry> scan(const std::string& prefix, bool any_path, const std::string& text_path,
                                std::vector<std::pair<std::string, journal_format::replay_status>>* bad) {
    std::vector<journal_entry> found;
    std::string folder = journal_folder::path();
    if (folder.empty()) return found;
    DIR* d = opendir(folder.c_str());
    if (!d) return found;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // Journals never start with '.'; temporary files do.
        if (name.empty() || name[0] == '.' || !ends_with(name, kSuffix)) continue;
        if (!prefix.empty() && name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string file = folder + "/" + name;
        std::string bytes;
        if (!journal_folder::read_owned(file, bytes)) continue;
        journal_format::replay_result head = journal_format::read_header(bytes.data(), bytes.size());
        if (head.status != journal_format::replay_status::ok) {
            if (bad) bad->push_back({file, head.status});
            continue;
        }
        // The name only narrows the search; the full path in the header decides.
        if (!any_path && head.header.path != text_path) continue;
        journal_entry entry;
        entry.file = file;
        entry.header = head.header;
        struct stat st;
        // When this fails, modified stays 0 and the entry sorts last.
        if (stat(file.c_str(), &st) == 0) entry.modified = static_cast<long long>(st.st_mtime);
        // Process ids are used again, so the start time must match as well.
        entry.own = head.header.pid == journal_folder::own_pid() &&
                    head.header.start_ticks == journal_folder::own_start_ticks();
        entry.live = !entry.own && journal_folder::writer_alive(head.header);
        found.push_back(entry);
    }
    closedir(d);
    std::sort(found.begin(), found.end(),
              [](const journal_entry& a, const journal_entry& b) { return a.modified > b.modified; });
    return found;
}

// Makes the folder the user's alone. Others could put files there until now: the names of theirs
// go to foreign (sorted), and they are never read. False, with errno set, when it cannot be done.
bool tighten(const std::string& folder, std::vector<std::string>* foreign) {
    // The mode changes before the listing, so that no other user can add a file after the names
    // were taken.
    if (chmod(folder.c_str(), 0700) != 0) return false;
    if (!foreign) return true;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            struct stat f;
            if (fstatat(dirfd(d), e->d_name, &f, AT_SYMLINK_NOFOLLOW) == 0 && f.st_uid != getuid())
                foreign->push_back(name);
        }
        closedir(d);
    }
    std::sort(foreign->begin(), foreign->end());
    return true;
}

}  // namespace

namespace journal_folder {

// A value that is not an absolute path is ignored, as a relative one would depend on the current
// folder.
std::string state() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/oxe";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/oxe";
    return "";
}

std::string path() {
    std::string s = state();
    return s.empty() ? s : s + "/journal";
}

// The checks run in order: make the folder, see that it is a real one and the user's, and only
// then change its mode.
std::string prepare(const std::string& folder, std::vector<std::string>* foreign) {
    if (folder.empty()) return "there is no home folder";
    std::string made = make_dirs(folder);
    if (!made.empty()) return made;
    struct stat st;
    // lstat does not follow a link, so a link in the folder's place is reported as not a folder.
    if (lstat(folder.c_str(), &st) != 0) return folder + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    if (st.st_uid != getuid()) return folder + " belongs to another user";
    if ((st.st_mode & 0777) != 0700 && !tighten(folder, foreign)) return folder + ": " + std::strerror(errno);
    if (access(folder.c_str(), W_OK | X_OK) != 0) return folder + ": " + std::strerror(errno);
    return "";
}

std::vector<std::string> tidy(const std::string& folder) {
    std::vector<std::string> foreign;
    struct stat st;
    if (folder.empty() || lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return foreign;
    // Temporary files are removed only once the folder is closed to others; if the mode cannot be
    // changed, nothing is removed.
    if ((st.st_mode & 0777) != 0700 && !tighten(folder, &foreign)) return foreign;
    remove_leftover_temp_files(folder);
    return foreign;
}

std::string foreign_notice(const std::string& folder, const std::vector<std::string>& names) {
    if (names.empty()) return "";
    std::string text = "The journal folder " + folder +
                       " was open to other users. These files in it belong to another user and are not used:";
    for (size_t i = 0; i < names.size() && i < 10; ++i) text += "\n" + names[i];
    if (names.size() > 10) text += "\n...";
    return text;
}

int create_temporary(const std::string& folder, const std::string& like, std::string& file) {
    return create_temp_file(folder, like, 0600, file);
}

// A file that does not exist yet cannot be resolved, so its name is put after the current folder:
// "a.txt" in "/tmp" gives "/tmp/a.txt". That form keeps any ".." or links in it.
std::string canonical(const char* name) {
    if (!name || !*name) return "";
    char resolved[PATH_MAX];
    if (realpath(name, resolved)) return resolved;
    if (name[0] == '/') return name;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return name;
    std::string full = cwd;
    if (full.back() != '/') full += '/';
    return full + name;
}

int create(const std::string& folder, const std::string& text_path, std::string& file, std::string& reason) {
    std::string stem = folder + "/" + name_prefix(text_path) + std::to_string(own_pid());
    for (int n = 0; n < 100; ++n) {
        file = stem + (n ? "-" + std::to_string(n) : "") + kSuffix;
        // O_EXCL makes the test for an existing name and the creation one step, so two journals of
        // one process for the same text get different names: the second takes "-1" after the
        // process id.
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) return fd;
        // Only a taken name is worth another try; any other error would come back for the next
        // name too.
        if (errno != EEXIST) break;
    }
    reason = file + ": " + std::strerror(errno);
    return -1;
}

std::vector<journal_entry> find(const std::string& text_path,
                                std::vector<std::pair<std::string, journal_format::replay_status>>* bad) {
    return scan(name_prefix(text_path), false, text_path, bad);
}

std::vector<journal_entry> all() { return scan("", true, "", nullptr); }

bool read_owned(const std::string& file, std::string& bytes) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st;
    // The open descriptor is examined, not the path, so the file checked is the file read even if
    // the name is given to another meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        close(fd);
        return false;
    }
    bytes.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

std::string set_aside(const std::string& file) {
    // An older journal set aside under the name stays.
    for (int n = 0; n < 100; ++n) {
        std::string to = file + ".bad" + (n ? "-" + std::to_string(n) : "");
        if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return to;
        // The kernel or the file system does not know RENAME_NOREPLACE, so a plain rename is used.
        if (errno == EINVAL || errno == ENOSYS) return rename(file.c_str(), to.c_str()) == 0 ? to : "";
        if (errno != EEXIST) break;
    }
    return "";
}

unsigned long own_pid() { return static_cast<unsigned long>(getpid()); }

unsigned long long own_start_ticks() {
    static unsigned long long ticks = process_start_ticks(own_pid());
    return ticks;
}

std::string own_boot_id() {
    static std::string id = [] {
        std::ifstream in("/proc/sys/kernel/random/boot_id");
        std::string s;
        if (in) std::getline(in, s);
        return s;
    }();
    return id;
}

// The answer is false only on proof that the writer ended: an impossible id, another boot, no such
// process, or another start time. Unknown values (an empty boot id, a start of 0) prove nothing,
// so the writer then counts as running.
bool writer_alive(const journal_header& h) {
    if (h.pid == 0 || h.pid > static_cast<unsigned long>(INT_MAX)) return false;
    if (!h.boot_id.empty() && !own_boot_id().empty() && h.boot_id != own_boot_id()) return false;
    // kill with signal 0 sends nothing. A failure other than ESRCH, such as EPERM, means that the
    // process exists.
    if (kill(static_cast<pid_t>(h.pid), 0) != 0 && errno == ESRCH) return false;
    unsigned long long now = process_start_ticks(h.pid);
    if (now != 0 && h.start_ticks != 0 && now != h.start_ticks) return false;
    return true;
}

}  // namespace journal_folder
