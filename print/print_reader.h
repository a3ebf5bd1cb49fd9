// The reader of the text to print (methods of medit) and its place in the text.
#pragma once

#include "platform/wintypes.h"

// The reader's place in the text to print. Program-wide: one job at a time.
extern char* h_buffer;  // staging buffer of H_BUFFER_SIZE bytes while a job runs, else null
extern short buf_pos;
extern short buf_len;
extern short print_chunk;
extern LONG text_pos;
extern short sel_start;
extern short sel_end;
enum { H_BUFFER_SIZE = 227, H_BUFFER_FILL = 127, H_BUFFER_ROOM = 226 };
