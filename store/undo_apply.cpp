// The undo history on the editor's text: the text read for the history after every command,
// and a step undone or redone on the control and the chunk table, the chunk it changed loaded.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "editor/buffers.h"
#include "editor/editor.h"
#include "platform/edit_control.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "store/chunk_table.h"
#include "store/current_chunk.h"
#include "store/journal.h"
#include "store/journal_history.h"

namespace {

bool text_modified(medit& ed) { return ed.IsModified() || (ed.global_storage() && ed.chunks_changed()); }

bool in_table(const medit& ed) { return ed.global_storage() && ed.chunks && ed.chunks->count > 0; }

std::string control_text(medit& ed) {
    const char *a = "", *b = "";
    int na = 0, nb = 0;
    ed.Model().GetPieces(a, na, b, nb);
    std::string view(a, static_cast<size_t>(na));
    return view.append(b, static_cast<size_t>(nb));
}

UndoOrigin undo_origin(const chunk_origin& o) {
    UndoOrigin u;
    u.offset = o.offset;
    u.length = o.length;
    u.after_cr = o.after_cr;
    u.cut = o.cut;
    return u;
}

// Chunk i of the table as the history holds it: the chunk in view from the control, a chunk
// unchanged since the load named, a changed one's bytes (or, when copy is false, its id).
UndoChunk chunk_entry(medit& ed, int i, bool copy = true) {
    const mchunk& table = *ed.chunks;
    const size_t k = static_cast<size_t>(i);
    const bool in_view = i == ed.current_chunk();
    if (in_view && ed.IsModified()) return UndoChunk(control_text(ed));
    if (table.origins[k].from_file()) return UndoChunk::named(table.ids[k], undo_origin(table.origins[k]));
    if (in_view) return UndoChunk(control_text(ed), table.ids[k]);
    if (!copy) return UndoChunk::named(table.ids[k], UndoOrigin());
    std::string bytes;
    table.chunk_bytes(i, bytes);
    return UndoChunk(std::move(bytes), table.ids[k]);
}

// Whether the changed chunks out of view, size bytes of them, are copied: not beyond the limit,
// where they are named by the table's ids instead.
bool copy_changed(medit& ed, long long size) {
    return size <= static_cast<long long>(ed.config.undo_memory_mb) << 20;
}

// The text now, unchanged chunks named.
UndoText text_now(medit& ed) {
    UndoText t;
    if (!in_table(ed)) {
        t.chunks.emplace_back(control_text(ed));
        return t;
    }
    t.chunked = true;
    long long changed = 0;
    for (int i = 0; i < ed.chunks->count; ++i)
        if (!ed.chunks->origins[static_cast<size_t>(i)].from_file())
            changed += ed.chunks->sizes[static_cast<size_t>(i)];
    const bool copy = copy_changed(ed, changed);
    for (int i = 0; i < ed.chunks->count; ++i) t.chunks.push_back(chunk_entry(ed, i, copy));
    return t;
}

// Chunk i's text now: the control's for the chunk in view, else the table's.
std::string chunk_now(medit& ed, int i) {
    if (!in_table(ed) || i == ed.current_chunk()) return control_text(ed);
    std::string bytes;
    ed.chunks->chunk_bytes(i, bytes);
    return bytes;
}

int cr_count(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\r';
    return n;
}

}  // namespace

