// The keyboard diagnostics window: learns the key data of the seven keys the editor sends itself.
#pragma once

#include "editor/editor.h"
#include "platform/window.h"
#include "platform/wintypes.h"

class diag_win : public TWindow {
public:
    diag_win(TWindowsObject* parent, const char* title, medit* editor);
    ~diag_win() override;

    void SetupWindow() override;
    BOOL CanClose() override;
    virtual void WMChar(TMessage& msg);
    virtual void WMKeydown(TMessage& msg);
    virtual int CloseUp();    // offers to store the values; 1
    virtual int write_ini();  // 1 on success

    int step;      // key asked for, 0..6; 7 = finished
    int mismatch;  // one wrong try for the current key
    int done;      // the last key was handled
    LONG codes[KC_COUNT];
    char* ini_path;
    medit* editor;
    TStatic* instruction;
    char text[128];

private:
    void show_text();
};

// Key names (also the ini keys) and the codes that identify the keys, in the order asked.
extern const char* const l_stringArray[KC_COUNT];
extern const unsigned char l_charArray[KC_COUNT];
