// The print job: the print dialog, the printer's device context, the cancel dialog, and the
// pages sent one by one with a cancel check before each.
#include "print/print_job.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <unistd.h>

#include "editor/editor.h"
#include "platform/common_dialogs.h"
#include "platform/drawing.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "platform/menu.h"
#include "platform/print.h"
#include "print/print_layout.h"
#include "print/print_reader.h"
#include "resources/command_ids.h"
#include "store/chunk_table.h"

namespace {

// Runs a print job from the printer dialog to the last page, while still handling window messages
// between pages. PrintText obtains the device context, computes the layout, shows the cancel
// dialog and then composes page after page until the text ends, printing fails or the job is
// cancelled. Cancelling goes through this shared flag: the dialog sets it, and CHECKABORT pumps
// the messages that let the dialog do so. What the job borrows or changes is kept in print_job,
// which has no destructor to undo it, so each exit after the printer dialog succeeds must call
// release.
short UserAbort = 0;  // set by the cancel dialog

const char kSystemMessage[] = "System Message";
const char kTwoColumns[] =
    "Unable to fit 2 columns on a page, you may not have\nselected landscape mode under the print 'setup' "
    "button.\n"
    "Continue the job?";
const char kAborted[] = "The print job has been aborted";
const char kNoRoom[] = "The print font is too large: not one line of text fits on a page";
const char kNoMemory[] = "Unable to allocate memory for the print job";

// Raised by busy and lowered by release. PrintText checks it because the messages pumped between
// pages could otherwise start a second job inside the first.
int job_running = 0;

// Menu commands that would print again, or change, reload or re-chunk the text being read:
// refused (greyed) while a job runs.
const UINT kBusyCommands[] = {CM_NEW,          CM_OPEN,       CM_PRINT,      CM_UNDO,          CM_CUT,
                              CM_PASTE,        CM_F_SEARCH,   CM_B_SEARCH,   CM_NEXT_SEARCH,   CM_PREV_SEARCH,
                              CM_SCH_REPLACE,  CM_NEXT_CHUNK, CM_PREV_CHUNK, CM_INDEXED_CHUNK, CM_SPLIT_CHUNK,
                              CM_REMOVE_CHUNK, CM_MENU_0,     CM_MENU_0 + 1, CM_MENU_0 + 2,    CM_MENU_0 + 3};
// Sizes menu_states, which matches the table index by index, so both grow together when a command
// is added.
const int kBusyCount = static_cast<int>(sizeof kBusyCommands / sizeof kBusyCommands[0]);

// Everything one job holds, released in one order whichever way the job ends.
struct print_job {
    medit* ed = nullptr;
    HWND main = nullptr;
    PRINTDLG pd;
    HDC dc = nullptr;

    int small = 0;
    int old_map_mode = MM_TEXT;
    HFONT small_font = nullptr;
    HGDIOBJ old_font = nullptr;
    // Kept apart from small_font because release must take the font out of the device context
    // before deleting it.
    int font_selected = 0;
    int twips = 0;
    // Set once ResetDC has accepted landscape, so release puts back an orientation that was really
    // changed.
    int orientation_changed = 0;
    short old_orientation = DMORIENT_PORTRAIT;

    char title[31] = {};
    char date[32] = {};
    char* line = nullptr;
    int line_size = 0;
    char* blank = nullptr;
    char* footer = nullptr;
    PrintReader reader;  // lent to the editor while the job runs

    // Closed with ShutDownWindow once its window exists, but deleted directly when MakeWindow
    // fails.
    printDlg* dialog = nullptr;
    int editor_disabled = 0;
    UINT menu_states[kBusyCount] = {};
    int menus_greyed = 0;

    // Blocks the ways in which the user could alter the text while pages are read from it: typing,
    // the listed menu commands and dropped files. The pumped messages would otherwise reach them
    // in mid-job.
    void busy() {
        EnableWindow(ed->HWindow, FALSE);
        editor_disabled = 1;
        job_running = 1;
        HMENU menu = GetMenu(main);
        // EnableMenuItem greys the item and answers its earlier state, so one call does both. -1
        // marks a command that is not in the menu, or no menu at all, and release skips it.
        for (int i = 0; i < kBusyCount; ++i)
            menu_states[i] =
                menu ? static_cast<UINT>(EnableMenuItem(menu, kBusyCommands[i], MF_BYCOMMAND | MF_GRAYED))
                     : static_cast<UINT>(-1);
        menus_greyed = 1;
        if (IsWindow(main)) DragAcceptFiles(main, FALSE);
    }