bool medit::history_read(const UndoChunk& c, std::string& out) {
    if (c.bytes || c.in_block()) return held_bytes(c, out);
    // The table's chunk of that id, where it still is.
    if (in_table(*this) && c.id != 0) {
        const mchunk& t = *chunks;
        const int hint = current_chunk();
        if (hint >= 0 && hint < t.count && t.ids[static_cast<size_t>(hint)] == c.id)
            return t.chunk_bytes(hint, out);
        for (int i = 0; i < t.count; ++i)
            if (t.ids[static_cast<size_t>(i)] == c.id) return t.chunk_bytes(i, out);
    }
    // Else the loaded file's bytes, while it is the file the history started on.
    const HistorySource& from = history_source_;
    if (!c.origin.from_file() || from.name.empty() || !from.file.exists) return false;
    if (!same_file_state(file_identity_of(from.name.c_str()), from.file)) return false;
    FileKind kind = FILE_KIND_NONE;
    FILE* f = open_regular_file(from.name.c_str(), kind);
    if (!f) return false;
    std::string raw(static_cast<size_t>(c.origin.length), '\0');
    const bool ok = fseeko(f, static_cast<off_t>(c.origin.offset), SEEK_SET) == 0 &&
                    std::fread(&raw[0], 1, raw.size(), f) == raw.size();
    std::fclose(f);
    if (!ok) return false;
    out = convert_origin(raw.data(), raw.size(), static_cast<line_end_kind>(from.kind), c.origin.after_cr);
    return true;
}

// The history's chunks named by their place in the loaded file are of the file the journal's
// header names: only then do its records name them.
bool medit::history_names_hold() const {
    return history_source_.file.exists && same_file_state(history_source_.file, loaded_file);
}

void medit::history_start() {
    history_view_ = {};
    history_source_ = {};
    if (in_table(*this) && *file_name) {
        history_source_.name = file_name;
        history_source_.file = loaded_file;
        history_source_.kind = static_cast<int>(chunks->load_kind);
    }
    undo_log.set_reader([this](const UndoChunk& c, std::string& out) { return history_read(c, out); });
    undo_log.set_table_fallback(true);
    // Every step, undo and redo goes into the journal as a record of its own.
    undo_log.set_listener([this](UndoEvent e, const UndoStep* step) {
        if (!journal || journal->file().empty()) return;
        if (e == UndoEvent::step) {
            journal_format::gathered_record record;
            history_step_record(*step, record);
            journal->append_history(record);
        } else {
            journal->append_history(
                journal_history::encode_move(e == UndoEvent::undo   ? journal_history::move_undo
                                             : e == UndoEvent::redo ? journal_history::move_redo
                                                                    : journal_history::move_reset));
        }
    });
}

void medit::history_started_on_text() {
    if (in_table(*this)) {
        history_view_.table = chunks;
        history_view_.current = current_chunk();
    }
}

void medit::history_reset() {
    history_view_ = {};
    if (config.undo_classic) return;
    history_start();
    undo_log.reset(text_now(*this), !text_modified(*this));
    history_started_on_text();
}

void medit::history_loaded_more(int first, int n) {
    if (config.undo_classic || !undo_log.started() || !in_table(*this)) return;
    // Only onto the shadow of this table as it was at its end; else the next record compares.
    if (history_view_.table != chunks || undo_log.shadow().chunks.size() != static_cast<size_t>(first))
        return;
    std::vector<UndoChunk> more;
    more.reserve(static_cast<size_t>(n));
    for (int i = first; i < first + n; ++i) more.push_back(chunk_entry(*this, i));
    if (!undo_log.loaded_more(std::move(more))) return;
    if (history_view_.count == first) history_view_.count = first + n;
}

// A step the journal can name: its chunks held, or named by a range of the file the journal
// rests on (a chunk named by the table's id alone, or in a block, is not there after a crash).
bool medit::history_step_journals(const UndoStep& step) const {
    const bool names = history_names_hold();
    for (const auto* list : {&step.removed_chunks, &step.inserted_chunks})
        for (const UndoChunk& c : *list)
            if (c.is_named() && (!names || !c.origin.from_file() || c.in_block())) return false;
    return true;
}

void medit::history_step_record(const UndoStep& step, journal_format::gathered_record& out) const {
    out.clear();
    if (!history_step_journals(step))
        out.own = journal_history::encode_move(journal_history::move_reset);
    else
        journal_history::encode_step(step, &undo_log.shadow(), out);  // the shadow is the text after it
}

