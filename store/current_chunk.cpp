// The current chunk: loading a file or the control's text into chunks, copying chunks in and
// out of the control, moving between chunks, splitting and removing them.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "store/chunk_table.h"
#include "editor/editor.h"
#include "search/search.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "platform/window.h"

namespace {

const char kWarning[] = "Warning";
const char kStoreFailed[] = "Failed to copy local buffer to global storage.";
const int kCaptionSize = 82;
const char kReadOnlySuffix[] = "  [read only]";

// The caption for a loaded file, lower-cased, in a buffer of kCaptionSize bytes. A display
// name too long for it is shortened with "..." so that the read-only note stays visible.
void compose_caption(char* out, const char* display_name, int read_only) {
    const char* suffix = read_only == 1 ? kReadOnlySuffix : "";
    size_t room = kCaptionSize - 1 - std::strlen(suffix);
    size_t len = std::strlen(display_name);
    if (len <= room) {
        std::snprintf(out, kCaptionSize, "%s%s", display_name, suffix);
    } else {
        int keep = static_cast<int>(room) - 3;
        std::snprintf(out, kCaptionSize, "%.*s...%s", keep, display_name, suffix);
    }
    for (char* p = out; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
}

// Reads the typed chunk number: leading blanks and a sign allowed, digits up to the first
// other character, 0 when there are none. Values beyond the range of long saturate.
long read_number(const char* text) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text) return 0;
    return v;
}

}  // namespace

