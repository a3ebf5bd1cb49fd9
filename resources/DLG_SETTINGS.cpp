// The Settings dialog "DIALOG_OXE", in dialog units.
#include "window.h"

namespace {

// Each item gives its kind, id, text, position and size. The left group box spans x 6 to 110 and
// the right one 114 to 216, so the check boxes at 12 and 120 lie inside them. The ids do not
// follow the rows: 159 stands between 152 and 154.
const DialogItemTemplate kSettingsItems[] = {
    {DI_STATIC, -1, "&Tab spacing : ", 10, 10, 54, 10, 0},
    {DI_EDIT, 150, "8", 66, 8, 18, 12, 2},
    {DI_GROUPBOX, -1, "", 6, 26, 104, 72, 0},
    {DI_CHECKBOX, 152, "&Autoindent", 12, 34, 94, 12, 0},
    {DI_CHECKBOX, 159, "&Extra prompts", 12, 49, 94, 12, 0},
    {DI_CHECKBOX, 154, "E&xpand tabs on save", 12, 64, 94, 12, 0},
    {DI_CHECKBOX, 153, "&Save settings on exit", 12, 79, 94, 12, 0},
    {DI_GROUPBOX, -1, "", 114, 26, 102, 72, 0},
    {DI_STATIC, -1, "Print Options:", 120, 31, 90, 10, 0},
    {DI_CHECKBOX, 155, "&Margin", 120, 42, 90, 12, 0},
    {DI_CHECKBOX, 156, "&Header", 120, 55, 90, 12, 0},
    {DI_CHECKBOX, 157, "&Footer  (page #)", 120, 68, 90, 12, 0},
    {DI_CHECKBOX, 158, "Sma&ll Text", 120, 81, 90, 12, 0},
    {DI_STATIC, -1, "&Working Directory:", 10, 104, 90, 10, 0},
    {DI_EDIT, 151, "", 10, 115, 202, 12, 70},
    {DI_DEFBUTTON, 1, "&OK", 46, 133, 50, 14, 0},
    {DI_BUTTON, 2, "&Cancel", 126, 133, 50, 14, 0},
    {DI_END, 0, nullptr, 0, 0, 0, 0, 0},
};

// The lowest row, the buttons at y 133 with height 14, ends at 147 and so fits the height of 152.
const DialogTemplate kSettings = {"Settings", 20, 22, 222, 152, kSettingsItems};

}  // namespace

void RegisterSettingsDialog() { RegisterDialogResource("DIALOG_OXE", &kSettings); }