std::string medit::history_journal() const {
    if (config.undo_classic || !undo_log.started()) return std::string();
    for (const UndoStep& step : undo_log.steps())
        if (!history_step_journals(step)) return journal_history::encode_move(journal_history::move_reset);
    return journal_history::encode_history(undo_log);
}

void medit::history_recover(const std::vector<std::string>& records, bool saved_holds) {
    if (config.undo_classic) return;
    history_start();
    undo_log.set_limit(static_cast<size_t>(config.undo_memory_mb) << 20);
    journal_history::rebuild(undo_log, text_now(*this), records, saved_holds);
    history_started_on_text();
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
    const UndoText& shadow = undo_log.shadow();
    const bool fast = now.same_as(history_view_) && chunked == shadow.chunked;
    const size_t view = static_cast<size_t>(current_chunk());
    if (fast && chunked && !IsModified() && view < shadow.chunks.size() &&
        shadow.chunks[view].id == chunks->ids[view]) {
        // The chunk in view is its block's bytes, which the shadow has: nothing changed.
    } else if (fast) {
        const char *a = "", *b = "";
        int na = 0, nb = 0;
        Model().GetPieces(a, na, b, nb);
        undo_log.record_chunk(chunked ? current_chunk() : 0, a, static_cast<size_t>(na), b,
                              static_cast<size_t>(nb));
    } else if (chunked && shadow.chunked && history_view_.table == chunks) {
        // The same table: a chunk whose id the shadow has is as it was, but for the one in view;
        // only the chunks between the first and last other ones are looked at.
        const mchunk& t = *chunks;
        const size_t n = static_cast<size_t>(t.count), m = shadow.chunks.size();
        const size_t cur = static_cast<size_t>(current_chunk());
        auto same = [&](size_t i, size_t j) {
            return i != cur && shadow.chunks[j].id != 0 && t.ids[i] == shadow.chunks[j].id;
        };
        size_t p = 0, s = 0;
        while (p < std::min(n, m) && same(p, p)) ++p;
        while (s < std::min(n, m) - p && same(n - 1 - s, m - 1 - s)) ++s;
        // The shadow's entries in between, by id: a chunk found there is the same entry.
        std::unordered_map<unsigned long long, size_t> known;
        if (n - s - p > 1)
            for (size_t j = p; j < m - s; ++j)
                if (shadow.chunks[j].id != 0) known.emplace(shadow.chunks[j].id, j);
        // A chunk in view unedited is as it was, unless only the table's id names it: its bytes
        // are held while it can be edited or removed.
        auto as_was = [&](size_t i) {
            return i == cur && !IsModified() && i - p < m - s - p && shadow.chunks[i].id == t.ids[i] &&
                   (shadow.chunks[i].bytes || shadow.chunks[i].origin.from_file());
        };
        long long changed = 0;
        for (size_t i = p; i < n - s; ++i)
            if (i != cur && !known.count(t.ids[i]) && !t.origins[i].from_file()) changed += t.sizes[i];
        const bool copy = copy_changed(*this, changed);
        std::vector<UndoChunk> middle;
        middle.reserve(n - s - p);
        for (size_t i = p; i < n - s; ++i) {
            auto hit = known.find(t.ids[i]);
            if (as_was(i))
                middle.push_back(shadow.chunks[i]);
            else if (i != cur && hit != known.end())
                middle.push_back(shadow.chunks[hit->second]);
            else
                middle.push_back(chunk_entry(*this, static_cast<int>(i), copy));
        }
        undo_log.record_middle(p, s, true, std::move(middle));
        // The chunk that was in view, if unchanged, is named again rather than held.
        const int was = history_view_.current;
        if (was >= 0 && was < t.count && was != current_chunk() &&
            t.origins[static_cast<size_t>(was)].from_file())
            undo_log.name(static_cast<size_t>(was),
                          UndoChunk::named(t.ids[static_cast<size_t>(was)],
                                           undo_origin(t.origins[static_cast<size_t>(was)])));
    } else {
        undo_log.record(text_now(*this));
    }
    history_view_ = std::move(now);
}

