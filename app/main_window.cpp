// The main window: construction, set-up and the command line.
#include "app/main_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "app/status_canvas.h"
#include "editor/editor.h"
#include "platform/files.h"
#include "platform/interaction.h"
#include "platform/menu.h"
#include "platform/window.h"

COLORREF last_bg_color = 0x111111;

namespace {

char* copy_string(const char* s) {
    size_t n = std::strlen(s) + 1;
    char* p = new (std::nothrow) char[n];
    if (p) std::memcpy(p, s, n);
    return p;
}

// A token like "/h" is an option; one like "/home/a.txt" or an existing "/notes" names a file.
bool is_absolute_path(const std::string& token) {
    if (token.size() < 2) return false;
    if (token.find('/', 1) != std::string::npos) return true;
    return access(token.c_str(), F_OK) == 0;
}

}  // namespace

// Replaceable so that tests can make a copy fail.
char* (*cmdline_copy)(const char*) = copy_string;

medit_win::medit_win(TWindowsObject* parent, const char* title) : TWindow(parent, title) {
    ini_path = new (std::nothrow) char[256];
    if (ini_path) {
        UINT n = GetWindowsDirectory(ini_path, 255);
        if (n >= 1 && n <= 246) {
            std::strcat(ini_path, "/");
            std::strcat(ini_path, "oxe.ini");
        } else {
            std::strcpy(ini_path, "oxe.ini");
        }
    }
    help_path = copy_string("oxe_h.hlp");

    AssignMenu("MENU_OXE");
    Attr.Style |= 0x80CC0000u;
    Attr.X = 50;
    Attr.Y = 50;
    Attr.W = 550;
    Attr.H = 400;

    editor = new medit(this, ID_EDITOR, "", 10, 30, 302, 313, 0, 1);
    chunk_canvas = new d_canvas(this, editor->mono);
    mode_canvas = new d_canvas(this, editor->mono);

    std::memset(&sr_settings, 0, sizeof sr_settings);
    sr_settings.confirm = 1;
    sr_dialog = nullptr;
    file_given = 0;
    initial_filename = nullptr;

    RESPOND_MESSAGE(WM_SIZE, WMSize);
    RESPOND_MESSAGE(WM_CTLCOLOR, WMCtlColor);
    RESPOND_MESSAGE(WM_SETFOCUS, WMSetFocus);
    RESPOND_MESSAGE(WM_DESTROY, WMDestroy);
    RESPOND_MESSAGE(WM_DROPFILES, WMDrag);
    RESPOND_CHILD(ID_EDITOR, HandleEditMessage);
    RESPOND_COMMAND(CM_NEW, WM_New);
    RESPOND_COMMAND(CM_OPEN, WM_Open);
    RESPOND_COMMAND(CM_SAVE, WM_Save);
    RESPOND_COMMAND(CM_SAVE_AS, WM_Save_As);
    RESPOND_COMMAND(CM_PRINT, WM_Print);
    RESPOND_COMMAND(CM_EXIT, WM_Exit);
    RESPOND_COMMAND(CM_UNDO, WM_Undo);
    RESPOND_COMMAND(CM_CUT, WM_Cut);
    RESPOND_COMMAND(CM_COPY, WM_Copy);
    RESPOND_COMMAND(CM_PASTE, WM_Paste);
    RESPOND_COMMAND(CM_COMMAND_MODE, WM_Command);
    RESPOND_COMMAND(CM_INSERT_MODE, WM_Insert);
    RESPOND_COMMAND(CM_F_SEARCH, WM_F_Sch);
    RESPOND_COMMAND(CM_B_SEARCH, WM_B_Sch);
    RESPOND_COMMAND(CM_NEXT_SEARCH, WM_Next);
    RESPOND_COMMAND(CM_PREV_SEARCH, WM_Previous);
    RESPOND_COMMAND(CM_SCH_REPLACE, WM_Sch_Replace);
    RESPOND_COMMAND(CM_NEXT_CHUNK, WM_Next_Chunk);
    RESPOND_COMMAND(CM_PREV_CHUNK, WM_Previous_Chunk);
    RESPOND_COMMAND(CM_INDEXED_CHUNK, WM_Indexed_Chunk);
    RESPOND_COMMAND(CM_SPLIT_CHUNK, WM_Split_Chunk);
    RESPOND_COMMAND(CM_REMOVE_CHUNK, WM_Remove_Chunk);
    RESPOND_COMMAND(CM_TOP_OF_CHUNK, WM_Top_of_Chunk);
    RESPOND_COMMAND(CM_BOTTOM_OF_CHUNK, WM_Bottom_of_Chunk);
    RESPOND_COMMAND(CM_FONTS, WM_Fonts);
    RESPOND_COMMAND(CM_COLORS, WM_Colors);
    RESPOND_COMMAND(CM_SETTINGS, WM_Settings);
    RESPOND_COMMAND(CM_CLR_BUFS, WM_Clr_Bufs);
    RESPOND_COMMAND(CM_DIAG, WM_Diag);
    RESPOND_COMMAND(CM_HELP, WM_Help);
    RESPOND_COMMAND(CM_INDEX, WM_Index);
    RESPOND_COMMAND(CM_ABOUT, WM_About);
    for (int n = 0; n < 4; ++n) OnCommand(CM_MENU_0 + n, [this, n](TMessage&) { WM_Menu(n); });
}

