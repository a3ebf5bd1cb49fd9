#include "support/main_fixture.h"

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/key_state.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "resources/menu_table.h"

namespace {

LONG keyData(int ch) {
    // Scan codes of a PC keyboard for the keys the editor cares about.
    int scan = 0;
    switch (ch) {
        case 8:
            scan = 14;
            break;
        case 13:
            scan = 28;
            break;
        case 27:
            scan = 1;
            break;
        case ' ':
            scan = 57;
            break;
        default:
            scan = 30;
            break;
    }
    return MAKELONG(1, scan);
}

}  // namespace

void MainWindowFixture::SetUp() {
    char templ[] = "/tmp/oxe-test-XXXXXX";
    char* d = mkdtemp(templ);
    ASSERT_NE(d, nullptr);
    dir = d;
    // Settings of the tests never touch the user's own.
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    // An empty initialization file: the program starts with its built-in settings and
    // without the message about a missing file.
    std::string cfg = dir + "/config/oxe";
    std::string mk = "mkdir -p '" + cfg + "'";
    ASSERT_EQ(std::system(mk.c_str()), 0);
    std::ofstream(cfg + "/oxe.ini").flush();
    ui = new ScriptedInteraction;
    RegisterResources();
}

void MainWindowFixture::start(const std::string& commandLine) {
    ASSERT_EQ(app, nullptr) << "started twice";
    line_ = commandLine;
    app = new TMyApp("OXE Editor", nullptr, nullptr, &line_[0], SW_SHOWNORMAL);
    app->InitInstance();
    ASSERT_NE(app->MainWindow, nullptr);
    win = dynamic_cast<medit_win*>(app->MainWindow);
    ASSERT_NE(win, nullptr);
    ed = win->editor;
    PumpMessages();
}

void MainWindowFixture::TearDown() {
    delete app;
    app = nullptr;
    PumpMessages();
    delete ui;
    ui = nullptr;
    BYTE clear[256] = {};
    SetKeyboardState(clear);
    if (!dir.empty()) {
        if (chdir("/tmp") != 0) ADD_FAILURE() << "chdir";
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
    }
}

void MainWindowFixture::typeChar(int ch, bool shift) {
    if (!ed) start();
    SetKeyDown(VK_SHIFT, shift);
    SendMessage(ed->HWindow, WM_CHAR, static_cast<UINT>(ch & 0xFF), keyData(ch));
    SetKeyDown(VK_SHIFT, false);
}

void MainWindowFixture::type(const std::string& keys) {
    for (unsigned char c : keys) typeChar(c, c >= 'A' && c <= 'Z');
}

void MainWindowFixture::key(int vk, bool shift) {
    if (!ed) start();
    SetKeyDown(VK_SHIFT, shift);
    SendMessage(ed->HWindow, WM_KEYDOWN, static_cast<UINT>(vk), MAKELONG(1, 0));
    SendMessage(ed->HWindow, WM_KEYUP, static_cast<UINT>(vk), MAKELONG(1, 0));
    SetKeyDown(VK_SHIFT, false);
}

void MainWindowFixture::capsLock(bool on) { SetKeyToggled(VK_CAPITAL, on); }

void MainWindowFixture::menu(int id) {
    if (!win) start();
    ChooseMenuItem(win->HWindow, static_cast<UINT>(id));
}

void MainWindowFixture::setText(const std::string& m) {
    if (!ed) start();
    std::string plain;
    int a = -1, b = -1;
    for (char c : m) {
        if (c == '|') {
            a = b = static_cast<int>(plain.size());
        } else if (c == '[') {
            a = static_cast<int>(plain.size());
        } else if (c == ']') {
            b = static_cast<int>(plain.size());
        } else {
            plain += c;
        }
    }
    ed->SetText(plain.c_str());
    if (a < 0) a = b = 0;
    ed->SetSelection(a, b);
}

std::string MainWindowFixture::text() {
    int n = ed->GetTextLen();
    std::string s(static_cast<size_t>(n) + 1, '\0');
    ed->GetText(&s[0], n + 1);
    s.resize(static_cast<size_t>(n));
    return s;
}

std::string MainWindowFixture::marked() {
    std::string t = text();
    int s, e;
    ed->GetSelection(s, e);
    if (s == e) return t.substr(0, static_cast<size_t>(s)) + "|" + t.substr(static_cast<size_t>(s));
    return t.substr(0, static_cast<size_t>(s)) + "[" +
           t.substr(static_cast<size_t>(s), static_cast<size_t>(e - s)) + "]" +
           t.substr(static_cast<size_t>(e));
}

int MainWindowFixture::caret() {
    int s, e;
    ed->GetSelection(s, e);
    return e;
}

std::string MainWindowFixture::tempPath(const std::string& name) { return dir + "/" + name; }

std::string MainWindowFixture::writeFile(const std::string& name, const std::string& bytes) {
    std::string p = tempPath(name);
    std::ofstream f(p, std::ios::binary);
    f << bytes;
    return p;
}

std::string MainWindowFixture::readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