    // Works from whatever stage the job reached: each part checks its own flag or pointer and
    // resets it. The caller must have set ed.
    void release() {
        if (editor_disabled) {
            editor_disabled = 0;
            if (IsWindow(ed->HWindow)) {
                EnableWindow(ed->HWindow, TRUE);
                SetFocus(ed->HWindow);
            }
        }
        if (menus_greyed) {
            menus_greyed = 0;
            HMENU menu = IsWindow(main) ? GetMenu(main) : nullptr;
            // Brings back the earlier state rather than enabling everything: a command that was
            // already grey before the job was saved with MF_GRAYED and stays grey.
            for (int i = 0; menu && i < kBusyCount; ++i)
                if (menu_states[i] != static_cast<UINT>(-1))
                    EnableMenuItem(menu, kBusyCommands[i], MF_BYCOMMAND | (menu_states[i] & MF_GRAYED));
            if (IsWindow(main)) DragAcceptFiles(main, TRUE);
        }
        job_running = 0;
        if (dialog) {
            dialog->ShutDownWindow();
            dialog = nullptr;
        }
        delete[] line;
        line = nullptr;
        delete[] blank;
        blank = nullptr;
        delete[] footer;
        footer = nullptr;
        // The reader lives inside this job, so the editor must drop its pointer before the job
        // goes out of scope.
        if (ed) ed->print_reader = nullptr;
        if (small_font) {
            if (font_selected) SelectObject(dc, old_font);
            font_selected = 0;
            DeleteObject(small_font);
            small_font = nullptr;
        }
        // Must come before the device context is deleted and hDevMode is freed, as it uses both.
        if (orientation_changed) {
            orientation_changed = 0;
            if (auto* dm = pd.hDevMode ? static_cast<DEVMODE*>(GlobalLock(pd.hDevMode)) : nullptr) {
                dm->dmOrientation = old_orientation;
                ResetDC(dc, dm);
                GlobalUnlock(pd.hDevMode);
            }
        }
        if (small && dc) SetMapMode(dc, old_map_mode);
        if (dc) DeleteDC(dc);
        dc = nullptr;
        // These blocks came from PrintDlg and belong to the caller, so they are freed here.
        if (pd.hDevMode) GlobalFree(pd.hDevMode);
        if (pd.hDevNames) GlobalFree(pd.hDevNames);
        pd.hDevMode = pd.hDevNames = nullptr;
        // The cancel dialog was the active window: the main window takes its place.
        if (IsWindow(main)) SetFocus(main);
        if (IsWindow(ed->HWindow)) SetFocus(ed->HWindow);
    }

    // The small font in twentieths of a point, on a landscape page where the printer allows it.
    void setup_small(int height) {
        // Saved before any early return, because release restores the mode whenever small is set.
        old_map_mode = GetMapMode(dc);
        LOGFONT lf{};
        // With MM_TWIPS one unit is 1/1440 inch, so a height of 160 means 8 points.
        lf.lfHeight = height;
        lf.lfWidth = 0;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = ANSI_CHARSET;
        lf.lfOutPrecision = OUT_STROKE_PRECIS;
        lf.lfClipPrecision = CLIP_STROKE_PRECIS;
        lf.lfQuality = DRAFT_QUALITY;
        lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        std::strcpy(lf.lfFaceName, "Courier New");
        small_font = CreateFontIndirect(&lf);
        // Without the font the device context stays as it was: twips and font_selected remain 0,
        // so the page loop has nothing to set again.
        if (!small_font) return;
        if (auto* dm = pd.hDevMode ? static_cast<DEVMODE*>(GlobalLock(pd.hDevMode)) : nullptr) {
            if (dm->dmOrientation != DMORIENT_LANDSCAPE) {
                old_orientation = dm->dmOrientation;
                dm->dmOrientation = DMORIENT_LANDSCAPE;
                if (ResetDC(dc, dm)) {
                    orientation_changed = 1;
                } else {
                    // The printer refused landscape: the settings go back to match the device
                    // context and the job carries on. PrintText asks the user later if two columns
                    // do not fit.
                    dm->dmOrientation = old_orientation;
                    MessageBeep(0);
                }
            }
            GlobalUnlock(pd.hDevMode);
        }
        // The mapping mode is set before the font is selected, because the font's height is given
        // in logical units and is scaled by the mode in force.
        SetMapMode(dc, MM_TWIPS);
        twips = 1;
        old_font = SelectObject(dc, small_font);
        font_selected = 1;
    }
};

}  // namespace

