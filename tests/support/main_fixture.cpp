/*
 * Runs the program inside the test process and drives it with window messages sent straight to the
 * editor. SetUp makes the folder, the settings and the scripted user; startArgs then makes the
 * application and fills app, win and ed; TearDown takes them down in the opposite order. Typing
 * and setText start the program when the test has not, while text(), marked(), caption() and
 * openFile() need it running already.
 */
#include "support/main_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "app/status_canvas.h"
#include "editor/buffers.h"
#include "editor/growable_string.h"
#include "platform/atomic_file.h"
#include "platform/global_memory.h"
#include "platform/key_state.h"
#include "platform/menu.h"
#include "platform/utf8.h"
#include "platform/win_main.h"
#include "platform/window.h"
#include "resources/command_ids.h"
#include "resources/menu_table.h"
#include "search/replace_dialog.h"

namespace {

// The message's data word: a repeat count of 1 in the low half and the scan code in the high half,
// so Escape gives 0x00010001. Keys without a case of their own share scan code 30.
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
    temp_ = std::make_unique<TempDir>("oxe-test");
    dir = temp_->path;
    ASSERT_FALSE(dir.empty());
    // Settings of the tests never touch the user's own.
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    // And so do the journals of unsaved changes.
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    // An empty initialization file: the program starts with its built-in settings and
    // without the message about a missing file.
    ASSERT_EQ(mkdir((dir + "/config").c_str(), 0755), 0);
    // mkdir makes one level at a time, and writeIni makes no folders, so both levels must exist
    // before it writes.
    ASSERT_EQ(mkdir((dir + "/config/oxe").c_str(), 0755), 0);
    writeIni("");
    ui = new ScriptedInteraction;
    RegisterResources();
}

void MainWindowFixture::start(const std::string& commandLine) {
    std::vector<std::string> arguments;
    std::istringstream words(commandLine);
    for (std::string w; words >> w;) arguments.push_back(w);
    startArgs(arguments);
}

void MainWindowFixture::startArgs(const std::vector<std::string>& arguments) {
    ASSERT_EQ(app, nullptr) << "started twice";
    SetProgramArguments(arguments);
    // The application gets a pointer into this string, so it is a member that outlives the call
    // and not a local.
    line_ = JoinArguments(arguments);
    app = new TMyApp("OXE Editor", nullptr, nullptr, &line_[0], SW_SHOWNORMAL);
    app->InitInstance();
    ASSERT_NE(app->MainWindow, nullptr);
    win = dynamic_cast<medit_win*>(app->MainWindow);
    ASSERT_NE(win, nullptr);
    ed = win->editor;
    // The keys typed here reach the editor without the input hook that waits for a large file's
    // background measuring: its files are cut whole at the open.
    ed->background_cut = false;
    PumpMessages();
}

void MainWindowFixture::TearDown() {
    // The failures a test asked for end before the program is deleted, so that its closing runs
    // with working memory, strings and buffers.
    global_memory_test::reset();
    atomic_file_test::reset();
    mstring_test::reset();
    named_buffer_test::reset();
    SetProgramArguments({});
    delete app;
    app = nullptr;
    // Messages left by the closing program run while the scripted user still exists.
    PumpMessages();
    delete ui;
    ui = nullptr;
    BYTE clear[256] = {};
    // The key state is shared by the whole process; a Caps Lock set by one test would change the
    // typing of the next.
    SetKeyboardState(clear);
    if (!dir.empty()) {
        // A test may have moved into its folder. Were that folder removed as the current one,
        // getcwd would fail in later tests.
        if (chdir("/tmp") != 0) ADD_FAILURE() << "chdir";
        if (!temp_->remove()) ADD_FAILURE() << "could not remove " << dir;
    }
    temp_.reset();
}

