// The Search & Replace dialog "SRDIALOG_M", in dialog units.
#include "platform/window.h"

namespace {

// The list ends at DI_END, which must stay last. By the Windows dialog convention a label's
// mnemonic moves the focus to the control after it, so each label stays directly before its edit
// field. The frame spans y 64 to 95 and so encloses both check boxes, at 67 to 77 and 80 to 90.
const DialogItemTemplate kSRItems[] = {
    {DI_STATIC, 1, " &Search for:", 7, 8, 42, 9, 0},
    {DI_EDIT, 51, "", 7, 17, 122, 12, 79},
    {DI_STATIC, 3, "&Replace with:", 7, 32, 53, 9, 0},
    {DI_EDIT, 52, "", 7, 42, 122, 12, 79},
    {DI_CHECKBOX, 53, "S&tart from Cursor", 15, 67, 105, 10, 0},
    {DI_CHECKBOX, 54, "C&onfirm before Replace", 15, 80, 96, 10, 0},
    {DI_DEFBUTTON, 55, "&Begin", 144, 15, 31, 17, 0},
    {DI_BUTTON, 56, "", 144, 38, 31, 17, 0, 0, "Stop"},
    {DI_BUTTON, 57, "&Cancel", 144, 62, 31, 17, 0},
    {DI_EDIT, 58, "", 58, 107, 117, 12, 79, ES_READONLY, "Status"},
    {DI_FRAME, -1, "", 7, 64, 122, 31, 0},
    {DI_END, 0, nullptr, 0, 0, 0, 0, 0},
};

const DialogTemplate kSR = {"Search & Replace",
                            22,
                            31,
                            185,
                            128,
                            kSRItems,
                            WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_VISIBLE};

}  // namespace

// Only a pointer is handed over; kSR and its items have static storage, so it stays valid after
// the call.
void RegisterSRDialog() { RegisterDialogResource("SRDIALOG_M", &kSR); }
