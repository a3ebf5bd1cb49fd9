// Process entry: hands the arguments to the program's early answers and its WinMain.
#include "platform/win_main.h"

int main(int argc, char** argv) { return PlatformMain(argc, argv, WinMain, AnswerWithoutWindow); }
