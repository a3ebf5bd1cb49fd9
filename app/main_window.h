// The main window: owns the editor, the status row and the paths of the ini and help files.
#pragma once

#include <string>
#include <vector>

#include "editor/editor_host.h"
#include "platform/window.h"
#include "resources/command_ids.h"
#include "search/replace_dialog.h"

class medit;
class d_canvas;
class SRDialog;

class medit_win : public TWindow, public editor_host {
public:
    medit_win(TWindowsObject* parent, const char* title);
    ~medit_win() override;

    // Added operations.
    virtual void customize();
    virtual void write_ini();
    void indicate_mode(int mode) override;
    void indicate_chunk() override;
    void indicate_format() override;
    virtual int parseCmdLine(char* line);
    // The same rules for arguments that are one token each (the program's own arguments).
    int parse_arguments(const std::vector<std::string>& arguments);
    // The result parse_arguments would give, with nothing changed (a check before any window).
    static int check_arguments(const std::vector<std::string>& arguments);
    // A relative settings file or file to open, made absolute against the start directory.
    void settle_start_paths();

    // What the editor needs of its window.
    HWND host_window() override { return HWindow; }
    medit* host_editor() override { return editor; }
    // The caption starts with "*" while the text has unsaved changes.
    void show_caption(const char* caption) override;
    void mark_caption();  // shows the "*" as the text is now
    void open_search_replace() override;
    SRSettings& search_replace_settings() override { return sr_settings; }
    SRDialog* search_replace_dialog() override { return sr_dialog; }
    void set_search_replace_dialog(SRDialog* dialog) override { sr_dialog = dialog; }
    const char* settings_file() override { return ini_path; }
    void close_main_window() override { CloseWindow(); }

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
    d_canvas* encoding_canvas;  // "UTF-8" or "1252"
    d_canvas* line_end_canvas;  // "LF" or "CRLF"
    d_canvas* mode_canvas;
    char* ini_path;
    char* help_path;
    int file_given;
    char* initial_filename;
    int ini_given = 0;  // the settings file was named with -i

private:
    // The parse itself: what it finds goes into target, or nowhere when target is null.
    static int parse_into(const std::vector<std::string>& arguments, medit_win* target);
    void take_option_value(char letter, const std::string& value, int& result);
    std::string caption_;  // without the mark
    bool caption_marked_ = false;
};

// A new[] copy of s, or null when memory is short.
char* copy_string(const char* s);
