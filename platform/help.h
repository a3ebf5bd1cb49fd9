// The help system: the program's help file shown in one help window of ours.
//
//   HELP_CONTENTS    show the contents topic (data unused)
//   HELP_PARTIALKEY  show the keyword index; data 0, or a const char* partial keyword that fills
//                    the index filter (a keyword naming exactly one topic shows that topic)
//   HELP_KEY         data is a const char* keyword: show the topic carrying it; several topics
//                    or none: the index, filtered by the keyword
//   HELP_QUIT        close the help window
//
// The file is looked up (FindHelpFile): as given when the name has a directory part or exists
// relative to the current directory; else beside the executable; else in the data directory of
// the install the executable belongs to (../share/oxe from bin/), wherever that tree was put;
// else in the data directory the build was configured for. A file that cannot be found or read
// is reported in a message box titled "Help" and answers FALSE.
// The owner window is not used for parenting: the help window is a top-level window.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"

BOOL WinHelp(HWND owner, const char* helpFile, UINT command, uintptr_t data);

// The absolute path the help file name leads to, or "" when there is none. Needs no toolkit.
std::string FindHelpFile(const char* name);

// The directory of the running executable (symbolic links resolved), or "" when unknown.
std::string ExecutableDirectory();

// What the help window shows; for tests and diagnostics.
struct HelpWindowState {
    bool open = false;     // the window exists and is shown
    std::string file;      // path of the file shown
    std::string topic;     // id of the topic shown, "" for none
    std::string title;     // its title
    std::string filter;    // the index filter's text
    int indexEntries = 0;  // entries the index lists
    int historyDepth = 0;  // topics Back can return to
    std::string status;    // the window's status line ("" when none)
};
HelpWindowState GetHelpWindowState();
