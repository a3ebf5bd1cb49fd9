// The command line: options -h, -i and -m, "--" ending them, and the name of the file to open at start.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/command_line.h"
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

// One line split at spaces and tabs, runs of them counting as one; there is no quoting.
std::vector<std::string> split_line(const char* line) {
    std::vector<std::string> tokens;
    std::string token;
    for (const char* p = line;; ++p) {
        if (*p == 0 || *p == ' ' || *p == '\t') {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
            if (*p == 0) break;
        } else {
            token += *p;
        }
    }
    return tokens;
}

// path made absolute against the current directory; null when memory is short.
char* absolute_copy(const char* path) {
    if (path[0] == '/') return copy_string(path);
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return copy_string(path);
    std::string full = cwd;
    std::free(cwd);
    if (full.empty() || full.back() != '/') full += '/';
    full += path;
    return copy_string(full.c_str());
}

}  // namespace

bool is_option_token(const std::string& token) {
    return !token.empty() && (token[0] == '-' || (token[0] == '/' && !is_absolute_path(token)));
}

// Replaceable so that tests can make a copy fail.
char* (*cmdline_copy)(const char*) = copy_string;

int medit_win::parseCmdLine(char* line) {
    if (!line || !*line) return 1;
    return parse_arguments(split_line(line));
}

void medit_win::take_option_value(char letter, const std::string& value, int& result) {
    char* copy = cmdline_copy(value.c_str());
    char*& path = letter == 'h' ? help_path : ini_path;
    delete[] path;
    if (copy) {
        path = copy;
    } else {
        MessageBox(nullptr,
                   letter == 'h' ? "Unable to allocate for help_path" : "Unable to allocate for ini_path",
                   "Message Dispatched", MB_ICONHAND);
        path = copy_string(letter == 'h' ? "oxe_h.hlp" : "oxe.ini");
        result = 0;
    }
    if (letter == 'i') ini_given = 1;
}

// Each argument is one token. Empty arguments are skipped, as a line has no empty tokens. "--"
// ends the options: every token after it is a file name.
int medit_win::parse_into(const std::vector<std::string>& arguments, medit_win* target) {
    int result = 1;
    char waiting = 0;
    bool have_file = false;
    bool options_ended = false;
    for (const std::string& token : arguments) {
        if (token.empty()) continue;
        if (waiting) {
            // The value of -h or -i, whatever it looks like.
            if (target) target->take_option_value(waiting, token, result);
            waiting = 0;
            continue;
        }
        if (!options_ended && token == "--") {
            options_ended = true;
            continue;
        }
        if (!options_ended && is_option_token(token)) {
            if (token.size() == 1) return 0;
            char letter = token[1];
            if (letter == 'h' || letter == 'i') {
                if (token.size() > 2) {
                    if (target)
                        target->take_option_value(letter, token.substr(2), result);  // glued: -imy.ini
                } else {
                    waiting = letter;
                }
            } else if (letter == 'm') {
                if (target) target->editor->config.mono = 1;
            } else {
                result = 2;
            }
            continue;
        }
        if (!have_file) {
            have_file = true;
            if (!target) continue;
            char* copy = cmdline_copy(token.c_str());
            if (!copy) {
                MessageBox(nullptr, "Unable to allocate for initial filename", "Message Dispatched",
                           MB_ICONHAND);
                target->file_given = 0;
                return 0;
            }
            delete[] target->initial_filename;
            target->initial_filename = copy;
            target->file_given = 1;
        } else if (result == 1) {
            return 0;
        }
    }
    return result;
}

int medit_win::parse_arguments(const std::vector<std::string>& arguments) {
    return parse_into(arguments, this);
}

int medit_win::check_arguments(const std::vector<std::string>& arguments) {
    return parse_into(arguments, nullptr);
}

std::string command_line_message(int result, const std::string& line) {
    if (result != 0 && result != 2) return std::string();
    char text[256];
    std::snprintf(text, sizeof text,
                  result == 0 ? "Problem parsing cmd line: %.229s" : "Unrecognized option found: %.228s",
                  line.c_str());
    text[255] = 0;
    return text;
}

// The set-up changes the current directory later (the working directory of the settings, a
// file opened elsewhere): the settings file and the file to open are taken from where the
// program was started, once.
void medit_win::settle_start_paths() {
    if (ini_path && ini_path[0] != '/') {
        if (char* full = absolute_copy(ini_path)) {
            delete[] ini_path;
            ini_path = full;
        }
    }
    if (initial_filename && initial_filename[0] != '/') {
        if (char* full = absolute_copy(initial_filename)) {
            delete[] initial_filename;
            initial_filename = full;
        }
    }
}
