// Files and folders of the tests: whole files read and written byte for byte, a temporary
// folder that goes with its owner, the current folder put back.
#pragma once

#include <string>
#include <vector>

// The whole file; "" when it cannot be read.
std::string read_all(const std::string& path);
void write_all(const std::string& path, const std::string& bytes);
// An earlier backup of the file of that the editor made: written, and in the editor's record of
// backups.
void write_backup(const std::string& path, const std::string& bytes, const std::string& of);
bool file_exists(const std::string& path);

std::string current_dir();
std::string real_path(const std::string& path);  // "" when it does not resolve

// The process id of a process that has ended, as a journal left by a killed run names.
unsigned long ended_pid();

// A writable, zero-terminated copy, for calls that take a char*.
std::vector<char> c_string(const std::string& s);

// A fresh folder below the system's temporary folder, removed with everything in it (also what
// a test made unreadable) when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "oxe-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return path + "/" + name; }
    // Writes a file in the folder and answers its path.
    std::string write(const std::string& name, const std::string& bytes) const;
    std::vector<std::string> entries() const;  // the names in the folder
    // Removes the folder now; false when something of it is left.
    bool remove();

    std::string path;  // empty when the folder could not be made
};

// Puts the current folder back when it goes.
class CwdGuard {
public:
    CwdGuard() : saved_(current_dir()) {}
    ~CwdGuard();
    CwdGuard(const CwdGuard&) = delete;
    CwdGuard& operator=(const CwdGuard&) = delete;
    const std::string& saved() const { return saved_; }

private:
    std::string saved_;
};
