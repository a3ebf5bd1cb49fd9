// The main window at work: layout, colours, menu commands, dropped files, help, closing.
#include <cstdio>
#include <cstring>
#include <new>

#include "app/status_canvas.h"
#include "store/chunk_table.h"
#include "search/replace_dialog.h"
#include "editor/editor.h"
#include "app/main_window.h"
#include "platform/drawing.h"
#include "platform/help.h"
#include "platform/interaction.h"
#include "platform/menu.h"

#include "store/recent_files.h"

namespace {

// The text differs from what is on disk: edits in the control, or chunks stored back.
bool text_changed(medit* e) { return e->IsModified() || e->chunks_changed; }

}  // namespace

void medit_win::WMSize(TMessage& msg) {
    RECT r;
    GetClientRect(HWindow, &r);
    int h = chunk_canvas->DesiredHeight();
    int w = mode_canvas->DesiredWidth("Command");

    int edit_h = r.bottom - r.top - h;
    MoveWindow(editor->HWindow, r.left + 1, r.top, r.right - (r.left + 1), edit_h, TRUE);
    if (editor->line_height > 0) editor->window_lines = (edit_h - GetSystemMetrics(SM_CXHTHUMB)) / editor->line_height;

    int W = r.right - r.left;
    if (W > w) {
        MoveWindow(chunk_canvas->HWindow, r.left, r.bottom - h, W - w + 1, h, TRUE);
        MoveWindow(mode_canvas->HWindow, r.left + W - w, r.bottom - h, w, h, TRUE);
    } else {
        MoveWindow(mode_canvas->HWindow, r.left, r.bottom - h, W, h, TRUE);
    }

    DefWndProc(msg);

    if (editor->window_lines > 2) {
        editor->page_step = editor->window_lines - 1;
        editor->half_page = editor->window_lines / 2;
    } else {
        editor->page_step = 1;
        editor->half_page = 1;
    }
}

void medit_win::WMCtlColor(TMessage& msg) {
    if (msg.Control != editor->HWindow || HIWORD(msg.LParam) != CTLCOLOR_EDIT) {
        DefWndProc(msg);
        return;
    }
    if (editor->bg_color != last_bg_color || !editor->bg_brush) {
        HBRUSH brush = CreateSolidBrush(editor->bg_color);
        if (editor->bg_brush) DeleteObject(editor->bg_brush);
        editor->bg_brush = brush;
        last_bg_color = editor->bg_color;
    }
    HDC dc = static_cast<HDC>(msg.Handle);
    SetTextColor(dc, editor->fg_color);
    SetBkColor(dc, editor->bg_color);
    msg.Handle = editor->bg_brush;
    msg.Result = 1;
}

void medit_win::WMSetFocus(TMessage&) {
    if (editor && IsWindow(editor->HWindow)) SetFocus(editor->HWindow);
}

void medit_win::WMDestroy(TMessage&) {
    // The Search & Replace dialog goes with the window (a run under way stops first).
    if (sr_dialog) sr_dialog->main_window_closed();
    if (help_path) WinHelp(HWindow, help_path, HELP_QUIT, 0);
    // Released here rather than in CanClose, so that a close that does not happen after all
    // (a cancelled session end) leaves the window usable.
    editor->garbage_collect();
    PostQuitMessage(0);
}

void medit_win::WMCommand(TMessage& msg) {
    if (msg.Control && HIWORD(msg.LParam) == EN_ERRSPACE) {
        if (editor->space_error == 0) {
            editor->space_error = 1;
            MessageBeep(0xFFFF);
            MessageBox(HWindow, "Unable to allocate more space in the local buffer.\nTry splitting the chunk",
                       "System Message (WMCommand)", MB_ICONHAND);
        }
        return;
    }
    TWindow::WMCommand(msg);
}

void medit_win::WMDrag(TMessage& msg) {
    HDROP drop = static_cast<HDROP>(msg.Handle);
    if (DragQueryFile(drop, 0xFFFF, nullptr, 0) >= 1) {
        UINT len = DragQueryFile(drop, 0, nullptr, 0);
        if (len > 0) {
            char* name = new (std::nothrow) char[len + 5];
            if (name) {
                if (DragQueryFile(drop, 0, name, len + 5) > 0) {
                    editor->save_then_load(name);
                    ShowWindow(HWindow, SW_SHOWNORMAL);
                }
                delete[] name;
            }
        }
    }
    DragFinish(drop);
    msg.Result = 0;
}

void medit_win::HandleEditMessage(TMessage& msg) { DefWndProc(msg); }

void medit_win::DefWndProc(TMessage& msg) {
    if (msg.Message == WM_SYSCOMMAND && msg.WParam == SC_LOWER) WM_Lower();
    TWindow::DefWndProc(msg);
}

