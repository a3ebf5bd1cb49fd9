// The path helpers: the parents prefix, a directory in the form handed to the file system.
#include "store/paths.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// Turns paths into a form with doubled separators, in which a path from the root is written
// relative to the current directory. fixup_path lets prepend_parents write the way up to the root
// first and then appends the path itself.
const char l_sep = '/';
const char l_par1[] = "..//";
const char l_par2[] = "..";

namespace {

bool current_dir(char* buf, size_t size) { return getcwd(buf, size) != nullptr; }

}  // namespace

int prepend_parents(char* out, int size) {
    if (!out || size <= 0) return -1;
    out[0] = 0;
    char cwd[PATH_MAX];
    if (!current_dir(cwd, sizeof cwd)) return -1;

    int names = 0;
    for (const char* p = cwd; *p;) {
        if (*p == l_sep) {
            ++p;
            continue;
        }
        ++names;
        while (*p && *p != l_sep) ++p;
    }
    int n = names - 1;
    // In /usr/lib there are two names, so n is 1 and the result "..//.." needs 4 + 2 = 6
    // characters, plus one for the ending zero. At the root n is -1 and "." needs one.
    size_t need = n < 0 ? 1 : static_cast<size_t>(n) * (sizeof l_par1 - 1) + (sizeof l_par2 - 1);
    if (static_cast<size_t>(size) - 1 < need) return -1;

    char* o = out;
    for (int i = 0; i < n; ++i) {
        std::memcpy(o, l_par1, sizeof l_par1 - 1);
        o += sizeof l_par1 - 1;
    }
    if (n >= 0) {
        std::memcpy(o, l_par2, sizeof l_par2 - 1);
        o += sizeof l_par2 - 1;
    } else {
        *o++ = '.';
    }
    *o = 0;
    return static_cast<int>(o - out);
}

char* fixup_path(const char* path) {
    if (!path) return nullptr;
    size_t len = std::strlen(path);
    size_t prefix_room = 2 * len + 50;
    if (prefix_room > INT_MAX) return nullptr;
    // Room for the prefix and for the copy, in which no character takes more than two bytes.
    char* out = new (std::nothrow) char[prefix_room + 2 * len + 1];
    if (!out) return nullptr;

    size_t o = 0;
    out[0] = 0;
    if (path[0] == l_sep) {
        int r = prepend_parents(out, static_cast<int>(prefix_room));
        if (r < 0) {
            delete[] out;
            return nullptr;
        }
        o = static_cast<size_t>(r);
    }

    bool pending = false;
    for (size_t i = 0; i < len; ++i) {
        char c = path[i];
        // A first separator only sets pending, and the next character writes the pair. So "a/b"
        // and "a//b" both become "a//b", and from /usr/lib "/etc" becomes "..//..//etc".
        if (c == l_sep && !pending && i + 1 < len) {
            pending = true;
            continue;
        }
        if (c == l_sep || pending) {
            out[o++] = l_sep;
            out[o++] = l_sep;
            pending = false;
        }
        if (c != l_sep) out[o++] = c;
    }
    out[o] = 0;
    while (o > 2 && out[o - 1] == l_sep) out[--o] = 0;
    return out;
}

int my_setdisk(int drive) {
    if (drive != 0) return -1;
    char cwd[PATH_MAX];
    return current_dir(cwd, sizeof cwd) ? 0 : -1;
}
