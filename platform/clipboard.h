// Clipboard text. Inside the program line ends are CR LF; outside, the desktop's own.
#pragma once

#include <string>

void ClipboardSetText(const std::string& crlfText);
std::string ClipboardGetText();  // with CR LF line ends
bool ClipboardHasText();
// The first character of the clipboard's text that the text's character set has no bytes for
// (platform/text_charset.h), 0 when every one fits.
unsigned ClipboardFirstUnfit();

// The desktop's PRIMARY selection: the text last selected, which a middle click pastes. Where the
// desktop has none, the program keeps the text for itself.
void PrimarySetText(const std::string& crlfText);
std::string PrimaryGetText();  // with CR LF line ends
unsigned PrimaryFirstUnfit();  // as ClipboardFirstUnfit, for the PRIMARY selection

// Whether the clipboard still holds the text this program last put there: false once another
// program has copied something (and before the program has put anything there).
bool ClipboardHoldsOwnText();

namespace platform {
// Called when the program puts text (in the desktop's form) on the clipboard.
void noteOwnClipboardText(const std::string& desktopText);
}  // namespace platform

// Test hook: another program puts text on the clipboard.
namespace clipboard_test {
void copyFromOutside(const std::string& text);
// Another program selects text (the PRIMARY selection).
void selectFromOutside(const std::string& text);
}  // namespace clipboard_test
