// The record of the backups the editor made: each backup's name, the file it is the backup of,
// and the identity of the file the editor wrote there, kept in the program's state folder. A
// file at a backup's name that the record does not give as a backup of the same file is the
// user's own (or another file's backup), never replaced without a question.
#pragma once

#include <string>

namespace backup_record {

// The record's file ("" without a home).
std::string path();
// True when the file at backup (a link not followed) is one the editor wrote there as a backup
// of original, and nothing changed it since.
bool made(const std::string& backup, const std::string& original);
// The file now at backup is a backup of original that the editor has just written. False when it
// could not be recorded (the next save then asks before replacing it).
bool remember(const std::string& backup, const std::string& original);

}  // namespace backup_record
