// The chunk in view: loading a file or the control's text into chunks, copying a chunk in and
// out of the control, moving to the next, previous, a numbered chunk or a chunk and position.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "editor/editor.h"
#include "platform/app_host.h"
#include "platform/clock.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "platform/progress.h"
#include "platform/window.h"
#include "store/chunk_table.h"
#include "store/current_chunk.h"
#include "store/file_commands.h"
#include "store/journal.h"
#include "store/text_encoding.h"

void centre_caret(medit& ed, bool same_chunk, int first_before) {
    int first = ed.GetFirstVisibleLine();
    int line = ed.GetLineFromPos(-1);
    if (same_chunk && first == first_before) return;
    if (line == first)
        ed.Scroll(0, 1 - ed.half_page);
    else if (line >= first + ed.window_lines - 2)
        ed.Scroll(0, ed.half_page - 1);
}

namespace {

const char kWarning[] = "Warning";
const int kCaptionSize = 82;
const char kReadOnlySuffix[] = "  [read only]";

// The caption for a loaded file (lower-cased in a Windows build), in a buffer of kCaptionSize bytes. A
// display name too long for it is shortened with "..." so that the read-only note stays visible.
void compose_caption(char* out, const char* display_name, int read_only) {
    const char* suffix = read_only == 1 ? kReadOnlySuffix : "";
    size_t room = kCaptionSize - 1 - std::strlen(suffix);
    size_t len = std::strlen(display_name);
    std::string caption =
        len <= room ? std::string(display_name) : std::string(display_name, room - 3) + "...";
    caption += suffix;
    std::memcpy(out, caption.c_str(), caption.size() + 1);
    caption_case(out);
}

// Reads the typed chunk number: leading blanks and a sign allowed, digits up to the first
// other character, 0 when there are none. Values beyond the range of long saturate.
long read_number(const char* text) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text) return 0;
    return v;
}

void caret_to_last_line(medit& ed) {
    int p = ed.GetLineIndex(ed.GetNumLines() - 1);
    ed.SetSelection(p, p);
}

}  // namespace

void name_loaded_text(medit& ed, const char* name, const char* display) {
    char caption[kCaptionSize];
    compose_caption(caption, display, ed.read_only);
    ed.set_main_caption(caption);
    // A name that does not fit is not kept: the text must not be saved under a cut name.
    size_t len = std::strlen(name);
    if (len < sizeof ed.file_name)
        std::memmove(ed.file_name, name, len + 1);  // the name may be this very member
    else
        ed.file_name[0] = 0;
}

int medit::load_file_global(char* file_name_arg, int chunk_size, char* display_name) {
    WaitCursor wait;
    int result = 1;
    const char* name = file_name_arg;
    const char* display = display_name;

    if (chunks) {
        delete chunks;
        chunks = nullptr;
        view_.global_storage = 0;
    }

    bool from_control = name == nullptr;
    int text_len = 0;
    // The file's state is taken before it is read: a change while it is read shows at the save.
    file_identity loaded = from_control ? loaded_file : file_identity_of(name);
    chunks = new (std::nothrow) mchunk(chunk_size, HWindow, config.max_chunks);
    if (!from_control) {
        if (chunks) {
            chunks->cut_in_background = background_cut;
            chunks->cut_news = WakeEventLoop;
            report_load(HWindow, name, chunks->load_file(name, native_line_ends()));
            view_.chunks_changed = chunks->converted == 1 ? 1 : 0;
        }
        line_ends = chunks ? chunks->line_ends : native_line_ends();
    } else {
        text_len = GetTextLen();
        if (chunks) report_load(HWindow, nullptr, chunks->load_control(text_handle, text_len));
        if (chunks && chunks->count >= 0) {
            // The control's text exists nowhere else: a table that does not hold all of it
            // (a block could not be had) is not used, and the control keeps its text.
            long held = 0;
            for (int i = 0; i < chunks->count; ++i) held += chunks->sizes[i];
            if (chunks->count < 1 || held != text_len) {
                delete chunks;
                chunks = nullptr;
            }
        }
    }

    if (!chunks) {
        wait.restore();
        MessageBox(HWindow, "Failed to process the data into global memory chunks", kWarning, MB_ICONSTOP);
        focus_control();
        return 0;
    }

    view_.global_storage = 1;
    // A text from the control keeps its encoding; a file's is in its bytes.
    if (!from_control)
        set_encoding(chunks->count >= 1 ? table_encoding(*chunks, config.new_text_encoding)
                                        : config.new_text_encoding);
    if (chunks->count >= 1) view_.current_chunk = 0;
    if (chunks->count >= 1 && !load_chunk(0)) {
        // A table that cannot be shown is not used: the control keeps the text it was made
        // from, or a file's load fails.
        delete chunks;
        chunks = nullptr;
        view_.global_storage = 0;
        wait.restore();
        MessageBox(HWindow, "Failed to process the data into global memory chunks", kWarning, MB_ICONSTOP);
        focus_control();
        if (from_control) return 0;
        set_encoding(config.new_text_encoding);
        line_ends = native_line_ends();
        empty_control();
        loaded_file = file_identity();
        name = "noname";
        display = "noname";
        result = 0;
    } else if (chunks->count >= 1) {
        loaded_file = loaded;
        wait.restore();
    } else {
        loaded_file = file_identity();
        empty_control();
        wait.restore();
        delete chunks;
        chunks = nullptr;
        view_.global_storage = 0;
        result = 0;
        line_ends = native_line_ends();
        name = "noname";
        display = "noname";
    }

    if (name && display) name_loaded_text(*this, name, display);
    indicate_format();
    return result;
}

