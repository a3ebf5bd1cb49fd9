/*
 * Starts the program: WinMain registers the resources, then builds and runs the application
 * object, which creates the editor window and loads the accelerators; the object's Status becomes
 * the exit code.
 */
#include "app/application.h"

#include "app/main_window.h"
#include "platform/menu.h"
#include "platform/win_main.h"
#include "resources/menu_table.h"

TMyApp::~TMyApp() = default;

void TMyApp::InitMainWindow() { MainWindow = new medit_win(nullptr, const_cast<char*>(Name)); }

void TMyApp::InitInstance() {
    TApplication::InitInstance();
    HAccTable = LoadAccelerators(hInstance, "ACCEL_OXE");
}

int WinMain(HINSTANCE instance, HINSTANCE prevInstance, char* cmdLine, int cmdShow) {
    RegisterResources();
    TMyApp app("OXE Editor", instance, prevInstance, cmdLine, cmdShow);
    app.Run();
    return app.Status;
}
