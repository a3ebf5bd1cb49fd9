/*
 * Creates temporary files whose names record the process that made them, and later removes those
 * whose maker has ended. temp_file_name writes the process id and start time into the name, and
 * create_temp_file opens it exclusively. remove_leftover_temp_files reads both back through
 * is_temp_file_name and compares them with the running processes in /proc. Writer and parser share
 * the constants below, so a change to the shape leaves files made under the old one unrecognised.
 */
#include "platform/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <random>

namespace {

const char kPrefix[] = ".oxe-";
const std::size_t kPrefixSize = sizeof kPrefix - 1;
const std::size_t kRandom = 6;

// Checks the half-open range [from, to); an empty range fails, so a name with a missing number is
// refused.
bool all_digits(const std::string& s, std::size_t from, std::size_t to) {
    if (from >= to) return false;
    for (std::size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Suffixes the tests ask for, used before any random one.
std::deque<std::string>& queued_suffixes() {
    static std::deque<std::string> q;
    return q;
}

unsigned long own_pid() { return static_cast<unsigned long>(getpid()); }

unsigned long long own_start() {
    static unsigned long long ticks = process_start_ticks(own_pid());
    return ticks;
}

// Whether the process that made a temporary file still runs (the same id and start).
bool maker_runs(unsigned long pid, unsigned long long start) {
    // To kill(), 0 means the caller's own process group, and an id above INT_MAX could turn
    // negative in the cast and mean a group as well.
    if (pid == 0 || pid > static_cast<unsigned long>(INT_MAX)) return false;
    // Signal 0 sends nothing and only tests for existence. Any error but ESRCH, such as EPERM for
    // another user's process, still leaves the id in use.
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
    // Ids are reused: a file marked 4711 and 1000 is a leftover if process 4711 now has start
    // 9000.
    unsigned long long now = process_start_ticks(pid);
    return now == 0 || now == start;  // not knowable: taken as running
}

}  // namespace

unsigned long long process_start_ticks(unsigned long pid) {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%lu/stat", pid);
    std::ifstream in(name);
    std::string line;
    if (!in || !std::getline(in, line)) return 0;
    // The process name stands in parentheses and may itself hold spaces or ")", so fields are
    // counted from the last one.
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    // After the name: state is field 3, the start time field 22.
    const char* p = line.c_str() + close + 1;
    // Each of the 19 passes skips one field, 3 to 21, leaving p at the space before field 22,
    // which strtoull skips. A line that ends early gives 0.
    for (int field = 3; field < 22; ++field) {
        while (*p == ' ') ++p;
        while (*p && *p != ' ') ++p;
        if (!*p) return 0;
    }
    return std::strtoull(p, nullptr, 10);
}

std::string temp_file_name(const std::string& dir, const std::string& like) {
    static std::mt19937 rng(std::random_device{}());
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix(kRandom, 'x');
    for (char& c : suffix) c = kLetters[rng() % (sizeof kLetters - 1)];
    if (!queued_suffixes().empty()) {
        suffix = queued_suffixes().front();
        queued_suffixes().pop_front();
    }
    char head[80];
    std::snprintf(head, sizeof head, "%s%lu-%llu-%s.", kPrefix, own_pid(), own_start(), suffix.c_str());
    // The root is dropped here because the slash is added below; otherwise the path would start
    // with two.
    std::string folder = dir == "/" ? std::string() : dir;
    // The name must fit NAME_MAX and the path PATH_MAX, less 2 for the slash and the NUL; the
    // tighter limit wins. With a 23-character head and NAME_MAX 255, 232 bytes of like remain. A
    // negative room becomes 0, since the cast would make it huge.
    long room = static_cast<long>(NAME_MAX) - static_cast<long>(std::strlen(head));
    long path_room = static_cast<long>(PATH_MAX) - 2 - static_cast<long>(folder.size() + std::strlen(head));
    if (path_room < room) room = path_room;
    if (room < 0) room = 0;
    return folder + "/" + head + like.substr(0, static_cast<std::size_t>(room));
}

int create_temp_file(const std::string& dir, const std::string& like, unsigned mode, std::string& name) {
    name.clear();
    for (int i = 0; i < 100; ++i) {
        std::string n = temp_file_name(dir, like);
        // O_EXCL makes the existence check and the creation one step, so two processes cannot get
        // the same file.
        int fd = ::open(n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(mode));
        if (fd >= 0) {
            name = n;
            return fd;
        }
        // Only a taken name is worth another try with new letters; other errors would come back.
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// For ".oxe-12-345-abcdef.txt" a is 7, b is 11, the letters fill 12 to 17 and the dot is at 18.
// pid and start are written only when the whole shape matches.
bool is_temp_file_name(const std::string& name, unsigned long* pid, unsigned long long* start) {
    if (name.compare(0, kPrefixSize, kPrefix) != 0) return false;
    std::size_t a = name.find('-', kPrefixSize);
    if (a == std::string::npos || !all_digits(name, kPrefixSize, a)) return false;
    std::size_t b = name.find('-', a + 1);
    if (b == std::string::npos || !all_digits(name, a + 1, b)) return false;
    if (name.size() < b + 1 + kRandom + 1 || name[b + 1 + kRandom] != '.') return false;
    for (std::size_t i = b + 1; i < b + 1 + kRandom; ++i)
        if (!alnum(name[i])) return false;
    if (pid) *pid = std::strtoul(name.c_str() + kPrefixSize, nullptr, 10);
    if (start) *start = std::strtoull(name.c_str() + a + 1, nullptr, 10);
    return true;
}

int remove_leftover_temp_files(const std::string& dir) {
    if (dir.empty()) return 0;
    int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return 0;
    // On success the listing owns d and closedir closes it; on failure it must be closed here.
    DIR* listing = fdopendir(d);
    if (!listing) {
        ::close(d);
        return 0;
    }
    int removed = 0;
    while (dirent* e = readdir(listing)) {
        std::string name = e->d_name;
        unsigned long pid = 0;
        unsigned long long start = 0;
        if (!is_temp_file_name(name, &pid, &start)) continue;
        struct stat st;
        // Working relative to d keeps to the folder opened above even if its path changes. A
        // symbolic link is examined itself, not its target, and so fails the regular-file test.
        if (fstatat(d, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
        // This also spares the files this process is still using.
        if (maker_runs(pid, start)) continue;
        if (unlinkat(d, name.c_str(), 0) == 0) ++removed;
    }
    closedir(listing);
    return removed;
}

namespace temp_files_test {
// The suffix must be six ASCII letters or digits, or is_temp_file_name will not recognise the
// resulting name.
void queue_suffix(const std::string& six) { queued_suffixes().push_back(six); }
}  // namespace temp_files_test
