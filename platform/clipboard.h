// Clipboard text. Inside the program line ends are CR LF; outside, the desktop's own.
#pragma once

#include <string>

void ClipboardSetText(const std::string& crlfText);
std::string ClipboardGetText();  // with CR LF line ends
bool ClipboardHasText();
// The first character of the clipboard's text that the text's character set has no bytes for
// (platform/text_charset.h), 0 when every one fits.
unsigned ClipboardFirstUnfit();
