// The menu commands, dropped files, the Lower command and help.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/main_window.h"
#include "app/status_canvas.h"
#include "editor/editor.h"
#include "platform/drawing.h"
#include "platform/help.h"
#include "platform/interaction.h"
#include "platform/menu.h"
#include "search/replace_dialog.h"
#include "store/chunk_table.h"

#include "store/recent_files.h"

// Only the first of the dropped files is opened; further names are ignored. Each step is taken
// only when the one before it succeeded, and a drop without a usable name leaves the text as it
// is.
void medit_win::WMDrag(TMessage& msg) {
    HDROP drop = static_cast<HDROP>(msg.Handle);
    // Index 0xFFFF asks for the number of files in the drop instead of a name.
    if (DragQueryFile(drop, 0xFFFF, nullptr, 0) >= 1) {
        UINT len = DragQueryFile(drop, 0, nullptr, 0);
        if (len > 0) {
            // The length returned leaves out the terminating null, so the buffer must be longer
            // than len: a 12-character name gets 17 bytes.
            char* name = new (std::nothrow) char[len + 5];
            if (name) {
                if (DragQueryFile(drop, 0, name, len + 5) > 0) {
                    editor->save_then_load(name);
                    // A minimised window is brought back to normal size, so that the dropped file
                    // is seen.
                    ShowWindow(HWindow, SW_SHOWNORMAL);
                }
                delete[] name;
            }
        }
    }
    // Reached on every path, failed ones included, because the drop's memory is held until it is
    // finished.
    DragFinish(drop);
    msg.Result = 0;
}

void medit_win::DefWndProc(TMessage& msg) {
    // SC_LOWER is the item SetupWindow adds to the system menu, so it arrives as a system command
    // and not through the RESPOND_COMMAND table. The message still goes on to the base class
    // afterwards.
    if (msg.Message == WM_SYSCOMMAND && msg.WParam == SC_LOWER) WM_Lower();
    TWindow::DefWndProc(msg);
}

