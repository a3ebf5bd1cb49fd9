/*
 * Examines, opens and reads files through POSIX calls, and finds or makes the user's settings
 * directory. File kinds come from one mapping of the mode bits, used both for a look by name and
 * for a descriptor already open, so the opening code can repeat its check on what it really
 * opened. The settings path is worked out from the environment on each call, and only
 * GetWindowsDirectory creates anything on disk.
 */
#include "platform/files.h"

#include <fcntl.h>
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

FileKind kind_of(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return FILE_KIND_REGULAR;
    if (S_ISDIR(st.st_mode)) return FILE_KIND_DIRECTORY;
    if (S_ISFIFO(st.st_mode)) return FILE_KIND_FIFO;
    if (S_ISSOCK(st.st_mode)) return FILE_KIND_SOCKET;
    return FILE_KIND_DEVICE;
}

}  // namespace

FileKind file_kind(const char* name) {
    struct stat st;
    if (!name || stat(name, &st) != 0) return FILE_KIND_NONE;
    return kind_of(st);
}

const char* file_kind_words(FileKind kind) {
    switch (kind) {
        case FILE_KIND_REGULAR:
            return "a regular file";
        case FILE_KIND_DIRECTORY:
            return "a directory";
        case FILE_KIND_FIFO:
            return "a named pipe (FIFO)";
        case FILE_KIND_SOCKET:
            return "a socket";
        case FILE_KIND_DEVICE:
            return "a device";
        case FILE_KIND_NONE:
            break;
    }
    return "nothing that can be read";
}

FILE* open_regular_file(const char* name, FileKind& kind) {
    kind = file_kind(name);
    // A pipe or device is turned away before the open, since opening alone can have effects. NONE
    // goes on, so that open itself fails and sets errno.
    if (kind != FILE_KIND_REGULAR && kind != FILE_KIND_NONE) return nullptr;
    if (!name) return nullptr;
    // Without O_NONBLOCK a pipe put in place of the file since the look would block the open.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        kind = FILE_KIND_NONE;
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        // close may overwrite the errno the caller is to read.
        int saved = errno;
        close(fd);
        errno = saved;
        kind = FILE_KIND_NONE;
        return nullptr;
    }
    // The descriptor decides, since the name may lead elsewhere by now.
    kind = kind_of(st);
    if (kind != FILE_KIND_REGULAR) {
        close(fd);
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    // Only the open needed the flag; reads through the stream are to be ordinary ones.
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // On success the stream owns the descriptor, and fclose closes both.
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        int saved = errno;
        close(fd);
        errno = saved;
        kind = FILE_KIND_NONE;
    }
    return f;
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
    // For /a/b this makes /a first; for /a the cut is 0 and the recursion ends.
    if (cut != std::string::npos && cut > 0 && !makeDirectories(path.substr(0, cut))) return false;
    if (mkdir(path.c_str(), 0700) == 0) return true;
    // Another process may have made it since the check above.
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
    // A base of / becomes empty, which gives /oxe and not //oxe.
    if (base == "/") base.clear();
    return base + "/oxe";
}

}  // namespace

std::string UserSettingsDirectory() { return settingsDirectory(); }

UINT GetWindowsDirectory(char* buffer, UINT size) {
    std::string dir = settingsDirectory();
    if (dir.empty() || !makeDirectories(dir)) return 0;
    UINT len = static_cast<UINT>(dir.size());
    // A 10-byte path needs room for 11; a result not below size therefore means that nothing was
    // copied.
    if (!buffer || size < len + 1) return len + 1;
    std::memcpy(buffer, dir.c_str(), len + 1);
    return len;
}

long long read_at(int fd, void* buffer, std::size_t n, long long offset) {
    char* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < n) {
        // pread leaves the file position alone; each round continues at offset + got, so short
        // reads add up.
        ssize_t r = ::pread(fd, p + got, n - got, static_cast<off_t>(offset + static_cast<long long>(got)));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<long long>(got);
}
