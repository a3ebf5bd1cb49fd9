// The command line: options -h, -i and -m, and the name of the file to open at start.
#include <cstring>
#include <new>
#include <string>

#include "app/main_window.h"
#include "editor/editor.h"
#include "platform/files.h"
#include "platform/interaction.h"

char* copy_string(const char* s) {
    size_t n = std::strlen(s) + 1;
    char* p = new (std::nothrow) char[n];
    if (p) std::memcpy(p, s, n);
    return p;
}

namespace {

// A token like "/h" is an option; one like "/home/a.txt" or an existing "/notes" names a file.
bool is_absolute_path(const std::string& token) {
    if (token.size() < 2) return false;
    if (token.find('/', 1) != std::string::npos) return true;
    return access(token.c_str(), F_OK) == 0;
}

}  // namespace

// Replaceable so that tests can make a copy fail.
char* (*cmdline_copy)(const char*) = copy_string;

int medit_win::parseCmdLine(char* line) {
    if (!line || !*line) return 1;
    std::string work(line);
    int result = 1;
    char waiting = 0;
    bool have_file = false;
    size_t i = 0;
    while (i < work.size()) {
        while (i < work.size() && (work[i] == ' ' || work[i] == '\t')) ++i;
        if (i >= work.size()) break;
        size_t j = i;
        while (j < work.size() && work[j] != ' ' && work[j] != '\t') ++j;
        std::string token = work.substr(i, j - i);
        i = j;

        if (waiting) {
            char* copy = cmdline_copy(token.c_str());
            if (waiting == 'h') {
                if (copy) {
                    delete[] help_path;
                    help_path = copy;
                } else {
                    MessageBox(nullptr, "Unable to allocate for help_path", "Message Dispatched",
                               MB_ICONHAND);
                    delete[] help_path;
                    help_path = copy_string("oxe_h.hlp");
                    result = 0;
                }
            } else {
                if (copy) {
                    delete[] ini_path;
                    ini_path = copy;
                } else {
                    MessageBox(nullptr, "Unable to allocate for ini_path", "Message Dispatched", MB_ICONHAND);
                    delete[] ini_path;
                    ini_path = copy_string("oxe.ini");
                    result = 0;
                }
            }
            waiting = 0;
            continue;
        }
        if (token[0] == '-' || (token[0] == '/' && !is_absolute_path(token))) {
            if (token.size() == 1) return 0;
            char letter = token[1];
            if (letter == 'h' || letter == 'i') {
                waiting = letter;
                if (token.size() > 2) {
                    // The value is glued to the letter; handle it as the next token.
                    work.insert(i, " " + token.substr(2));
                }
            } else if (letter == 'm') {
                editor->mono = 1;
            } else {
                result = 2;
            }
            continue;
        }
        if (!have_file) {
            char* copy = cmdline_copy(token.c_str());
            if (!copy) {
                MessageBox(nullptr, "Unable to allocate for initial filename", "Message Dispatched",
                           MB_ICONHAND);
                file_given = 0;
                return 0;
            }
            delete[] initial_filename;
            initial_filename = copy;
            file_given = 1;
            have_file = true;
        } else if (result == 1) {
            return 0;
        }
    }
    return result;
}
