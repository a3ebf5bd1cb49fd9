/*
 * Sends message boxes, beeps, dialogs and the wait cursor to one current Interaction, and supplies
 * two that need no user: a console fallback and a scripted one. The scripted object makes itself
 * current when constructed and puts its predecessor back when destroyed. In between, its box,
 * input, file and dialog questions take the front of a queue and leave a record for the test to
 * read.
 */
#include "platform/interaction.h"

#include "platform/window.h"
#include "platform/window_handle.h"

#include <cstdio>
#include <cstring>

namespace {

// Answer used when nobody can be asked: the button that changes least.
int defaultAnswer(UINT style) {
    // The button set is a number within the style, so it is masked out first: MB_YESNO with an
    // icon flag still gives IDNO.
    switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
        case MB_RETRYCANCEL:
            return IDCANCEL;
        case MB_YESNO:
            return IDNO;
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        default:
            return IDOK;
    }
}

// Used before the application installs its own: tells on stderr and takes the safe answer.
class ConsoleInteraction : public Interaction {
public:
    int messageBox(HWND, const char* text, const char* title, UINT style) override {
        std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
        return defaultAnswer(style);
    }
    int inputDialog(InputRequest&) override { return IDCANCEL; }
    bool fileDialog(FileDialogRequest&) override { return false; }
    int execDialog(TDialog*) override { return IDCANCEL; }
    void beep(UINT) override {}
    void waitCursor(bool) override {}
};

ConsoleInteraction consoleInteraction;
// Never null: SetInteraction turns null into the console object, so callers need no check.
Interaction* current = &consoleInteraction;

}  // namespace

Interaction* GetInteraction() { return current; }

int RunInputDialog(Interaction& ui, TInputDialog* in) {
    // Set-up runs before the fields are read, so what it changes reaches the request. The request
    // borrows the dialog's own buffer, and the typed text lands there directly.
    in->SetupWindow();
    InputRequest r;
    r.owner = in->Parent ? in->Parent->HWindow : nullptr;
    r.title = in->DialogTitle;
    r.prompt = in->Prompt;
    r.buffer = in->Buffer;
    r.size = in->BufferSize;
    r.caretAtEnd = in->CaretAtEnd;
    return ui.inputDialog(r);
}

Interaction* SetInteraction(Interaction* interaction) {
    Interaction* old = current;
    current = interaction ? interaction : &consoleInteraction;
    return old;
}

int MessageBox(HWND owner, const char* text, const char* title, UINT style) {
    return current->messageBox(owner, text ? text : "", title ? title : "", style);
}

BOOL MessageBeep(UINT type) {
    current->beep(type);
    return TRUE;
}

WaitCursor::WaitCursor() : active_(true) { current->waitCursor(true); }
WaitCursor::~WaitCursor() { restore(); }
void WaitCursor::restore() {
    if (active_) {
        active_ = false;
        current->waitCursor(false);
    }
}

ScriptedInteraction::ScriptedInteraction() : previous_(SetInteraction(this)) {}
ScriptedInteraction::~ScriptedInteraction() {
    // If another object has been installed since, it stays in place.
    if (GetInteraction() == this) SetInteraction(previous_);
}

int ScriptedInteraction::messageBox(HWND owner, const char* text, const char* title, UINT style) {
    int a;
    if (!boxAnswers.empty()) {
        a = boxAnswers.front();
        boxAnswers.pop_front();
    } else {
        a = defaultAnswer(style);
        // A plain OK box leaves nothing to decide, so it does not count as unscripted.
        if ((style & MB_TYPEMASK) != MB_OK) ++unscripted;
    }
    boxes.push_back({owner, text, title, style, a});
    return a;
}

int ScriptedInteraction::inputDialog(InputRequest& r) {
    // Recorded before the answer overwrites the buffer, so the record keeps the pre-filled text.
    prompts.push_back({r.title, r.prompt, r.buffer ? r.buffer : "", r.caretAtEnd});
    if (inputs.empty()) {
        ++unscripted;
        return IDCANCEL;
    }
    auto in = inputs.front();
    inputs.pop_front();
    if (!in.first) return IDCANCEL;
    if (r.buffer && r.size > 0) {
        std::strncpy(r.buffer, in.second.c_str(), r.size - 1);
        // strncpy adds no terminator when the text fills the space: with size 5, "abcdef" becomes
        // "abcd".
        r.buffer[r.size - 1] = 0;
    }
    return IDOK;
}

bool ScriptedInteraction::fileDialog(FileDialogRequest& r) {
    lastError = 0;
    if (files.empty()) {
        ++unscripted;
        fileRequests.push_back(r);
        return false;
    }
    FileAnswer f = files.front();
    files.pop_front();
    if (f.ok) {
        r.path = f.path;
        std::string::size_type cut = f.path.find_last_of("/\\");
        r.fileTitle = cut == std::string::npos ? f.path : f.path.substr(cut + 1);
        r.readOnlyChecked = f.readOnly;
    } else {
        lastError = f.error;
    }
    // Recorded last, so the copy holds the answer too.
    fileRequests.push_back(r);
    return f.ok;
}

int ScriptedInteraction::execDialog(TDialog* d) {
    // Input dialogs take their answer from the inputs queue and never reach the modal loop.
    if (auto* in = dynamic_cast<TInputDialog*>(d)) return RunInputDialog(*this, in);
    dialogsRun.push_back(d->TemplateName());
    std::function<int(HWND)> script;
    if (!dialogScripts.empty()) {
        script = dialogScripts.front();
        dialogScripts.pop_front();
    } else if (!dialogResults.empty()) {
        int id = dialogResults.front();
        dialogResults.pop_front();
        script = [id](HWND) { return id; };
    } else {
        ++unscripted;
        return IDCANCEL;
    }
    return platform::runModal(d, [&script](TDialog* x) {
        int id = script(x->HWindow);
        // An id of 0 presses nothing, and a dialog the script has already ended is left alone.
        if (id && !x->Ended()) ClickDlgButton(x->HWindow, id);
    });
}

void ScriptedInteraction::beep(UINT) { ++beeps; }

void ScriptedInteraction::waitCursor(bool on) {
    if (on) {
        ++waitDepth;
        ++waitShown;
    } else if (waitDepth > 0) {
        --waitDepth;
    } else {
        // The depth stays at zero; a surplus "off" is counted instead.
        ++unbalanced;
    }
}
