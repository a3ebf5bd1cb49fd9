// Recovering a journal left by a run that ended without saving: the questions when a text is
// opened or the program starts, the recovered text put into the editor, the journals set aside
// that cannot be read, and the list for the command line.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor.h"
#include "platform/file_identity.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "store/chunk_table.h"
#include "store/current_chunk.h"
#include "store/file_commands.h"
#include "store/journal.h"
#include "store/journal_folder.h"

namespace {

// Finds leftover journals through journal_folder, replays their bytes and, when the user agrees,
// puts the resulting text into the editor as a modified text. offer_recovery serves a named file
// and may also ask about opening it read-only; offer_unnamed_recovery serves texts without a path.
// Both first set aside the journals that find reports as bad, then hand the others to offer, which
// asks the question and calls restore on a yes. list_recoverable applies the same filters and the
// same replay, but changes neither the editor nor the journals.
const char kTitle[] = "Recovery";

const char* reason_of(journal_format::replay_status s) {
    switch (s) {
        case journal_format::replay_status::other_version:
            return "it was written by another version of OXE Editor";
        case journal_format::replay_status::incomplete:
            return "it holds no whole text";
        case journal_format::replay_status::too_big:
            return "its text is too big for the chunk table";
        // A damaged header and a damaged record share this wording.
        default:
            return "it is damaged";
    }
}

// A journal that cannot be recovered is said so and renamed with ".bad".
void set_aside(medit* ed, const std::string& label, const std::string& file,
               journal_format::replay_status s) {
    std::string kept = journal_folder::set_aside(file);
    std::string text = "The journal of " + label + " can't be recovered: " + reason_of(s) + ".\n" +
                       (kept.empty() ? "It could not be renamed: " + file : "It is kept as " + kept + ".");
    MessageBox(ed->HWindow, text.c_str(), kTitle, MB_OK | MB_ICONEXCLAMATION);
}

// The journalled text put into the editor as an unsaved text, in table (null for the control's
// text alone); false when memory is short.
bool show(medit* ed, const char* name, const journal_text& t, mchunk* table) {
    if (t.chunked) {
        ed->use_chunk_table(table, t.current);
        ed->empty_control();
        ed->load_chunk(t.current);
        ed->set_chunks_changed(true);
    } else {
        ed->use_chunk_table(nullptr, -1);
        ed->set_chunks_changed(false);
        ed->SetText(t.chunks[0].c_str());
    }
    ed->line_ends = t.line_ends;
    ed->encoding = t.encoding;
    ed->EmptyUndoBuffer();
    ed->SetSelection(t.sel_start, t.sel_end);
    TMessage modified;
    modified.Receiver = ed->HWindow;
    modified.Message = EM_SETMODIFY;
    modified.WParam = TRUE;
    ed->TEdit::DefWndProc(modified);
    if (name && *name) {
        name_loaded_text(*ed, name, display_part(name));
    } else {
        ed->file_name[0] = 0;
        ed->set_main_caption("[NoName]");
    }
    ed->indicate_chunk();
    return true;
}

// A text that names no chunk, in a table of its own.
bool restore(medit* ed, const char* name, const journal_text& t) {
    mchunk* table = nullptr;
    if (t.chunked) {
        table = new (std::nothrow) mchunk(15000, ed->HWindow);
        if (!table) return false;
        for (size_t i = 0; i < t.chunks.size(); ++i) {
            HGLOBAL block = block_with_bytes(t.chunks[i].data(), t.chunks[i].size(), table->slack);
            if (!block || !table->add_chunk_after(block, static_cast<int>(i) - 1, t.lines[i],
                                                  static_cast<int>(t.chunks[i].size()))) {
                if (block) GlobalFree(block);
                delete table;
                return false;
            }
        }
    }
    return show(ed, name, t, table);
}

// A text that names chunks of the file as it was, on base, the file loaded as it was then: its
// named chunks stay as loaded, the others take their places between them.
bool restore_on_base(medit* ed, const char* name, const journal_text& t, mchunk* base) {
    int at = 0;  // base's next chunk
    for (size_t i = 0; i < t.chunks.size(); ++i) {
        if (t.named(i)) {
            const long long offset = t.origins[i].offset, length = t.origins[i].length;
            // Base's chunks are in the file's order, those the replay measured among them.
            auto before = [&](const chunk_origin& o) {
                return o.offset < offset || (o.offset == offset && o.length != length);
            };
            while (at < base->count && base->origins[static_cast<size_t>(at)].from_file() &&
                   before(base->origins[static_cast<size_t>(at)]))
                base->delete_chunk(at);
            if (at >= base->count || base->origins[static_cast<size_t>(at)].offset != offset ||
                base->origins[static_cast<size_t>(at)].length != length)
                return false;
            ++at;
            continue;
        }
        HGLOBAL block = block_with_bytes(t.chunks[i].data(), t.chunks[i].size(), base->slack);
        if (!block ||
            !base->add_chunk_after(block, at - 1, t.lines[i], static_cast<int>(t.chunks[i].size()))) {
            if (block) GlobalFree(block);
            return false;
        }
        ++at;
    }
    while (at < base->count) base->delete_chunk(at);
    base->line_ends = t.line_ends;
    return show(ed, name, t, base);
}

// The chunks of a table loaded from the file, by the ranges of the file they cover. A range that
// the load cut otherwise (the journal of a text saved since its load) is measured on the file and
// added to the table among them, in the file's order.
class table_source : public journal_source {
public:
    explicit table_source(mchunk& table) : table_(table) {}
    bool expand(long long offset, long long length, int count, journal_text& out) override {
        const int lo = find(offset);
        bool found = lo + count <= table_.count;
        long long end_at = offset;
        int k = lo;
        for (; found && (count > 0 ? k < lo + count : end_at < offset + length && k < table_.count); ++k) {
            const chunk_origin& o = table_.origins[static_cast<size_t>(k)];
            found = o.from_file() && o.offset == end_at;
            end_at += o.length;
        }
        if (found && end_at == offset + length) {
            for (int j = lo; j < k; ++j) add(out, j);
            return true;
        }
        // The rest of a file still measured when the journal was written is as a load cuts it.
        if (count < 1) return false;
        std::vector<mchunk::measured> cut;
        if (!table_.measure_range(offset, length, count, cut)) return false;
        for (const mchunk::measured& m : cut) {
            const int k = place(m.origin, m.lines, m.size);
            if (k < 0) return false;
            add(out, k);
        }
        return true;
    }
    bool range(const chunk_origin& origin, journal_text& out) override {
        int k = exact(origin);
        if (k < 0) {
            // A chunk's range, never more than a block holds.
            if (origin.length > (1LL << 24)) return false;
            std::string raw(static_cast<size_t>(origin.length), '\0');
            if (table_.read_source(origin.offset, &raw[0], raw.size()) != origin.length) return false;
            const std::string bytes =
                convert_origin(raw.data(), raw.size(), table_.load_kind, origin.after_cr);
            int lines = 0;
            for (char c : bytes) lines += c == '\r';
            k = place(origin, lines, static_cast<int>(bytes.size()));
            if (k < 0) return false;
        }
        add(out, k);
        return true;
    }
    bool bytes(const chunk_origin& origin, std::string& out) override {
        const int k = exact(origin);
        return k >= 0 && table_.chunk_bytes(k, out);
    }

private:
    // The first chunk at offset or after it: the table's origins are in the file's order.
    int find(long long offset) const {
        int lo = 0, hi = table_.count;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (table_.origins[static_cast<size_t>(mid)].offset < offset)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    // The chunk of exactly that range, or -1.
    int exact(const chunk_origin& origin) const {
        for (int k = find(origin.offset);
             k < table_.count && table_.origins[static_cast<size_t>(k)].offset == origin.offset; ++k)
            if (table_.origins[static_cast<size_t>(k)].length == origin.length) return k;
        return -1;
    }
    // The chunk of that range, added unheld where it is not there yet; -1 when it cannot be.
    int place(const chunk_origin& origin, int lines, int size) {
        int k = exact(origin);
        if (k >= 0) return k;
        k = find(origin.offset);
        while (k < table_.count && table_.origins[static_cast<size_t>(k)].offset == origin.offset) ++k;
        if (!table_.add_chunk_after(nullptr, k - 1, lines, size)) return -1;
        table_.origins[static_cast<size_t>(k)] = origin;
        return k;
    }
    void add(journal_text& out, int k) const {
        out.chunks.emplace_back();
        out.lines.push_back(table_.line_counts[static_cast<size_t>(k)]);
        out.origins.push_back(table_.origins[static_cast<size_t>(k)]);
    }
    mchunk& table_;
};

line_end_kind base_kind = line_end_kind::crlf;
int answer_as_the_journal(HWND) { return base_kind != line_end_kind::crlf; }

// The file loaded as the journal's writer loaded it, when it is still as it was then (its
// device, inode, size and modification time; not its status change time, which a rename or a
// new link changes, while any change of its bytes changes the others); null when it is not.
mchunk* load_base(medit* ed, const char* name, const journal_format::replay_result& r) {
    const file_identity before = file_identity_of(name);
    if (!r.header.loaded.exists || !same_file_state(r.header.loaded, before)) return nullptr;
    const journal_text& t = r.text;
    mchunk* base = new (std::nothrow) mchunk(t.chunk_size > 0 ? t.chunk_size : 15000, ed->HWindow);
    if (!base) return nullptr;
    base_kind = t.load_kind;
    const load_result loaded = base->load_file(name, LINE_ENDS_CRLF, answer_as_the_journal);
    if (loaded.error != load_error::none || base->load_kind != t.load_kind ||
        !same_file_state(before, file_identity_of(name))) {
        delete base;
        return nullptr;
    }
    return base;
}

// The ranges of the file that named chunks stood for, "bytes A-B, C-D".
std::string named_ranges(const journal_text& t) {
    std::vector<std::pair<long long, long long>> ranges;
    for (size_t i = 0; i < t.chunks.size(); ++i) {
        if (!t.named(i) || t.origins[i].length == 0) continue;
        const long long from = t.origins[i].offset, to = from + t.origins[i].length;
        if (!ranges.empty() && ranges.back().second == from)
            ranges.back().second = to;
        else
            ranges.emplace_back(from, to);
    }
    std::string out;
    for (size_t k = 0; k < ranges.size(); ++k) {
        if (k == 4) {
            out += ", ...";
            break;
        }
        out += (k ? ", " : "bytes ") + std::to_string(ranges[k].first) + "-" +
               std::to_string(ranges[k].second - 1);
    }
    return out;
}

// The chunks the journal holds of a text whose file is not as it was: the text of those alone.
journal_text held_part(const journal_text& t) {
    journal_text p;
    p.chunked = true;
    p.line_ends = t.line_ends;
    p.encoding = t.encoding;
    for (size_t i = 0; i < t.chunks.size(); ++i) {
        if (t.named(i)) continue;
        if (static_cast<int>(i) == t.current) {
            p.current = static_cast<int>(p.chunks.size());
            p.sel_start = t.sel_start;
            p.sel_end = t.sel_end;
        }
        p.chunks.push_back(t.chunks[i]);
        p.lines.push_back(t.lines[i]);
    }
    return p;
}

// Offers the journals of the ended runs among found, newest first, until one is recovered.
bool offer(medit* ed, const char* name, const std::string& label, const std::vector<journal_entry>& found) {
    for (const journal_entry& e : found) {
        if (e.own || e.live) continue;
        std::string bytes;
        if (!journal_folder::read_owned(e.file, bytes)) continue;
        journal_format::replay_result r = journal_format::replay(bytes.data(), bytes.size());
        if (r.status != journal_format::replay_status::ok) {
            set_aside(ed, label, e.file, r.status);
            continue;
        }
        // A text that names chunks of its file is recovered on the file as it was, else only
        // the chunks the journal holds are.
        std::unique_ptr<mchunk> base;
        const bool named = r.text.any_named();
        const bool partial = named && !replay_on_file(ed, bytes, name, r, false, &base);
        std::string text = "Unsaved changes to " + label + " from an earlier run were found. Recover them?";
        bool said = false;
        if (name && *name) {
            file_identity now = file_identity_of(name);
            said = true;
            if (r.header.loaded.exists && !now.exists)
                text += "\n" + std::string(name) + " no longer exists.";
            else if (!same_file_state(r.header.loaded, now))
                text += "\nThe file has changed on disk since then.";
            else
                said = false;
        }
        journal_text part;
        std::string kept;
        if (partial) {
            // Never the new file's bytes in the old text: the changed chunks alone, as a new text,
            // and the journal kept whatever the answer.
            part = held_part(r.text);
            if (!said) text += "\nThe file is not as the journal names it.";
            kept = journal_folder::set_aside(e.file);
            const std::string where = kept.empty() ? "The journal could not be renamed: " + e.file
                                                   : "The journal is kept as " + kept;
            if (part.chunks.empty()) {
                std::string box =
                    "Unsaved changes to " + label +
                    " from an earlier run were found, but they can't be recovered: they rest on "
                    "the file as it was then (" +
                    named_ranges(r.text) + ").\n" + where + ".";
                MessageBox(ed->HWindow, box.c_str(), kTitle, MB_OK | MB_ICONEXCLAMATION);
                continue;
            }
            text += "\nOnly the changed chunks (" + std::to_string(part.chunks.size()) + " of " +
                    std::to_string(r.text.chunks.size()) +
                    ") can be recovered, as a new text: the rest was within the file's " +
                    named_ranges(r.text) + " as it was then. " + where + ".";
            if (r.edits_lost)
                text += "\nEdits of a chunk that was never stored rest on the file: they are lost.";
        }
        // A damaged journal stays, whatever the answer; a whole one goes once answered.
        if (r.unread && !partial) {
            kept = journal_folder::set_aside(e.file);
            text += "\nPart of the changes could not be read: the journal is damaged. " +
                    (kept.empty() ? "It could not be renamed: " + e.file : "It is kept as " + kept) + ".";
        } else if (r.unread) {
            text += "\nPart of the changes could not be read: the journal is damaged.";
        }
        int answer = MessageBox(ed->HWindow, text.c_str(), kTitle, MB_YESNO | MB_ICONQUESTION);
        auto done_with = [&]() {
            if (!r.unread && !partial) unlink(e.file.c_str());
        };
        if (answer == IDYES) {
            bool ok;
            if (partial)
                ok = restore(ed, nullptr, part);
            else if (base)
                ok = restore_on_base(ed, name, r.text, base.get());
            else
                ok = restore(ed, name, r.text);
            if (!ok) {
                MessageBox(ed->HWindow, "Failed to process the data into global memory chunks", "Warning",
                           MB_ICONSTOP);
                return false;
            }
            if (base) base.release();  // the editor's table now
            // The text rests on the file as the earlier run loaded it; a part of it on none.
            ed->loaded_file = partial ? file_identity() : r.header.loaded;
            // Its undo history with it, before the new journal writes that history.
            ed->history_recover(partial ? std::vector<std::string>() : r.history,
                                !partial && same_file_state(file_identity_of(name), r.header.loaded));
            if (ed->journal) ed->journal->text_recovered(partial ? nullptr : name);
            done_with();
            return true;
        }
        done_with();
    }
    return false;
}

}  // namespace

bool replay_on_file(medit* ed, const std::string& bytes, const char* name, journal_format::replay_result& r,
                    bool with_bytes, std::unique_ptr<mchunk>* base) {
    if (!name || !*name) return false;
    std::unique_ptr<mchunk> table(load_base(ed, name, r));
    if (!table) return false;
    table_source source(*table);
    journal_format::replay_result on_file = journal_format::replay(bytes.data(), bytes.size(), &source);
    if (on_file.status != journal_format::replay_status::ok || on_file.records != r.records) return false;
    if (with_bytes)
        for (size_t i = 0; i < on_file.text.chunks.size(); ++i)
            if (on_file.text.named(i) && !source.bytes(on_file.text.origins[i], on_file.text.chunks[i]))
                return false;
    r = std::move(on_file);
    if (base) *base = std::move(table);
    return true;
}

int offer_recovery(medit* ed, const char* name, int& read_only) {
    if (!name || !*name) return 0;
    std::string path = journal_folder::canonical(name);
    std::vector<std::pair<std::string, journal_format::replay_status>> bad;
    std::vector<journal_entry> found = journal_folder::find(path, &bad);
    for (const auto& b : bad) set_aside(ed, name, b.first, b.second);
    // The 1 tells do_load that the text is already in the editor, so the file must not be loaded
    // over it.
    if (offer(ed, name, name, found)) return 1;
    for (const journal_entry& e : found) {
        if (!e.live) continue;
        char text[600];
        // The name is cut at 500 bytes so that the question at the end stays whole: the fixed
        // words take 69 more and the process number at most 20, which fits in 600.
        std::snprintf(text, sizeof text,
                      "%.500s is being edited by another OXE Editor (process %lu). Open it read-only?", name,
                      e.header.pid);
        // A no leaves the caller's read_only as it was. The first live journal settles the
        // question, so it is asked once.
        if (MessageBox(ed->HWindow, text, "Warning", MB_YESNO | MB_ICONEXCLAMATION) == IDYES) read_only = 1;
        break;
    }
    return 0;
}

void offer_unnamed_recovery(medit* ed) {
    std::vector<std::pair<std::string, journal_format::replay_status>> bad;
    std::vector<journal_entry> found = journal_folder::find("", &bad);
    for (const auto& b : bad) set_aside(ed, "an unnamed text", b.first, b.second);
    // offer has several ways out, so the hold is taken and released around it here.
    if (ed->journal) ed->journal->hold();
    offer(ed, nullptr, "an unnamed text", found);
    if (ed->journal) ed->journal->release();
}

std::string list_recoverable() {
    std::string out;
    for (const journal_entry& e : journal_folder::all()) {
        if (e.own || e.live) continue;
        std::string bytes;
        if (!journal_folder::read_owned(e.file, bytes)) continue;
        journal_format::replay_result r = journal_format::replay(bytes.data(), bytes.size());
        // Journals that cannot be replayed are passed over silently; setting them aside is left to
        // the functions that can tell the user.
        if (r.status != journal_format::replay_status::ok) continue;
        char when[32] = "";
        std::time_t t = static_cast<std::time_t>(e.modified);
        if (std::tm* tm = std::localtime(&t)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", tm);
        char line[64];
        // The size is that of the replayed text, not of the journal file.
        std::snprintf(line, sizeof line, "\t%s\t%lld bytes\n", when, r.text.size());
        out += (e.header.path.empty() ? std::string("unnamed") : e.header.path) + line;
    }
    return out;
}