void medit::history_before_save(const char* name) {
    if (config.undo_classic || !undo_log.started() || !history_source_.file.exists) return;
    if (!name || !same_file_state(file_identity_of(name), history_source_.file)) return;
    // The file's bytes that the steps name go with the file: they are held from now on.
    history_record();
    if (!undo_log.hold_named()) history_reset();
}

void medit::history_saved() {
    if (config.undo_classic) return;
    history_record();
    undo_log.mark_saved();
}

void medit::history_rested() {
    if (config.undo_classic || !undo_log.started() || !in_table(*this)) return;
    // The steps hold the bytes they took before the save; the text now names the saved file.
    history_source_.name = file_name[0] ? std::string(file_name) : std::string();
    history_source_.file = loaded_file;
    history_source_.kind = static_cast<int>(chunks->load_kind);
    const UndoText& shadow = undo_log.shadow();
    const mchunk& t = *chunks;
    if (shadow.chunks.size() != static_cast<size_t>(t.count)) {
        history_reset();
        return;
    }
    for (size_t i = 0; i < shadow.chunks.size(); ++i) {
        const UndoChunk& c = shadow.chunks[i];
        if (c.id == 0 || c.id != t.ids[i] || c.in_block()) continue;
        // Named by the table's id alone where the saved file does not have it as it is.
        if (t.origins[i].from_file() || c.is_named())
            undo_log.name(i, UndoChunk::named(t.ids[i], t.origins[i].from_file() ? undo_origin(t.origins[i])
                                                                                 : UndoOrigin()));
    }
}

