// The first start on a new account: instead of a message about a missing settings file, the file
// is made at once with the defaults, as an installer would have prepared it.
#include "settings/first_start.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "editor/editor.h"
#include "platform/private_profile.h"
#include "settings/ini_file.h"

bool settings_file_is_new(const char* ini_path) {
    struct stat st;
    return ini_path && ini_path[0] && stat(ini_path, &st) != 0 && errno == ENOENT;
}

int write_first_settings(medit* e, const char* ini_path, HWND window) {
    // The first key tells whether the file can be made; only then is the rest written.
    char value[16];
    std::snprintf(value, sizeof value, "%d", e->config.save_settings);
    if (!WritePrivateProfileString("Settings", "Save_settings", value, ini_path)) return 0;
    write_ini_file(e, ini_path, window);
    return 1;
}
