// The modeless Search & Replace dialog: one occurrence at a time with confirmation, or every
// occurrence in one run, through the edit control or, in a split file, chunk by chunk in storage.
#include "search/replace_dialog.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "editor/editor.h"
#include "editor/editor_host.h"
#include "platform/clock.h"
#include "platform/interaction.h"
#include "platform/progress.h"
#include "store/chunk_table.h"

namespace {

const char kAsk[] = "Replace this occurrence?";
const DWORD kPumpInterval = 10;  // ms between the pumps of a run
const char kReplacing[] = "Replacing...";
const char kCancelled[] = "Cancelled: %lld replaced";
const long long kProgressTotal = 1 << 20;  // the bar's steps over the chunks of a split file

// Freezes the painting of a window until released (once) or destroyed.
class Frozen {
public:
    explicit Frozen(HWND window) : locked_(LockWindowUpdate(window) != 0) {}
    ~Frozen() { release(); }
    void release() {
        if (locked_) LockWindowUpdate(nullptr);
        locked_ = false;
    }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;

private:
    bool locked_;
};

}  // namespace

// Ten attempts to handle what is pending; once one finds nothing, so would the rest.
void gui_messages() {
    for (int i = 0; i < 10 && PumpPendingMessages(); ++i) {
    }
}

void flash_text(TEdit* edit, const char* msg) {
    if (!edit || !IsWindow(edit->HWindow)) return;
    SetWindowText(edit->HWindow, "");
    if (msg) SetWindowText(edit->HWindow, msg);
}

SRDialog::SRDialog(TWindowsObject* parent, const char* name, editor_host* mw)
    : TDialog(parent, name),
      main_window(mw),
      state(0),
      found_any(0),
      pos(0),
      chunk(0),
      busy(0),
      stop_requested(0) {
    last_search[0] = 0;
    // Made in transfer order: the two check words, then the two fields.
    start_box = new TCheckBox(this, ID_SR_START);
    confirm_box = new TCheckBox(this, ID_SR_CONFIRM);
    begin_button = new TButton(this, ID_SR_BEGIN);
    no_button = new TButton(this, ID_SR_NO);
    cancel_button = new TButton(this, ID_SR_CANCEL);
    search_edit = new TEdit(this, ID_SR_SEARCH, 80);
    replace_edit = new TEdit(this, ID_SR_REPLACE, 80);
    status_edit = new TEdit(this, ID_SR_STATUS, 80);
    DisableTransfer(status_edit);
    if (main_window) {
        TransferBuffer = &main_window->search_replace_settings();
        main_window->set_search_replace_dialog(this);
    }

    RESPOND_MESSAGE(WM_CLOSE, WMClose);
    RESPOND_CHILD(ID_SR_BEGIN, HandleButton1Msg);
    RESPOND_CHILD(ID_SR_NO, HandleButton2Msg);
    RESPOND_CHILD(ID_SR_CANCEL, HandleButton3Msg);
}

// The control objects are the dialog's children and go with it.
SRDialog::~SRDialog() {
    if (main_window && main_window->search_replace_dialog() == this)
        main_window->set_search_replace_dialog(nullptr);
}

void SRDialog::GetWindowClass(WNDCLASS& wc) {
    TDialog::GetWindowClass(wc);
    wc.lpszClassName = GetClassName();
    wc.lpszIconName = "ICON_OXE";
}

void SRDialog::SetupWindow() {
    TDialog::SetupWindow();
    // Right edge on the main window's right edge, top edge 4 pixels above its top edge.
    if (main_window && IsWindow(main_window->host_window())) {
        RECT m, d;
        GetWindowRect(main_window->host_window(), &m);
        GetWindowRect(HWindow, &d);
        int w = d.right - d.left, h = d.bottom - d.top;
        MoveWindow(HWindow, m.right - w, m.top - 4, w, h, FALSE);
    }
}

medit* SRDialog::editor() const { return main_window ? main_window->host_editor() : nullptr; }

bool SRDialog::split() const {
    medit* ed = editor();
    return ed && ed->is_split();
}

int SRDialog::search_from(char* text, int cursor_flag) {
    medit* ed = editor();
    if (!ed) return 0;
    if (split()) return sr_global_search(text, cursor_flag, ed);
    int r;
    switch (cursor_flag) {
        case 0:
            r = ed->Search(0, text, TRUE);
            break;
        case 1:
        case 2:
            r = ed->Search(-1, text, TRUE);  // from the end of the selection
            break;
        default:
            MessageBox(HWindow, "Internal error: invalid cursor flag in function <search_from>",
                       "System Error", MB_OK);
            return 0;
    }
    return r != -1 ? 1 : 0;
}

