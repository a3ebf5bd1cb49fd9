// The main window: construction, set-up, layout, colours, closing and the status indicators.
#include "app/main_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/status_canvas.h"
#include "editor/editor.h"
#include "platform/accessibility.h"
#include "platform/app_host.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/help.h"
#include "platform/interaction.h"
#include "platform/menu.h"
#include "platform/win_main.h"
#include "platform/window.h"
#include "search/replace_dialog.h"
#include "settings/first_start.h"
#include "settings/ini_file.h"
#include "store/chunk_table.h"
#include "store/journal.h"
#include "store/journal_folder.h"

namespace {

// The journal that every handled input event is checked against, and the window whose caption
// shows whether the text has unsaved changes.
edit_journal* hooked_journal = nullptr;
medit_win* captioned_window = nullptr;

void after_event(bool input) {
    if (hooked_journal) hooked_journal->check(input);
    // The chunks measured meanwhile; the measuring's end (which may ask or tell) on the next turn.
    static bool end_asked = false;
    if (captioned_window && !input && captioned_window->editor && captioned_window->editor->poll_cut() &&
        !end_asked) {
        end_asked = true;
        RunSoon([] {
            end_asked = false;
            if (captioned_window && captioned_window->editor) captioned_window->editor->take_cut(true);
        });
    }
    if (captioned_window) {
        // A change made outside the command keys (a menu, a dialog, a drop) is a step of its own.
        // A replacement run pumps events as it goes: it is one step, recorded once it ends.
        medit* e = captioned_window->editor;
        SRDialog* run = captioned_window->search_replace_dialog();
        if (e && e->insert_mode == MODE_COMMAND && !(run && run->busy)) e->history_record();
        // A file replaced or changed under the text is told of once it is seen.
        if (e && !(run && run->busy)) e->report_source_news();
        captioned_window->mark_caption();
        captioned_window->mark_undo_items();
    }
}

void end_journal(medit* e, bool remove) {
    if (!e->journal) return;
    if (hooked_journal == e->journal) hooked_journal = nullptr;
    if (!hooked_journal && !captioned_window) SetInputHandledHook(nullptr);
    if (remove && !e->journal->kept_at_exit()) e->journal->remove();
    delete e->journal;
    e->journal = nullptr;
}

// Files of other users in the journal folder, found when it was made the user's alone.
void report_foreign_journal_files(HWND window, const std::vector<std::string>& names) {
    std::string text = journal_folder::foreign_notice(journal_folder::path(), names);
    if (!text.empty()) MessageBox(window, text.c_str(), "Warning", MB_OK | MB_ICONEXCLAMATION);
}

void end_caption(medit_win* w) {
    if (captioned_window == w) captioned_window = nullptr;
    if (!hooked_journal && !captioned_window) SetInputHandledHook(nullptr);
}

// The text differs from what is on disk: edits in the control, or chunks stored back.
bool text_changed(medit* e) { return e->IsModified() || e->chunks_changed(); }

}  // namespace

