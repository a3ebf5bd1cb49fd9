// The chunk in view: helpers shared by everything that moves the view to another chunk.
#pragma once

class medit;

// Scrolls the caret's line towards the middle of the window when it lies on the top line or
// on the last two visible lines. With same_chunk, only when the view moved from first_before.
void centre_caret(medit& ed, bool same_chunk, int first_before);

// After a chunk could not be loaded into the emptied control: shows the current chunk again
// from the table (it was stored back before the control was emptied) with its old selection
// and scroll position, so that the control never stands empty for a chunk that is not.
void reshow_current_chunk(medit& ed, int sel_start, int sel_end, int first_line);

// The caption for a text loaded from name (display: the part shown, lower-cased, with the
// read-only note), and name as the text's file.
void name_loaded_text(medit& ed, const char* name, const char* display);
