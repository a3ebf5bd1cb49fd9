// Clipboard text. Inside the program line ends are CR LF; outside, the desktop's own.
#pragma once

#include <string>

void ClipboardSetText(const std::string& crlfText);
std::string ClipboardGetText();  // with CR LF line ends
bool ClipboardHasText();