int medit::load_chunk(int index) {
    if (!chunks || index < 0 || index >= chunks->count) return 0;
    // The control changes only once the chunk can be read: else it keeps the text it shows.
    std::optional<chunk_view> view;
    view.emplace(*chunks, index);
    if (!view->data()) return 0;
    TMessage redraw;
    redraw.Receiver = HWindow;
    redraw.Message = WM_SETREDRAW;
    redraw.WParam = FALSE;
    TEdit::DefWndProc(redraw);
    empty_control();
    Insert(view->data());  // a block and a chunk read are followed by a zero byte
    int n = GetNumLines();
    if (n > 1) Scroll(0, n);
    view.reset();
    redraw.WParam = TRUE;
    TEdit::DefWndProc(redraw);
    SetSelection(0, 0);
    ClearModify();
    // The chunk as loaded is the starting point: an undo must neither take the load back nor
    // apply a range that belonged to the text shown before.
    clear_undo();
    indicate_chunk();
    return 1;
}

bool medit::cutting() const { return chunks && chunks->cutting(); }

bool medit::append_cut(int wait_ms) {
    const int known = chunks->count;
    const bool over = chunks->take_cut(wait_ms, false);
    if (chunks->count > known) loaded_more(known, chunks->count - known);
    return over;
}

void medit::loaded_more(int first, int n) {
    if (journal) journal->loaded_more(first, n);
    history_loaded_more(first, n);
    // The count shown grows a few times a second, not with every batch.
    const DWORD now = GetTickCount();
    if (!cutting() || now - indicated_at_ >= 100) {
        indicated_at_ = now;
        indicate_chunk();
    }
}

bool medit::poll_cut() { return cutting() && append_cut(0); }

bool medit::take_cut(bool wait) {
    if (!cutting()) return true;
    if (!wait) {
        if (poll_cut()) take_cut(true);
        return true;
    }
    // Input that comes while it waits (the progress window's Cancel) does not wait again.
    if (waiting_for_cut_) return true;
    waiting_for_cut_ = true;
    bool done = true;
    {
        progress_scope progress(HWindow, "Reading the file", chunks->cut_length(), true);
        while (done && !append_cut(20)) done = progress.step(chunks->cut_done());
    }
    waiting_for_cut_ = false;
    if (!done) {
        indicate_chunk();
        return false;
    }
    cut_finished();
    return true;
}

bool medit::whole_table() {
    take_cut(true);
    return !cutting();
}

bool medit::chunk_after(int chunk) {
    if (chunk < chunk_count() - 1) return true;
    return cutting() && whole_table() && chunk < chunk_count() - 1;
}

