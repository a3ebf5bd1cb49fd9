// --help, --version and --recover: answered on standard output before any window or display is
// needed; a problem with the command line is told on standard error then.
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/main_window.h"
#include "platform/files.h"
#include "platform/help.h"
#include "platform/win_main.h"
#include "store/journal.h"

#ifndef OXE_VERSION
// Used when the build defines no OXE_VERSION; --version then prints "OXE Editor unknown".
#define OXE_VERSION "unknown"
#endif

namespace {

void print_version() { std::printf("OXE Editor %s\n", OXE_VERSION); }

void print_recoverable() {
    std::string list = list_recoverable();
    // The list goes out through fputs, not as a printf format, so a percent sign in it prints as
    // it is; no line break is added.
    if (list.empty())
        std::printf("No unsaved changes to recover.\n");
    else
        std::fputs(list.c_str(), stdout);
}

void print_usage() {
    std::string dir = UserSettingsDirectory();
    std::string settings = dir.empty() ? "oxe.ini in the current directory" : dir + "/oxe.ini";
    std::string help = FindHelpFile("oxe_h.hlp");
    if (help.empty()) help = "oxe_h.hlp (not found)";
    std::printf(
        "Usage: oxe [-h helpfile] [-i inifile] [-m] [file]\n"
        "       oxe --help | --version | --recover\n"
        "\n"
        "OXE Editor, a modal, keyboard-driven text editor for large files.\n"
        "\n"
        "  -h helpfile   use this help file instead of oxe_h.hlp\n"
        "  -i inifile    read and write this settings file instead of the usual one\n"
        "  -m            monochrome display: flat status panels, black text on white\n"
        "  file          the file to open at start\n"
        "  --            the end of the options: oxe -- -notes.txt opens -notes.txt\n"
        "  --help        show this text and exit\n"
        "  --version     show the version and exit\n"
        "  --recover     list the unsaved changes of earlier runs that can be recovered and exit\n"
        "\n"
        "Options may also be written with a slash (/h, /i, /m), and a value may follow\n"
        "its letter directly (-imy.ini).\n"
        "\n"
        "Settings file: %s\n"
        "Help file:     %s\n"
        "The manual is in the editor's Help menu (F1) and in man oxe.\n",
        settings.c_str(), help.c_str());
}

// A problem with the command line, on standard error before any display is tried (the box that
// reports it comes with the window); made one line.
void report_problem(const std::vector<std::string>& arguments) {
    std::string text = command_line_message(medit_win::check_arguments(arguments), JoinArguments(arguments));
    if (text.empty()) return;
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') c = '?';
    std::fprintf(stderr, "oxe: %s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace

int AnswerWithoutWindow(const std::vector<std::string>& arguments) {
    bool value_next = false;
    for (const std::string& a : arguments) {
        if (value_next) {
            // The value of -h or -i, even one that reads "--help".
            value_next = false;
            continue;
        }
        if (a == "--") break;  // the rest are file names, even "--help"
        if (a == "--help") {
            print_usage();
            return 0;
        }
        if (a == "--version") {
            print_version();
            return 0;
        }
        if (a == "--recover") {
            print_recoverable();
            return 0;
        }
        value_next = a.size() == 2 && (a[1] == 'h' || a[1] == 'i') && is_option_token(a);
    }
    report_problem(arguments);
    return -1;
}
