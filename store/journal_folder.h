// Where the edit journals live, what they are called, whose they are, and whether the process
// that wrote one still runs.
#pragma once

#include <string>
#include <vector>

#include "store/journal_format.h"

// One journal found in the folder.
struct journal_entry {
    std::string file;  // the journal's own path
    journal_header header;
    long long modified = 0;  // its last change, seconds since the epoch
    bool live = false;       // written by another process that still runs
    bool own = false;        // written by this process
};

namespace journal_folder {

// The program's state folder: $XDG_STATE_HOME/oxe, else ~/.local/state/oxe; "" without a home.
std::string state();
// Its journal folder; "" without a home.
std::string path();
// Makes the folder (mode 0700) when missing and checks that the user owns and may write it; a
// folder that others could write is made the user's alone, and the names of the files in it that
// belong to another user go to foreign when given. Returns "" when it can be used, else the
// reason why not.
std::string prepare(const std::string& folder, std::vector<std::string>* foreign = nullptr);

// At start: a folder that others could write is made the user's alone, and the names in it of
// files that belong to another user are returned (they are never read); the temporary files
// that this user's editors left when they ended are removed.
std::vector<std::string> tidy(const std::string& folder);

// The notice of such files ("" for none).
std::string foreign_notice(const std::string& folder, const std::vector<std::string>& names);

// A new private file (mode 0600) under a fresh temporary name in folder for like, never over an
// existing name; its descriptor, or -1 with errno set. file gets its path.
int create_temporary(const std::string& folder, const std::string& like, std::string& file);

// The full path of a text's file, links resolved when it exists; "" for an unnamed text.
std::string canonical(const char* name);

// Makes a new journal for a text (mode 0600, never over an existing file): its descriptor, or
// -1 with the reason. file gets the journal's path.
int create(const std::string& folder, const std::string& text_path, std::string& file, std::string& reason);

// The journals of the text (path "" for the unnamed ones) that the user owns, newest first.
// Those whose header cannot be read go to bad (with the reason's status) when given.
std::vector<journal_entry> find(const std::string& text_path,
                                std::vector<std::pair<std::string, journal_format::replay_status>>* bad);
// Every journal the user owns whose header can be read, newest first.
std::vector<journal_entry> all();

// The whole file, read without following a link and only when the user owns it.
bool read_owned(const std::string& file, std::string& bytes);
// Renames a journal to FILE.bad (FILE.bad-N when that name is taken); the new name, or "" when it
// could not be renamed.
std::string set_aside(const std::string& file);

// This process: its id, its start and the boot it runs in.
unsigned long own_pid();
unsigned long long own_start_ticks();
std::string own_boot_id();
// Whether the process that wrote a journal with this header still runs (a process that reuses
// the id is another process: its start differs).
bool writer_alive(const journal_header& header);

}  // namespace journal_folder
