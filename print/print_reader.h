// The reader of the text to print (methods of medit) and its place in the text.
#pragma once

#include "platform/wintypes.h"

enum { H_BUFFER_SIZE = 227, H_BUFFER_FILL = 127, H_BUFFER_ROOM = 226 };

// The reader's place in the text to print. The print job owns one for its run and lends it to
// the editor (medit::print_reader), whose reader methods work on it.
struct PrintReader {
    char h_buffer[H_BUFFER_SIZE] = {};  // the staging buffer
    short buf_pos = 0;
    short buf_len = 0;
    int print_chunk = 0;  // the chunk read from, printing the table
    LONG text_pos = 0;
    short sel_start = 0;
    short sel_end = 0;
    bool reader_stopped = false;  // a source could not be locked: the text ends there, and is not read again
};
