// The record of the backups the editor made: each backup's name and the identity of the file it
// wrote there, kept in the program's state folder. A file at a backup's name that the record
// does not know is the user's own, never replaced without a question.
#pragma once

#include <string>

namespace backup_record {

// The record's file ("" without a home).
std::string path();
// True when the file at backup (a link not followed) is one the editor wrote there as a backup
// and nothing changed it since.
bool made(const std::string& backup);
// The file now at backup is a backup the editor has just written. False when it could not be
// recorded (the next save then asks before replacing it).
bool remember(const std::string& backup);

}  // namespace backup_record
