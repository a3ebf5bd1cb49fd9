// The print job's cancel dialog "AbortDialog", in dialog units.
#include "platform/window.h"

namespace {

const DialogItemTemplate kAbortItems[] = {
    {DI_BUTTON, 2, "Cancel", 52, 28, 35, 17, 0},
    {DI_STATIC, 250, "Title", 0, 4, 144, 8, 0, SS_CENTER},
    {DI_STATIC, 251, "Page", 0, 12, 144, 8, 0, SS_CENTER},
    {DI_END, 0, nullptr, 0, 0, 0, 0, 0},
};

// A modal frame with caption and system menu, shown when made.
const DialogTemplate kAbort = {"Print", 84, 51, 143, 48, kAbortItems, WS_CAPTION | WS_SYSMENU | WS_VISIBLE};

}  // namespace

void RegisterAbortDialog() { RegisterDialogResource("AbortDialog", &kAbort); }
