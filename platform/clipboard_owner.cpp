// Whether the clipboard still holds what this program put there: the text is noted when the
// program sets it, and compared when asked (where the desktop tells ownership, that answers
// first, without asking the other program for its text).
#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include "platform/clipboard.h"
#include "platform/qt_text.h"

namespace {

bool haveOwn = false;
QString ownText;
std::string ownFallback;  // without an application object
bool outsideFallback = false;

}  // namespace

namespace platform {

void noteOwnClipboardText(const std::string& desktopText) {
    haveOwn = true;
    outsideFallback = false;
    ownFallback = desktopText;
    ownText = qGuiApp ? QGuiApplication::clipboard()->text() : QString();
}

}  // namespace platform

bool ClipboardHoldsOwnText() {
    if (!haveOwn) return false;
    if (!qGuiApp) return !outsideFallback;
    QClipboard* c = QGuiApplication::clipboard();
    if (c->ownsClipboard()) return true;
    return c->text() == ownText;
}

namespace clipboard_test {

void copyFromOutside(const std::string& text) {
    if (qGuiApp)
        QGuiApplication::clipboard()->setText(platform::textFromBytes(text));
    else
        outsideFallback = true;
}

}  // namespace clipboard_test
