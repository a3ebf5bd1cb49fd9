#include "platform/files.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

long filelength(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}

namespace {

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes path and any missing parent, each private to the user.
bool makeDirectories(const std::string& path) {
    if (path.empty()) return false;
    if (isDirectory(path)) return true;
    std::string::size_type cut = path.find_last_of('/');
    if (cut != std::string::npos && cut > 0 && !makeDirectories(path.substr(0, cut))) return false;
    if (mkdir(path.c_str(), 0700) == 0) return true;
    return errno == EEXIST && isDirectory(path);
}

std::string settingsDirectory() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return std::string();
        base = home;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        base += "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base == "/") base.clear();
    return base + "/oxe";
}

}  // namespace

UINT GetWindowsDirectory(char* buffer, UINT size) {
    std::string dir = settingsDirectory();
    if (dir.empty() || !makeDirectories(dir)) return 0;
    UINT len = static_cast<UINT>(dir.size());
    if (!buffer || size < len + 1) return len + 1;
    std::memcpy(buffer, dir.c_str(), len + 1);
    return len;
}
