// Small file and directory helpers.
#pragma once

#include <unistd.h>  // access(): modes 0, 2 and 4 are F_OK, W_OK and R_OK

#include "platform/wintypes.h"

// Size in bytes of the open file fd; -1 when it cannot be had.
long filelength(int fd);

// The user's settings directory ($XDG_CONFIG_HOME/oxe, else $HOME/.config/oxe), made when
// missing. Returns the length of its path copied into buffer, without a trailing '/'; when
// the path does not fit in size bytes, the size needed (terminator included) and buffer is
// left alone; 0 when the directory cannot be had.
UINT GetWindowsDirectory(char* buffer, UINT size);
