// The interaction point over real dialogs.
#pragma once

#include "platform/interaction.h"

// Has no data of its own: the request dialogs run modally and put their answers into the caller's
// request, which must stay alive until the call returns.
class QtInteraction : public Interaction {
public:
    int messageBox(HWND owner, const char* text, const char* title, UINT style) override;
    int inputDialog(InputRequest& request) override;
    bool fileDialog(FileDialogRequest& request) override;
    int execDialog(TDialog* dialog) override;
    void beep(UINT type) override;
    void waitCursor(bool on) override;
    bool fontDialog(FontRequest& request) override;
    bool printDialog(PrintRequest& request) override;  // qt_print.cpp
};
