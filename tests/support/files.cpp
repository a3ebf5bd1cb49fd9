/*
 * Reads and writes whole files in binary mode and makes temporary folders that must be gone when
 * their owner ends. A folder that cannot be made or removed is reported to gtest as a failure of
 * the running test. Before a folder is listed or removed, the removals that saves leave to their
 * thread are waited for, so that a file about to go is not counted.
 */
#include "support/files.h"

#include "store/backup_record.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"

namespace fs = std::filesystem;

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_all(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string current_dir() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? buf : "";
}

std::string real_path(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? buf : "";
}

std::vector<char> c_string(const std::string& s) {
    std::vector<char> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

namespace {

// Gives the owner every right on each folder of the tree, so that it can be emptied.
void make_removable(const fs::path& dir) {
    std::error_code ec;
    // The rights come before the listing: a folder a test set to mode 000 could not be read
    // otherwise.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // symlink_status looks at the link itself, so a link to a folder outside the tree is not
        // entered and the rights there stay as they are.
        if (it->symlink_status(ec).type() == fs::file_type::directory) make_removable(it->path());
    }
}

}  // namespace

TempDir::TempDir(const std::string& prefix) {
    // mkdtemp writes the final name over the six X's, which is why it gets a writable copy.
    std::vector<char> name = c_string((fs::temp_directory_path() / (prefix + "-XXXXXX")).string());
    if (mkdtemp(name.data())) {
        path = name.data();
    } else {
        ADD_FAILURE() << "could not make a temporary folder for " << prefix;
    }
}

TempDir::~TempDir() {
    if (!remove()) ADD_FAILURE() << "could not remove " << path;
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    std::string p = file(name);
    write_all(p, bytes);
    return p;
}

std::vector<std::string> TempDir::entries() const {
    atomic_file::settle();  // the removals a save leaves to its thread
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path)) names.push_back(e.path().filename().string());
    return names;
}

bool TempDir::remove() {
    if (path.empty()) return true;
    std::error_code ec;
    atomic_file::settle();
    make_removable(path);
    fs::remove_all(path, ec);
    // The errors of remove_all are dropped; what counts is whether the path is still there.
    // Clearing path afterwards makes the destructor's own call do nothing.
    if (fs::exists(fs::symlink_status(path, ec))) return false;
    path.clear();
    return true;
}

CwdGuard::~CwdGuard() {
    if (!saved_.empty() && chdir(saved_.c_str()) != 0) ADD_FAILURE() << "could not return to " << saved_;
}

void write_backup(const std::string& path, const std::string& bytes, const std::string& of) {
    write_all(path, bytes);
    ASSERT_TRUE(backup_record::remember(path, of)) << path;
}

// The process id of a process that has ended.
unsigned long ended_pid() {
    pid_t child = fork();
    // _exit leaves out the exit handlers and stream buffers the child shares with the test
    // process.
    if (child == 0) _exit(0);
    int status = 0;
    // Waiting reaps the child; until then its id would still name a zombie process.
    waitpid(child, &status, 0);
    return static_cast<unsigned long>(child);
}