int print_job_running() { return job_running; }

int print_user_abort() { return UserAbort; }

// Takes effect only during a job, since PrintText clears the flag when it starts.
void print_job_test::set_user_abort(int value) { UserAbort = static_cast<short>(value); }

// Serves both as the abort procedure handed to the printer and as a direct call before each page;
// neither parameter is used. Once the flag is set it stops pumping and answers FALSE.
BOOL CHECKABORT(HDC, short) {
    if (!UserAbort) PumpMessages();
    return UserAbort == 0 ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------------
printDlg::printDlg(TWindowsObject* parent, const char* name, const char* t)
    : TDialog(parent, name),
      title_text(new TStatic(this, 250, 0)),
      page_text(new TStatic(this, 251, 0)),
      title(nullptr) {
    if (t) {
        // Keeps its own copy of the title. If the allocation fails, title stays null and
        // SetupWindow shows an empty text.
        title = new (std::nothrow) char[std::strlen(t) + 1];
        if (title) std::strcpy(title, t);
    }
    // Closing the dialog some other way than its greyed Close cancels too.
    OnMessage(WM_CLOSE, [](TMessage&) { UserAbort = 1; });
}

printDlg::~printDlg() { delete[] title; }

void printDlg::SetupWindow() {
    TDialog::SetupWindow();
    EnableMenuItem(GetSystemMenu(HWindow, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    title_text->SetText(title ? title : "");
    page_text->SetText("");
}

// Whatever command the dialog sends counts as a cancel. The window stays open until the page loop
// notices the flag and release closes it.
void printDlg::WMCommand(TMessage&) { UserAbort = 1; }

// Puts the PDF beside the text file, or in the working directory when there is no name. With
// "/home/u" as directory, "notes.txt" gives "/home/u/notes.pdf".
std::string pdf_name_for(const char* file_name, const std::string& working_dir) {
    std::string dir = working_dir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    if (!file_name || !file_name[0]) return dir + "oxe.pdf";
    std::string path = file_name[0] == '/' ? std::string(file_name) : dir + file_name;
    size_t name = path.find_last_of('/');
    name = name == std::string::npos ? 0 : name + 1;
    size_t dot = path.find_last_of('.');
    // Only a dot after the first character of the last path part starts an extension: "/x.d/file"
    // becomes "/x.d/file.pdf" and ".profile" becomes ".profile.pdf".
    if (dot != std::string::npos && dot > name) path.erase(dot);
    return path + ".pdf";
}

// ---------------------------------------------------------------------------------------------
void medit::PrintText() {
    if (job_running) {
        MessageBeep(0);
        return;
    }
    if (!whole_table()) return;
    // Cleared so that a cancel left over from an earlier job does not stop this one.
    UserAbort = 0;
    const int margin = config.print_margin, header = config.print_header, footer = config.print_footer,
              small = config.print_small;
    const int height_small = config.print_height_small;

    print_job job;
    job.ed = this;
    job.main = Parent ? Parent->HWindow : nullptr;
    job.pd.hwndOwner = HWindow;
    job.pd.Flags = PD_RETURNDC | PD_USEDEVMODECOPIES;
    job.pd.nMinPage = 1;
    job.pd.nMaxPage = 100;
    char cwd[4096];
    const std::string pdf_name = pdf_name_for(file_name, getcwd(cwd, sizeof cwd) ? cwd : "");
    // Points into pdf_name, which must therefore outlive the dialog call.
    job.pd.lpszPdfFile = pdf_name.c_str();
    if (!PrintDlg(&job.pd)) {
        if (job.pd.hDevMode) GlobalFree(job.pd.hDevMode);
        if (job.pd.hDevNames) GlobalFree(job.pd.hDevNames);
        // Code 0 means the user cancelled, which passes without a message.
        DWORD code = CommDlgExtendedError();
        if (code != 0) {
            char text[64];
            std::snprintf(text, sizeof text, "PrintDlg returned error code: %lu",
                          static_cast<unsigned long>(code));
            MessageBox(HWindow, text, kSystemMessage, MB_ICONSTOP);
        }
        focus_control();
        return;
    }
    job.dc = job.pd.hDC;
    job.small = small;
    if (small) job.setup_small(height_small);

    print_layout L{};
    compute_print_layout(job.dc, margin, header, footer, small, &L);
    if (L.body_lines < 1 || L.line_chars < 1) {
        MessageBox(HWindow, kNoRoom, kSystemMessage, MB_OK);
        job.release();
        return;
    }
    if (small && !L.two_columns_fit) {
        if (MessageBox(HWindow, kTwoColumns, kSystemMessage, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            job.release();
            return;
        }
    }

    const int all_pages = !(job.pd.Flags & PD_PAGENUMS);
    const int from_page = job.pd.nFromPage, to_page = job.pd.nToPage;
    // A page range wins over a selection: with PD_PAGENUMS set, all_pages is 0 and so is this.
    const int selection = all_pages && (job.pd.Flags & PD_SELECTION) ? 1 : 0;

    // The table is printed as the control shows it: edits not yet stored go back first.
    if (!selection && global_storage() && chunks && IsModified()) {
        view_.chunks_changed = 1;
        // The modified mark is cleared only when the chunk was stored; after a failure the edits
        // still count as unsaved.
        if (save_current_chunk()) ClearModify();
    }

    if (header) format_print_date(job.date, sizeof job.date);
    if (job.main) GetWindowText(job.main, job.title, sizeof job.title);
    // For 80 characters a line this makes 330 bytes.
    job.line_size = 4 * L.chars_per_line + 10;  // a UTF-8 character takes up to 4 bytes
    job.line = new (std::nothrow) char[static_cast<size_t>(job.line_size)]();
    job.blank = new (std::nothrow) char[5]();
    job.footer = new (std::nothrow) char[15]();
    if (!job.line || !job.blank || !job.footer) {
        MessageBox(HWindow, kNoMemory, "Message Dispatched", MB_OK);
        job.release();
        return;
    }
    // The buffer was zero-filled, so this makes it the string " ".
    job.blank[0] = ' ';
    print_reader = &job.reader;

    TApplication* app = GetApplication();
    job.dialog = new printDlg(this, "AbortDialog", job.title);
    if (!app || !app->MakeWindow(job.dialog)) {
        delete job.dialog;
        job.dialog = nullptr;
        job.release();
        return;
    }
    job.busy();

    if (!resetPrintLine(selection)) {
        job.release();
        return;
    }

    // Installed before STARTDOC so that it is in force from the start of the document.
    Escape(job.dc, SETABORTPROC, 0, reinterpret_cast<const void*>(&CHECKABORT), nullptr);
    if (Escape(job.dc, STARTDOC, static_cast<int>(std::strlen(job.title)), job.title, nullptr) <= 0) {
        job.release();
        return;
    }

    print_page_texts texts{job.title, job.date, job.blank, job.footer, 15, job.line, job.line_size};
    int page = 0;
    for (int more = 1; more;) {
        CHECKABORT(job.dc, 0);
        // The window closed while the job ran: nothing is read from the editor any more.
        if (UserAbort || !IsWindow(HWindow) || !hasNextPrintLine(selection)) break;
        ++page;
        // Pages outside the range are composed too, with printed at 0, so the reader moves on and
        // the numbering holds: for pages 3 to 5, the first two are read but not sent.
        const int printed = all_pages || (page >= from_page && page <= to_page);
        if (printed) {
            char number[12];
            std::snprintf(number, sizeof number, "%d", page);
            job.dialog->page_text->SetText(number);
        }
        more = compose_print_page(*this, job.dc, L, texts, header, footer, page, printed, selection);
        if (printed) {
            if (Escape(job.dc, NEWFRAME, 0, nullptr, nullptr) < 0) {
                MessageBox(HWindow, kAborted, kSystemMessage, MB_OK);
                break;
            }
            // A new page starts with the device context's defaults.
            if (job.font_selected) SelectObject(job.dc, job.small_font);
            if (job.twips) SetMapMode(job.dc, MM_TWIPS);
        }
    }
    // Reached by every way out of the loop, a cancel or a failed page included, so a started
    // document is also ended.
    Escape(job.dc, ENDDOC, 0, nullptr, nullptr);
    job.release();
}
