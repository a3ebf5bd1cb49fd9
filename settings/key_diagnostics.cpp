// The keyboard diagnostics window.
#include "settings/key_diagnostics.h"

#include <cstdio>
#include <cstring>

#include "editor/editor_host.h"
#include "platform/drawing.h"
#include "platform/interaction.h"
#include "platform/private_profile.h"

namespace {

// Asks for one key after another, compares each press with the expected code and keeps the
// message's LParam as that key's data. The variable step drives everything: it picks the expected
// code, the prompt and which of the two message handlers is listening. A second wrong press skips
// the key, and after the last key the window closes itself. Closing offers to save, and write_ini
// then hands the codes to the editor and to the ini file.
const int kCharSteps = 3;  // steps 0..2 are recognised from characters, 3..6 from key-downs

}  // namespace

diag_win::diag_win(TWindowsObject* parent, const char* title, medit* ed)
    : TWindow(parent, title),
      step(0),
      mismatch(0),
      done(0),
      ini_path(nullptr),
      editor(ed),
      instruction(nullptr) {
    // 0 stands for a key that was not learnt, and write_ini leaves such keys out of the file.
    for (LONG& c : codes) c = 0;
    std::snprintf(text, sizeof text, "Please press &%s", l_stringArray[0]);

    Attr.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    Attr.X = 100;
    Attr.Y = 100;
    Attr.H = 355;
    int text_w, room;
    HDC dc = GetDC(nullptr);
    if (dc) {
        TEXTMETRIC tm;
        std::memset(&tm, 0, sizeof tm);
        GetTextMetrics(dc, &tm);
        ReleaseDC(nullptr, dc);
        // The width follows the system font: with an average character width of 8, the window is
        // 695 wide and the text 665.
        Attr.W = 80 * tm.tmAveCharWidth + 55;
        text_w = 80 * tm.tmAveCharWidth + 25;
        room = 100;
    } else {
        MessageBeep(0);
        Attr.W = 615;
        text_w = 500;
        room = 500;
    }
    instruction = new TStatic(this, -1, text, 10, 40, text_w, 24, static_cast<unsigned>(room));

    RESPOND_MESSAGE(WM_CHAR, WMChar);
    RESPOND_MESSAGE(WM_KEYDOWN, WMKeydown);
}

// The static control is a child object and goes with the window.
diag_win::~diag_win() { delete[] ini_path; }

void diag_win::SetupWindow() {
    TWindow::SetupWindow();
    const char* path = editor && editor->host ? editor->host->settings_file() : nullptr;
    if (path) {
        // The window owns this copy, and the destructor frees it. Without a settings file ini_path
        // stays null and write_ini changes the editor alone.
        ini_path = new char[std::strlen(path) + 1];
        std::strcpy(ini_path, path);
    }
}

void diag_win::show_text() {
    if (instruction && IsWindow(instruction->HWindow)) SetWindowText(instruction->HWindow, text);
}

void diag_win::WMChar(TMessage& msg) {
    // Once step reaches 3, the characters that arrive with later key presses are ignored here.
    if (step >= kCharSteps) return;
    if (msg.WParam == l_charArray[step]) {
        codes[step] = msg.LParam;
        ++step;
        mismatch = 0;
        std::snprintf(text, sizeof text, "Keystroke processed   Now press &%s", l_stringArray[step]);
    } else if (mismatch == 1) {
        // The second miss in a row gives the key up. Clearing mismatch gives the next key its own
        // retry.
        codes[step] = 0;
        ++step;
        mismatch = 0;
        std::snprintf(text, sizeof text, "Keystroke mismatch again   Skipping to next   Please press &%s",
                      l_stringArray[step]);
    } else {
        mismatch = 1;
        std::snprintf(text, sizeof text, "Keystroke mismatch   Retry   Please press &%s",
                      l_stringArray[step]);
    }
    show_text();
}

void diag_win::WMKeydown(TMessage& msg) {
    // The key-down of Backspace, Return or Space comes before its character, while step is still
    // below 3, so it is not taken for a wrong key.
    if (step < kCharSteps || step >= KC_COUNT) return;
    if (msg.WParam == l_charArray[step]) {
        codes[step] = msg.LParam;
        ++step;
        mismatch = 0;
        // After End, step is 7 and there is no further name in l_stringArray, so the closing text
        // is used instead.
        if (step < KC_COUNT) {
            std::snprintf(text, sizeof text, "Keystroke processed   Now press &%s", l_stringArray[step]);
        } else {
            std::snprintf(text, sizeof text, "Last keystroke has been processed");
            done = 1;
        }
    } else if (mismatch == 1) {
        codes[step] = 0;
        ++step;
        mismatch = 0;
        if (step < KC_COUNT) {
            std::snprintf(text, sizeof text, "Keystroke mismatch again   Skipping to next   Please press &%s",
                          l_stringArray[step]);
        } else {
            std::snprintf(text, sizeof text, "Keystroke mismatch   Done");
            done = 1;
        }
    } else {
        mismatch = 1;
        std::snprintf(text, sizeof text, "Keystroke mismatch   Retry   Please press &%s",
                      l_stringArray[step]);
    }
    // The text must be shown before CloseWindow, as no member may be touched after it.
    show_text();
    if (done == 1) CloseWindow();  // the window is gone afterwards
}

// The question decides about saving, not about closing: the window closes whatever the answer is.
BOOL diag_win::CanClose() {
    CloseUp();
    return TRUE;
}

int diag_win::CloseUp() {
    if (MessageBox(HWindow, "Save values to .ini file?", "Message", MB_YESNO | MB_ICONQUESTION) == IDYES)
        write_ini();
    return 1;
}

int diag_win::write_ini() {
    if (editor)
        for (int i = 0; i < KC_COUNT; ++i) editor->key_codes[i] = codes[i];
    if (!ini_path) return 0;
    for (int i = 0; i < KC_COUNT; ++i) {
        if (codes[i] == 0) continue;
        char value[16];
        std::snprintf(value, sizeof value, "%ld", static_cast<long>(codes[i]));
        // The first failed write ends the loop, so a single message appears however many keys
        // remain.
        if (!WritePrivateProfileString("Key Codes", l_stringArray[i], value, ini_path)) {
            char msg[400];
            std::snprintf(msg, sizeof msg, "Unable to write initialization file:\n   %s", ini_path);
            MessageBox(HWindow, msg, "Message", MB_OK);
            SetFocus(HWindow);
            return 0;
        }
    }
    return 1;
}

// Returns 1 as soon as the window is made; the learnt codes reach this editor later, when the
// window closes and the user agrees to save.
int medit::dialog_diag() {
    diag_win* w = new diag_win(this, "OXE Keyboard Diagnostics", this);
    if (!GetApplication() || !GetApplication()->MakeWindow(w)) {
        delete w;
        MessageBeep(0);
        MessageBox(HWindow, "Failed to create diagnostics window", "System Error", MB_OK | MB_ICONSTOP);
        return 0;
    }
    return 1;
}
