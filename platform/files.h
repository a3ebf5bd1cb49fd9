// Small file and directory helpers.
#pragma once

#include <unistd.h>  // access(): modes 0, 2 and 4 are F_OK, W_OK and R_OK

#include <climits>
#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/wintypes.h"

// Room for a path as the system takes it, its terminating zero included (up to 4095 bytes on
// Linux), and for one name part of it (up to 255 bytes).
constexpr int kPathRoom = PATH_MAX;
constexpr int kNameRoom = NAME_MAX + 1;

// Size in bytes of the open file fd; -1 when it cannot be had.
long filelength(int fd);

// Reads up to n bytes of the open file fd from offset, as many as there are: the bytes read,
// -1 on a read error.
long long read_at(int fd, void* buffer, std::size_t n, long long offset);

// What a name leads to, links followed: only a regular file can be read as a text.
enum FileKind {
    FILE_KIND_NONE,  // nothing, or it cannot be looked at
    FILE_KIND_REGULAR,
    FILE_KIND_DIRECTORY,
    FILE_KIND_FIFO,
    FILE_KIND_SOCKET,
    FILE_KIND_DEVICE,
};
FileKind file_kind(const char* name);
const char* file_kind_words(FileKind kind);  // "a directory", "a named pipe (FIFO)", ...

// Opens name for reading in binary when it is a regular file. Nothing else is opened, and the
// open never waits (on a pipe without a writer, a device): null then, with kind set to what the
// name leads to; null with FILE_KIND_NONE when the open failed (errno tells why).
FILE* open_regular_file(const char* name, FileKind& kind);

// The path of the user's settings directory ($XDG_CONFIG_HOME/oxe, else $HOME/.config/oxe),
// without making it; "" when neither variable gives an absolute path.
std::string UserSettingsDirectory();

// The user's settings directory ($XDG_CONFIG_HOME/oxe, else $HOME/.config/oxe), made when
// missing. Returns the length of its path copied into buffer, without a trailing '/'; when
// the path does not fit in size bytes, the size needed (terminator included) and buffer is
// left alone; 0 when the directory cannot be had.
UINT GetWindowsDirectory(char* buffer, UINT size);
