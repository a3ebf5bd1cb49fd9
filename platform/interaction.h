// The interaction point: everything that waits for the user goes through one replaceable
// object, so tests can script the answers and check what was asked.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/wintypes.h"

class TDialog;
struct PrintRecording;

struct InputRequest {
    HWND owner = nullptr;
    std::string title;
    std::string prompt;
    char* buffer = nullptr;   // pre-filled text; receives the typed text on OK
    int size = 0;             // capacity of buffer including its terminator
    bool caretAtEnd = false;  // caret after the pre-filled text instead of selecting it
};

struct FileDialogRequest {
    HWND owner = nullptr;
    bool save = false;
    std::string title;
    std::vector<std::pair<std::string, std::string>> filters;  // description, pattern
    char* customFilter = nullptr;  // "description\0pattern\0" pair kept between runs, or null
    int customFilterSize = 0;
    int filterIndex = 0;        // 0 = the custom filter, 1.. = the list
    std::string initialDir;     // empty = none
    std::string initialPath;    // pre-filled path (save)
    bool showReadOnly = false;  // Open: show the "Read only" check box
    bool pathMustExist = false;
    // Answer.
    std::string path;
    std::string fileTitle;
    bool readOnlyChecked = false;
};

// The font dialog: the font shown first, and the chosen one on OK; apply is called with the
// font shown when the user presses Apply.
struct FontRequest {
    HWND owner = nullptr;
    LOGFONT font{};
    std::function<void(const LOGFONT&)> apply;
};

// The print dialog and its answer.
struct PrintRequest {
    HWND owner = nullptr;
    bool selectionEnabled = false;  // in: a selection exists
    bool printSelection = false;    // out: print only the selection
    bool pageRange = false;         // out: print pages fromPage..toPage
    int fromPage = 1, toPage = 1;
    int minPage = 1, maxPage = 9999;
    bool landscape = false;
    HDC dc = nullptr;     // out: the printer's device context (the caller deletes it)
    std::string pdfFile;  // in: the file proposed for printing to a PDF file ("": oxe.pdf here)
    std::string output;   // out: the printer's name or the file printed to
    DWORD error = 0;      // out on failure: why (0 = the user cancelled)
};

class Interaction {
public:
    virtual ~Interaction() = default;
    virtual int messageBox(HWND owner, const char* text, const char* title, UINT style) = 0;
    // IDOK or IDCANCEL; on IDOK the request's buffer holds the typed text.
    virtual int inputDialog(InputRequest& request) = 0;
    // true when a file was chosen; false on Cancel or failure (then lastDialogError()).
    virtual bool fileDialog(FileDialogRequest& request) = 0;
    virtual DWORD lastDialogError() { return 0; }
    // Runs a modal dialog object; returns its result (IDOK, IDCANCEL, ...).
    virtual int execDialog(TDialog* dialog) = 0;
    virtual void beep(UINT type) = 0;
    virtual void waitCursor(bool on) = 0;  // a stack: each on is matched by one off
    // true on OK.
    virtual bool fontDialog(FontRequest&) { return false; }
    virtual bool printDialog(PrintRequest&) { return false; }
};

class TInputDialog;
// Runs an input dialog's set-up, then asks its prompt through inputDialog.
int RunInputDialog(Interaction& ui, TInputDialog* dialog);

Interaction* GetInteraction();
Interaction* SetInteraction(Interaction* interaction);  // returns the previous one

int MessageBox(HWND owner, const char* text, const char* title, UINT style);
BOOL MessageBeep(UINT type);

// Shows the wait cursor while it lives; restore() ends it early, once.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    void restore();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool active_;
};

// A scripted user: queued answers, and a record of everything asked.
class ScriptedInteraction : public Interaction {
public:
    struct Box {
        HWND owner;
        std::string text;
        std::string title;
        UINT style;
        int answer;
    };
    struct Prompt {
        std::string title;
        std::string prompt;
        std::string initial;
        bool caretAtEnd;
    };
    struct FileAnswer {
        bool ok;
        std::string path;
        bool readOnly;
        DWORD error;
    };

    ScriptedInteraction();
    ~ScriptedInteraction() override;

    // Queue answers.
    void answer(int id) { boxAnswers.push_back(id); }
    void input(const std::string& text) { inputs.push_back({true, text}); }
    void cancelInput() { inputs.push_back({false, std::string()}); }
    void chooseFile(const std::string& path, bool readOnly = false) {
        files.push_back({true, path, readOnly, 0});
    }
    void cancelFile(DWORD error = 0) { files.push_back({false, std::string(), false, error}); }
    void dialogResult(int id) { dialogResults.push_back(id); }
    // A modal dialog is made and set up, then the script fills it in (SetDlgItemText,
    // CheckDlgButton, ...) and answers the button to press, or 0 for none.
    void dialog(std::function<int(HWND)> script) { dialogScripts.push_back(std::move(script)); }
    // The next font dialog: OK with this font, Cancel, or a script that may press Apply
    // (request.apply) and answers true for OK with request.font as the choice.
    void chooseFont(const LOGFONT& font);
    void cancelFont();
    void fontScript(std::function<bool(FontRequest&)> script) { fonts.push_back(std::move(script)); }
    // The next print dialog (scripted_print.cpp): OK with a recording printer or a PDF file and
    // the options chosen, or Cancel / a failure with its error code.
    struct PrintAnswer {
        bool ok = true;
        DWORD error = 0;                      // when not ok: 0 = Cancel
        PrintRecording* recording = nullptr;  // the printer: a recording ...
        std::string pdfPath;                  // ... or a PDF file ("": the one proposed)
        bool selection = false;
        bool pageRange = false;
        int fromPage = 1, toPage = 1;
    };
    void print(const PrintAnswer& answer) { printAnswers.push_back(answer); }
    void cancelPrint(DWORD error = 0) {
        PrintAnswer a;
        a.ok = false;
        a.error = error;
        printAnswers.push_back(a);
    }

    int messageBox(HWND owner, const char* text, const char* title, UINT style) override;
    int inputDialog(InputRequest& request) override;
    bool fileDialog(FileDialogRequest& request) override;
    DWORD lastDialogError() override { return lastError; }
    int execDialog(TDialog* dialog) override;
    void beep(UINT type) override;
    void waitCursor(bool on) override;
    bool fontDialog(FontRequest& request) override;
    bool printDialog(PrintRequest& request) override;

    // What happened.
    std::vector<Box> boxes;
    std::vector<Prompt> prompts;
    std::vector<FileDialogRequest> fileRequests;
    int beeps = 0;
    int waitDepth = 0;
    int waitShown = 0;   // times the wait cursor was turned on
    int unscripted = 0;  // questions asked with no answer queued
    int unbalanced = 0;  // wait cursor turned off more often than on
    DWORD lastError = 0;

    std::deque<int> boxAnswers;
    std::deque<std::pair<bool, std::string>> inputs;
    std::deque<FileAnswer> files;
    std::deque<int> dialogResults;
    std::deque<std::function<int(HWND)>> dialogScripts;
    std::vector<std::string> dialogsRun;  // template names of the modal dialogs run
    struct FontAsked {
        HWND owner;
        LOGFONT shown;  // the font the dialog started from
    };
    std::vector<FontAsked> fontsAsked;
    std::deque<std::function<bool(FontRequest&)>> fonts;
    std::vector<PrintRequest> printRequests;  // as asked, with the answer filled in
    std::deque<PrintAnswer> printAnswers;

private:
    Interaction* previous_;
};