int SRDialog::sr_global_search(char* text, int cursor_flag, medit* ed) {
    if (!ed || !ed->chunks) return 0;
    ChunkSwitch how;
    how.store_failed = "Failed in local to global memory transfer";
    how.title = "System Error";
    how.owner = HWindow;
    if (!ed->store_chunk_in_view(how)) return 0;
    int c0 = 0, p0 = 0;
    if (cursor_flag == 2) {
        c0 = chunk;
        p0 = pos;
    } else if (cursor_flag == 1) {
        int e;
        ed->GetSelection(p0, e);
        c0 = ed->current_chunk();
    }
    if (c0 < 0) c0 = 0;
    for (int c = c0; c < ed->chunks->count; ++c) {
        if (c > c0 && progress_cancelled(c)) return 0;  // the chunks before had nothing
        int found = 0;
        if (c > c0 && (c = ed->next_chunk_to_search(c, text, 1)) >= ed->chunks->count) break;
        if (ed->search_global(c, text, 1, 1, &found, c == c0 ? p0 : 0) == 1) {
            chunk = c;
            pos = found;
            return 1;
        }
    }
    return 0;
}

int SRDialog::replace_with(char* repl, int whole_storage, int case_sensitive) {
    medit* ed = editor();
    if (!ed) return 0;
    if (whole_storage == 0 || !split()) {
        // The editor's own undo range belongs to the text before this edit; u is the control's
        // undo of the replacement from here on.
        ed->undo_valid = 0;
        ed->Insert(repl ? repl : "");
        if (ed->cmd.space_error) {  // the control could not grow
            ed->cmd.space_error = false;
            return 0;
        }
        if (repl) pos += static_cast<int>(std::strlen(repl));
        ++replaced;
        return 1;
    }

    char text[80];
    GetDlgItemText(HWindow, ID_SR_SEARCH, text, sizeof text);
    mchunk* table = ed->chunks;
    const int before = table->count;
    const int size_before = ed->chunk_byte_count(chunk);
    const int r = text[0] ? table->chunk_replace_strings(text, repl, chunk, pos, case_sensitive) : 1;
    count_replaced(r, size_before, static_cast<int>(std::strlen(text)),
                   repl ? static_cast<int>(std::strlen(repl)) : 0);
    if (r > 1 || r < 0) {
        ed->set_chunks_changed(true);
        if (chunk == ed->current_chunk()) {
            // The control shows the rebuilt text (after a split: its first piece). When it cannot,
            // it keeps the text it shows, marked as edited: what is seen is what a save writes.
            if (!ed->load_chunk(chunk)) {
                TMessage modified;
                modified.Receiver = ed->HWindow;
                modified.Message = EM_SETMODIFY;
                modified.WParam = TRUE;
                ed->TEdit::DefWndProc(modified);
                MessageBox(ed->HWindow, "Failed to load local buffer with memory chunk.", "Warning",
                           MB_ICONSTOP);
            }
        }
    }
    const int after = table->count;
    if (after < before) {
        MessageBox(nullptr, "Unhandled situation: number of chunks has decreased.", "Internal Error", MB_OK);
        return r;
    }
    if (after != before) {
        // A chunk in front of the shown one was split: the shown one moved up by the pieces added.
        if (chunk < ed->current_chunk()) ed->chunks_added_before_view(after - before);
        main_window->indicate_chunk();
    }
    chunk = chunk + (after - before) + 1;
    if (chunk > after - 1) {
        chunk = after - 1;
        pos = table->sizes[chunk];  // the next search finds nothing
    } else {
        pos = 0;
    }
    return r;
}

void SRDialog::end_word() {
    medit* ed = editor();
    if (!ed) return;
    char text[80];
    GetDlgItemText(HWindow, ID_SR_SEARCH, text, sizeof text);
    int n = static_cast<int>(std::strlen(text));
    if (n == 0) n = 1;
    int s, e;
    ed->GetSelection(s, e);
    ed->SetSelection(s + n, s + n);
    pos += n;
}

void SRDialog::sr_reinit() {
    SetWindowText(begin_button->HWindow, "&Begin");
    SetWindowText(no_button->HWindow, "");
    state = 0;
    SetWindowText(status_edit->HWindow, "");
    found_any = 0;
    pos = 0;
    chunk = 0;
    if (medit* ed = editor()) ed->cmd.space_error = false;
}

