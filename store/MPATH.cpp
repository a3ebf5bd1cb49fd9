// The working directory and path helpers.
#include "MEDIT.h"

// Validating a configured working directory; until it is built no directory is taken.
int medit::change_working_dir(char*, int, HWND, int, int) { return 0; }
