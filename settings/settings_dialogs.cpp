// The Settings, colour and font dialogs of the Options menu.
#include "settings/settings_dialogs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/editor.h"
#include "platform/drawing.h"
#include "platform/interaction.h"

namespace {

// Runs a modal dialog through the application; without one the dialog is not run.
int run_modal(TWindowsObject* owner, TDialog* dialog) {
    // A dialog passed in was made with new. With no application to run it, it is deleted here and
    // Cancel is reported, so callers change nothing.
    TApplication* app = owner->GetApplication();
    if (!app) {
        delete dialog;
        return IDCANCEL;
    }
    return app->ExecDialog(dialog);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Settings dialog

mset_dialog::mset_dialog(TWindowsObject* parent, const char* name)
    : TDialog(parent, name),
      owner_editor(dynamic_cast<medit*>(parent)),
      tab_text(new char[3]),
      dir_text(new char[71]) {
    // new leaves the bytes unset. These make both buffers valid strings before fill_buffers first
    // runs.
    tab_text[0] = 0;
    dir_text[0] = 0;
    // Made in the order of the transfer buffer.
    new TEdit(this, ID_TAB_SPACING, 3);
    new TEdit(this, ID_WORKING_DIR, 71);
    new TCheckBox(this, ID_AUTOINDENT);
    // This order does not follow the ids: extra prompts (159) comes before save settings (153).
    // Sorting the controls by id would put a box's value into another setting.
    new TCheckBox(this, ID_EXTRA_PROMPTS);
    new TCheckBox(this, ID_SAVE_SETTINGS);
    new TCheckBox(this, ID_EXPAND_TABS);
    new TCheckBox(this, ID_PRINT_MARGIN);
    new TCheckBox(this, ID_PRINT_HEADER);
    new TCheckBox(this, ID_PRINT_FOOTER);
    new TCheckBox(this, ID_PRINT_SMALL);
    // dialog_settings reads the answers back from this same settings_xfer and does not refill it
    // from config first, so the controls start with whatever it already holds.
    if (owner_editor) TransferBuffer = owner_editor->settings_xfer.bytes;
}

mset_dialog::~mset_dialog() {
    delete[] tab_text;
    delete[] dir_text;
}

// The sizes count the terminating zero: at most two characters of tab size and 70 of directory
// arrive, which is what the buffers hold.
void mset_dialog::fill_buffers() {
    GetDlgItemText(HWindow, ID_TAB_SPACING, tab_text, 3);
    GetDlgItemText(HWindow, ID_WORKING_DIR, dir_text, 71);
}

// Works on the copies made by fill_buffers, not on the controls. An empty tab size passes; "4"
// passes, while "4 " or "x" gives 0.
int mset_dialog::validate_data() {
    int result = -1;
    if (tab_text[0]) {
        if (std::strlen(tab_text) > 2) result = 0;
        // The cast matters: a negative char given to isdigit is undefined behaviour.
        for (const char* p = tab_text; *p; ++p)
            if (!std::isdigit(static_cast<unsigned char>(*p))) result = 0;
    }
    // An empty or unchanged directory is not checked, so the tab size alone decides the result.
    if (!dir_text[0] || !owner_editor || std::strcmp(dir_text, owner_editor->config.working_dir) == 0)
        return result;
    if (owner_editor->change_working_dir(dir_text, 71, GetDlgItem(HWindow, ID_WORKING_DIR), 0, 0)) {
        std::strcpy(owner_editor->config.working_dir, dir_text);
        return result;
    }
    return 1;
}

// fill_buffers must come first, or validate_data would judge old text. FALSE keeps the dialog open
// for another try.
BOOL mset_dialog::CanClose() {
    fill_buffers();
    int v = validate_data();
    if (v == -1) return TRUE;
    MessageBox(HWindow, v == 0 ? "Tab size must be a number with no spaces" : "Invalid working directory",
               "Input Error", MB_OK);
    return FALSE;
}

// Returns 1 after Cancel too; the settings are then left as they were.
int medit::dialog_settings() {
    if (run_modal(this, new mset_dialog(this, "DIALOG_OXE")) != IDOK) return 1;
    SettingsTransfer& x = settings_xfer.settings;
    int tab = std::atoi(x.tab);
    // An empty field, which validate_data accepts, reads as 0, as does "0". Both keep the present
    // tab size.
    if (tab != 0) set_tab(tab);
    config.save_settings = x.save_settings == 1 ? 1 : 0;
    config.autoindent = x.autoindent == 1 ? 1 : 0;
    config.prompt = x.prompt == 1 ? 1 : 0;
    config.expand_tabs = x.expand_tabs == 1 ? 1 : 0;
    config.print_margin = x.print_margin == 1 ? 1 : 0;
    config.print_header = x.print_header == 1 ? 1 : 0;
    config.print_footer = x.print_footer == 1 ? 1 : 0;
    config.print_small = x.print_small == 1 ? 1 : 0;
    std::strcpy(config.working_dir, x.working_dir[0] ? x.working_dir : "EMPTY");
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Colours

void medit::dialog_color() {
    char buf[14];
    // The mask drops the top byte and the precision pads with zeros, so 0xff becomes 0000ff. The
    // text is thus exactly 13 characters and fills buf with its terminator.
    std::snprintf(buf, sizeof buf, "%.6lx/%.6lx", static_cast<unsigned long>(config.fg_color) & 0xFFFFFFul,
                  static_cast<unsigned long>(config.bg_color) & 0xFFFFFFul);
    int r = run_modal(this, new TInputDialog(this, "Color Selection (bbggrr)",
                                             "Colors? (fg/bg in hex ie. ffaa00/12bc56):", buf, sizeof buf));
    if (r == IDOK) {
        // Checked before the scan because sscanf would also accept a short form such as ff/ff.
        if (std::strlen(buf) != 13) {
            MessageBox(HWindow, "Color string isn't 13 characters.", "Try Again", MB_OK);
        } else {
            unsigned long fg = 0, bg = 0;
            // Blue stands in the high byte, as in a COLORREF: 0000ff/ffffff gives red on white.
            int n = std::sscanf(buf, "%6lx/%6lx", &fg, &bg);
            if (n >= 1) config.fg_color = static_cast<COLORREF>(fg);
            if (n >= 2) config.bg_color = static_cast<COLORREF>(bg);
            if (n < 2)
                MessageBox(HWindow, "Invalid color string. Hexadecimal digits are 0-9 and a-f only.",
                           "Try Again", MB_OK);
            else
                InvalidateRect(HWindow, nullptr, TRUE);
        }
    }
    SetFocus(HWindow);
}

// ---------------------------------------------------------------------------------------------
// Fonts

namespace {

// Only WM_INITDIALOG carries the request, so the later button messages find their editor through
// this pointer.
FontRequest* choose_data = nullptr;  // the font dialog's request while it is open

medit* editor_of(FontRequest* r) { return r ? dynamic_cast<medit*>(GetObjectPtr(r->owner)) : nullptr; }

// A null f makes the control show the system font. The control does not own the font, so f must
// live until another one is set.
void set_control_font(medit* e, HFONT f) {
    TMessage m;
    m.Message = WM_SETFONT;
    m.Handle = f;
    m.LParam = 0;  // no redraw
    SendMessageEx(e->HWindow, m);
}

}  // namespace

int CHOOSE_MSG_PROCESSOR(HWND, TMessage& msg) {
    switch (msg.Message) {
        case WM_INITDIALOG:
            choose_data = static_cast<FontRequest*>(msg.Handle);
            if (medit* e = editor_of(choose_data)) {
                e->font_dialog.trial_font = nullptr;
                e->font_applied = 0;
            }
            break;
        case WM_COMMAND: {
            // dialog_font builds its messages with BN_CLICKED in the high word to pass this test.
            if (HIWORD(msg.LParam) != BN_CLICKED) break;
            medit* e = editor_of(choose_data);
            if (!e) break;
            if (msg.WParam == ID_FONT_APPLY) {
                if (!msg.Handle) break;
                LOGFONT lf = *static_cast<const LOGFONT*>(msg.Handle);
                // Kept until the control has the new font; deleting it earlier would leave the
                // control drawing with a dead handle.
                HFONT previous = e->font_dialog.trial_font;
                e->font_dialog.trial_font = CreateFontIndirect(&lf);
                e->font_dialog.font_holder = e->font_dialog.trial_font;
                set_control_font(e, e->font_dialog.trial_font);
                // An earlier trial is no longer shown anywhere.
                if (previous) DeleteObject(previous);
            } else if (msg.WParam == IDCANCEL) {
                if (e->font_dialog.trial_font) {
                    // The editor's own font goes back into the control before the trial one is
                    // deleted.
                    set_control_font(e, e->font);
                    DeleteObject(e->font_dialog.trial_font);
                    if (e->font_dialog.font_holder == e->font_dialog.trial_font)
                        e->font_dialog.font_holder = e->font;
                    e->font_dialog.trial_font = nullptr;
                }
            } else if (msg.WParam == IDOK) {
                if (e->font_dialog.trial_font) {
                    // The control already shows the trial font, so the old one is free to go. The
                    // trial font now belongs to the editor, and font_applied tells dialog_font not
                    // to create another.
                    if (e->font) DeleteObject(e->font);
                    e->font = e->font_dialog.trial_font;
                    e->font_applied = 1;
                }
            }
            break;
        }
        default:
            break;
    }
    return 0;
}

// Plays the dialog's part towards CHOOSE_MSG_PROCESSOR: it sends the opening message, Apply clicks
// through the callback, and at the end OK or Cancel.
void medit::dialog_font() {
    FontRequest request;
    request.owner = HWindow;
    if (font) GetObject(font, sizeof font_dialog.l_logfont, &font_dialog.l_logfont);
    // Without a font of its own the control shows the system font, and the dialog starts there.
    if (font) request.font = font_dialog.l_logfont;
    request.apply = [](const LOGFONT& current) {
        TMessage m;
        m.Message = WM_COMMAND;
        m.WParam = ID_FONT_APPLY;
        m.LParam = MAKELONG(0, BN_CLICKED);
        m.Handle = const_cast<LOGFONT*>(&current);
        CHOOSE_MSG_PROCESSOR(nullptr, m);
    };

    TMessage init;
    init.Message = WM_INITDIALOG;
    init.Handle = &request;
    // Must precede fontDialog, since an Apply is ignored until choose_data is set.
    CHOOSE_MSG_PROCESSOR(nullptr, init);
    bool ok = GetInteraction()->fontDialog(request);
    TMessage end;
    end.Message = WM_COMMAND;
    end.WParam = ok ? IDOK : IDCANCEL;
    end.LParam = MAKELONG(0, BN_CLICKED);
    CHOOSE_MSG_PROCESSOR(nullptr, end);
    // The request is a local variable, so the pointer must not outlive this call.
    choose_data = nullptr;
    // After OK the handle lives on as font; only this second reference is dropped.
    font_dialog.trial_font = nullptr;

    if (ok) {
        font_dialog.l_logfont = request.font;
        // OK without a trial font: the chosen font is created here, and the old one deleted once
        // the control has let go of it.
        if (font_applied == 0) {
            HFONT old = font;
            font = CreateFontIndirect(&font_dialog.l_logfont);
            font_dialog.font_holder = font;
            set_control_font(this, font);
            if (old) DeleteObject(old);
        }

        HDC dc = GetDC(HWindow);
        // Without a font of the editor's own, the device context's default font is measured.
        HGDIOBJ before = font_dialog.font_holder ? SelectObject(dc, font_dialog.font_holder) : nullptr;
        TEXTMETRIC tm;
        std::memset(&tm, 0, sizeof tm);
        GetTextMetrics(dc, &tm);
        // The font is taken out of the device context before that is released.
        if (before) SelectObject(dc, before);
        ReleaseDC(HWindow, dc);
        line_height = tm.tmHeight + tm.tmExternalLeading + tm.tmInternalLeading;
        char_width = tm.tmAveCharWidth;

        RECT r;
        GetWindowRect(HWindow, &r);
        window_lines = line_height > 0 ? (r.bottom - r.top - GetSystemMetrics(SM_CXHTHUMB)) / line_height : 0;
        // With one line, page_step would be 0 and paging would stand still, so each value is at
        // least 1.
        if (window_lines < 2) {
            window_lines = page_step = half_page = 1;
        } else {
            // A page keeps one line in view: 30 lines give a step of 29 and a half page of 15.
            page_step = window_lines - 1;
            half_page = window_lines / 2;
        }
    }
    SetFocus(HWindow);
}
