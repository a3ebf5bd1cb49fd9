// The working directory and the path helpers.
#include "store/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "editor/editor.h"
#include "platform/interaction.h"
#include "platform/window.h"

const char l_sep = '/';
const char l_par1[] = "..//";
const char l_par2[] = "..";

namespace {

// A dummy file name, so that the whole of a directory counts as the directory part.
const char kDummyName[] = "AA.BBB";

bool current_dir(char* buf, size_t size) { return getcwd(buf, size) != nullptr; }

bool is_directory(const char* path) {
    struct stat st;
    return access(path, F_OK) == 0 && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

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

int medit::change_working_dir(char* path, int max_len, HWND focus, int is_file, int mode) {
    if (!path || max_len <= 0) return 0;

    std::string work = path;
    if (is_file != 1) {
        work += l_sep;
        work += kDummyName;
    }
    // The directory part runs up to and takes in the last separator.
    size_t cut = work.rfind(l_sep);
    if (cut == std::string::npos) return 0;  // a bare file name: no directory to take
    std::string dir_part = work.substr(0, cut + 1);

    auto fail = [&](const std::string& text) {
        MessageBeep(0);
        MessageBox(HWindow, text.c_str(), "Error", MB_OK | MB_ICONSTOP);
        if (focus) SetFocus(focus);
        return 0;
    };

    char* fixed = fixup_path(dir_part.c_str());
    if (!fixed) return fail("Failed to fixup path string");

    std::string shown = fixed;
    bool ok = is_directory(fixed) && (mode != 2 || chdir(fixed) == 0);
    delete[] fixed;
    if (!ok) return fail("Unable to change directory to\n" + shown);
    use_working_dir = 1;
    return 1;
}
