/*
 * Lets the base class set up the input dialog first, then sets CaretAtEnd and focuses the input
 * field.
 */
#include "editor/prompt_dialog.h"

minput::minput(TWindowsObject* parent, const char* title, const char* prompt, char* buffer, int buffer_size,
               TModule* module)
    : TInputDialog(parent, title, prompt, buffer, buffer_size, module) {}

void minput::SetupWindow() {
    TInputDialog::SetupWindow();
    CaretAtEnd = true;
    SetFocus(GetDlgItem(HWindow, ID_INPUT));
}