medit_win::~medit_win() {
    delete[] ini_path;
    delete[] help_path;
    delete[] initial_filename;
}

void medit_win::GetWindowClass(WNDCLASS& wc) {
    TWindow::GetWindowClass(wc);
    wc.lpszIconName = "ICON_OXE";
}

void medit_win::SetupWindow() {
    TWindow::SetupWindow();

    HMENU sys = GetSystemMenu(HWindow, FALSE);
    InsertMenu(sys, 0, MF_BYPOSITION, SC_LOWER, "&Lower");

    char* line = GetApplication() ? GetApplication()->lpCmdLine : nullptr;
    int parsed = parseCmdLine(line);
    if (parsed == 0 || parsed == 2) {
        char text[256];
        std::snprintf(text, sizeof text, parsed == 0 ? "Problem parsing cmd line: %.229s" : "Unrecognized option found: %.228s",
                      line ? line : "");
        text[255] = 0;
        MessageBox(HWindow, text, "OXE Message", MB_OK);
    }

    chunk_canvas->SetMono(editor->mono);
    mode_canvas->SetMono(editor->mono);

    customize();

    HMENU file_menu = GetSubMenu(GetMenu(HWindow), 0);
    if (file_menu) editor->setup_menu_store(file_menu, 4, CM_MENU_0, ini_path);

    SetFocus(editor->HWindow);
    editor->SetSelection(0, 0);
    editor->ClearModify();

    TMessage handle_request;
    handle_request.Message = EM_GETHANDLE;
    editor->TEdit::DefWndProc(handle_request);
    editor->text_handle = handle_request.Handle;

    mode_canvas->SetText("Command");

    if (file_given == 1 && initial_filename) {
        TMessage read_only;
        read_only.Message = EM_SETREADONLY;
        read_only.WParam = 0;
        char* display = std::strrchr(initial_filename, '/');
        display = display ? display + 1 : initial_filename;
        editor->do_load(0, 1, initial_filename, display, 15000, read_only);
        editor->Scroll(0, -1000);
    }

    DragAcceptFiles(HWindow, TRUE);
}

int medit_win::parseCmdLine(char* line) {
    if (!line || !*line) return 1;
    std::string work(line);
    int result = 1;
    char waiting = 0;
    bool have_file = false;
    size_t i = 0;
    while (i < work.size()) {
        while (i < work.size() && (work[i] == ' ' || work[i] == '\t')) ++i;
        if (i >= work.size()) break;
        size_t j = i;
        while (j < work.size() && work[j] != ' ' && work[j] != '\t') ++j;
        std::string token = work.substr(i, j - i);
        i = j;

        if (waiting) {
            char* copy = cmdline_copy(token.c_str());
            if (waiting == 'h') {
                if (copy) {
                    delete[] help_path;
                    help_path = copy;
                } else {
                    MessageBox(nullptr, "Unable to allocate for help_path", "Message Dispatched", MB_ICONHAND);
                    delete[] help_path;
                    help_path = copy_string("oxe_h.hlp");
                    result = 0;
                }
            } else {
                if (copy) {
                    delete[] ini_path;
                    ini_path = copy;
                } else {
                    MessageBox(nullptr, "Unable to allocate for ini_path", "Message Dispatched", MB_ICONHAND);
                    delete[] ini_path;
                    ini_path = copy_string("oxe.ini");
                    result = 0;
                }
            }
            waiting = 0;
            continue;
        }
        if (token[0] == '-' || (token[0] == '/' && !is_absolute_path(token))) {
            if (token.size() == 1) return 0;
            char letter = token[1];
            if (letter == 'h' || letter == 'i') {
                waiting = letter;
                if (token.size() > 2) {
                    // The value is glued to the letter; handle it as the next token.
                    work.insert(i, " " + token.substr(2));
                }
            } else if (letter == 'm') {
                editor->mono = 1;
            } else {
                result = 2;
            }
            continue;
        }
        if (!have_file) {
            char* copy = cmdline_copy(token.c_str());
            if (!copy) {
                MessageBox(nullptr, "Unable to allocate for initial filename", "Message Dispatched", MB_ICONHAND);
                file_given = 0;
                return 0;
            }
            delete[] initial_filename;
            initial_filename = copy;
            file_given = 1;
            have_file = true;
        } else if (result == 1) {
            return 0;
        }
    }
    return result;
}
