// The first start on a new account: the default settings file is made with the defaults.
#pragma once

#include "platform/wintypes.h"

class medit;

// The file does not exist yet (a file that exists but cannot be read is not new).
bool settings_file_is_new(const char* ini_path);

// Writes the settings the editor holds (its defaults, on a first start) to ini_path, as closing
// would, without a message. Returns 0 when the file cannot be made.
int write_first_settings(medit* editor, const char* ini_path, HWND window);
