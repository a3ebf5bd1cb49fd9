// The Settings, colour and font dialogs of the Options menu.
#include "MEDIT.h"

// The dialogs are built on the dialog templates; until then the commands change nothing.
void medit::dialog_font() {}

void medit::dialog_color() {}

int medit::dialog_settings() { return 1; }
