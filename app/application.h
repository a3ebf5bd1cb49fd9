// The application object.
#pragma once

#include "platform/window.h"

// Fills in the two start-up steps that TApplication leaves to the program: the main window and the
// accelerator table.
class TMyApp : public TApplication {
public:
    TMyApp(const char* name, HINSTANCE instance, HINSTANCE prevInstance, char* cmdLine, int cmdShow)
        : TApplication(name, instance, prevInstance, cmdLine, cmdShow) {}
    ~TMyApp() override;
    void InitInstance() override;
    void InitMainWindow() override;
};
