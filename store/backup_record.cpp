// The record of backups: one line a backup, "DEVICE INODE SIZE MTIME\tBACKUP\tORIGINAL" (names
// with a tab or a line end are not recorded), rewritten as a whole under a fresh name and renamed
// into place. The status change time is not kept: the save's own
// links and renames change it, also when a failed save leaves the backup as it was.
#include "store/backup_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>

#include "platform/file_identity.h"
#include "platform/temp_files.h"
#include "store/journal_folder.h"

namespace {

// The oldest entries go beyond this many.
const std::size_t kMaxEntries = 2000;

struct entry {
    file_identity id;
    std::string name;  // the backup
    std::string of;    // the file it is the backup of
};

std::string line_of(const entry& e) {
    char head[128];
    std::snprintf(head, sizeof head, "%llu %llu %lld %lld\t", e.id.device, e.id.inode, e.id.size,
                  e.id.mtime_ns);
    return head + e.name + "\t" + e.of + "\n";
}

bool parse(const std::string& line, entry& e) {
    std::istringstream in(line);
    in >> e.id.device >> e.id.inode >> e.id.size >> e.id.mtime_ns;
    if (!in || in.get() != '\t') return false;
    std::getline(in, e.name, '\t');
    std::getline(in, e.of);
    e.id.exists = true;
    return in && !e.name.empty() && !e.of.empty();
}

bool recordable(const std::string& name) { return name.find_first_of("\t\n") == std::string::npos; }

std::deque<entry> read_record(const std::string& file) {
    std::deque<entry> all;
    std::string bytes;
    if (!journal_folder::read_owned(file, bytes)) return all;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        entry e;
        if (parse(line, e)) all.push_back(e);
    }
    return all;
}

bool write_fully(int fd, const std::string& s) {
    const char* p = s.data();
    std::size_t n = s.size();
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// The name as the record keeps it: its folder's full path (links resolved) and the name in it.
std::string key_of(const std::string& backup) {
    std::string::size_type cut = backup.rfind('/');
    std::string dir = cut == std::string::npos ? "." : (cut == 0 ? "/" : backup.substr(0, cut));
    std::string name = cut == std::string::npos ? backup : backup.substr(cut + 1);
    std::string full = journal_folder::canonical(dir.c_str());
    return (full == "/" ? std::string() : full) + "/" + name;
}

}  // namespace

namespace backup_record {

std::string path() {
    std::string s = journal_folder::state();
    return s.empty() ? s : s + "/backups";
}

bool made(const std::string& backup, const std::string& original) {
    file_identity now = link_identity_of(backup.c_str());
    if (!now.exists) return false;
    const std::string key = key_of(backup);
    const std::string of = key_of(original);
    for (const entry& e : read_record(path()))
        if (e.name == key) return e.of == of && same_file_state(e.id, now);
    return false;
}

bool remember(const std::string& backup, const std::string& original) {
    std::string file = path();
    if (file.empty() || !recordable(backup) || !recordable(original)) return false;
    entry made;
    made.id = link_identity_of(backup.c_str());
    made.id.ctime_ns = 0;
    made.name = key_of(backup);
    made.of = key_of(original);
    if (!made.id.exists) return false;
    if (!journal_folder::prepare(journal_folder::state()).empty()) return false;
    std::deque<entry> all = read_record(file);
    for (auto it = all.begin(); it != all.end();) it = it->name == made.name ? all.erase(it) : it + 1;
    all.push_back(made);
    while (all.size() > kMaxEntries) all.pop_front();
    std::string bytes;
    for (const entry& e : all) bytes += line_of(e);

    // What a run that ended while it wrote the record left there goes first.
    remove_leftover_temp_files(journal_folder::state());
    std::string temp;
    int fd = journal_folder::create_temporary(journal_folder::state(), "backups", temp);
    if (fd < 0) return false;
    // Not flushed to the disk: a record lost in a crash costs a question at the next save, no data.
    bool ok = write_fully(fd, bytes);
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace backup_record