void medit::cut_finished() {
    // Keys typed meanwhile are in the text: it is neither cut anew nor dropped.
    const bool edited = IsModified() || view_.chunks_changed;
    const int known = chunks->count;
    chunks->take_cut(0, true, edited);
    const load_result outcome = chunks->cut_outcome();
    if (outcome.error != load_error::none) {
        // As a load that failed: nothing of the file is kept.
        delete chunks;
        chunks = nullptr;
        view_.global_storage = 0;
        view_.chunks_changed = 0;
        report_load(HWindow, file_name, outcome);
        set_encoding(config.new_text_encoding);
        line_ends = native_line_ends();
        empty_control();
        ClearModify();
        loaded_file = file_identity();
        name_loaded_text(*this, "noname", "noname");
        restart_records();
    } else {
        if (outcome.reloaded) {
            // Cut anew after the conversion question: its first chunk again, as it is now.
            line_ends = chunks->line_ends;
            view_.chunks_changed = chunks->converted == 1 ? 1 : 0;
            view_.current_chunk = 0;
            load_chunk(0);
        } else if (chunks->count > known) {
            loaded_more(known, chunks->count - known);
        }
        if (outcome.converted_late) {
            // Converted, the text as loaded is no longer the file's: no undo gets back to it.
            view_.chunks_changed = 1;
            undo_log.mark_unsaved();
        }
        // The encoding of the whole file, which its first chunk may not have shown.
        set_encoding(table_encoding(*chunks, config.new_text_encoding));
        report_load(HWindow, file_name, outcome);
        if (outcome.unasked) {
            const std::string text =
                std::string(file_name[0] ? file_name : "The file") +
                " has CR line ends after the part shown first. The text was changed already, so its line "
                "ends are converted as they were there: it is saved with LF line ends.";
            MessageBox(HWindow, text.c_str(), "System Message", MB_OK | MB_ICONEXCLAMATION);
            focus_control();
        }
        if (outcome.reloaded) restart_records();
    }
    indicate_chunk();
}

// A table made anew: the journal and the history start on it.
void medit::restart_records() {
    if (journal) {
        journal->text_replaced(file_name[0] ? file_name : nullptr);
        journal->check();
    }
    history_reset();
}

void medit::report_source_news() {
    if (!chunks || !chunks->take_source_news()) return;
    const std::string name = file_name[0] ? file_name : "The file";
    std::string text;
    if (chunks->source() == source_state::replaced)
        text =
            name +
            " was replaced on disk by another program. The text shown is still the one you opened, read on "
            "from the file as it was; a save asks before it writes over the new file.";
    else if (chunks->source() == source_state::changed)
        text = name +
               " was changed on disk by another program while it was open (written to, appended to or cut "
               "short). The parts of the text not read from it yet cannot be read any more: the chunks you "
               "changed and those already read are kept, but the text cannot be saved whole. Open the file "
               "again to edit it as it is now.";
    else
        return;
    MessageBox(HWindow, text.c_str(), "System Message", MB_OK | MB_ICONEXCLAMATION);
    focus_control();
}

int medit::save_current_chunk() {
    if (!chunks) return 0;
    int len = GetTextLen();
    int lines = GetNumLines();
    char* text = LocalLock(text_handle);
    if (!text) return 0;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(len + chunks->slack));
    if (!block) {
        LocalUnlock(text_handle);
        return 0;
    }
    char* dest = static_cast<char*>(GlobalLock(block));
    if (!dest) {
        LocalUnlock(text_handle);
        GlobalFree(block);
        return 0;
    }
    std::memcpy(dest, text, static_cast<size_t>(len));
    GlobalUnlock(block);
    LocalUnlock(text_handle);
    int r = chunks->replace_chunk(block, current_chunk(), lines, len);
    if (!r) GlobalFree(block);
    return r;
}

namespace {

// After a chunk could not be loaded: shows the current chunk again from the table (it was stored
// back first) with its old selection and scroll position.
void reshow_current_chunk(medit& ed, int sel_start, int sel_end, int first_line) {
    if (ed.load_chunk(ed.current_chunk())) {
        ed.SetSelection(sel_start, sel_end);
        ed.Scroll(0, first_line - ed.GetFirstVisibleLine());
    }
    ed.ClearModify();
}

void say(medit& ed, const ChunkSwitch& how, const char* text, const char* title) {
    if (how.wait) how.wait->restore();
    HWND owner = how.owner ? how.owner : ed.HWindow;
    if (how.show)
        how.show(owner, text, title, MB_OK | MB_ICONSTOP);
    else
        MessageBox(owner, text, title, MB_OK | MB_ICONSTOP);
    if (!how.owner) ed.focus_control();
}

}  // namespace

bool medit::store_chunk_in_view(const ChunkSwitch& how) {
    if (!IsModified()) return true;
    if (how.changed_before_store) view_.chunks_changed = 1;
    if (!save_current_chunk()) {
        say(*this, how, how.store_failed, how.title);
        return false;
    }
    view_.chunks_changed = 1;
    ClearModify();
    return true;
}

