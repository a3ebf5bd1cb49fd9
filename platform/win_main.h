// The program's entry point and the platform's start-up around it.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// Written by the program.
int WinMain(HINSTANCE instance, HINSTANCE prevInstance, char* cmdLine, int cmdShow);

// Written by the program: answers the arguments that need no window (such as a request for the
// usage) on standard output before the toolkit starts. Returns the exit status, or -1 when the
// program is to start.
int AnswerWithoutWindow(const std::vector<std::string>& arguments);

// Records the arguments, lets the program answer those that need no window, checks for a
// display, makes the toolkit's application object, installs the real interaction point and
// calls the entry (WinMain) with the arguments joined by single spaces.
typedef int (*WinMainFunction)(HINSTANCE, HINSTANCE, char*, int);
typedef int (*EarlyFunction)(const std::vector<std::string>&);
int PlatformMain(int argc, char** argv, WinMainFunction entry, EarlyFunction early = nullptr);

// The program's arguments after its name, one token each, as the shell split them (a name with
// spaces is one token). Empty when the program was started without any.
const std::vector<std::string>& ProgramArguments();
void SetProgramArguments(const std::vector<std::string>& arguments);  // the start-up; tests

// The arguments as one line, joined by single spaces (how messages show them).
std::string JoinArguments(const std::vector<std::string>& arguments);