medit_win::medit_win(TWindowsObject* parent, const char* title) : TWindow(parent, title) {
    // Room for any path the system takes; the directory leaves room for "/oxe.ini".
    ini_path = new (std::nothrow) char[kPathRoom];
    if (ini_path) {
        UINT n = GetWindowsDirectory(ini_path, kPathRoom - 1);
        if (n >= 1 && n <= static_cast<UINT>(kPathRoom - 1 - 8)) {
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
    editor->host = this;
    chunk_canvas = new d_canvas(this, editor->config.mono);
    encoding_canvas = new d_canvas(this, editor->config.mono);
    line_end_canvas = new d_canvas(this, editor->config.mono);
    mode_canvas = new d_canvas(this, editor->config.mono);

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
    RESPOND_COMMAND(CM_REDO, WM_Redo);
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
    end_caption(this);
    if (editor) end_journal(editor, false);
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

    // The program's arguments are one token each; a line alone (no arguments recorded) is split.
    const std::vector<std::string>& arguments = ProgramArguments();
    char* line = GetApplication() ? GetApplication()->lpCmdLine : nullptr;
    std::string shown = arguments.empty() ? std::string(line ? line : "") : JoinArguments(arguments);
    int parsed = arguments.empty() ? parseCmdLine(line) : parse_arguments(arguments);
    std::string problem = command_line_message(parsed, shown);
    if (!problem.empty()) MessageBox(HWindow, problem.c_str(), "OXE Message", MB_OK);
    settle_start_paths();

    chunk_canvas->SetMono(editor->config.mono);
    encoding_canvas->SetMono(editor->config.mono);
    line_end_canvas->SetMono(editor->config.mono);
    mode_canvas->SetMono(editor->config.mono);

    customize();
    editor->set_encoding(editor->config.new_text_encoding);  // of the empty text shown first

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

    // Every change from here on reaches the journal before the next input event is handled
    // (unless OXE_JOURNAL=0 says otherwise, for measuring what the journal costs).
    const char* journal_setting = std::getenv("OXE_JOURNAL");
    if (!journal_setting || std::strcmp(journal_setting, "0") != 0) {
        editor->journal = new edit_journal(editor);
        editor->journal->text_replaced(nullptr);
        report_foreign_journal_files(HWindow, journal_folder::tidy(journal_folder::path()));
        hooked_journal = editor->journal;
    }
    captioned_window = this;
    SetInputHandledHook(after_event);
    editor->background_cut = true;

    if (file_given == 1 && initial_filename) {
        TMessage read_only;
        read_only.Message = EM_SETREADONLY;
        read_only.WParam = 0;
        char* display = std::strrchr(initial_filename, '/');
        display = display ? display + 1 : initial_filename;
        editor->do_load(0, 1, initial_filename, display, 15000, read_only);
        editor->Scroll(0, -1000);
    } else if (editor->journal) {
        offer_unnamed_recovery(editor);
    }

    DragAcceptFiles(HWindow, TRUE);
    mark_caption();
}

void medit_win::show_caption(const char* caption) {
    caption_ = caption ? caption : "";
    caption_marked_ = !text_changed(editor);  // shown anew below
    mark_caption();
}

void medit_win::mark_caption() {
    if (!editor || text_changed(editor) == caption_marked_) return;
    caption_marked_ = !caption_marked_;
    SetCaption(((caption_marked_ ? "*" : "") + caption_).c_str());
}

void medit_win::WMSize(TMessage& msg) {
    RECT r;
    GetClientRect(HWindow, &r);
    int h = chunk_canvas->DesiredHeight();
    int w = mode_canvas->DesiredWidth("Command");

    int edit_h = r.bottom - r.top - h;
    MoveWindow(editor->HWindow, r.left + 1, r.top, r.right - (r.left + 1), edit_h, TRUE);
    if (editor->line_height > 0)
        editor->window_lines = (edit_h - GetSystemMetrics(SM_CXHTHUMB)) / editor->line_height;

    // From the right: the mode, the line ends, the encoding, then the chunk over the rest; each
    // shares its left column of pixels with the one before it. What does not fit is not shown.
    int W = r.right - r.left;
    int we = encoding_canvas->DesiredWidth("UTF-8");
    int wl = line_end_canvas->DesiredWidth("CRLF");
    bool format = W > w + wl + we;
    int mode_x = W > w ? W - w : 0;
    int line_end_x = mode_x - wl + 1;
    int encoding_x = line_end_x - we + 1;
    MoveWindow(mode_canvas->HWindow, r.left + mode_x, r.bottom - h, W > w ? w : W, h, TRUE);
    MoveWindow(line_end_canvas->HWindow, r.left + (format ? line_end_x : 0), r.bottom - h, format ? wl : 0,
               format ? h : 0, TRUE);
    MoveWindow(encoding_canvas->HWindow, r.left + (format ? encoding_x : 0), r.bottom - h, format ? we : 0,
               format ? h : 0, TRUE);
    if (W > w)
        MoveWindow(chunk_canvas->HWindow, r.left, r.bottom - h, (format ? encoding_x : mode_x) + 1, h, TRUE);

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
    if (editor->config.bg_color != editor->last_bg_color || !editor->bg_brush) {
        HBRUSH brush = CreateSolidBrush(editor->config.bg_color);
        if (editor->bg_brush) DeleteObject(editor->bg_brush);
        editor->bg_brush = brush;
        editor->last_bg_color = editor->config.bg_color;
    }
    HDC dc = static_cast<HDC>(msg.Handle);
    SetTextColor(dc, editor->config.fg_color);
    SetBkColor(dc, editor->config.bg_color);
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
    // A clean exit: nothing unsaved is kept (the user saved, or answered No).
    end_caption(this);
    end_journal(editor, true);
    editor->garbage_collect();
    PostQuitMessage(0);
}

void medit_win::WMCommand(TMessage& msg) {
    if (msg.Control && HIWORD(msg.LParam) == EN_ERRSPACE) {
        if (!editor->cmd.space_error) {
            editor->cmd.space_error = true;
            MessageBeep(0xFFFF);
            MessageBox(HWindow, "Unable to allocate more space in the local buffer.\nTry splitting the chunk",
                       "System Message (WMCommand)", MB_ICONHAND);
        }
        return;
    }
    TWindow::WMCommand(msg);
}

void medit_win::HandleEditMessage(TMessage& msg) { DefWndProc(msg); }

BOOL medit_win::CanClose() {
    if (text_changed(editor)) {
        int a = MessageBox(HWindow, "Do you wish to save the file before exit?", "File Has Changed",
                           MB_YESNOCANCEL | MB_ICONQUESTION);
        SetFocus(editor->HWindow);
        if (a == IDCANCEL) return FALSE;
        if (a == IDYES) {
            int saved = editor->file_name[0] == 0 ? editor->dialog_save(editor->config.prompt ? 0 : 1)
                                                  : editor->save_file(editor->file_name, 1);
            if (saved == 0) return FALSE;
        }
    }
    if (editor->config.prompt) {
        int a = MessageBox(HWindow, "Do you wish to terminate the program?", "System Message",
                           MB_YESNO | MB_ICONQUESTION);
        if (a != IDYES) {
            // An empty new text takes the place of a saved one; unsaved text is never thrown away.
            if (!text_changed(editor)) editor->do_new();
            return FALSE;
        }
    }
    write_ini();
    return TRUE;
}

void medit_win::mark_undo_items() {
    int state = (editor->history_can(false) ? 1 : 0) | (editor->history_can(true) ? 2 : 0);
    if (editor->config.undo_classic) state = 1;  // the control's undo is always offered
    if (state == undo_items_) return;
    undo_items_ = state;
    HMENU edit = GetSubMenu(GetMenu(HWindow), 1);
    if (!edit) return;
    EnableMenuItem(edit, CM_UNDO, MF_BYCOMMAND | ((state & 1) ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(edit, CM_REDO, MF_BYCOMMAND | ((state & 2) ? MF_ENABLED : MF_GRAYED));
}

void medit_win::indicate_mode(int mode) {
    if (mode != MODE_COMMAND && mode != MODE_INSERT) return;
    mode_canvas->SetText(mode == 0 ? "Command" : "Insert");
    HMENU action = GetSubMenu(GetMenu(HWindow), 2);
    if (!action) return;
    CheckMenuItem(action, mode == 0 ? CM_INSERT_MODE : CM_COMMAND_MODE, MF_BYCOMMAND | MF_UNCHECKED);
    CheckMenuItem(action, mode == 0 ? CM_COMMAND_MODE : CM_INSERT_MODE, MF_BYCOMMAND | MF_CHECKED);
}

void medit_win::indicate_chunk() {
    if (editor->is_split()) {
        char buf[50];
        // While a large file is still measured, its count so far, marked.
        std::snprintf(buf, sizeof buf, "Memory chunk (0-%d%s):  %d", editor->chunk_count() - 1,
                      editor->cutting() ? "..." : "", editor->current_chunk());
        chunk_canvas->SetText(buf);
        // Read aloud: which chunk of how many.
        std::snprintf(buf, sizeof buf, "Memory chunk %d of 0 to %d", editor->current_chunk(),
                      editor->chunk_count() - 1);
        SetAccessibleName(chunk_canvas->HWindow, buf);
    } else {
        chunk_canvas->SetText(nullptr);
    }
}

void medit_win::indicate_format() {
    encoding_canvas->SetText(editor->encoding == ENCODING_UTF8 ? "UTF-8" : "1252");
    line_end_canvas->SetText(editor->line_ends == LINE_ENDS_LF ? "LF" : "CRLF");
}

// On a new account the default settings file is made at once with the defaults, without a
// message; a file named with -i is the user's own, and its absence is reported, as is that of
// "oxe.ini" in the current directory when there is no settings directory.
void medit_win::customize() {
    const std::string user_dir = UserSettingsDirectory();
    const std::string settings_dir = user_dir + "/";
    bool first_start = !ini_given && ini_path && !user_dir.empty() &&
                       std::strncmp(ini_path, settings_dir.c_str(), settings_dir.size()) == 0 &&
                       settings_file_is_new(ini_path);
    read_ini_file(editor, ini_path, HWindow, !first_start);
    if (first_start && !write_first_settings(editor, ini_path, HWindow))
        report_missing_ini(ini_path, HWindow);
}

void medit_win::write_ini() { write_ini_file(editor, ini_path, HWindow); }