int medit::load_file_global(char* file_name_arg, int chunk_size, char* display_name) {
    WaitCursor wait;
    int result = 1;
    const char* name = file_name_arg;
    const char* display = display_name;

    if (chunks) {
        delete chunks;
        chunks = nullptr;
        global_storage = 0;
    }

    bool from_control = name == nullptr;
    int text_len = 0;
    if (!from_control) {
        chunks = new (std::nothrow) mchunk(file_name_arg, chunk_size, HWindow);
        if (chunks) chunks_changed = chunks->converted == 1 ? 1 : 0;
    } else {
        text_len = GetTextLen();
        chunks = new (std::nothrow) mchunk(text_handle, text_len, chunk_size, HWindow);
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

    global_storage = 1;
    if (chunks->count >= 1) {
        empty_control();
        current_chunk = 0;
        load_chunk(0);
        wait.restore();
    } else {
        empty_control();
        wait.restore();
        delete chunks;
        chunks = nullptr;
        global_storage = 0;
        result = 0;
        name = "noname";
        display = "noname";
    }

    if (name && display) {
        char caption[kCaptionSize];
        compose_caption(caption, display, read_only);
        set_main_caption(caption);
        // A name that does not fit is not kept: the text must not be saved under a cut name.
        size_t len = std::strlen(name);
        if (len < sizeof file_name)
            std::memmove(file_name, name, len + 1);  // the name may be this very member
        else
            file_name[0] = 0;
    }
    return result;
}

int medit::load_chunk(int index) {
    if (!chunks || index < 0 || index >= chunks->count) return 0;
    HGLOBAL block = chunks->handles[index];
    char* text = static_cast<char*>(GlobalLock(block));
    if (!text) return 0;
    TMessage redraw;
    redraw.Receiver = HWindow;
    redraw.Message = WM_SETREDRAW;
    redraw.WParam = FALSE;
    TEdit::DefWndProc(redraw);
    Insert(text);
    int n = GetNumLines();
    if (n > 1) Scroll(0, n);
    GlobalUnlock(block);
    redraw.WParam = TRUE;
    TEdit::DefWndProc(redraw);
    SetSelection(0, 0);
    ClearModify();
    // The chunk as loaded is the starting point: an undo must not take the load back.
    EmptyUndoBuffer();
    indicate_chunk();
    return 1;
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
    int r = chunks->replace_chunk(block, current_chunk, lines, len);
    if (!r) GlobalFree(block);
    return r;
}

namespace {

// Shows chunk index in place of the current one (already stored back when modified). When it
// cannot be loaded the current chunk is shown again, so the control never stands empty under
// the number of a chunk that holds text.
int show_other_chunk(medit& ed, int index) {
    int sel_start, sel_end;
    ed.GetSelection(sel_start, sel_end);
    int first = ed.GetFirstVisibleLine();
    int old = ed.current_chunk;
    ed.empty_control();
    ed.current_chunk = index;
    if (ed.load_chunk(index)) return 1;
    ed.current_chunk = old;
    reshow_current_chunk(ed, sel_start, sel_end, first);
    return 0;
}

}  // namespace

int medit::next_chunk() {
    if (!chunks || current_chunk >= chunks->count - 1) return 0;
    WaitCursor wait;
    if (IsModified()) {
        chunks_changed = 1;
        if (!save_current_chunk()) {
            wait.restore();
            MessageBox(HWindow, kStoreFailed, kWarning, MB_ICONSTOP);
            focus_control();
            return 0;
        }
    }
    return show_other_chunk(*this, current_chunk + 1);
}

int medit::prev_chunk() {
    if (!chunks || current_chunk < 1) return 0;
    WaitCursor wait;
    if (IsModified()) {
        chunks_changed = 1;
        if (!save_current_chunk()) {
            wait.restore();
            MessageBox(HWindow, kStoreFailed, kWarning, MB_ICONSTOP);
            focus_control();
            return 0;
        }
    }
    return show_other_chunk(*this, current_chunk - 1);
}

int medit::dialog_chunk() {
    if (!chunks) return 1;
    char prompt_text[64];
    std::snprintf(prompt_text, sizeof prompt_text, "Enter desired memory page (0-%d):", chunks->count - 1);
    char buffer[14];
    std::snprintf(buffer, sizeof buffer, "%d", current_chunk);
    TApplication* app = GetApplication();
    if (!app) return 1;
    int answer = app->ExecDialog(new TInputDialog(this, "Paging", prompt_text, buffer, sizeof buffer));
    if (answer != IDOK) return 1;

    WaitCursor wait;
    if (IsModified()) {
        chunks_changed = 1;
        if (!save_current_chunk()) {
            wait.restore();
            MessageBox(HWindow, kStoreFailed, kWarning, MB_ICONSTOP);
            focus_control();
            return 0;
        }
    }
    long wanted = read_number(buffer);
    if (wanted < 0) wanted = 0;
    if (wanted >= chunks->count) wanted = chunks->count - 1;
    return show_other_chunk(*this, static_cast<int>(wanted));
}

int medit::split_chunk() {
    if (!chunks) {
        // Single-buffer mode: the control's text becomes a table of chunks.
        int was_modified = IsModified() ? 1 : 0;
        int total_lines = GetNumLines();
        int result = load_file_global(nullptr, 15000, nullptr);
        if (was_modified) chunks_changed = 1;
        if (chunks) {
            for (int i = 0; i < 50; ++i) {
                if (mark_pos[i] == -1) continue;
                int before = 0;
                int k = 0;
                for (; k < chunks->count; ++k) {
                    if (before + chunks->line_counts[k] > mark_pos[i]) break;
                    before += chunks->line_counts[k];
                }
                if (k >= chunks->count && mark_pos[i] < total_lines) {
                    // The last line of a text that does not end with a line end is not
                    // counted by the table, but it is in the last chunk.
                    k = chunks->count - 1;
                    before -= chunks->line_counts[k];
                }
                if (k < chunks->count) {
                    mark_chunk[i] = k;
                    mark_pos[i] -= before;
                    if (mark_pos[i] < 0) mark_pos[i] = 0;
                } else if (mark_chunk[i] == -1) {
                    mark_pos[i] = -1;
                }
            }
        }
        return result;
    }

    WaitCursor wait;
    int n = GetNumLines();
    if (n < 2) return 1;
    int half = n / 2;
    int start = 0, end = 0;
    GetSelection(start, end);
    int caret_line = GetLineFromPos(-1);
    int split = GetLineIndex(half);
    int len = GetTextLen();
    int old = current_chunk;
    int result = 0;
    bool added = false;

    char* text = LocalLock(text_handle);
    if (!text) return 0;

    // Copies one half of the text into a block of its own; the messages name what failed.
    auto copy_half = [&](const char* from, int bytes, const char* alloc_failed) -> HGLOBAL {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(bytes + chunks->slack));
        if (!block) {
            wait.restore();
            MessageBox(HWindow, alloc_failed, kWarning, MB_ICONSTOP);
            return nullptr;
        }
        char* dest = static_cast<char*>(GlobalLock(block));
        if (!dest) {
            wait.restore();
            MessageBox(HWindow, "Failed to lock global memory chunk for data transfer", kWarning, MB_ICONSTOP);
            GlobalFree(block);
            return nullptr;
        }
        std::memcpy(dest, from, static_cast<size_t>(bytes));
        GlobalUnlock(block);
        return block;
    };

    if (caret_line >= half) {
        // The first half moves out into a new chunk in front of this one.
        HGLOBAL block = copy_half(text, split, "Failed to allocate global memory chunk");
        LocalUnlock(text_handle);
        if (block) {
            if (!chunks->add_chunk_after(block, old - 1, half, split)) {
                GlobalFree(block);
            } else {
                added = true;
                current_chunk = old + 1;
                insert_mode = 1;
                result = DeleteSubText(0, split) ? 1 : 0;
                insert_mode = 0;
                indicate_chunk();
                int caret = start - split < 0 ? 0 : start - split;
                SetSelection(caret, caret);
            }
        }
    } else {
        // The second half moves out into a new chunk after this one.
        HGLOBAL block = copy_half(text + split, len - split, "Failed to create allocate global memory chunk");
        LocalUnlock(text_handle);
        if (block) {
            if (!chunks->add_chunk_after(block, old, n - half, len - split)) {
                GlobalFree(block);
            } else {
                added = true;
                insert_mode = 1;
                result = DeleteSubText(split, len) ? 1 : 0;
                insert_mode = 0;
                indicate_chunk();
                SetSelection(start, start);
            }
        }
    }

    if (added) {
        for (int i = 0; i < 50; ++i) {
            if (mark_pos[i] == -1) continue;
            if (mark_chunk[i] > old) {
                mark_chunk[i] += 1;
            } else if (mark_chunk[i] == old && mark_pos[i] >= half) {
                mark_chunk[i] += 1;
                mark_pos[i] -= half;
                if (mark_pos[i] < 0) mark_pos[i] = 0;
            }
        }
    }
    return result;
}

int medit::remove_chunk() {
    int answer = MessageBox(HWindow, "Are you sure you wish to remove this chunk?\nThis operation cannot be undone.",
                            "System Message", MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES) return 1;

    if (!global_storage || !chunks || chunks->count == 1) {
        SetText("");
        Insert(" ");
        DeleteLine(-1);
        return 1;
    }

    WaitCursor wait;
    int old = current_chunk;
    if (!chunks->delete_chunk(old)) return 0;
    chunks_changed = 1;
    if (old == chunks->count) current_chunk = old - 1;
    empty_control();
    load_chunk(current_chunk);
    for (int i = 0; i < 50; ++i) {
        if (mark_pos[i] == -1) continue;
        if (mark_chunk[i] > old) {
            mark_chunk[i] -= 1;
        } else if (mark_chunk[i] == old) {
            mark_pos[i] = -1;
            mark_chunk[i] = -1;
        }
    }
    return 1;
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