bool medit::apply_history_step(UndoStep& step, bool forward) {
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
                HGLOBAL block = block_with_bytes(text.data(), text.size(), chunks->slack);
                if (!block) return false;
                chunks->replace_chunk(block, e.chunk, cr_count(text), static_cast<int>(text.size()));
                undo_log.set_id(static_cast<size_t>(e.chunk), chunks->ids[static_cast<size_t>(e.chunk)]);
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
        std::vector<UndoChunk>& out = forward ? step.removed_chunks : step.inserted_chunks;
        std::vector<UndoChunk>& in = forward ? step.inserted_chunks : step.removed_chunks;
        const bool to_table = forward ? step.chunked_after : step.chunked_before;
        // The bytes that come back: held by the step, or read from where they are named; a block
        // the table gave up goes back as it is.
        std::vector<std::string> texts(in.size());
        for (size_t k = 0; k < in.size(); ++k)
            if ((!to_table || !in[k].in_block()) && !history_read(in[k], texts[k])) return false;
        // The chunks that go and are named by the table's ids: their blocks move into the step.
        auto by_id = [](const UndoChunk& c) {
            return c.is_named() && !c.origin.from_file() && !c.in_block();
        };
        if (in_table(*this))
            for (size_t k = 0; k < out.size(); ++k) {
                const size_t at = static_cast<size_t>(step.first) + k;
                if (by_id(out[k]) &&
                    (at >= static_cast<size_t>(chunks->count) || chunks->ids[at] != out[k].id))
                    return false;
            }
        if (!to_table) {
            use_chunk_table(nullptr, -1);
            set_chunks_changed(false);
            InsertModeScope scope(*this);
            SetText(texts.empty() ? "" : texts[0].c_str());
            indicate_chunk();
            caret_chunk = 0;
        } else {
            // Every block is made before the table changes: a failure leaves the text as it is.
            const int slack = in_table(*this) ? chunks->slack : 10;
            std::vector<HGLOBAL> blocks;
            for (size_t k = 0; k < in.size(); ++k) {
                blocks.push_back(
                    in[k].in_block() ? nullptr : block_with_bytes(texts[k].data(), texts[k].size(), slack));
                if (!in[k].in_block() && !blocks.back()) {
                    for (HGLOBAL b : blocks)
                        if (b) GlobalFree(b);
                    return false;
                }
            }
            if (!in_table(*this)) {
                use_chunk_table(new mchunk(kChunkSize, HWindow, config.max_chunks), 0);
            } else {
                for (size_t k = 0; k < out.size(); ++k) {
                    const size_t at = static_cast<size_t>(step.first);
                    if (by_id(out[k])) {
                        out[k].block = std::make_shared<UndoBlock>(chunks->handles[at], chunks->sizes[at],
                                                                   chunks->line_counts[at]);
                        chunks->handles[at] = nullptr;  // not freed: the step has it
                    }
                    chunks->delete_chunk(step.first);
                }
            }
            // The text was held in these chunks before: the table takes them back whatever its
            // ceiling says now.
            const int ceiling = chunks->max_chunks;
            chunks->max_chunks = 0;
            const bool origins_hold = history_view_.table == chunks && history_source_.name == file_name &&
                                      same_file_state(loaded_file, history_source_.file);
            int after = step.first - 1;
            for (size_t k = 0; k < in.size(); ++k) {
                if (in[k].in_block()) {
                    UndoBlock& b = *in[k].block;
                    const int size = b.size, lines = b.lines;
                    chunks->add_chunk_after(b.take(), after, lines, size);
                } else {
                    chunks->add_chunk_after(blocks[k], after, cr_count(texts[k]),
                                            static_cast<int>(texts[k].size()));
                }
                ++after;
                // A chunk named by its place in the loaded file is that file's bytes again.
                const size_t at = static_cast<size_t>(after);
                if (in[k].is_named() && in[k].origin.from_file() && origins_hold) {
                    chunks->origins[at].offset = in[k].origin.offset;
                    chunks->origins[at].length = in[k].origin.length;
                    chunks->origins[at].after_cr = in[k].origin.after_cr;
                    chunks->origins[at].cut = in[k].origin.cut;
                }
                in[k].id = chunks->ids[at];
                undo_log.set_id(at, chunks->ids[at]);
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
    // The shadow follows first, while the bytes it names are where they were.
    UndoStep& step = redo ? undo_log.to_redo() : undo_log.to_undo();
    const bool followed = redo ? undo_log.redone() : undo_log.undone();
    if (!followed || !apply_history_step(step, redo)) {
        // The text is not what the history holds: it starts anew from the text as it is.
        history_reset();
        return;
    }
    // The chunk in view must now be what the history holds; if the control refused the bytes
    // (a read-only text), the history starts anew from the text as it is.
    const int view = in_table(*this) ? current_chunk() : 0;
    std::string held;
    if (view < 0 || static_cast<size_t>(view) >= undo_log.shadow().chunks.size() ||
        !history_read(undo_log.shadow().chunks[static_cast<size_t>(view)], held) ||
        held != chunk_now(*this, view)) {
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
    history_view_.table = in_table(*this) ? chunks : nullptr;
    history_view_.current = in_table(*this) ? current_chunk() : -1;
}

bool medit::history_may_keep(long long bytes) {
    if (config.undo_classic || !config.prompt) return true;
    // The chunks a change replaces are named, not copied (by their place in the file or by the
    // table's ids): what it must hold is at most the changed chunks the history holds already
    // and the chunk in view.
    const long long held = std::min(bytes, static_cast<long long>(undo_log.shadow_memory()) + 32768);
    if (held <= static_cast<long long>(config.undo_memory_mb) << 20) return true;
    return MessageBox(HWindow,
                      "This change may be larger than the undo history holds (Undo_memory): it "
                      "could not be undone.\nGo on?",
                      "Warning", MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
}
