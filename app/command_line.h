// The command line's rules shared by the parser and the answers given before any window.
#pragma once

#include <string>

// A token that starts an option: "-x", or "/x" unless it is a path ("/home/a.txt", or an
// existing "/notes").
bool is_option_token(const std::string& token);

// The message of a parse's result: "Problem parsing cmd line: " (0) or "Unrecognized option
// found: " (2) and the line, cut to fit a 256-byte text; empty for any other result.
std::string command_line_message(int result, const std::string& line);