void MainWindowFixture::typeChar(int ch, bool shift) {
    if (!ed) start();
    SetKeyDown(VK_SHIFT, shift);
    // A char above 0x7F arrives negative where char is signed; the mask brings it back to its
    // byte, as -23 to 0xE9. Code points above 0xFF pass whole.
    SendMessage(ed->HWindow, WM_CHAR, static_cast<UINT>(ch > 0xFF ? ch : ch & 0xFF), keyData(ch));
    SetKeyDown(VK_SHIFT, false);
}

void MainWindowFixture::type(const std::string& keys) {
    if (!ed) start();
    const unsigned char* k = reinterpret_cast<const unsigned char*>(keys.data());
    const int n = static_cast<int>(keys.size());
    for (int i = 0; i < n;) {
        unsigned cp = k[i];
        // In a UTF-8 text the bytes E2 82 AC become one message with 0x20AC; in another encoding
        // the same bytes are typed as three characters. A length below 2 covers both plain ASCII
        // and a byte that begins no sequence.
        int len = ed->encoding == ENCODING_UTF8 ? Utf8Decode(k + i, n - i, &cp) : 0;
        if (len < 2) {  // a byte, as a Windows-1252 keyboard types it
            typeChar(k[i], k[i] >= 'A' && k[i] <= 'Z');
            ++i;
            continue;
        }
        typeChar(static_cast<int>(cp));
        i += len;
    }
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

HWND MainWindowFixture::openReplaceAll(const char* search, const char* replacement) {
    menu(CM_SCH_REPLACE);
    PumpMessages();
    // When the dialog did not open the caller gets nullptr and must check it before using the
    // handle.
    if (!win->sr_dialog) return nullptr;
    HWND d = win->sr_dialog->HWindow;
    SetDlgItemText(d, ID_SR_SEARCH, search);
    SetDlgItemText(d, ID_SR_REPLACE, replacement);
    CheckDlgButton(d, ID_SR_START, 0);
    CheckDlgButton(d, ID_SR_CONFIRM, 0);
    return d;
}

void MainWindowFixture::beginReplace(HWND dialog) {
    SetFocus(GetDlgItem(dialog, ID_SR_BEGIN));
    ClickDlgButton(dialog, ID_SR_BEGIN);
}

// Marks are taken out and their places counted in the plain text: "a[bc]d" sets "abcd" with the
// selection 1 to 3. A text without marks puts the caret at 0. The characters |, [ and ] themselves
// cannot be set this way.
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
    // One byte more than the text, for the zero GetText puts at the end; the resize drops it
    // again.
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

std::string MainWindowFixture::caption() {
    char buf[300];
    GetWindowText(win->HWindow, buf, sizeof buf);
    return buf;
}

std::string MainWindowFixture::chunkIndicator() {
    const char* t = win->chunk_canvas ? win->chunk_canvas->GetText() : nullptr;
    return t ? t : "";
}

void MainWindowFixture::openFile(const std::string& path, int readOnly) {
    // dialog_open takes a char*, so it gets a writable copy that lives until the call returns.
    std::vector<char> name = c_string(path);
    ed->dialog_open(OPEN_FILE, name.data(), readOnly);
}

void MainWindowFixture::expectBox(size_t i, const std::string& text, const std::string& title, UINT style) {
    // The ASSERT leaves this method, so a missing box is not read past the end of the list.
    ASSERT_LT(i, ui->boxes.size()) << text;
    EXPECT_EQ(ui->boxes[i].text, text);
    EXPECT_EQ(ui->boxes[i].title, title);
    EXPECT_EQ(ui->boxes[i].style, style);
}

void MainWindowFixture::expectCursorBalanced() {
    EXPECT_EQ(ui->waitDepth, 0);
    EXPECT_EQ(ui->unbalanced, 0);
}

std::string MainWindowFixture::tempPath(const std::string& name) { return temp_->file(name); }

std::string MainWindowFixture::writeFile(const std::string& name, const std::string& bytes) {
    return temp_->write(name, bytes);
}

void MainWindowFixture::writeIni(const std::string& text) { write_all(dir + "/config/oxe/oxe.ini", text); }

std::string MainWindowFixture::iniText() { return win && win->ini_path ? read_all(win->ini_path) : ""; }