// Reads the search field and answers where to search from: 1 from the cursor or 0 from the
// start when the run is new or the text was edited, 2 to go on from chunk and pos; -1 when the
// field is empty (the pass ends).
int SRDialog::choose_flag(char* text, bool first_pass, bool from_yes_no) {
    GetDlgItemText(HWindow, ID_SR_SEARCH, text, 80);
    if (text[0] == 0) {
        if (from_yes_no) sr_reinit();
        flash_text(status_edit, "Search string is null");
        busy = 0;
        return -1;
    }
    if (first_pass || std::strcmp(text, last_search) != 0) {
        std::strcpy(last_search, text);
        if (!first_pass) found_any = 0;
        return start_box->GetCheck() != BF_UNCHECKED ? 1 : 0;
    }
    return 2;
}

void SRDialog::not_found() {
    const int any = found_any;
    sr_reinit();
    flash_text(status_edit, any ? "Done" : "Search string not found");
    SetFocus(cancel_button->HWindow);
    SendMessage(HWindow, DM_SETDEFID, ID_SR_CANCEL, 0);
    busy = 0;
}

// Selects the found occurrence in the editor: in a split file its chunk is loaded first (the
// control's own search has selected it otherwise). 0 when the chunk could not be shown.
int SRDialog::show_occurrence(const char* text) {
    medit* ed = editor();
    if (!ed) return 0;
    if (!split()) return 1;
    return ed->set_chunk_and_position(chunk, pos, static_cast<int>(std::strlen(text)));
}

// Runs the message pump with the run marked busy, so that the buttons and close requests it
// dispatches only ask for a stop: on a run's first pass, then once every few milliseconds (a
// pass takes microseconds). When the main window went away meanwhile, the dialog closes and the
// caller must return at once.
bool SRDialog::orphaned_after_pump(bool first_pass) {
    busy = 1;
    const DWORD now = GetTickCount();
    if (!first_pass && now - last_pump < kPumpInterval) {
        // Between the run's own pumps the progress window takes its turn.
        if (progress_cancelled(chunk)) stop_requested = 1;
        return false;
    }
    last_pump = now;
    gui_messages();
    if (main_window) return false;
    busy = 0;
    ShutDownWindow();
    return true;
}

// Tells the run's progress (the share of the chunks done, in a split file) and answers whether
// its Cancel was pressed.
bool SRDialog::progress_cancelled(int at_chunk) {
    if (!progress || cancelled) return cancelled;
    medit* ed = editor();
    const long long n = split() ? ed->chunk_count() : 0;
    if (!progress->step(n > 0 ? at_chunk * kProgressTotal / n : 0)) cancelled = true;
    return cancelled;
}

// What one chunk's rewrite replaced: an in-place rewrite answers the count; a chunk that became
// several grew by the replacement's extra length for each occurrence.
void SRDialog::count_replaced(int result, int size_before, int ls, int lr) {
    if (result > 1) {
        replaced += result - 1;
    } else if (result < 0 && lr > ls) {
        long long grown = -static_cast<long long>(size_before);
        for (int k = 0; k < -result; ++k) grown += editor()->chunk_byte_count(chunk + k);
        replaced += grown / (lr - ls);
    }
}

// The run stopped at its progress window's Cancel: what was replaced stays, and the status line
// says how much that was.
void SRDialog::run_cancelled() {
    busy = 0;
    stop_requested = 0;
    sr_reinit();
    char msg[80];
    std::snprintf(msg, sizeof msg, kCancelled, replaced);
    flash_text(status_edit, msg);
}

