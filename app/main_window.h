// The main window: owns the editor, the status row and the paths of the ini and help files.
#pragma once

#include "platform/window.h"

class medit;
class d_canvas;
class SRDialog;

// Menu command ids.
enum {
    CM_NEW = 101,
    CM_OPEN = 102,
    CM_SAVE = 103,
    CM_SAVE_AS = 104,
    CM_EXIT = 105,
    CM_UNDO = 106,
    CM_CUT = 107,
    CM_COPY = 108,
    CM_PASTE = 109,
    CM_COMMAND_MODE = 110,
    CM_INSERT_MODE = 111,
    CM_F_SEARCH = 112,
    CM_B_SEARCH = 113,
    CM_NEXT_SEARCH = 114,
    CM_PREV_SEARCH = 115,
    CM_FONTS = 116,
    CM_COLORS = 117,
    CM_SETTINGS = 118,
    CM_CLR_BUFS = 119,
    CM_HELP = 120,
    CM_INDEX = 121,
    CM_ABOUT = 122,
    CM_NEXT_CHUNK = 123,
    CM_PREV_CHUNK = 124,
    CM_INDEXED_CHUNK = 125,
    CM_SPLIT_CHUNK = 126,
    CM_SCH_REPLACE = 127,
    CM_PRINT = 128,
    CM_REMOVE_CHUNK = 129,
    CM_TOP_OF_CHUNK = 130,
    CM_BOTTOM_OF_CHUNK = 131,
    CM_DIAG = 132,
    CM_MENU_0 = 150,
    SC_LOWER = 0x401,
    ID_EDITOR = 100,
};

// Search & Replace dialog settings kept between openings (164 bytes), in the order the dialog
// makes its controls: the two check words, then the two fields.
struct SRSettings {
    short start_from_cursor;
    short confirm;
    char search[80];
    char replace[80];
};

class medit_win : public TWindow {
public:
    medit_win(TWindowsObject* parent, const char* title);
    ~medit_win() override;

    // Added operations.
    virtual void customize();
    virtual void write_ini();
    virtual void indicate_mode(int mode);
    virtual void indicate_chunk();
    virtual int parseCmdLine(char* line);

    BOOL CanClose() override;
    void DefWndProc(TMessage& msg) override;
    void GetWindowClass(WNDCLASS& wc) override;
    const char* GetClassName() override { return "Medit_Win"; }
    void SetupWindow() override;

    // Responses.
    virtual void WMSize(TMessage& msg);
    virtual void WMCtlColor(TMessage& msg);
    virtual void WMSetFocus(TMessage& msg);
    virtual void WMDestroy(TMessage& msg);
    void WMCommand(TMessage& msg) override;
    virtual void WMDrag(TMessage& msg);
    virtual void HandleEditMessage(TMessage& msg);
    virtual void WM_Lower();
    virtual void WM_New(TMessage& msg);
    virtual void WM_Open(TMessage& msg);
    virtual void WM_Save(TMessage& msg);
    virtual void WM_Save_As(TMessage& msg);
    virtual void WM_Print(TMessage& msg);
    virtual void WM_Exit(TMessage& msg);
    virtual void WM_Undo(TMessage& msg);
    virtual void WM_Cut(TMessage& msg);
    virtual void WM_Copy(TMessage& msg);
    virtual void WM_Paste(TMessage& msg);
    virtual void WM_Command(TMessage& msg);
    virtual void WM_Insert(TMessage& msg);
    virtual void WM_F_Sch(TMessage& msg);
    virtual void WM_B_Sch(TMessage& msg);
    virtual void WM_Next(TMessage& msg);
    virtual void WM_Previous(TMessage& msg);
    virtual void WM_Sch_Replace(TMessage& msg);
    virtual void WM_Next_Chunk(TMessage& msg);
    virtual void WM_Previous_Chunk(TMessage& msg);
    virtual void WM_Indexed_Chunk(TMessage& msg);
    virtual void WM_Split_Chunk(TMessage& msg);
    virtual void WM_Remove_Chunk(TMessage& msg);
    virtual void WM_Top_of_Chunk(TMessage& msg);
    virtual void WM_Bottom_of_Chunk(TMessage& msg);
    virtual void WM_Fonts(TMessage& msg);
    virtual void WM_Colors(TMessage& msg);
    virtual void WM_Settings(TMessage& msg);
    virtual void WM_Clr_Bufs(TMessage& msg);
    virtual void WM_Diag(TMessage& msg);
    virtual void WM_Help(TMessage& msg);
    virtual void WM_Index(TMessage& msg);
    virtual void WM_About(TMessage& msg);
    virtual void WM_Menu(int n);

    SRSettings sr_settings;
    SRDialog* sr_dialog;
    medit* editor;
    d_canvas* chunk_canvas;
    d_canvas* mode_canvas;
    char* ini_path;
    char* help_path;
    int file_given;
    char* initial_filename;
};

// The colour the edit control's brush was last made for.
extern COLORREF last_bg_color;
