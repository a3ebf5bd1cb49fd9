// Recovering a journal left by a run that ended without saving: the questions when a text is
// opened or the program starts, the recovered text put into the editor, the journals set aside
// that cannot be read, and the list for the command line.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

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

const char kTitle[] = "Recovery";

const char* reason_of(journal_format::replay_status s) {
    switch (s) {
        case journal_format::replay_status::other_version:
            return "it was written by another version of OXE Editor";
        case journal_format::replay_status::incomplete:
            return "it holds no whole text";
        case journal_format::replay_status::too_big:
            return "its text is too big for the chunk table";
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

// The journalled text put into the editor as an unsaved text; false when memory is short.
bool restore(medit* ed, const char* name, const journal_text& t) {
    if (t.chunked) {
        mchunk* table = new (std::nothrow) mchunk(15000, ed->HWindow);
        if (!table) return false;
        for (size_t i = 0; i < t.chunks.size(); ++i) {
            const std::string& c = t.chunks[i];
            HGLOBAL block =
                GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(c.size() + table->slack));
            char* p = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
            if (!p) {
                if (block) GlobalFree(block);
                delete table;
                return false;
            }
            std::memcpy(p, c.data(), c.size());
            GlobalUnlock(block);
            if (!table->add_chunk_after(block, static_cast<int>(i) - 1, t.lines[i],
                                        static_cast<int>(c.size()))) {
                GlobalFree(block);
                delete table;
                return false;
            }
        }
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
        std::string text = "Unsaved changes to " + label + " from an earlier run were found. Recover them?";
        if (name && *name) {
            file_identity now = file_identity_of(name);
            if (r.header.loaded.exists && !now.exists)
                text += "\n" + std::string(name) + " no longer exists.";
            else if (!same_file_state(r.header.loaded, now))
                text += "\nThe file has changed on disk since then.";
        }
        // A damaged journal stays, whatever the answer; a whole one goes once answered.
        if (r.unread) {
            std::string kept = journal_folder::set_aside(e.file);
            text += "\nPart of the changes could not be read: the journal is damaged. " +
                    (kept.empty() ? "It could not be renamed: " + e.file : "It is kept as " + kept) + ".";
        }
        int answer = MessageBox(ed->HWindow, text.c_str(), kTitle, MB_YESNO | MB_ICONQUESTION);
        auto done_with = [&]() {
            if (!r.unread) unlink(e.file.c_str());
        };
        if (answer == IDYES) {
            if (!restore(ed, name, r.text)) {
                MessageBox(ed->HWindow, "Failed to process the data into global memory chunks", "Warning",
                           MB_ICONSTOP);
                return false;
            }
            // The text rests on the file as the earlier run loaded it.
            ed->loaded_file = r.header.loaded;
            if (ed->journal) ed->journal->text_recovered(name);
            done_with();
            return true;
        }
        done_with();
    }
    return false;
}

}  // namespace

int offer_recovery(medit* ed, const char* name, int& read_only) {
    if (!name || !*name) return 0;
    std::string path = journal_folder::canonical(name);
    std::vector<std::pair<std::string, journal_format::replay_status>> bad;
    std::vector<journal_entry> found = journal_folder::find(path, &bad);
    for (const auto& b : bad) set_aside(ed, name, b.first, b.second);
    if (offer(ed, name, name, found)) return 1;
    for (const journal_entry& e : found) {
        if (!e.live) continue;
        char text[600];
        std::snprintf(text, sizeof text,
                      "%.500s is being edited by another OXE Editor (process %lu). Open it read-only?", name,
                      e.header.pid);
        if (MessageBox(ed->HWindow, text, "Warning", MB_YESNO | MB_ICONEXCLAMATION) == IDYES) read_only = 1;
        break;
    }
    return 0;
}

void offer_unnamed_recovery(medit* ed) {
    std::vector<std::pair<std::string, journal_format::replay_status>> bad;
    std::vector<journal_entry> found = journal_folder::find("", &bad);
    for (const auto& b : bad) set_aside(ed, "an unnamed text", b.first, b.second);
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
        if (r.status != journal_format::replay_status::ok) continue;
        char when[32] = "";
        std::time_t t = static_cast<std::time_t>(e.modified);
        if (std::tm* tm = std::localtime(&t)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", tm);
        char line[64];
        std::snprintf(line, sizeof line, "\t%s\t%lld bytes\n", when, r.text.size());
        out += (e.header.path.empty() ? std::string("unnamed") : e.header.path) + line;
    }
    return out;
}
