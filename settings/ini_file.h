// The initialization file: the editor's settings, colours, font, learnt key codes and the
// window's place, read at start-up and written when closing is agreed.
#pragma once

#include "platform/wintypes.h"

class medit;

// Reads every key into the editor and places window as the file says (at the default place when
// the stored rectangle is empty or off every screen). A missing file is reported when
// report_missing is set; a missing key keeps the editor's default.
void read_ini_file(medit* editor, const char* ini_path, HWND window, bool report_missing = true);

// "Unable to find initialization file: ..." in a box.
void report_missing_ini(const char* ini_path, HWND window);

// Writes the recent files always, and the settings when they are to be saved (now or at the
// start of the run). A failed write is reported once.
void write_ini_file(medit* editor, const char* ini_path, HWND window);
