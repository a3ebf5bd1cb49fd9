// Where the help file is: found from the name, the current directory and the executable's place,
// so that an install under any prefix, or a moved tree, finds its own help.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/help.h"

// The data directory relative to the executable's directory, and the configured one.
#ifndef OXE_DATA_FROM_BIN
#define OXE_DATA_FROM_BIN "../share/oxe"
#endif
#ifndef OXE_DATA_DIR
#define OXE_DATA_DIR "/usr/local/share/oxe"
#endif

namespace {

bool readable_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return path;
    std::string full = cwd;
    std::free(cwd);
    return full + (full.size() > 1 ? "/" : "") + path;
}

// "a/b/../c" as "a/c", "a/./b" as "a/b": the shown path names the install, not the way to it.
std::string tidy(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

}  // namespace

std::string ExecutableDirectory() {
    std::string buffer(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", &buffer[0], buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return std::string();
    buffer.resize(static_cast<size_t>(n));
    size_t cut = buffer.find_last_of('/');
    if (cut == std::string::npos) return std::string();
    return cut == 0 ? "/" : buffer.substr(0, cut);
}

std::string FindHelpFile(const char* name) {
    if (!name || !*name) return std::string();
    std::string file = name;
    if (file.find('/') != std::string::npos || readable_file(file))
        return readable_file(file) ? tidy(absolute(file)) : std::string();
    std::vector<std::string> places;
    std::string exe = ExecutableDirectory();
    if (!exe.empty()) {
        places.push_back(exe);
        places.push_back(exe + "/" + OXE_DATA_FROM_BIN);
    }
    places.push_back(OXE_DATA_DIR);
    for (const std::string& dir : places) {
        std::string path = tidy(dir + "/" + file);
        if (readable_file(path)) return path;
    }
    return std::string();
}
