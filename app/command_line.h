// The command line's rules shared by the parser and the answers given before any window.
#pragma once

#include <string>

// A token that starts an option: "-x", or "/x" unless it is a path ("/home/a.txt", or an
// existing "/notes").
bool is_option_token(const std::string& token);
