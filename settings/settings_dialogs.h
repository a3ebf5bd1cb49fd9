// The Settings dialog, and the font dialog's state kept between uses.
#pragma once

#include "platform/window.h"
#include "platform/wintypes.h"

class medit;
struct FontRequest;

// Control ids of the Settings dialog.
enum {
    ID_TAB_SPACING = 150,
    ID_WORKING_DIR = 151,
    ID_AUTOINDENT = 152,
    ID_SAVE_SETTINGS = 153,
    ID_EXPAND_TABS = 154,
    ID_PRINT_MARGIN = 155,
    ID_PRINT_HEADER = 156,
    ID_PRINT_FOOTER = 157,
    ID_PRINT_SMALL = 158,
    ID_EXTRA_PROMPTS = 159,
};

class mset_dialog : public TDialog {
public:
    mset_dialog(TWindowsObject* parent, const char* name);
    ~mset_dialog() override;

    BOOL CanClose() override;
    void fill_buffers();
    int validate_data();  // -1 valid, 0 bad tab size, 1 bad working directory

    medit* owner_editor;
    char* tab_text;  // 3 bytes
    char* dir_text;  // 71 bytes
};

// The font dialog's Apply button id.
enum { ID_FONT_APPLY = 1026 };

// The font dialog's notifications. WM_INITDIALOG carries the request in msg.Handle; WM_COMMAND
// a button id (Apply, IDOK, IDCANCEL) in msg.WParam and, for Apply, the dialog's current font
// in msg.Handle. Always 0: the dialog goes on with its own handling.
int CHOOSE_MSG_PROCESSOR(HWND dialog, TMessage& msg);
