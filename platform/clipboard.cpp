#include "clipboard.h"

#include "cp1252.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace {

std::string fallback;  // used when no application object exists

std::string toDesktop(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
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
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

QString fromCp1252(const std::string& s) {
    QString q;
    q.reserve(static_cast<int>(s.size()));
    for (unsigned char c : s) q += QChar(Cp1252ToUnicode(c));
    return q;
}

std::string toCp1252(const QString& q) {
    std::string s;
    s.reserve(q.size());
    for (QChar ch : q) {
        int b = UnicodeToCp1252(ch.unicode());
        s += b >= 0 ? static_cast<char>(b) : '?';
    }
    return s;
}

}  // namespace

void ClipboardSetText(const std::string& crlfText) {
    std::string plain = toDesktop(crlfText);
    if (qGuiApp) {
        QGuiApplication::clipboard()->setText(fromCp1252(plain));
    }
    fallback = plain;
}

std::string ClipboardGetText() {
    if (qGuiApp) return fromDesktop(toCp1252(QGuiApplication::clipboard()->text()));
    return fromDesktop(fallback);
}

bool ClipboardHasText() { return !ClipboardGetText().empty(); }
