// The chunk in view: helpers shared by everything that moves the view to another chunk
// (medit::switch_to_chunk makes the move itself).
#pragma once

class medit;

// Scrolls the caret's line towards the middle of the window when it lies on the top line or
// on the last two visible lines. With same_chunk, only when the view moved from first_before.
void centre_caret(medit& ed, bool same_chunk, int first_before);

// The caption for a text loaded from name (display: the part shown, lower-cased, with the
// read-only note), and name as the text's file.
void name_loaded_text(medit& ed, const char* name, const char* display);
