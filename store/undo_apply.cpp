// The undo history on the editor's text: the text read for the history after every command,
// and a step undone or redone on the control and the chunk table, the chunk it changed loaded.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "editor/buffers.h"
#include "editor/editor.h"
#include "platform/edit_control.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "store/chunk_table.h"
#include "store/current_chunk.h"

namespace {

bool text_modified(medit& ed) { return ed.IsModified() || (ed.global_storage() && ed.chunks_changed()); }

bool in_table(const medit& ed) { return ed.global_storage() && ed.chunks && ed.chunks->count > 0; }

// The text now: the chunk in view from the control, the others from their blocks.
UndoText text_now(medit& ed) {
    UndoText t;
    const char *a = "", *b = "";
    int na = 0, nb = 0;
    ed.Model().GetPieces(a, na, b, nb);
    std::string view(a, static_cast<size_t>(na));
    view.append(b, static_cast<size_t>(nb));
    if (!in_table(ed)) {
        t.chunks.push_back(std::move(view));
        return t;
    }
    t.chunked = true;
    const mchunk& table = *ed.chunks;
    for (int i = 0; i < table.count; ++i) {
        if (i == ed.current_chunk()) {
            t.chunks.push_back(view);
            continue;
        }
        t.chunks.emplace_back();
        table.chunk_bytes(i, t.chunks.back());
    }
    return t;
}

// Chunk i's text now: the control's for the chunk in view, else its block's.
std::string chunk_now(medit& ed, int i) {
    if (i == ed.current_chunk()) {
        const char *a = "", *b = "";
        int na = 0, nb = 0;
        ed.Model().GetPieces(a, na, b, nb);
        std::string view(a, static_cast<size_t>(na));
        return view.append(b, static_cast<size_t>(nb));
    }
    std::string bytes;
    ed.chunks->chunk_bytes(i, bytes);
    return bytes;
}

std::string chunk_now_or_control(medit& ed, int i) {
    if (!in_table(ed)) return text_now(ed).chunks[0];
    return chunk_now(ed, i);
}

// A block of the table holding text, or null.
HGLOBAL block_of(const std::string& text, int slack) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(text.size() + slack));
    if (!block) return nullptr;
    char* p = static_cast<char*>(GlobalLock(block));
    if (!p) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, text.data(), text.size());
    GlobalUnlock(block);
    return block;
}

int cr_count(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\r';
    return n;
}

}  // namespace

void medit::history_reset() {
    history_view_ = {};
    if (config.undo_classic) return;
    undo_log.reset(text_now(*this), !text_modified(*this));
}

void medit::history_record() {
    if (config.undo_classic || !text_handle) return;
    undo_log.set_limit(static_cast<size_t>(config.undo_memory_mb) << 20);
    if (!undo_log.started()) {
        history_reset();
        return;
    }
    const bool chunked = in_table(*this);
    HistoryView now;
    now.valid = true;
    now.table = chunked ? chunks : nullptr;
    now.current = current_chunk();
    now.count = chunk_count();
    now.generation = GlobalAllocGeneration();
    const bool fast = now.same_as(history_view_) && chunked == undo_log.shadow().chunked;
    if (fast) {
        const char *a = "", *b = "";
        int na = 0, nb = 0;
        Model().GetPieces(a, na, b, nb);
        undo_log.record_chunk(chunked ? current_chunk() : 0, a, static_cast<size_t>(na), b,
                              static_cast<size_t>(nb));
    } else if (chunked && undo_log.shadow().chunked && history_view_.valid && history_view_.table == chunks &&
               history_view_.blocks.size() == undo_log.shadow().chunks.size()) {
        // The same table: the chunks whose blocks stayed (other than the chunks in view then and
        // now) are as they were; only those between them are read.
        const std::vector<unsigned long long>& was = history_view_.blocks;
        const std::vector<int>& was_size = history_view_.sizes;
        const size_t n = static_cast<size_t>(chunks->count), m = was.size();
        const int cur = current_chunk(), old_cur = history_view_.current;
        auto same = [&](size_t i, size_t j) {
            return static_cast<int>(i) != cur && static_cast<int>(j) != old_cur && chunks->ids[i] == was[j] &&
                   chunks->sizes[i] == was_size[j];
        };
        size_t p = 0, s = 0;
        while (p < std::min(n, m) && same(p, p)) ++p;
        while (s < std::min(n, m) - p && same(n - 1 - s, m - 1 - s)) ++s;
        std::vector<std::string> middle;
        for (size_t i = p; i < n - s; ++i) middle.push_back(chunk_now(*this, static_cast<int>(i)));
        undo_log.record_middle(p, s, true, std::move(middle));
    } else {
        undo_log.record(text_now(*this));
    }
    if (fast) {
        // No block was made: the table's blocks are the ones seen last.
        now.blocks = std::move(history_view_.blocks);
        now.sizes = std::move(history_view_.sizes);
    } else if (chunked) {
        for (int i = 0; i < chunks->count; ++i) {
            now.blocks.push_back(chunks->ids[static_cast<size_t>(i)]);
            now.sizes.push_back(chunks->sizes[static_cast<size_t>(i)]);
        }
    }
    history_view_ = std::move(now);
}

void medit::history_saved() {
    if (config.undo_classic) return;
    history_record();
    undo_log.mark_saved();
}

