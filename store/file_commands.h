// Helpers shared by the file commands (opening in open_file.cpp, saving in save_file.cpp).
#pragma once

class medit;

// The filter list of the Open and Save dialogs: description and pattern pairs, ending "\0\0".
extern const char l_file_filters[];

// The part of a path after its last '/', '\\' or ':' (empty when it ends with one of them).
const char* display_part(const char* name);

// The initial directory of a file dialog: the working directory once after it was set
// (the part after its first ':'), else null. Consumes use_working_dir.
const char* dialog_initial_dir(medit* ed);

// Puts a name into the recent-files list when the editor has one.
void add_recent_file(medit* ed, const char* name);

// A caption as the platform shows file names: lower-cased in a Windows build, where names do
// not differ by case, left in its own case elsewhere.
void caption_case(char* caption);