void SRDialog::HandleButton1Msg(TMessage&) {
    if (busy) {
        stop_requested = 1;
        return;
    }
    // Enter in the search field only moves on to the replace field.
    HWND focus = GetFocus();
    if (focus && focus == search_edit->HWindow) {
        SetFocus(replace_edit->HWindow);
        return;
    }
    if (focus && focus == replace_edit->HWindow) SetFocus(begin_button->HWindow);
    // A search or a replacement may go through every chunk.
    if (!editor() || !editor()->whole_table()) return;

    char text[80], repl[80];
    if (state == 0) {
        // A run across every chunk holds at most every chunk twice, as it was and as it becomes.
        if (split() && confirm_box->GetCheck() == BF_UNCHECKED) {
            long long bytes = 0;
            for (int i = 0; i < editor()->chunk_count(); ++i) bytes += 2LL * editor()->chunk_byte_count(i);
            if (!editor()->history_may_keep(bytes)) return;
        }
        // Begin: pass after pass until the run ends. A run without confirmation shows its
        // progress once it takes a while.
        WaitCursor wait;
        Frozen frozen(editor()->HWindow);
        std::optional<progress_scope> run;
        if (confirm_box->GetCheck() == BF_UNCHECKED)
            run.emplace(main_window->host_window(), kReplacing, split() ? kProgressTotal : 0, true);
        bool gone = false;  // the dialog closed under the run (its main window went)
        struct Ends {
            progress_scope*& p;
            const bool& gone;
            ~Ends() {
                if (!gone) p = nullptr;
            }
        } ends{progress, gone};
        progress = run ? &*run : nullptr;
        cancelled = false;
        replaced = 0;
        for (bool first = true;; first = false) {
            int flag = choose_flag(text, first, false);
            if (flag < 0) return;
            if (!search_from(text, flag)) {
                if (cancelled)
                    run_cancelled();
                else
                    not_found();
                return;
            }
            found_any = 1;
            if ((gone = orphaned_after_pump(first))) return;
            if (confirm_box->GetCheck() != BF_UNCHECKED) {
                frozen.release();
                busy = 0;
                stop_requested = 0;
                if (!show_occurrence(text)) return;
                SetWindowText(begin_button->HWindow, "&Yes");
                SetWindowText(no_button->HWindow, "&No");
                state = 1;
                flash_text(status_edit, kAsk);
                return;
            }
            GetDlgItemText(HWindow, ID_SR_REPLACE, repl, sizeof repl);
            if (!replace_with(repl, 1, 1)) stop_requested = 1;
            if (!stop_requested) continue;
            if (cancelled) {
                run_cancelled();
                return;
            }
            busy = 0;
            stop_requested = 0;
            sr_reinit();
            return;
        }
    }

    // Yes: replace the shown occurrence, then find the next one (or, with confirmation switched
    // off meanwhile, go on replacing until the end).
    for (bool first = true;; first = false) {
        GetDlgItemText(HWindow, ID_SR_REPLACE, repl, sizeof repl);
        replace_with(repl, confirm_box->GetCheck() != BF_UNCHECKED ? 0 : 1, 1);
        int flag = choose_flag(text, false, true);
        if (flag < 0) return;
        if (!search_from(text, flag)) {
            not_found();
            return;
        }
        found_any = 1;
        if (orphaned_after_pump(first)) return;
        if (confirm_box->GetCheck() != BF_UNCHECKED) {
            busy = 0;
            stop_requested = 0;
            if (!show_occurrence(text)) return;
            flash_text(status_edit, kAsk);
            return;
        }
        if (!stop_requested) continue;
        busy = 0;
        stop_requested = 0;
        sr_reinit();
        return;
    }
}

void SRDialog::HandleButton2Msg(TMessage&) {
    if (busy) {
        stop_requested = 1;
        return;
    }
    if (!editor() || state != 1 || !editor()->whole_table()) return;
    end_word();
    char text[80];
    int flag = choose_flag(text, false, true);
    if (flag < 0) return;
    if (!search_from(text, flag)) {
        not_found();
        return;
    }
    found_any = 1;
    if (!show_occurrence(text)) return;
    flash_text(status_edit, kAsk);
}

void SRDialog::HandleButton3Msg(TMessage&) {
    if (busy) {
        stop_requested = 1;
        return;
    }
    CloseWindow();
}

void SRDialog::WMCommand(TMessage& msg) {
    // The cancel command not sent by a control (Escape) is the Cancel button.
    if (msg.WParam == IDCANCEL && !msg.Control) {
        HandleButton3Msg(msg);
        msg.Result = 0;
        return;
    }
    TDialog::WMCommand(msg);
}

void SRDialog::WMClose(TMessage&) { CloseWindow(); }

void SRDialog::CloseWindow() {
    if (busy) {
        stop_requested = 1;
        return;
    }
    // The field values and boxes are kept for the next opening.
    if (TransferBuffer) TransferData(TF_GETDATA);
    TDialog::CloseWindow();
}

void SRDialog::main_window_closed() {
    if (main_window && main_window->search_replace_dialog() == this)
        main_window->set_search_replace_dialog(nullptr);
    main_window = nullptr;
    TransferBuffer = nullptr;
    if (busy) {
        stop_requested = 1;  // the run closes the dialog once it has stopped
        return;
    }
    ShutDownWindow();
}
