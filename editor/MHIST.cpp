// Repeat history: the . command and the replays of the last change. They come in a later
// change; until then . does nothing.
#include "MEDIT.h"

void medit::history() {}
void medit::cut_to_buffer_hist(int, int, int) {}
void medit::paste_from_buffer_hist(int) {}
void medit::open_line_hist(int) {}
void medit::m_put_hist(int) {}
void medit::change_hist(int) {}
void medit::del_ete_hist(int) {}
void medit::insert_hist() {}
void medit::replace_hist(int) {}