void medit_win::WM_Lower() {
    LockWindowUpdate(HWindow);
    ShowWindow(HWindow, SW_HIDE);
    ShowWindow(HWindow, SW_SHOWNA);
    SetWindowPos(HWindow, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    LockWindowUpdate(nullptr);
}

void medit_win::WM_New(TMessage&) { editor->dialog_open(0, nullptr, 0); }
void medit_win::WM_Open(TMessage&) { editor->dialog_open(1, nullptr, 0); }

void medit_win::WM_Save(TMessage&) {
    if (editor->file_name[0] == 0)
        editor->dialog_save(editor->prompt ? 0 : 1);
    else
        editor->save_file(editor->file_name, 1);
}

void medit_win::WM_Save_As(TMessage&) { editor->dialog_save(editor->prompt ? 0 : 1); }

void medit_win::WM_Print(TMessage&) { editor->PrintText(); }

void medit_win::WM_Exit(TMessage&) { CloseWindow(); }

namespace {

// Runs one of the control's own edits with the editor held in INSERT mode.
template <class F>
void as_insert(medit* e, F f) {
    int saved = e->insert_mode;
    e->insert_mode = 1;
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
        editor->clear_undo();
        editor->Paste();
    });
}

void medit_win::WM_Command(TMessage&) {
    editor->insert_mode = 0;
    indicate_mode(0);
}

void medit_win::WM_Insert(TMessage&) {
    editor->insert_mode = 1;
    indicate_mode(1);
}

void medit_win::WM_F_Sch(TMessage&) { editor->search(0); }
void medit_win::WM_B_Sch(TMessage&) { editor->search(2); }
void medit_win::WM_Next(TMessage&) { editor->search(1); }
void medit_win::WM_Previous(TMessage&) { editor->search(3); }

void medit_win::WM_Sch_Replace(TMessage&) {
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
    if (editor->prompt) {
        int a = MessageBox(HWindow, "Clear all Named Buffers?", "System Messge", MB_YESNO | MB_ICONQUESTION);
        SetFocus(editor->HWindow);
        if (a != IDYES) return;
    }
    editor->ClearNamedBuffers();
}

void medit_win::WM_Diag(TMessage&) { editor->dialog_diag(); }

void medit_win::WM_Help(TMessage&) {
    if (help_path) WinHelp(HWindow, help_path, HELP_CONTENTS, 0);
}
void medit_win::WM_Index(TMessage&) {
    if (help_path) WinHelp(HWindow, help_path, HELP_PARTIALKEY, 0);
}
void medit_win::WM_About(TMessage&) {
    if (help_path) WinHelp(HWindow, help_path, HELP_KEY, reinterpret_cast<uintptr_t>("About OXE"));
}

void medit_win::WM_Menu(int n) {
    if (!editor->menu_store) return;
    const char* stored = editor->menu_store->get_stored(n);
    if (!stored) return;
    // The entry may be rewritten while the file opens; work on a copy.
    char name[256];
    std::snprintf(name, sizeof name, "%s", stored);
    editor->dialog_open(1, name, 0);
    editor->change_working_dir(name, 71, nullptr, 1, 2);
}

BOOL medit_win::CanClose() {
    if (text_changed(editor)) {
        int a = MessageBox(HWindow, "Do you wish to save the file before exit?", "File Has Changed",
                           MB_YESNOCANCEL | MB_ICONQUESTION);
        SetFocus(editor->HWindow);
        if (a == IDCANCEL) return FALSE;
        if (a == IDYES) {
            int saved = editor->file_name[0] == 0 ? editor->dialog_save(editor->prompt ? 0 : 1)
                                                  : editor->save_file(editor->file_name, 1);
            if (saved == 0) return FALSE;
        }
    }
    if (editor->prompt) {
        int a = MessageBox(HWindow, "Do you wish to terminate the program?", "System Message", MB_YESNO | MB_ICONQUESTION);
        if (a != IDYES) {
            // An empty new text takes the place of a saved one; unsaved text is never thrown away.
            if (!text_changed(editor)) editor->do_new();
            return FALSE;
        }
    }
    write_ini();
    return TRUE;
}

void medit_win::indicate_mode(int mode) {
    if (mode != 0 && mode != 1) return;
    mode_canvas->SetText(mode == 0 ? "Command" : "Insert");
    HMENU action = GetSubMenu(GetMenu(HWindow), 2);
    if (!action) return;
    CheckMenuItem(action, mode == 0 ? CM_INSERT_MODE : CM_COMMAND_MODE, MF_BYCOMMAND | MF_UNCHECKED);
    CheckMenuItem(action, mode == 0 ? CM_COMMAND_MODE : CM_INSERT_MODE, MF_BYCOMMAND | MF_CHECKED);
}

void medit_win::indicate_chunk() {
    if (editor->global_storage && editor->chunks && editor->chunks->count > 1) {
        char buf[50];
        std::snprintf(buf, sizeof buf, "Memory chunk (0-%d):  %d", editor->chunks->count - 1, editor->current_chunk);
        chunk_canvas->SetText(buf);
    } else {
        chunk_canvas->SetText(nullptr);
    }
}
