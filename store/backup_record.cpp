// The record of backups: one line a backup, "DEVICE INODE SIZE MTIME\tBACKUP\tORIGINAL" (names
// with a tab or a line end are not recorded). A save appends its backup's line; where a name has
// several lines the last one holds. When the lines outgrow the backups they name, the record is
// rewritten as a whole under a fresh name and renamed into place. What was read is kept in
// memory with the record's identity, and read again once the record changed (another editor
// wrote it). The status change time is not kept: the save's own links and renames change it,
// also when a failed save leaves the backup as it was.
#include "store/backup_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "platform/file_identity.h"
#include "platform/temp_files.h"
#include "store/journal_folder.h"

namespace {

// The oldest entries go beyond this many.
const std::size_t kMaxEntries = 2000;
// Lines of names given again that a record holds before it is rewritten.
const std::size_t kSlack = 64;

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

// The record as last read or written by this process.
struct kept_record {
    std::string file;
    file_identity read_as;                              // the record's identity then (exists false: none)
    std::vector<entry> lines;                           // in the record's order
    std::unordered_map<std::string, std::size_t> last;  // each backup's line that holds
};

kept_record& kept() {
    static kept_record k;
    return k;
}

void take(kept_record& k, const entry& e) {
    k.last[e.name] = k.lines.size();
    k.lines.push_back(e);
}

const entry* line_for(const kept_record& k, const std::string& name) {
    auto it = k.last.find(name);
    return it == k.last.end() ? nullptr : &k.lines[it->second];
}

// The record of file as it is now: the one in memory while the file is as it was read.
kept_record& current(const std::string& file) {
    kept_record& k = kept();
    file_identity now = link_identity_of(file.c_str());
    if (k.file == file && k.read_as.exists == now.exists && (!now.exists || same_file_state(k.read_as, now)))
        return k;
    k = kept_record();
    k.file = file;
    // Identified before it is read: a change while it is read makes the next look read it again.
    k.read_as = now;
    std::string bytes;
    if (!now.exists || !journal_folder::read_owned(file, bytes)) return k;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        entry e;
        if (parse(line, e)) take(k, e);
    }
    return k;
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

long long ns_of(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

// e's line added at the record's end. False when the record is not there to take it (or is not
// the user's). The record in memory follows when nobody else wrote the file since it was read.
bool append(kept_record& k, const entry& e) {
    int fd = ::open(k.file.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        ::close(fd);
        return false;
    }
    std::string bytes = line_of(e);
    // A line that a crash cut short ends before this one.
    char end = '\n';
    if (st.st_size > 0 && ::pread(fd, &end, 1, st.st_size - 1) != 1) end = 0;
    if (end != '\n') bytes.insert(bytes.begin(), '\n');
    bool ok = write_fully(fd, bytes);
    struct stat after;
    bool followed = ok && fstat(fd, &after) == 0 &&
                    static_cast<unsigned long long>(st.st_dev) == k.read_as.device &&
                    static_cast<unsigned long long>(st.st_ino) == k.read_as.inode &&
                    static_cast<long long>(st.st_size) == k.read_as.size &&
                    after.st_size == st.st_size + static_cast<off_t>(bytes.size());
    ok = ::close(fd) == 0 && ok;
    if (ok && followed) {
        take(k, e);
        k.read_as.size = static_cast<long long>(after.st_size);
        k.read_as.mtime_ns = ns_of(after.st_mtim);
        k.read_as.ctime_ns = ns_of(after.st_ctim);
    } else {
        k = kept_record();  // read again at the next look
    }
    return ok;
}

// The record rewritten as a whole, one line a backup, e's last; the oldest go beyond kMaxEntries.
bool rewrite(kept_record& k, const entry& e) {
    if (!journal_folder::prepare(journal_folder::state()).empty()) return false;
    std::vector<const entry*> keep;
    for (std::size_t i = 0; i < k.lines.size(); ++i)
        if (k.lines[i].name != e.name && k.last[k.lines[i].name] == i) keep.push_back(&k.lines[i]);
    keep.push_back(&e);
    std::size_t from = keep.size() > kMaxEntries ? keep.size() - kMaxEntries : 0;
    std::string bytes;
    for (std::size_t i = from; i < keep.size(); ++i) bytes += line_of(*keep[i]);
    const std::string file = k.file;
    k = kept_record();  // read again at the next look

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

// What a run that ended while it wrote the record left in the folder goes before the record is
// written; the folder is looked through again once it changed since.
void remove_leftovers(const std::string& folder) {
    static std::string looked_at;
    static file_identity looked;  // the folder as it was before it was last looked through
    file_identity now = link_identity_of(folder.c_str());
    if (now.exists && looked_at == folder && same_file_state(looked, now)) return;
    remove_leftover_temp_files(folder);
    looked_at = folder;
    looked = now;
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
    std::string file = path();
    if (file.empty()) return false;
    file_identity now = link_identity_of(backup.c_str());
    if (!now.exists) return false;
    const entry* e = line_for(current(file), key_of(backup));
    return e && e->of == key_of(original) && same_file_state(e->id, now);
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
    kept_record& k = current(file);
    const entry* was = line_for(k, made.name);
    if (was && line_of(*was) == line_of(made)) return true;  // recorded as it is
    remove_leftovers(journal_folder::state());
    std::size_t names = k.last.size() + (was ? 0 : 1);
    bool grown = k.lines.size() >= 2 * names + kSlack || k.lines.size() >= 2 * kMaxEntries;
    if (k.read_as.exists && !grown && append(k, made)) return true;
    return rewrite(current(file), made);
}

}  // namespace backup_record
