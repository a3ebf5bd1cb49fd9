// The modeless Search & Replace dialog.
#pragma once

#include "platform/window.h"

class medit;
class editor_host;
class progress_scope;

// Search & Replace dialog settings kept between openings (164 bytes), in the order the dialog
// makes its controls: the two check words, then the two fields.
struct SRSettings {
    short start_from_cursor;
    short confirm;
    char search[80];
    char replace[80];
};

// Control ids of the dialog's template.
enum {
    ID_SR_SEARCH = 51,
    ID_SR_REPLACE = 52,
    ID_SR_START = 53,
    ID_SR_CONFIRM = 54,
    ID_SR_BEGIN = 55,
    ID_SR_NO = 56,
    ID_SR_CANCEL = 57,
    ID_SR_STATUS = 58,
};

class SRDialog : public TDialog {
public:
    SRDialog(TWindowsObject* parent, const char* name, editor_host* main_window);
    ~SRDialog() override;

    // Added operations.
    virtual int sr_global_search(char* text, int cursor_flag, medit* editor);
    virtual int search_from(char* text, int cursor_flag);
    virtual int replace_with(char* repl, int whole_storage, int case_sensitive);
    virtual void end_word();
    virtual void sr_reinit();

    virtual void GetWindowClass(WNDCLASS& wc);
    const char* GetClassName() override { return "SRDialog_oxe"; }
    void SetupWindow() override;
    void CloseWindow() override;

    // Responses.
    virtual void WMClose(TMessage& msg);
    virtual void HandleButton1Msg(TMessage& msg);
    virtual void HandleButton2Msg(TMessage& msg);
    virtual void HandleButton3Msg(TMessage& msg);
    void WMCommand(TMessage& msg) override;

    // The main window is going away: the dialog closes with it, or, while a run is in progress,
    // once the run has stopped.
    void main_window_closed();

    editor_host* main_window;
    int state;           // 0 ready, 1 an occurrence is shown and awaits Yes or No
    int found_any;       // something was found since the last re-initialisation
    int pos;             // offset in chunk: the found occurrence, or where the next search starts
    int chunk;           // chunk of pos (split files only)
    int busy;            // a run without confirmation is in progress
    int stop_requested;  // a button was pressed during the run
    char last_search[80];
    TCheckBox* start_box;
    TCheckBox* confirm_box;
    TButton* begin_button;
    TButton* no_button;
    TButton* cancel_button;
    TEdit* search_edit;
    TEdit* replace_edit;
    TEdit* status_edit;

private:
    medit* editor() const;
    bool split() const;
    int choose_flag(char* text, bool first_pass, bool from_yes_no);
    void not_found();
    int show_occurrence(const char* text);
    bool orphaned_after_pump(bool first_pass);
    bool progress_cancelled(int at_chunk);
    void count_replaced(int result, int size_before, int ls, int lr);
    void run_cancelled();

    DWORD last_pump = 0;                 // tick count of the run's last pump
    progress_scope* progress = nullptr;  // the progress of a run without confirmation
    bool cancelled = false;              // its Cancel was pressed
    long long replaced = 0;              // occurrences the run replaced
};

// Dispatches what is pending for the program's windows (ten attempts, no waiting).
void gui_messages();
// Empties the status line, then shows msg in it (none when null).
void flash_text(TEdit* edit, const char* msg);
