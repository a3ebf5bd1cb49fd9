// The command interpreter's prompt dialog.
#pragma once

#include "platform/window.h"

// The one-line input dialog with the caret after the pre-filled text, so that the user can go
// on typing what the command began.
class minput : public TInputDialog {
public:
    minput(TWindowsObject* parent, const char* title, const char* prompt, char* buffer, int buffer_size,
           TModule* module = nullptr);
    void SetupWindow() override;
};
