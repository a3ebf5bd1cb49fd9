// The Settings dialog "DIALOG_OXE", in dialog units.
#include "platform/window.h"

namespace {

// Each label with a mnemonic stands directly before its edit field, the order by which Windows
// dialogs pass the focus from label to field; keep such pairs together. The mnemonic letters are
// all different, so a new item needs a free one. The left box ends at x 116 and the right one
// begins at 120.
const DialogItemTemplate kSettingsItems[] = {
    {DI_STATIC, -1, "&Tab spacing : ", 10, 10, 54, 10, 0},
    {DI_EDIT, 150, "8", 66, 8, 18, 12, 2},
    {DI_GROUPBOX, -1, "", 6, 26, 110, 72, 0},
    {DI_CHECKBOX, 152, "&Autoindent", 12, 34, 102, 12, 0},
    {DI_CHECKBOX, 159, "&Extra prompts", 12, 49, 102, 12, 0},
    {DI_CHECKBOX, 154, "E&xpand tabs on save", 12, 64, 102, 12, 0},
    {DI_CHECKBOX, 153, "&Save settings on exit", 12, 79, 102, 12, 0},
    {DI_GROUPBOX, -1, "", 120, 26, 96, 72, 0},
    {DI_STATIC, -1, "Print Options:", 126, 31, 86, 10, 0},
    {DI_CHECKBOX, 155, "&Margin", 126, 42, 86, 12, 0},
    {DI_CHECKBOX, 156, "&Header", 126, 55, 86, 12, 0},
    {DI_CHECKBOX, 157, "&Footer  (page #)", 126, 68, 86, 12, 0},
    {DI_CHECKBOX, 158, "Sma&ll Text", 126, 81, 86, 12, 0},
    {DI_STATIC, -1, "&Working Directory:", 10, 104, 90, 10, 0},
    {DI_EDIT, 151, "", 10, 115, 202, 12, 70},
    {DI_DEFBUTTON, 1, "&OK", 46, 133, 50, 14, 0},
    {DI_BUTTON, 2, "&Cancel", 126, 133, 50, 14, 0},
    {DI_END, 0, nullptr, 0, 0, 0, 0, 0},
};

// The right group box ends at 216, inside the width of 222.
const DialogTemplate kSettings = {"Settings", 20, 22, 222, 152, kSettingsItems};

}  // namespace

void RegisterSettingsDialog() { RegisterDialogResource("DIALOG_OXE", &kSettings); }