bool medit::switch_to_chunk(int index, const ChunkSwitch& how) {
    if (!chunks || index < 0 || index >= chunks->count) return false;
    if (how.store_first && !store_chunk_in_view(how)) return false;
    int sel_start, sel_end;
    GetSelection(sel_start, sel_end);
    int first = GetFirstVisibleLine();
    int old = current_chunk();
    // The number before the load: the indicator that load_chunk shows names the chunk loaded.
    view_.current_chunk = index;
    if (load_chunk(index)) return true;
    view_.current_chunk = old;
    // The control still shows the old chunk. When it went back into the table above it is shown
    // again from there; a dropped one stays as it is.
    if (how.store_first) reshow_current_chunk(*this, sel_start, sel_end, first);
    if (how.load_failed) say(*this, how, how.load_failed, how.title);
    return false;
}

int medit::next_chunk() {
    if (!chunks || !chunk_after(current_chunk())) return 0;
    WaitCursor wait;
    ChunkSwitch how;
    how.changed_before_store = true;
    how.wait = &wait;
    return switch_to_chunk(current_chunk() + 1, how) ? 1 : 0;
}

int medit::prev_chunk() {
    if (!chunks || current_chunk() < 1) return 0;
    WaitCursor wait;
    ChunkSwitch how;
    how.changed_before_store = true;
    how.wait = &wait;
    return switch_to_chunk(current_chunk() - 1, how) ? 1 : 0;
}

int medit::dialog_chunk() {
    if (!chunks || !whole_table()) return 1;
    char prompt_text[64];
    std::snprintf(prompt_text, sizeof prompt_text, "Enter desired memory page (0-%d):", chunks->count - 1);
    char buffer[14];
    std::snprintf(buffer, sizeof buffer, "%d", current_chunk());
    TApplication* app = GetApplication();
    if (!app) return 1;
    int answer = app->ExecDialog(new TInputDialog(this, "Paging", prompt_text, buffer, sizeof buffer));
    if (answer != IDOK) return 1;

    WaitCursor wait;
    long wanted = read_number(buffer);
    if (wanted < 0) wanted = 0;
    if (wanted >= chunks->count) wanted = chunks->count - 1;
    ChunkSwitch how;
    how.changed_before_store = true;
    how.wait = &wait;
    return switch_to_chunk(static_cast<int>(wanted), how) ? 1 : 0;
}

void medit::top_of_chunk() { SetSelection(0, 0); }

void medit::bottom_of_chunk() {
    int len = GetTextLen();
    SetSelection(len, len);
}

void medit::garbage_collect() {
    if (font && DeleteObject(font)) font = nullptr;
    if (bg_brush && DeleteObject(bg_brush)) bg_brush = nullptr;
    delete chunks;
    chunks = nullptr;
}

int medit::set_chunk_and_position(int chunk, int pos, int len) {
    int first_before = GetFirstVisibleLine();
    if (is_split() && chunk != current_chunk()) {
        ChunkSwitch how;
        how.store_failed = "Failed to copy local buffer to global memory";
        how.title = "System Error";
        if (!switch_to_chunk(chunk, how)) return 0;
        if (pos >= 0) {
            SetSelection(pos, pos + len);
            centre_caret(*this, false, first_before);
        } else {
            caret_to_last_line(*this);
        }
        return 1;
    }
    if (pos >= 0) {
        SetSelection(pos, pos + len);
        centre_caret(*this, true, first_before);
    } else {
        caret_to_last_line(*this);
    }
    return 1;
}

int medit::set_chunk_and_line(int chunk, int line) {
    if (chunk != current_chunk()) {
        int r = set_chunk_and_position(chunk, 0, 0);
        if (!r) return r;
    }
    int p = GetLineIndex(line);
    return set_chunk_and_position(chunk, p, 0);
}

void medit::use_chunk_table(mchunk* table, int current) {
    if (chunks != table) delete chunks;
    chunks = table;
    view_.global_storage = table != nullptr;
    view_.current_chunk = current;
}

bool medit::is_split() const { return global_storage() && chunks && chunks->count > 1; }

int medit::chunk_count() const { return chunks ? chunks->count : 0; }

int medit::chunk_line_count(int index) const { return chunks ? chunks->line_counts[index] : 0; }

int medit::chunk_byte_count(int index) const { return chunks ? chunks->sizes[index] : 0; }

long medit::chunk_line_ends(int index) const {
    if (!chunks) return 0;
    const mchunk& t = *chunks;
    chunk_view view(t, index);
    const char* p = view.data();
    if (!p) return t.line_counts[index];
    long n = 0;
    const char* end = p + view.size();
    for (const char* q = p;
         (q = static_cast<const char*>(std::memchr(q, '\r', static_cast<size_t>(end - q)))); ++q)
        ++n;
    return n;
}
