// Search and the placement of the caret in a given chunk.
#pragma once

class medit;

// Scrolls the caret's line towards the middle of the window when it lies on the top line or
// on the last two visible lines. With same_chunk, only when the view moved from first_before.
void centre_caret(medit& ed, bool same_chunk, int first_before);
