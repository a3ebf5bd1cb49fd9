// The recent-files list: up to `capacity` file names at the end of the File menu, each reopened
// by its own command, kept in the initialization file between runs.
#pragma once

#include "platform/wintypes.h"

class mmenu {
public:
    mmenu(HMENU menu, int capacity, int base_id, char* ini_path);
    virtual ~mmenu();

    mmenu(const mmenu&) = delete;
    mmenu& operator=(const mmenu&) = delete;

    // The "Stored Menus" section. Both return 0 at once without a file, 1 when done;
    // write_ini returns 0 when a write fails.
    virtual int write_ini();
    virtual int read_ini();
    // Puts a name into the list: 1 when the name is in the list afterwards, 0 when nothing was
    // added (no name, a name longer than an entry holds, a menu call that failed).
    virtual int add_menu(char* name);
    // The name at that position, or null when the position is not in use.
    virtual char* get_stored(int position);

    short base_id;      // command id of position 0
    short next_slot;    // the position the next new name takes
    short entry_count;  // positions in use
    short capacity;     // number of positions
    short text_width;   // longest name an entry holds
    HMENU menu;         // the popup that holds the items
    char** entries;     // capacity buffers of text_width + 1 bytes, by position
    char* ini_path;     // copy of the initialization file's path, or null
};
