// The keyboard diagnostics window.
#include "MEDIT.h"

// The diagnostics window learns the key data of seven keys; until it exists the codes stay.
int medit::dialog_diag() { return 1; }