void medit_win::WM_Lower() {
    // Drawing is held back while the window is hidden and shown again; the call with null at the
    // end must follow, or the window would stay locked.
    LockWindowUpdate(HWindow);
    ShowWindow(HWindow, SW_HIDE);
    ShowWindow(HWindow, SW_SHOWNA);
    // The four zeros are ignored because of SWP_NOSIZE and SWP_NOMOVE: only the stacking order
    // changes, and the window is not activated.
    SetWindowPos(HWindow, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    LockWindowUpdate(nullptr);
}

void medit_win::WM_New(TMessage&) { editor->dialog_open(OPEN_NEW_TEXT, nullptr, 0); }
void medit_win::WM_Open(TMessage&) { editor->dialog_open(OPEN_FILE, nullptr, 0); }

void medit_win::WM_Save(TMessage&) {
    // Text without a file name has nowhere to be saved yet, so the dialog asks for one; CanClose
    // makes the same choice.
    if (editor->file_name[0] == 0)
        editor->dialog_save(editor->config.prompt ? 0 : 1);
    else
        editor->save_file(editor->file_name, 1);
}

void medit_win::WM_Save_As(TMessage&) { editor->dialog_save(editor->config.prompt ? 0 : 1); }

void medit_win::WM_Print(TMessage&) { editor->PrintText(); }

void medit_win::WM_Exit(TMessage&) { CloseWindow(); }

namespace {

// Runs one of the control's own edits with the editor held in INSERT mode.
template <class F>
void as_insert(medit* e, F f) {
    // The earlier mode is put back before the command returns, so the status row needs no update.
    // It also matters to after_event, which records a history step only in MODE_COMMAND: a Cut
    // chosen in that mode runs as MODE_INSERT, then is recorded once the mode is back.
    EditorMode saved = e->insert_mode;
    e->insert_mode = MODE_INSERT;
    f();
    e->insert_mode = saved;
}

}  // namespace

void medit_win::WM_Undo(TMessage&) {
    as_insert(editor, [this] { editor->Undo(); });
}
void medit_win::WM_Cut(TMessage&) {
    as_insert(editor, [this] { editor->Cut(); });
}
void medit_win::WM_Copy(TMessage&) {
    as_insert(editor, [this] { editor->Copy(); });
}
void medit_win::WM_Paste(TMessage&) {
    as_insert(editor, [this] {
        // Comes before Paste, so that the paste itself is not among what is cleared.
        editor->clear_undo();
        editor->Paste();
    });
}

void medit_win::WM_Command(TMessage&) {
    // indicate_mode only changes the status text and the menu's check marks, so the editor's own
    // mode has to be set as well.
    editor->insert_mode = MODE_COMMAND;
    indicate_mode(MODE_COMMAND);
}

void medit_win::WM_Insert(TMessage&) {
    editor->insert_mode = MODE_INSERT;
    indicate_mode(MODE_INSERT);
}

void medit_win::WM_F_Sch(TMessage&) { editor->search(SEARCH_FORWARD); }
void medit_win::WM_B_Sch(TMessage&) { editor->search(SEARCH_BACKWARD); }
void medit_win::WM_Next(TMessage&) { editor->search(SEARCH_NEXT); }
void medit_win::WM_Previous(TMessage&) { editor->search(SEARCH_PREVIOUS); }

void medit_win::WM_Sch_Replace(TMessage&) { open_search_replace(); }

// Reached from the menu and, through editor_host, from code that knows only the interface. The
// dialog gets no parent object, so WMDestroy tells it separately when the main window goes.
void medit_win::open_search_replace() {
    if (sr_dialog) {
        // Already open: shown again, never a second one.
        if (IsIconic(sr_dialog->HWindow))
            ShowWindow(sr_dialog->HWindow, SW_RESTORE);
        else
            BringWindowToTop(sr_dialog->HWindow);
        SetFocus(sr_dialog->HWindow);
        return;
    }
    // The dialog records itself in sr_dialog and clears it when it goes.
    auto* dialog = new SRDialog(nullptr, "SRDIALOG_M", this);
    // Without an application object MakeWindow is not called, and the dialog is deleted just as
    // when its window cannot be made.
    if (GetApplication() && GetApplication()->MakeWindow(dialog))
        sr_dialog = dialog;
    else
        delete dialog;
}

void medit_win::WM_Next_Chunk(TMessage&) { editor->next_chunk(); }
void medit_win::WM_Previous_Chunk(TMessage&) { editor->prev_chunk(); }
void medit_win::WM_Indexed_Chunk(TMessage&) { editor->dialog_chunk(); }
void medit_win::WM_Split_Chunk(TMessage&) { editor->split_chunk(); }
void medit_win::WM_Remove_Chunk(TMessage&) { editor->remove_chunk(); }
void medit_win::WM_Top_of_Chunk(TMessage&) { editor->top_of_chunk(); }
void medit_win::WM_Bottom_of_Chunk(TMessage&) { editor->bottom_of_chunk(); }
void medit_win::WM_Fonts(TMessage&) { editor->dialog_font(); }
void medit_win::WM_Colors(TMessage&) { editor->dialog_color(); }
void medit_win::WM_Settings(TMessage&) { editor->dialog_settings(); }

void medit_win::WM_Clr_Bufs(TMessage&) {
    if (editor->config.prompt) {
        int a = MessageBox(HWindow, "Clear all Named Buffers?", "System Messge", MB_YESNO | MB_ICONQUESTION);
        // The focus returns to the text before the answer is looked at, so typing can go on after
        // either answer.
        SetFocus(editor->HWindow);
        if (a != IDYES) return;
    }
    editor->ClearNamedBuffers();
}

void medit_win::WM_Diag(TMessage&) { editor->dialog_diag(); }

void medit_win::WM_Help(TMessage&) {
    // help_path is null when its copy could not be allocated; the help commands then do nothing.
    if (help_path) WinHelp(HWindow, help_path, HELP_CONTENTS, 0);
}
void medit_win::WM_Index(TMessage&) {
    if (help_path) WinHelp(HWindow, help_path, HELP_PARTIALKEY, 0);
}
void medit_win::WM_About(TMessage&) {
    // HELP_KEY takes the address of the keyword text as its data, hence the cast to an integer
    // type.
    if (help_path) WinHelp(HWindow, help_path, HELP_KEY, reinterpret_cast<uintptr_t>("About OXE"));
}

// n runs from 0 to 3, bound to CM_MENU_0 + n in the constructor. A missing store or an empty entry
// makes the command do nothing.
void medit_win::WM_Menu(int n) {
    if (!editor->menu_store) return;
    const char* stored = editor->menu_store->get_stored(n);
    if (!stored) return;
    // The entry may be rewritten while the file opens; work on a copy.
    std::string name = stored;
    editor->dialog_open(OPEN_FILE, name.data(), 0);
    editor->change_working_dir(name.data(), 71, nullptr, 1, 2);
}
