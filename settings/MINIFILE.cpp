// The initialization file: read at start-up, written when closing is agreed.
#include "MWIN1.h"

// Settings, colours, window shape and font come from the initialization file; until it is
// read the editor keeps its built-in values.
void medit_win::customize() {}

void medit_win::write_ini() {}
