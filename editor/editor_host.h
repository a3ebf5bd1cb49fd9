// What the editor, and the parts that extend it (file commands, search, the Search & Replace
// dialog, the keyboard diagnostics), need from the window that holds the editor. The main
// window implements it; nothing below app/ knows the main window itself.
#pragma once

#include "platform/wintypes.h"

class medit;
class SRDialog;
struct SRSettings;

class editor_host {
public:
    virtual HWND host_window() = 0;  // the window the editor sits in
    virtual medit* host_editor() = 0;

    virtual void show_caption(const char* caption) = 0;
    virtual void indicate_mode(int mode) = 0;  // COMMAND or INSERT
    virtual void indicate_chunk() = 0;         // the chunk in view, or none
    virtual void indicate_format() = 0;        // the text's encoding and line-end style

    // The modeless Search & Replace dialog: shown (made when none is open), its settings kept
    // between openings, and the one open now, which registers itself (null when it goes).
    virtual void open_search_replace() = 0;
    virtual SRSettings& search_replace_settings() = 0;
    virtual SRDialog* search_replace_dialog() = 0;
    virtual void set_search_replace_dialog(SRDialog* dialog) = 0;

    virtual const char* settings_file() = 0;  // the initialization file's path, or null

    // As the close box: asks, and may destroy the window with the editor in it.
    virtual void close_main_window() = 0;

protected:
    ~editor_host() = default;
};
