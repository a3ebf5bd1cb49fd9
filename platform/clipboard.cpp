/*
 * Moves text between the program, which uses CRLF line ends, and the desktop's clipboard and
 * PRIMARY selection, where lines end in LF. Setting text strips the CRs before it goes out, and
 * getting text puts them back, whatever line ends the other side used. Each of the two has a
 * string in this process that stands in when the desktop can't serve; it holds text in the desktop
 * form, so both sources are read through the same conversion.
 */
#include "platform/clipboard.h"

#include "platform/qt_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace {

std::string fallback;         // used when no application object exists
std::string primaryFallback;  // used where the desktop has no PRIMARY selection

std::string toDesktop(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Only a CR directly before an LF is dropped; a lone CR goes out as it is, and fromDesktop
        // would return it as CRLF.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out += s[i];
    }
    return out;
}

std::string fromDesktop(const std::string& s) {
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\r') {
            out += "\r\n";
            // Takes the LF of a pair along with its CR, or it would add a second line end:
            // "a\r\nb\nc\rd" gives three CRLFs, not four.
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

void ClipboardSetText(const std::string& crlfText) {
    std::string plain = toDesktop(crlfText);
    if (qGuiApp) {
        QGuiApplication::clipboard()->setText(platform::textFromBytes(plain));
    }
    fallback = plain;
    platform::noteOwnClipboardText(plain);
}

std::string ClipboardGetText() {
    if (qGuiApp) return fromDesktop(platform::bytesFromText(QGuiApplication::clipboard()->text()));
    return fromDesktop(fallback);
}

bool ClipboardHasText() { return !ClipboardGetText().empty(); }

unsigned ClipboardFirstUnfit() {
    if (!qGuiApp) return 0;  // the fallback holds bytes of the text already
    unsigned unfit = 0;
    platform::bytesFromText(QGuiApplication::clipboard()->text(), &unfit);
    return unfit;
}

namespace {

// The application test must come first, since clipboard() needs an application object.
bool desktopHasPrimary() { return qGuiApp && QGuiApplication::clipboard()->supportsSelection(); }

}  // namespace

void PrimarySetText(const std::string& crlfText) {
    std::string plain = toDesktop(crlfText);
    if (desktopHasPrimary())
        QGuiApplication::clipboard()->setText(platform::textFromBytes(plain), QClipboard::Selection);
    primaryFallback = plain;
}

std::string PrimaryGetText() {
    if (desktopHasPrimary())
        return fromDesktop(
            platform::bytesFromText(QGuiApplication::clipboard()->text(QClipboard::Selection)));
    return fromDesktop(primaryFallback);
}

unsigned PrimaryFirstUnfit() {
    if (!desktopHasPrimary()) return 0;  // the fallback holds bytes of the text already
    unsigned unfit = 0;
    platform::bytesFromText(QGuiApplication::clipboard()->text(QClipboard::Selection), &unfit);
    return unfit;
}

namespace clipboard_test {

// Skips toDesktop, so CRs in the text reach PrimaryGetText unchanged.
void selectFromOutside(const std::string& text) {
    if (desktopHasPrimary())
        QGuiApplication::clipboard()->setText(platform::textFromBytes(text), QClipboard::Selection);
    else
        primaryFallback = text;
}

}  // namespace clipboard_test
