// Opening files: the Open dialog, the question whether to save first, loading into chunks,
// dropped files and starting a new file.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/editor.h"
#include "platform/common_dialogs.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/interaction.h"
#include "platform/temp_files.h"
#include "store/chunk_table.h"
#include "store/file_commands.h"
#include "store/journal.h"
#include "store/journal_folder.h"
#include "store/recent_files.h"

// Label and pattern alternate, each ended by a NUL. The last written NUL and the literal's own
// terminator make the double NUL that ends the list, so a new pair must keep its trailing \0.
const char l_file_filters[] = "all files (*.*)\0*.*\0.cpp files\0*.cpp\0.h files\0*.h\0.c files\0*.c\0";

namespace {

// Buffers of the Open dialog, kept for the whole run.
char open_path[kPathRoom];
char open_title[kNameRoom];
char open_custom_filter[40] = "Filter string\0*.*";

}  // namespace

// Each separator moves the cut past itself, so the last one wins: "C:\src\a.cpp" gives "a.cpp",
// and a name ending in a separator gives an empty string. The result points into name and lives
// only as long as it does.
const char* display_part(const char* name) {
    const char* cut = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') cut = p + 1;
    return cut;
}

void caption_case(char* caption) {
#ifdef _WIN32
    // tolower takes only unsigned char values or EOF, so a negative char has to be cast first.
    for (char* p = caption; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
#else
    (void)caption;
#endif
}

// Hands out the configured directory once: the flag is cleared here, so later calls return null
// until something sets it again.
const char* dialog_initial_dir(medit* ed) {
    if (ed->config.use_working_dir == 1 && ed->config.working_dir &&
        std::strcmp(ed->config.working_dir, "EMPTY") != 0) {
        ed->config.use_working_dir = 0;
        // What stands before the first colon is dropped: "x:/src" gives "/src". The pointer is
        // into the config's own string.
        const char* colon = std::strchr(ed->config.working_dir, ':');
        return colon ? colon + 1 : ed->config.working_dir;
    }
    return nullptr;
}

void add_recent_file(medit* ed, const char* name) {
    if (ed->menu_store) ed->menu_store->add_menu(const_cast<char*>(name));
}

// The question before another text replaces this one. Returns false when nothing may be opened.
static bool may_replace_text(medit* ed) {
    // The control's modify flag and the chunk flag are separate; the latter counts only while the
    // text is held in chunks.
    bool changed = ed->IsModified() || (ed->global_storage() == 1 && ed->chunks_changed() == 1);
    if (!changed || ed->read_only != 0) return true;
    int answer = MessageBox(ed->HWindow, "Save your edit changes before opening new file?", "System Message",
                            MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) {
        // An unnamed text has to go through Save As. A save that returns 0 stops the opening, so
        // the changed text stays in the editor.
        int saved = ed->file_name[0] ? ed->save_file(ed->file_name, 1) : ed->save_as(0);
        if (!saved) return false;
    }
    return true;
}

static void clear_marks(medit* ed) {
    for (int i = 0; i < kNameSlots; ++i) {
        ed->mark_pos[i] = -1;
        ed->mark_chunk[i] = -1;
    }
}

// Only builds the message. do_load sets WParam again before sending it, because recovery can
// change read_only meanwhile.
static TMessage read_only_message(medit* ed, int read_only) {
    TMessage m;
    m.Receiver = ed->HWindow;
    m.Message = EM_SETREADONLY;
    m.WParam = read_only ? 1 : 0;
    return m;
}

void medit::dialog_open(int open, char* name, int read_only_request) {
    if (!may_replace_text(this)) return;

    bool from_dialog = open == OPEN_FILE && name == nullptr;
    int ro = 0;
    if (from_dialog) {
        OPENFILENAME ofn;
        // The buffers outlive the call and the dialog takes its initial file name from open_path,
        // so the last choice is cleared.
        open_path[0] = 0;
        open_title[0] = 0;
        ofn.hwndOwner = HWindow;
        ofn.lpstrFilter = l_file_filters;
        ofn.lpstrCustomFilter = open_custom_filter;
        ofn.nMaxCustFilter = sizeof open_custom_filter;
        ofn.nFilterIndex = 0;
        ofn.lpstrFile = open_path;
        ofn.nMaxFile = sizeof open_path;
        ofn.lpstrFileTitle = open_title;
        ofn.nMaxFileTitle = sizeof open_title;
        ofn.lpstrInitialDir = dialog_initial_dir(this);
        ofn.lpstrTitle = "OPEN FILE";
        ofn.Flags = OFN_PATHMUSTEXIST;
        if (!GetOpenFileName(&ofn)) {
            // Zero here means the user cancelled, which needs no message.
            DWORD error = CommDlgExtendedError();
            if (error != 0) {
                char text[64];
                std::snprintf(text, sizeof text, "GetOpenFileName returned Error #%lu",
                              static_cast<unsigned long>(error));
                MessageBox(HWindow, text, "WARNING", MB_ICONSTOP);
            }
            focus_control();
            return;
        }
        ro = (ofn.Flags & OFN_READONLY) ? 1 : 0;
    } else if (name && read_only_request == 1) {
        ro = 1;
    }

    TMessage ro_message = read_only_message(this, ro);
    if (open == OPEN_NEW_TEXT) {
        do_new();
    } else if (from_dialog) {
        do_load(ro, 1, open_path, open_title, 15000, ro_message);
    } else {
        do_load(ro, 1, name, const_cast<char*>(display_part(name)), 15000, ro_message);
    }
    clear_marks(this);
    focus_control();
}

// Replaces the text by a recovered one or by the file, and returns 0 only when the load fails. The
// journal is held from before its removal until the new text is in place, and is told of that text
// before the history starts anew.
int medit::do_load(int read_only_arg, int global, char* name, char* display_name, int chunk_size,
                   TMessage& read_only_message) {
    (void)global;  // every load goes into the chunk table
    // Set before recovery is offered: offer_recovery takes it by reference and may turn it to 1.
    read_only = read_only_arg;
    // The text in the editor is being replaced: its journal goes. A journal of the file left by
    // an earlier run may take the file's place.
    if (journal) {
        journal->hold();
        journal->remove();
    }
    // Temporary files that ended runs left beside the file go.
    if (name && *name) {
        std::string path = journal_folder::canonical(name);
        std::string::size_type cut = path.rfind('/');
        // For "/a.txt" the slash is at 0 and the substring would be empty, so the root is named
        // outright.
        if (cut != std::string::npos) remove_leftover_temp_files(cut == 0 ? "/" : path.substr(0, cut));
    }
    int recovered = journal ? offer_recovery(this, name, read_only) : 0;
    // Stays 1 for a recovered text, which skips the load but still enters the recent files.
    int result = 1;
    if (!recovered) {
        result = load_file_global(name, chunk_size, display_name);
        if (result) view_.global_storage = 1;
    }
    if (result) {
        add_recent_file(this, name);
        set_tab(config.tab_size);
    }
    // The control follows read_only also after a failed load, which leaves an empty text.
    read_only_message.WParam = read_only ? 1 : 0;
    TEdit::DefWndProc(read_only_message);
    if (journal) {
        journal->release();
        // For a recovered text the journal has already been told, through text_recovered.
        if (!recovered) journal->text_replaced(name);
        journal->check();
    }
    if (!recovered) history_reset();  // a recovered text has its history rebuilt
    return result;
}

// Returns 0 without a name and 1 when the user keeps the old text, though nothing was loaded then;
// otherwise do_load's result.
int medit::save_then_load(char* name) {
    if (!name || !*name) return 0;
    if (!may_replace_text(this)) return 1;
    TMessage ro_message = read_only_message(this, 0);
    int result = do_load(0, 1, name, const_cast<char*>(display_part(name)), 15000, ro_message);
    clear_marks(this);
    focus_control();
    return result;
}

// Asks nothing about unsaved changes: dialog_open does that before calling.
int medit::do_new() {
    if (global_storage() == 1 || chunks) {
        delete chunks;
        chunks = nullptr;
        view_.global_storage = 0;
        view_.chunks_changed = 0;
    }
    load_file_local(nullptr, nullptr);
    indicate_chunk();
    if (journal) journal->text_replaced(nullptr);
    history_reset();
    return 1;
}

int medit::load_file_local(char* name, char* display_name) {
    // Every caller starts a new, unnamed text; the names are not used.
    (void)name;
    (void)display_name;
    view_.global_storage = 0;
    view_.chunks_changed = 0;
    line_ends = native_line_ends();
    empty_control();
    // Without this the new empty text could count as changed and bring up the save question.
    ClearModify();
    file_name[0] = 0;
    loaded_file = file_identity();
    set_main_caption("[NoName]");
    set_encoding(config.new_text_encoding);
    return 1;
}