bool medit::apply_history_step(const UndoStep& step, bool forward) {
    ChunkSwitch how;
    int caret_chunk = -1, caret = 0;
    if (!step.table) {
        // The chunks out of view get their bytes in their blocks; the chunk of the first edit is
        // then shown, and its bytes (or those of the chunk in view) go through the control.
        const int shown = step.edits.empty() ? -1 : step.edits.front().chunk;
        for (size_t k = step.edits.size(); k-- > 0;) {
            const UndoEdit& e = step.edits[k];
            const std::string& out = forward ? e.removed : e.inserted;
            const std::string& in = forward ? e.inserted : e.removed;
            if (in_table(*this) && e.chunk != current_chunk() && e.chunk != shown) {
                std::string text = chunk_now(*this, e.chunk);
                if (static_cast<size_t>(e.offset) + out.size() > text.size()) return false;
                text.replace(static_cast<size_t>(e.offset), out.size(), in);
                HGLOBAL block = block_of(text, chunks->slack);
                if (!block) return false;
                chunks->replace_chunk(block, e.chunk, cr_count(text), static_cast<int>(text.size()));
                continue;
            }
            if (in_table(*this) && e.chunk != current_chunk() && !switch_to_chunk(e.chunk, how)) return false;
            InsertModeScope scope(*this);
            if (!out.empty()) DeleteSubText(e.offset, e.offset + static_cast<int>(out.size()));
            SetSelection(e.offset, e.offset);
            if (!in.empty()) Insert(in.c_str());
            caret_chunk = e.chunk;
            caret = e.offset;
        }
    } else {
        if (in_table(*this) && !store_chunk_in_view(how)) return false;
        const std::vector<std::string>& out = forward ? step.removed_chunks : step.inserted_chunks;
        const std::vector<std::string>& in = forward ? step.inserted_chunks : step.removed_chunks;
        const bool to_table = forward ? step.chunked_after : step.chunked_before;
        if (!to_table) {
            use_chunk_table(nullptr, -1);
            set_chunks_changed(false);
            InsertModeScope scope(*this);
            SetText(in.empty() ? "" : in[0].c_str());
            indicate_chunk();
            caret_chunk = 0;
        } else {
            // Every block is made before the table changes: a failure leaves the text as it is.
            const int slack = in_table(*this) ? chunks->slack : 10;
            std::vector<HGLOBAL> blocks;
            for (const std::string& c : in) {
                blocks.push_back(block_of(c, slack));
                if (!blocks.back()) {
                    for (HGLOBAL b : blocks)
                        if (b) GlobalFree(b);
                    return false;
                }
            }
            if (!in_table(*this)) {
                use_chunk_table(new mchunk(kChunkSize, HWindow, config.max_chunks), 0);
            } else {
                for (size_t k = 0; k < out.size(); ++k) chunks->delete_chunk(step.first);
            }
            // The text was held in these chunks before: the table takes them back whatever its
            // ceiling says now.
            const int ceiling = chunks->max_chunks;
            chunks->max_chunks = 0;
            int after = step.first - 1;
            for (size_t k = 0; k < in.size(); ++k) {
                chunks->add_chunk_after(blocks[k], after, cr_count(in[k]), static_cast<int>(in[k].size()));
                ++after;
            }
            chunks->max_chunks = ceiling;
            caret_chunk = step.first < chunks->count ? step.first : chunks->count - 1;
            use_chunk_table(chunks, caret_chunk);
            if (!load_chunk(caret_chunk)) return false;
        }
    }
    SetSelection(caret, caret);
    centre_caret(*this, false, -1);
    (void)caret_chunk;
    return true;
}

void medit::history_step(bool redo) {
    if (config.undo_classic) return;
    history_record();
    if (redo ? !undo_log.can_redo() : !undo_log.can_undo()) {
        MessageBeep(0);
        return;
    }
    const UndoStep& step = redo ? undo_log.to_redo() : undo_log.to_undo();
    if (!apply_history_step(step, redo)) {
        // The text is not what the history holds: it starts anew from the text as it is.
        history_reset();
        return;
    }
    if (redo)
        undo_log.redone();
    else
        undo_log.undone();
    // The chunk in view must now be what the history holds; if the control refused the bytes
    // (a read-only text), the history starts anew from the text as it is.
    const int view = in_table(*this) ? current_chunk() : 0;
    if (view < 0 || static_cast<size_t>(view) >= undo_log.shadow().chunks.size() ||
        chunk_now_or_control(*this, view) != undo_log.shadow().chunks[static_cast<size_t>(view)]) {
        history_reset();
        return;
    }
    if (undo_log.at_saved()) {
        if (in_table(*this)) store_chunk_in_view(ChunkSwitch{});
        ClearModify();
        set_chunks_changed(false);
    } else if (in_table(*this)) {
        set_chunks_changed(true);
    } else {
        Model().SetModify(true);
    }
    history_view_ = {};
}

bool medit::history_may_keep(long long bytes) {
    if (config.undo_classic || !config.prompt) return true;
    if (bytes <= static_cast<long long>(config.undo_memory_mb) << 20) return true;
    return MessageBox(HWindow,
                      "This change may be larger than the undo history holds (Undo_memory): it "
                      "could not be undone.\nGo on?",
                      "Warning", MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
}
