// The working directory: checked, and made current when a recent file is opened.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "editor/editor.h"
#include "platform/interaction.h"
#include "platform/window.h"
#include "store/paths.h"

namespace {

// A dummy file name, so that the whole of a directory counts as the directory part.
const char kDummyName[] = "AA.BBB";

bool is_directory(const char* path) {
    struct stat st;
    return access(path, F_OK) == 0 && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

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
    config.use_working_dir = 1;
    return 1;
}
