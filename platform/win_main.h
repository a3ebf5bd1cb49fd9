// The program's entry point and the platform's start-up around it.
#pragma once

#include "platform/wintypes.h"

// Written by the program.
int WinMain(HINSTANCE instance, HINSTANCE prevInstance, char* cmdLine, int cmdShow);

// Checks for a display, makes the toolkit's application object, installs the real
// interaction point and calls the entry (WinMain) with the arguments joined by spaces.
typedef int (*WinMainFunction)(HINSTANCE, HINSTANCE, char*, int);
int PlatformMain(int argc, char** argv, WinMainFunction entry);
