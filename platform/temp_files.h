// Temporary files in folders the editor shares with others (a file's folder, the journal
// folder): made exclusively under names of their own shape, ".oxe-PID-START-XXXXXX.NAME" (the
// process id, its start in clock ticks since boot, six random letters, the name they stand
// for), so that what a process that ended left behind can be told from anything else.
#pragma once

#include <string>

// The start of a running process in clock ticks since boot; 0 when it does not run or cannot
// be looked at.
unsigned long long process_start_ticks(unsigned long pid);

// A fresh temporary name in dir for like (cut short where the whole would be too long).
std::string temp_file_name(const std::string& dir, const std::string& like);

// A new file under a fresh temporary name in dir, made with O_CREAT|O_EXCL|O_NOFOLLOW, open for
// writing; its descriptor, or -1 with errno set. name gets its path.
int create_temp_file(const std::string& dir, const std::string& like, unsigned mode, std::string& name);

// True when a name (without its folder) has the temporary files' shape.
bool is_temp_file_name(const std::string& name, unsigned long* pid = nullptr,
                       unsigned long long* start = nullptr);

// Removes from dir the temporary files that this user's editors made and left when they ended:
// regular files of the user under a temporary name whose process no longer runs. Nothing else
// is touched. Returns how many went.
int remove_leftover_temp_files(const std::string& dir);

// Tests: the next temporary names take these six letters, in order, before random ones again.
namespace temp_files_test {
void queue_suffix(const std::string& six);
}
