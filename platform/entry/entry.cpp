// Process entry: hands the command line to the program's WinMain.
#include <string>

#include "platform/win_main.h"

int main(int argc, char** argv) { return PlatformMain(argc, argv, WinMain); }
