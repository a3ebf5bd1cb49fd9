// Marks: setting a line mark and going, deleting or yanking to it. They come in a later
// change; until then the character after m or an apostrophe only ends the prefix.
#include "MEDIT.h"

void medit::mark(int, int) { mark_prefix = 0; }
void medit::del_ete_mark(int, int) {}
void medit::yank_mark(int, int) {}
