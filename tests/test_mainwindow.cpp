// The main window: closing, layout of the edit area and the status row, the edit control's
// colours, the out-of-space warning, menu commands, the mode and chunk indicators, dropped
// files, lowering, help, and the status canvases' measurements and drawing.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QBackingStore>
#include <QColor>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/status_canvas.h"
#include "editor/editor.h"
#include "platform/atomic_file.h"
#include "platform/clipboard.h"
#include "platform/drawing.h"
#include "platform/edit_control.h"
#include "platform/edit_view.h"
#include "platform/help.h"
#include "platform/interaction.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "platform/window_handle.h"
#include "store/chunk_table.h"
#include "store/journal.h"
#include "store/journal_folder.h"
#include "support/main_fixture.h"
#include "support/text_lines.h"

namespace {

// Starts the real main window with its edit control, menus and status canvases, acts on it through
// commands, messages and typed keys, and reads the outcome from the window objects, the recorded
// dialogs and the files on disk. Answers and file names are queued before the command that will
// ask for them. Tests that loop over cases call TearDown and SetUp themselves, so that each round
// gets a new window, and set their options again after start(). The later tests look below the
// window objects: at memory pages of the backing store, at menu items and at single pixels of
// rendered images.
const char kSaveQuestion[] = "Do you wish to save the file before exit?";
const char kTerminate[] = "Do you wish to terminate the program?";
const char kNoSpace[] = "Unable to allocate more space in the local buffer.\nTry splitting the chunk";
const UINT kYesNoCancelAsk = MB_YESNOCANCEL | MB_ICONQUESTION;
const UINT kYesNoAsk = MB_YESNO | MB_ICONQUESTION;
// OXE_SOURCE_DIR is defined by the build, so the help tests read the help file of the source tree.
const std::string kHelpFile = std::string(OXE_SOURCE_DIR) + "/help/oxe_h.hlp";

QWidget* widget(HWND h) { return platform::widgetOf(h); }

// The popup of the window's menu bar with this title, or null.
QMenu* popupTitled(HWND window, const char* title) {
    QMenuBar* bar = widget(window)->findChild<QMenuBar*>();
    if (!bar) return nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == QString::fromLatin1(title)) return a->menu();
    return nullptr;
}
QRect geometry(HWND h) {
    QWidget* w = widget(h);
    return w ? w->geometry() : QRect();
}

// The canvas drawn as it would be on the screen.
QImage render(d_canvas* c) {
    // The conversion gives every image the same pixel format, so that two renderings can be
    // compared with ==.
    return widget(c->HWindow)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb rgbOf(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);

// The alpha byte is masked off and the colour is returned as text, so a failure shows readable
// digits such as c0c0c0.
std::string hex(QRgb c) {
    char b[16];
    std::snprintf(b, sizeof b, "%06x", c & 0xFFFFFF);
    return b;
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) : w_(w) { w_->installEventFilter(this); }
    // The widget may be gone before the counter, in which case the guarded pointer is null and
    // there is nothing to detach.
    ~PaintCounter() override {
        if (w_) w_->removeEventFilter(this);
    }
    // Returning false lets the event go on to the widget; returning true would swallow the paints
    // being counted.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;

private:
    // QPointer turns null when the widget is deleted, which the destructor relies on.
    QPointer<QWidget> w_;
};

class MainWin : public MainWindowFixture {
protected:
    // The help window is closed before the fixture goes, since tests begin by asserting that no
    // help window is open.
    void TearDown() override {
        WinHelp(nullptr, nullptr, HELP_QUIT, 0);
        MainWindowFixture::TearDown();
    }

    // Starts on a file of n lines of 75 bytes.
    std::string startOnLines(int n, const std::string& name = "lines.txt") {
        std::string path = writeFile(name, dos_lines(n, 75));
        start(path);
        return path;
    }
    // The Tab setting serves as the sign that the settings were saved; tests where closing was
    // given up expect an empty ini text.
    bool iniWritten() { return iniText().find("Tab=") != std::string::npos; }
    std::string chunkText() {
        // GetText() returns null for a canvas without text, and a std::string must not be built
        // from null, so a visible placeholder is used.
        return win->chunk_canvas->GetText() ? win->chunk_canvas->GetText() : "(blank)";
    }
    std::string modeText() { return win->mode_canvas->GetText() ? win->mode_canvas->GetText() : "(blank)"; }
    UINT actionState(int id) {
        // The popups are counted from 0, so position 2 is Action, after File and Edit.
        return GetMenuState(GetSubMenu(GetMenu(win->HWindow), 2), static_cast<UINT>(id), MF_BYCOMMAND);
    }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> v;
        for (const auto& b : ui->boxes) v.push_back(b.text);
        return v;
    }
    // Resizes the main window so that its client area has this size.
    void resizeClient(int w, int h) {
        QWidget* frame = widget(win->HWindow);
        QWidget* client = platform::clientOf(win->HWindow);
        // The space taken by frame and menu bar is measured as frame size minus client size and
        // can change when the width does. The resize is therefore repeated, at most five times,
        // until the client area has the wanted size.
        for (int i = 0; i < 5 && client->size() != QSize(w, h); ++i) {
            frame->resize(w + frame->width() - client->width(), h + frame->height() - client->height());
            PumpMessages();
        }
        RECT r;
        GetClientRect(win->HWindow, &r);
        // An ASSERT in a helper leaves only the helper; the calling test goes on with the failure
        // recorded.
        ASSERT_EQ(r.right, w);
        ASSERT_EQ(r.bottom, h);
    }
    void drop(const std::vector<std::string>& files) {
        TMessage m;
        m.Message = WM_DROPFILES;
        m.Handle = MakeDrop(files);
        // The message is sent as a structure so that its Result can be read back afterwards.
        SendMessageEx(win->HWindow, m);
        EXPECT_EQ(m.Result, 0);
    }
};

// ---------------------------------------------------------------------------------------------
// Closing

TEST_F(MainWin, ChangedNamedTextYesSavesItThenTheProgramEnds) {
    std::string path = writeFile("named.txt", "one\r\ntwo\r\n");
    start(path);
    ed->config.prompt = 1;
    type("ixyz");
    escape();
    HWND h = win->HWindow;
    ui->answer(IDYES);  // save
    ui->answer(IDYES);  // terminate
    menu(CM_EXIT);
    ASSERT_EQ(ui->boxes.size(), 2u);
    expectBox(0, kSaveQuestion, "File Has Changed", kYesNoCancelAsk);
    expectBox(1, kTerminate, "System Message", kYesNoAsk);
    EXPECT_TRUE(ui->fileRequests.empty());
    EXPECT_EQ(read_all(path), "xyzone\r\ntwo\r\n");
    EXPECT_FALSE(IsWindow(h));
    EXPECT_TRUE(iniWritten());
}

// The Save dialog asks for a name; with "Extra prompts" on, replacing a file is asked first.
TEST_F(MainWin, ChangedUnnamedTextYesAsksForANameWithTheSaveDialog) {
    for (int prompt : {0, 1}) {
        SCOPED_TRACE(prompt);
        TearDown();
        SetUp();
        start();
        ed->config.prompt = prompt;
        type("ihello");
        escape();
        std::string target = writeFile("exists.txt", "old");
        HWND h = win->HWindow;
        ui->answer(IDYES);  // save
        ui->chooseFile(target);
        if (prompt) {
            ui->answer(IDYES);  // replace the existing file
            ui->answer(IDYES);  // terminate
        }
        menu(CM_EXIT);
        ASSERT_EQ(ui->fileRequests.size(), 1u);
        EXPECT_TRUE(ui->fileRequests[0].save);
        std::vector<std::string> want = {kSaveQuestion};
        if (prompt) want = {kSaveQuestion, "Do you want to overwrite existing file?", kTerminate};
        EXPECT_EQ(boxTexts(), want);
        EXPECT_EQ(read_all(target), "hello");
        EXPECT_FALSE(IsWindow(h));
        EXPECT_TRUE(iniWritten());
    }
}

// A save that fails or is cancelled keeps the program running with the text as it was.
TEST_F(MainWin, YesWithAFailedOrCancelledSaveKeepsTheWindow) {
    for (bool named : {true, false}) {
        SCOPED_TRACE(named ? "unwritable name" : "Save dialog cancelled");
        TearDown();
        SetUp();
        start();
        ed->config.prompt = 1;
        type("ihello");
        escape();
        if (named)
            std::snprintf(ed->file_name, sizeof ed->file_name, "%s", tempPath("missing/x.txt").c_str());
        ui->answer(IDYES);
        if (!named) ui->cancelFile();
        menu(CM_EXIT);
        std::vector<std::string> want = {kSaveQuestion};
        if (named)
            want.push_back("Unable to open text file for writing, sorry.\n\nopen failed for " +
                           tempPath("missing/x.txt") +
                           ": No such file or directory. Nothing on disk was changed.");
        EXPECT_EQ(boxTexts(), want);  // and no question about terminating
        EXPECT_TRUE(IsWindow(win->HWindow));
        EXPECT_EQ(text(), "hello");
        EXPECT_TRUE(ed->IsModified());
        EXPECT_EQ(iniText(), "");
    }
}

// A save that fails at exit: "quit anyway?" defaults to Cancel, and OK ends the program with the
// text's journal kept, for the next start and --recover.
TEST_F(MainWin, AFailedSaveAtExitKeepsTheJournal) {
    std::string path = writeFile("kept.txt", "old\r\n");
    start(path);
    ed->config.prompt = 0;
    type("inew ");
    escape();
    ASSERT_NE(ed->journal, nullptr);
    ed->journal->check();  // as after every handled input event
    std::string journal = ed->journal->file();
    ASSERT_NE(journal, "");
    HWND h = win->HWindow;
    atomic_file_test::failNamed("fsync", 1, true);
    ui->answer(IDYES);     // save before exit
    ui->answer(IDCANCEL);  // "quit anyway?"
    menu(CM_EXIT);
    ASSERT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(ui->boxes[1].title, "Warning");
    EXPECT_EQ(ui->boxes[1].style, MB_OKCANCEL | MB_ICONSTOP | MB_DEFBUTTON2);
    EXPECT_TRUE(IsWindow(h));
    // No to saving now: the changes are not saved, but the save failed, so the journal stays.
    ui->answer(IDNO);
    menu(CM_EXIT);
    atomic_file_test::reset();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(read_all(path), "old\r\n");
    std::string bytes;
    ASSERT_TRUE(journal_folder::read_owned(journal, bytes)) << journal;
    journal_format::replay_result r = journal_format::replay(bytes.data(), bytes.size());
    ASSERT_EQ(r.status, journal_format::replay_status::ok);
    EXPECT_EQ(r.text.joined(), "new old\r\n");
}

// The journal folder open to other users at start: made private, the other users' files named.
TEST_F(MainWin, ForeignFilesInTheJournalFolderAreNamedAtStart) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
    std::string folder = dir + "/state/oxe/journal";
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    std::string theirs = folder + "/planted.journal";
    write_all(theirs, "not yours");
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    start();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"The journal folder " + folder +
                                                   " was open to other users. These files in it belong to "
                                                   "another user and are not used:\nplanted.journal"});
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(read_all(theirs), "not yours");
}

TEST_F(MainWin, NoClosesWithoutSaving) {
    std::string path = writeFile("named.txt", "one\r\n");
    start(path);
    ed->config.prompt = 0;
    type("ixyz");
    escape();
    HWND h = win->HWindow;
    ui->answer(IDNO);
    menu(CM_EXIT);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{kSaveQuestion});
    EXPECT_EQ(read_all(path), "one\r\n");
    EXPECT_FALSE(IsWindow(h));
    EXPECT_TRUE(iniWritten());
}

// No to saving, then No to terminating: the unsaved text stays, it is not emptied.
TEST_F(MainWin, NoThenNoToTerminatingKeepsTheUnsavedText) {
    std::string path = writeFile("named.txt", "one\r\n");
    start(path);
    ed->config.prompt = 1;
    type("ixyz");
    escape();
    ui->answer(IDNO);
    ui->answer(IDNO);
    menu(CM_EXIT);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{kSaveQuestion, kTerminate}));
    ASSERT_TRUE(IsWindow(win->HWindow));
    EXPECT_EQ(text(), "xyzone\r\n");
    EXPECT_TRUE(ed->IsModified());
    EXPECT_EQ(std::string(ed->file_name), path);
    EXPECT_EQ(read_all(path), "one\r\n");
    EXPECT_EQ(iniText(), "");
}

TEST_F(MainWin, CancelKeepsEverythingAndWritesNothing) {
    std::string path = writeFile("named.txt", dos_lines(3, 75));
    start(path);
    ed->config.prompt = 1;
    type("jixyz");
    escape();
    std::string before = marked();
    std::string title = caption();
    widget(win->HWindow)->activateWindow();
    PumpMessages();
    widget(ed->HWindow)->clearFocus();
    ui->answer(IDCANCEL);
    menu(CM_EXIT);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{kSaveQuestion});
    ASSERT_TRUE(IsWindow(win->HWindow));
    EXPECT_EQ(QApplication::focusWidget(), widget(ed->HWindow));  // back after the question
    EXPECT_EQ(marked(), before);
    EXPECT_TRUE(ed->IsModified());
    EXPECT_EQ(caption(), title);
    EXPECT_EQ(std::string(ed->file_name), path);
    EXPECT_EQ(read_all(path), dos_lines(3, 75));
    EXPECT_EQ(iniText(), "");
    EXPECT_EQ(access(tempPath("named.bak").c_str(), F_OK), -1);
    // The window goes on working.
    type("x");
    EXPECT_EQ(ed->GetLineLength(1), 73 + 3 - 1);
}

// An unchanged text with "Extra prompts" on: only the question about terminating.
TEST_F(MainWin, TerminateQuestionYesEndsNoStartsAnEmptyText) {
    for (int answer : {IDYES, IDNO}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        TearDown();
        SetUp();
        startOnLines(600);
        ASSERT_GT(ed->chunks->count, 1);
        ed->config.prompt = 1;
        HWND h = win->HWindow;
        ui->answer(answer);
        menu(CM_EXIT);
        ASSERT_EQ(ui->boxes.size(), 1u);
        expectBox(0, kTerminate, "System Message", kYesNoAsk);
        if (answer == IDYES) {
            EXPECT_FALSE(IsWindow(h));
            EXPECT_TRUE(iniWritten());
        } else {
            ASSERT_TRUE(IsWindow(h));
            EXPECT_EQ(text(), "");
            EXPECT_EQ(std::string(ed->file_name), "");
            EXPECT_EQ(caption(), "[NoName]");
            EXPECT_EQ(ed->global_storage(), 0);
            EXPECT_EQ(chunkText(), "(blank)");
            EXPECT_EQ(iniText(), "");
        }
    }
}

// Saved by the first answer, the text may be emptied by the second.
TEST_F(MainWin, SavedThenNoToTerminatingStartsAnEmptyText) {
    std::string path = writeFile("named.txt", "one\r\n");
    start(path);
    ed->config.prompt = 1;
    type("ixyz");
    escape();
    ui->answer(IDYES);
    ui->answer(IDNO);
    menu(CM_EXIT);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{kSaveQuestion, kTerminate}));
    EXPECT_EQ(read_all(path), "xyzone\r\n");
    ASSERT_TRUE(IsWindow(win->HWindow));
    EXPECT_EQ(text(), "");
    EXPECT_EQ(std::string(ed->file_name), "");
}

TEST_F(MainWin, UnchangedTextWithPromptsOffClosesAtOnce) {
    startOnLines(3);
    ed->config.prompt = 0;
    HWND h = win->HWindow;
    menu(CM_EXIT);
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_FALSE(IsWindow(h));
    EXPECT_TRUE(iniWritten());
    // Released when the window went.
    EXPECT_EQ(ed->chunks, nullptr);
    EXPECT_EQ(ed->bg_brush, nullptr);
}

// Chunks stored back count as a change although the control itself is unmodified.
TEST_F(MainWin, ChunksStoredBackCountAsAChange) {
    std::string path = startOnLines(600);
    ed->config.prompt = 0;
    type("ixyz");
    escape();
    menu(CM_NEXT_CHUNK);
    ASSERT_FALSE(ed->IsModified());
    ASSERT_EQ(ed->chunks_changed(), 1);
    ui->answer(IDCANCEL);
    menu(CM_EXIT);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{kSaveQuestion});
    EXPECT_TRUE(IsWindow(win->HWindow));
    ui->answer(IDYES);
    menu(CM_EXIT);
    EXPECT_FALSE(IsWindow(win->HWindow));
    EXPECT_EQ(read_all(path), "xyz" + dos_lines(600, 75));
}

// Every way of closing asks the same questions.
TEST_F(MainWin, CloseBoxSystemMenuAndExitAllAsk) {
    struct Way {
        const char* name;
        UINT message;
        UINT wParam;
    } ways[] = {{"close box", WM_CLOSE, 0},
                {"system menu Close", WM_SYSCOMMAND, SC_CLOSE},
                {"Exit", WM_COMMAND, CM_EXIT}};
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        TearDown();
        SetUp();
        start();
        ed->config.prompt = 0;
        type("ix");
        escape();
        ui->answer(IDCANCEL);
        SendMessage(win->HWindow, w.message, w.wParam, 0);
        EXPECT_EQ(boxTexts(), std::vector<std::string>{kSaveQuestion});
        EXPECT_TRUE(IsWindow(win->HWindow));
        ui->answer(IDNO);
        SendMessage(win->HWindow, w.message, w.wParam, 0);
        EXPECT_FALSE(IsWindow(win->HWindow));
    }
}

// A session end that is agreed and then does not happen leaves everything working.
TEST_F(MainWin, AgreedSessionEndLeavesTheWindowUsable) {
    startOnLines(600);
    ed->config.prompt = 0;
    ed->config.bg_color = 0x203040;
    UpdateWindow(ed->HWindow);
    ASSERT_NE(ed->bg_brush, nullptr);
    EXPECT_EQ(SendMessage(win->HWindow, WM_QUERYENDSESSION, 0, 0), 1);
    EXPECT_TRUE(iniWritten());
    ASSERT_TRUE(IsWindow(win->HWindow));
    EXPECT_NE(ed->chunks, nullptr);
    EXPECT_NE(ed->bg_brush, nullptr);
    EXPECT_EQ(GetBrushColor(ed->bg_brush), 0x203040u);
    menu(CM_NEXT_CHUNK);
    EXPECT_EQ(chunkText(), "Memory chunk (0-" + std::to_string(ed->chunks->count - 1) + "):  1");
    EXPECT_EQ(modeText(), "Command");
    std::string before = text();
    type("ixyz");
    escape();
    EXPECT_EQ(text(), "xyz" + before);
    ui->answer(IDNO);
    menu(CM_EXIT);
    EXPECT_FALSE(IsWindow(win->HWindow));
}

// Closing ends the message loop with status 0.
TEST_F(MainWin, ClosingEndsTheMessageLoop) {
    start();
    ed->config.prompt = 0;
    // The application's own loop, as the program runs it; the timers go with `guard`.
    QObject guard;
    QTimer::singleShot(0, &guard, [this] { menu(CM_EXIT); });
    QTimer::singleShot(5000, &guard, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(IsWindow(win->HWindow));
}

// The window hands the focus on to the edit control.
TEST_F(MainWin, FocusGoesToTheEditControl) {
    start();
    QWidget* view = widget(ed->HWindow);
    widget(win->HWindow)->activateWindow();
    PumpMessages();
    // The focus is cleared first, so that only the message sent below can bring it back.
    view->clearFocus();
    ASSERT_FALSE(view->hasFocus());
    SendMessage(win->HWindow, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(QApplication::focusWidget(), view);
}

// While the menu bar holds the keyboard (after Alt, or Escape out of a menu) its current item is
// drawn as when its menu is open; without the keyboard a current item (the mouse over it) is not.
TEST_F(MainWin, MenuBarHoldingTheKeyboardShowsItsCurrentItem) {
    start();
    QWidget* frame = widget(win->HWindow);
    frame->activateWindow();
    PumpMessages();
    QMenuBar* bar = frame->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    // Draws one menu bar item through the style into an image of its own, so that states can be
    // compared without opening a menu.
    auto item = [bar](QStyle::State state) {
        QStyleOptionMenuItem opt;
        opt.initFrom(bar);
        opt.rect = QRect(0, 0, 60, 24);
        opt.menuRect = opt.rect;
        opt.text = QStringLiteral("File");
        opt.menuItemType = QStyleOptionMenuItem::Normal;
        // This is set after initFrom(), which fills in the state of the bar itself. The bar is
        // still passed to drawControl, so the style can ask it whether it has the focus.
        opt.state = QStyle::State_Enabled | state;
        QImage image(60, 24, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        bar->style()->drawControl(QStyle::CE_MenuBarItem, &opt, &painter, bar);
        return image;
    };
    bar->clearFocus();
    const QImage plain = item(QStyle::State_None);
    const QImage open = item(QStyle::State_Selected | QStyle::State_Sunken);
    // If the two reference images were equal, the comparisons that follow would say nothing.
    ASSERT_NE(plain, open);
    EXPECT_EQ(item(QStyle::State_Selected), plain);  // the mouse over it
    bar->setFocus(Qt::MenuBarFocusReason);
    PumpMessages();
    ASSERT_TRUE(bar->hasFocus());
    EXPECT_EQ(item(QStyle::State_Selected), open);
    // Having the keyboard must change only the current item; the others are still drawn plain.
    EXPECT_EQ(item(QStyle::State_None), plain);
}

// The arrow of the button that holds the items a narrow window has no room for: deferred until drawn,
// then the desktop style's own.
TEST_F(MainWin, MenuBarOverflowArrowIsTheStylesOwn) {
    start();
    QMenuBar* bar = widget(win->HWindow)->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    // This is the object name Qt itself gives to the overflow button of a menu bar.
    QToolButton* more = bar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    ASSERT_NE(more, nullptr);
    // The application style is a proxy. The expected icon is taken from the style below it, past
    // anything the proxy returns instead.
    auto* app_style = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_NE(app_style, nullptr);
    const QIcon own = app_style->baseStyle()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    // Two null pixmaps would compare as equal, so both icons are first shown to hold something.
    ASSERT_FALSE(own.pixmap(QSize(16, 16)).isNull());
    ASSERT_FALSE(more->icon().isNull());
    EXPECT_EQ(more->icon().pixmap(QSize(16, 16)).toImage(), own.pixmap(QSize(16, 16)).toImage());
    EXPECT_EQ(more->icon().actualSize(QSize(32, 32)), own.actualSize(QSize(32, 32)));
}

// ---------------------------------------------------------------------------------------------
// Layout

TEST_F(MainWin, EditAreaAndStatusRowFillTheClientArea) {
    start();
    resizeClient(500, 300);
    int h = win->chunk_canvas->DesiredHeight();
    int w = win->mode_canvas->DesiredWidth("Command");
    ASSERT_GT(w, 14);
    // The edit control leaves one column free at the left and ends where the status row of height
    // h begins.
    EXPECT_EQ(geometry(ed->HWindow), QRect(1, 0, 499, 300 - h));
    int we = win->encoding_canvas->DesiredWidth("UTF-8");
    int wl = win->line_end_canvas->DesiredWidth("CRLF");
    // The row is laid out from the right, and each field overlaps its neighbour by one pixel,
    // hence +1, +2 and +3. With widths of 80, 60 and 70 for mode, line end and encoding, these
    // start at x 420, 361 and 292, and the chunk canvas gets the remaining 293 pixels, 0 to 292.
    EXPECT_EQ(geometry(win->mode_canvas->HWindow), QRect(500 - w, 300 - h, w, h));
    EXPECT_EQ(geometry(win->line_end_canvas->HWindow), QRect(500 - w - wl + 1, 300 - h, wl, h));
    EXPECT_EQ(geometry(win->encoding_canvas->HWindow), QRect(500 - w - wl - we + 2, 300 - h, we, h));
    EXPECT_EQ(geometry(win->chunk_canvas->HWindow), QRect(0, 300 - h, 500 - w - wl - we + 3, h));
    // Neighbouring canvases share one column of pixels.
    EXPECT_EQ(geometry(win->chunk_canvas->HWindow).right(), geometry(win->encoding_canvas->HWindow).left());
    // QRect::right() is the last column inside the rectangle, so being equal to the neighbour's
    // left() means exactly one shared column.
    EXPECT_EQ(geometry(win->encoding_canvas->HWindow).right(),
              geometry(win->line_end_canvas->HWindow).left());
    EXPECT_EQ(geometry(win->line_end_canvas->HWindow).right(), geometry(win->mode_canvas->HWindow).left());
    EXPECT_EQ(geometry(win->mode_canvas->HWindow).right(), 499);
}

// The encoding and line-end fields show the text's; a window too narrow for them leaves them out.
TEST_F(MainWin, EncodingAndLineEndFields) {
    start();
    resizeClient(500, 300);
    EXPECT_EQ(std::string(win->encoding_canvas->GetText()), "UTF-8");  // a new text on this platform
    ed->set_encoding(ENCODING_1252);
    EXPECT_EQ(std::string(win->encoding_canvas->GetText()), "1252");
    // The style is set directly in the editor, so indicate_format() must be called to bring it to
    // the canvas; set_encoding() above updated its field by itself.
    for (int style : {LINE_ENDS_LF, LINE_ENDS_CRLF}) {
        ed->line_ends = style;
        ed->indicate_format();
        EXPECT_EQ(std::string(win->line_end_canvas->GetText()),
                  std::string(style == LINE_ENDS_LF ? "LF" : "CRLF"));
    }
    int w = win->mode_canvas->DesiredWidth("Command");
    int h = win->chunk_canvas->DesiredHeight();
    // Twenty pixels beside the mode canvas are too few for the two fields. The chunk canvas gets
    // those 20 and the shared column, 21 in all.
    resizeClient(w + 20, 200);
    EXPECT_EQ(geometry(win->encoding_canvas->HWindow).width(), 0);
    EXPECT_EQ(geometry(win->line_end_canvas->HWindow).width(), 0);
    EXPECT_EQ(geometry(win->chunk_canvas->HWindow), QRect(0, 200 - h, 21, h));
}

// A window no wider than the mode canvas shows the mode canvas alone, over the full width.
TEST_F(MainWin, NarrowWindowShowsOnlyTheModeCanvas) {
    start();
    resizeClient(400, 300);
    int h = win->chunk_canvas->DesiredHeight();
    int w = win->mode_canvas->DesiredWidth("Command");
    QRect chunkBefore = geometry(win->chunk_canvas->HWindow);
    // The limit itself and a width below it are tried: a client area exactly as wide as the mode
    // canvas already counts as too narrow.
    for (int width : {w, w - 10}) {
        SCOPED_TRACE(width);
        resizeClient(width, 200);
        EXPECT_EQ(geometry(win->mode_canvas->HWindow), QRect(0, 200 - h, width, h));
        // The chunk canvas keeps the place of the wider layout, so its geometry is out of date
        // while the window is narrow.
        EXPECT_EQ(geometry(win->chunk_canvas->HWindow), chunkBefore);  // not moved
        EXPECT_EQ(geometry(ed->HWindow), QRect(1, 0, width - 1, 200 - h));
    }
    // One pixel wider and both show again.
    resizeClient(w + 1, 200);
    // With a client width of w + 1 the mode canvas starts at x 1 and the chunk canvas covers
    // columns 0 and 1, again sharing one.
    EXPECT_EQ(geometry(win->chunk_canvas->HWindow), QRect(0, 200 - h, 2, h));
    EXPECT_EQ(geometry(win->mode_canvas->HWindow), QRect(1, 200 - h, w, h));
}

// window_lines = (edit height - scroll bar) / line height; paging moves by one line when
// fewer than three lines fit.
TEST_F(MainWin, WindowLinesAndPagingFollowTheHeight) {
    start();
    int h = win->chunk_canvas->DesiredHeight();
    // The height of the horizontal scroll bar is taken off before the lines are counted, so the
    // cases add it back.
    int bar = GetSystemMetrics(SM_CXHTHUMB);
    int lh = ed->line_height;
    ASSERT_GT(lh, 0);
    struct Case {
        int extra;  // client height beyond the status row and the scroll bar
        // A page is one line less than the window and a half page is half the lines, both at least
        // 1: 20 lines give 19 and 10, 3 lines give 2 and 1, and with 0 lines paging still moves by
        // 1.
        int lines, page, half;
    } cases[] = {
        {20 * lh + lh / 2, 20, 19, 10},
        {10 * lh, 10, 9, 5},
        {3 * lh, 3, 2, 1},
        {3 * lh - 1, 2, 1, 1},
        {2 * lh, 2, 1, 1},
        {lh, 1, 1, 1},
        {lh - 1, 0, 1, 1},
        {-(lh - 1), 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        int height = h + bar + c.extra;
        // With some fonts the negative case leaves no height at all; it is skipped, as a window
        // cannot be given such a size.
        if (height < 1) continue;
        resizeClient(400, height);
        EXPECT_EQ(ed->window_lines, c.lines);
        EXPECT_EQ(ed->page_step, c.page);
        EXPECT_EQ(ed->half_page, c.half);
    }
}

// ---------------------------------------------------------------------------------------------
// Colours

TEST_F(MainWin, BrushIsMadeWhenTheColourChangesAndReusedOtherwise) {
    start();
    HDC dc = GetDC(ed->HWindow);
    auto ask = [&](HWND from, int type) {
        TMessage m;
        m.Message = WM_CTLCOLOR;
        m.LParam = MAKELONG(0, type);
        m.Control = from;
        m.Handle = dc;
        SendMessageEx(win->HWindow, m);
        return m;
    };

    ed->config.bg_color = 0x00123456;
    ed->config.fg_color = 0x00ABCDEF;
    TMessage m = ask(ed->HWindow, CTLCOLOR_EDIT);
    HBRUSH first = ed->bg_brush;
    ASSERT_NE(first, nullptr);
    EXPECT_NE(m.Result, 0);
    EXPECT_EQ(m.Handle, first);
    EXPECT_EQ(GetBrushColor(first), 0x00123456u);
    EXPECT_EQ(ed->last_bg_color, 0x00123456u);
    EXPECT_EQ(GetTextColor(dc), 0x00ABCDEFu);
    EXPECT_EQ(GetBkColor(dc), 0x00123456u);

    // Unchanged colour: the same brush.
    m = ask(ed->HWindow, CTLCOLOR_EDIT);
    EXPECT_EQ(ed->bg_brush, first);
    EXPECT_EQ(m.Handle, first);

    // A new colour: a new brush.
    ed->config.bg_color = 0x00654321;
    m = ask(ed->HWindow, CTLCOLOR_EDIT);
    EXPECT_EQ(GetBrushColor(ed->bg_brush), 0x00654321u);
    EXPECT_EQ(m.Handle, ed->bg_brush);
    EXPECT_EQ(ed->last_bg_color, 0x00654321u);

    // No brush yet, although the colour is the last one: a brush is made.
    DeleteObject(ed->bg_brush);
    ed->bg_brush = nullptr;
    m = ask(ed->HWindow, CTLCOLOR_EDIT);
    ASSERT_NE(ed->bg_brush, nullptr);
    EXPECT_EQ(GetBrushColor(ed->bg_brush), 0x00654321u);

    // Requests from another window or for another kind of control are not answered.
    HBRUSH kept = ed->bg_brush;
    ed->config.bg_color = 0x00111111;
    SetTextColor(dc, 0);
    m = ask(win->mode_canvas->HWindow, CTLCOLOR_EDIT);
    EXPECT_EQ(m.Result, 0);
    m = ask(ed->HWindow, 2);
    EXPECT_EQ(m.Result, 0);
    EXPECT_EQ(ed->bg_brush, kept);
    EXPECT_EQ(ed->last_bg_color, 0x00654321u);
    EXPECT_EQ(GetTextColor(dc), 0u);
    ReleaseDC(ed->HWindow, dc);
}

// The colours reach the screen: the control's background is painted with the brush.
TEST_F(MainWin, EditControlIsPaintedInTheConfiguredColours) {
    start();
    setText("");
    for (COLORREF bg : {0x000000FFu, 0x0000FF00u}) {
        ed->config.bg_color = bg;
        ed->config.fg_color = 0x00FFFFFF;
        QImage img = widget(ed->HWindow)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(hex(img.pixel(img.width() / 2, img.height() / 3)), hex(rgbOf(bg)));
        EXPECT_EQ(GetBrushColor(ed->bg_brush), bg);
        EXPECT_EQ(ed->last_bg_color, bg);
    }
}

// ---------------------------------------------------------------------------------------------
// Out of space

TEST_F(MainWin, OutOfSpaceIsReportedOnceUntilTheEditorResets) {
    start();
    ed->Model().SetLimit(20);
    type("i");
    type("0123456789012345678");
    EXPECT_TRUE(ui->boxes.empty());
    type("9abc");
    EXPECT_EQ(text(), "01234567890123456789");
    ASSERT_EQ(ui->boxes.size(), 1u);
    expectBox(0, kNoSpace, "System Message (WMCommand)", MB_ICONHAND);
    EXPECT_EQ(ui->boxes[0].owner, win->HWindow);
    EXPECT_EQ(ui->beeps, 1);
    EXPECT_EQ(ed->cmd.space_error, 1);
    // Further overflows are silent.
    type("de");
    EXPECT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->beeps, 1);
    // Leaving INSERT mode resets the editor; the next overflow is reported again.
    escape();
    EXPECT_EQ(ed->cmd.space_error, 0);
    type("ix");
    ASSERT_EQ(ui->boxes.size(), 2u) << ui->boxes.back().text;
    expectBox(1, kNoSpace, "System Message (WMCommand)", MB_ICONHAND);
    EXPECT_EQ(ui->beeps, 2);
}

// Other notifications of the control go on to their usual handling.
TEST_F(MainWin, OtherCommandsPassThrough) {
    start();
    TMessage m;
    m.Message = WM_COMMAND;
    m.WParam = ID_EDITOR;
    m.LParam = MAKELONG(0, EN_CHANGE);
    m.Control = ed->HWindow;
    SendMessageEx(win->HWindow, m);
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(ed->cmd.space_error, 0);
    // A menu command still reaches its handler.
    SendMessage(win->HWindow, WM_COMMAND, CM_INSERT_MODE, 0);
    EXPECT_EQ(ed->insert_mode, MODE_INSERT);
}

// ---------------------------------------------------------------------------------------------
// Menu commands

TEST_F(MainWin, ClearBuffersAsksWithPromptsOn) {
    struct Case {
        int prompt;
        int answer;
        bool cleared;
    } cases[] = {{1, IDNO, false}, {1, IDYES, true}, {0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt * 10 + c.answer);
        TearDown();
        SetUp();
        start();
        setText("alpha\r\nbeta\r\n");
        type("\"ayy");
        ASSERT_NE(ed->named_text[name_slot('a')], nullptr);
        ed->config.prompt = c.prompt;
        if (c.answer) ui->answer(c.answer);
        widget(win->HWindow)->activateWindow();
        PumpMessages();
        widget(ed->HWindow)->clearFocus();
        menu(CM_CLR_BUFS);
        if (c.prompt) {
            ASSERT_EQ(ui->boxes.size(), 1u);
            expectBox(0, "Clear all Named Buffers?", "System Messge", kYesNoAsk);
            EXPECT_EQ(QApplication::focusWidget(), widget(ed->HWindow));  // back after the question
        } else {
            EXPECT_TRUE(ui->boxes.empty());
        }
        EXPECT_EQ(ed->named_text[name_slot('a')] == nullptr, c.cleared);
    }
}

// Undo, Cut, Copy and Paste run with the editor in INSERT mode and leave its mode as it was.
TEST_F(MainWin, EditingCommandsKeepTheMode) {
    start();
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        setText("[abc]def");
        ed->insert_mode = static_cast<EditorMode>(mode);
        std::string shown = modeText();
        menu(CM_CUT);
        EXPECT_EQ(marked(), "|def");
        EXPECT_EQ(ed->insert_mode, mode);
        menu(CM_PASTE);
        EXPECT_EQ(marked(), "abc|def");
        EXPECT_EQ(ed->undo_valid, 0);
        EXPECT_EQ(ed->insert_mode, mode);
        menu(CM_UNDO);
        EXPECT_EQ(text(), "def");
        EXPECT_EQ(ed->insert_mode, mode);
        ed->SetSelection(1, 3);
        menu(CM_COPY);
        EXPECT_EQ(ed->insert_mode, mode);
        ed->SetSelection(0, 0);
        menu(CM_PASTE);
        EXPECT_EQ(text(), "efdef");
        EXPECT_EQ(modeText(), shown);
    }
}

// The mode shows in three places: the editor's own value, the status text and the two check marks.
// They have to agree whether a menu item or a key made the change.
TEST_F(MainWin, ModeItemsSetTheModeTheCheckMarksAndTheStatus) {
    start();
    EXPECT_EQ(modeText(), "Command");
    EXPECT_TRUE(actionState(CM_COMMAND_MODE) & MF_CHECKED);
    EXPECT_FALSE(actionState(CM_INSERT_MODE) & MF_CHECKED);

    menu(CM_INSERT_MODE);
    EXPECT_EQ(ed->insert_mode, MODE_INSERT);
    EXPECT_EQ(modeText(), "Insert");
    EXPECT_FALSE(actionState(CM_COMMAND_MODE) & MF_CHECKED);
    EXPECT_TRUE(actionState(CM_INSERT_MODE) & MF_CHECKED);
    // If only the display had changed, these two letters would be run as commands and the text
    // would stay empty.
    type("ab");
    EXPECT_EQ(text(), "ab");

    menu(CM_COMMAND_MODE);
    EXPECT_EQ(ed->insert_mode, MODE_COMMAND);
    EXPECT_EQ(modeText(), "Command");
    EXPECT_TRUE(actionState(CM_COMMAND_MODE) & MF_CHECKED);
    EXPECT_FALSE(actionState(CM_INSERT_MODE) & MF_CHECKED);

    // The interpreter's own mode changes show the same way.
    type("i");
    EXPECT_EQ(modeText(), "Insert");
    EXPECT_TRUE(actionState(CM_INSERT_MODE) & MF_CHECKED);
    escape();
    EXPECT_EQ(modeText(), "Command");
    EXPECT_TRUE(actionState(CM_COMMAND_MODE) & MF_CHECKED);

    // Other values change nothing.
    win->indicate_mode(2);
    // Values other than the two modes must leave the text and the marks alone, so neither item
    // ends up unmarked.
    win->indicate_mode(-1);
    EXPECT_EQ(modeText(), "Command");
    EXPECT_TRUE(actionState(CM_COMMAND_MODE) & MF_CHECKED);
    EXPECT_FALSE(actionState(CM_INSERT_MODE) & MF_CHECKED);
}

// Without an Action menu only the text changes.
TEST_F(MainWin, ModeIndicatorWithoutTheActionMenu) {
    start();
    HMENU bar = GetMenu(win->HWindow);
    std::vector<HMENU> removed;
    // Entries are taken out at position 2 until two are left, after which the lookup of the Action
    // popup finds nothing.
    while (GetMenuItemCount(bar) > 2) {
        // RemoveMenu detaches a popup without destroying it, so the handles are collected here and
        // freed at the end of the test.
        removed.push_back(GetSubMenu(bar, 2));
        RemoveMenu(bar, 2, MF_BYPOSITION);
    }
    win->indicate_mode(1);
    EXPECT_EQ(modeText(), "Insert");
    win->indicate_mode(0);
    EXPECT_EQ(modeText(), "Command");
    for (HMENU m : removed) platform::freeMenu(m);
}

TEST_F(MainWin, ChunkIndicatorNamesTheChunkOfAFileHeldInChunks) {
    startOnLines(600);
    int n = ed->chunks->count;
    ASSERT_GE(n, 3);
    std::string last = std::to_string(n - 1);
    EXPECT_EQ(chunkText(), "Memory chunk (0-" + last + "):  0");
    menu(CM_NEXT_CHUNK);
    EXPECT_EQ(chunkText(), "Memory chunk (0-" + last + "):  1");
    menu(CM_NEXT_CHUNK);
    EXPECT_EQ(chunkText(), "Memory chunk (0-" + last + "):  2");
    menu(CM_PREV_CHUNK);
    EXPECT_EQ(chunkText(), "Memory chunk (0-" + last + "):  1");
    ui->input("0");
    menu(CM_INDEXED_CHUNK);
    ASSERT_EQ(ui->prompts.size(), 1u);
    EXPECT_EQ(ui->prompts[0].title, "Paging");
    EXPECT_EQ(chunkText(), "Memory chunk (0-" + last + "):  0");
    // A new file is one chunk again: blank.
    ed->config.prompt = 0;
    menu(CM_NEW);
    EXPECT_EQ(chunkText(), "(blank)");
}

TEST_F(MainWin, ChunkIndicatorForFourChunksViewingTheSecond) {
    startOnLines(600);
    // The test needs exactly four chunks, so a different way of cutting the file fails here and
    // not in the text below.
    ASSERT_EQ(ed->chunks->count, 4);
    menu(CM_NEXT_CHUNK);
    char want[50];
    std::snprintf(want, sizeof want, "Memory chunk (0-%d):  1", ed->chunks->count - 1);
    EXPECT_EQ(chunkText(), want);
}

TEST_F(MainWin, ChunkIndicatorIsBlankForOneChunk) {
    startOnLines(10);
    ASSERT_EQ(ed->global_storage(), 1);
    ASSERT_EQ(ed->chunks->count, 1);
    EXPECT_EQ(chunkText(), "(blank)");
    win->indicate_chunk();
    EXPECT_EQ(chunkText(), "(blank)");
    // Not held in chunks at all.
    ed->config.prompt = 0;
    menu(CM_NEW);
    EXPECT_EQ(ed->chunks, nullptr);
    win->indicate_chunk();
    EXPECT_EQ(chunkText(), "(blank)");
}

TEST_F(MainWin, ChunkCommandsOfTheActionMenu) {
    startOnLines(600);
    int n = ed->chunks->count;
    menu(CM_BOTTOM_OF_CHUNK);
    int s, e;
    ed->GetSelection(s, e);
    EXPECT_EQ(ed->GetLineFromPos(e), ed->GetNumLines() - 1);
    menu(CM_TOP_OF_CHUNK);
    EXPECT_EQ(caret(), 0);
    ed->config.prompt = 0;
    menu(CM_SPLIT_CHUNK);
    EXPECT_EQ(ed->chunks->count, n + 1);
    ui->answer(IDYES);
    menu(CM_REMOVE_CHUNK);
    EXPECT_EQ(ed->chunks->count, n);
}

TEST_F(MainWin, FileCommandsOfTheFileMenu) {
    std::string path = writeFile("named.txt", "one\r\n");
    std::string other = writeFile("other.txt", "two\r\n");
    start(path);
    ed->config.prompt = 0;

    // Save with a name writes it without a dialog.
    type("ix");
    escape();
    menu(CM_SAVE);
    EXPECT_TRUE(ui->fileRequests.empty());
    EXPECT_EQ(read_all(path), "xone\r\n");

    // Save As always asks for a name; with prompts off an existing file is replaced silently.
    ui->chooseFile(other);
    menu(CM_SAVE_AS);
    ASSERT_EQ(ui->fileRequests.size(), 1u);
    EXPECT_TRUE(ui->fileRequests[0].save);
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(read_all(other), "xone\r\n");

    // With prompts on it asks first.
    ed->config.prompt = 1;
    ui->chooseFile(other);
    ui->answer(IDNO);
    menu(CM_SAVE_AS);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Do you want to overwrite existing file?"});
    ui->boxes.clear();
    ed->config.prompt = 0;

    // Open asks for a file, New empties the text without a dialog.
    ui->chooseFile(other);
    menu(CM_OPEN);
    ASSERT_EQ(ui->fileRequests.size(), 3u);
    EXPECT_FALSE(ui->fileRequests[2].save);
    EXPECT_EQ(text(), "xone\r\n");
    EXPECT_EQ(std::string(ed->file_name), other);
    menu(CM_NEW);
    EXPECT_EQ(ui->fileRequests.size(), 3u);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(std::string(ed->file_name), "");

    // Save of an unnamed text asks for a name.
    type("iy");
    escape();
    ui->cancelFile();
    menu(CM_SAVE);
    ASSERT_EQ(ui->fileRequests.size(), 4u);
    EXPECT_TRUE(ui->fileRequests[3].save);
}

// A recent-files entry opens its file and makes the file's directory the current one.
TEST_F(MainWin, RecentFileEntriesReopenTheirFiles) {
    start();
    ed->config.prompt = 0;
    std::string a = writeFile("a.txt", "first\r\n");
    std::string b = writeFile("b.txt", "second\r\n");
    drop({a});
    drop({b});
    ASSERT_EQ(text(), "second\r\n");
    ASSERT_NE(GetMenuState(GetMenu(win->HWindow), CM_MENU_0, MF_BYCOMMAND), 0xFFFFFFFFu);
    ASSERT_EQ(chdir("/"), 0);
    menu(CM_MENU_0);
    EXPECT_EQ(text(), "first\r\n");
    EXPECT_EQ(std::string(ed->file_name), a);
    EXPECT_EQ(current_dir(), dir);
    // A position without an entry does nothing.
    menu(CM_MENU_0 + 3);
    SendMessage(win->HWindow, WM_COMMAND, CM_MENU_0 + 3, 0);
    EXPECT_EQ(text(), "first\r\n");
    EXPECT_TRUE(ui->boxes.empty());
}

// ---------------------------------------------------------------------------------------------
// Dropped files, lowering

TEST_F(MainWin, OnlyTheFirstDroppedFileOpens) {
    start();
    std::string a = writeFile("a.txt", "first\r\n");
    std::string b = writeFile("b.txt", "second\r\n");
    std::string c = writeFile("c.txt", "third\r\n");
    drop({a, b, c});
    EXPECT_EQ(text(), "first\r\n");
    EXPECT_EQ(std::string(ed->file_name), a);
    EXPECT_EQ(caption(), "a.txt");
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_TRUE(IsWindowVisible(win->HWindow));
}

// The dropped file replaces a changed text only after the usual question.
TEST_F(MainWin, DroppedFileOffersToSaveAChangedText) {
    struct Case {
        int answer;
        bool opened;
    } cases[] = {{IDNO, true}, {IDCANCEL, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        TearDown();
        SetUp();
        start();
        ed->config.prompt = 1;
        type("ichanged");
        escape();
        std::string a = writeFile("a.txt", "first\r\n");
        ui->answer(c.answer);
        drop({a, writeFile("b.txt", "second\r\n")});
        ASSERT_EQ(ui->boxes.size(), 1u);
        expectBox(0, "Save your edit changes before opening new file?", "System Message", kYesNoCancelAsk);
        EXPECT_EQ(text(), c.opened ? "first\r\n" : "changed");
    }
}

TEST_F(MainWin, EmptyDropsAreIgnored) {
    start();
    setText("kept");
    drop({});
    // The first name decides. When it is empty the drop is ignored, and the missing second file
    // brings up no error box.
    drop({"", "/nonexistent/b.txt"});
    EXPECT_EQ(text(), "kept");
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(MainWin, LowerIsTheFirstItemOfTheSystemMenu) {
    start();
    // FALSE asks for the window's own copy of the system menu; TRUE would reset it and lose the
    // added item.
    HMENU sys = GetSystemMenu(win->HWindow, FALSE);
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(GetMenuItemID(sys, 0), static_cast<UINT>(SC_LOWER));
    char buf[40];
    GetMenuString(sys, 0, buf, sizeof buf, MF_BYPOSITION);
    EXPECT_STREQ(buf, "&Lower");

    ASSERT_TRUE(ChooseMenuItem(win->HWindow, SC_LOWER));
    PumpMessages();
    EXPECT_TRUE(IsWindowVisible(win->HWindow));
    // Lowering must leave the widget's updates switched on, or the window would stay visible
    // without repainting.
    EXPECT_TRUE(widget(win->HWindow)->updatesEnabled());
    // Drawing is unfrozen: the window can be frozen again.
    EXPECT_TRUE(LockWindowUpdate(win->HWindow));
    // One window at a time can be locked, so the success just checked means that no lock was left
    // over. The new lock is released at once.
    LockWindowUpdate(nullptr);
    // And it goes on working.
    type("ix");
    EXPECT_EQ(text(), "x");
}

// ---------------------------------------------------------------------------------------------
// Help

TEST_F(MainWin, HelpCommandsOpenTheHelpWindowAtTheirPlace) {
    start("-h " + kHelpFile);
    ASSERT_FALSE(GetHelpWindowState().open);
    menu(CM_ABOUT);
    HelpWindowState st = GetHelpWindowState();
    EXPECT_TRUE(st.open);
    EXPECT_EQ(st.topic, "about");
    EXPECT_EQ(st.title, "About OXE");

    menu(CM_HELP);
    st = GetHelpWindowState();
    EXPECT_EQ(st.topic, "contents");

    // The index: its filter is emptied and every entry listed.
    QLineEdit* filter = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "oxeHelpWindow") filter = w->findChild<QLineEdit*>("helpFilter");
    ASSERT_NE(filter, nullptr);
    filter->setText("zzz-no-such-keyword");
    ASSERT_EQ(GetHelpWindowState().indexEntries, 0);
    menu(CM_INDEX);
    st = GetHelpWindowState();
    EXPECT_TRUE(st.open);
    EXPECT_EQ(st.filter, "");
    EXPECT_GT(st.indexEntries, 10);
    EXPECT_TRUE(ui->boxes.empty());

    // The window goes with the program.
    ed->config.prompt = 0;
    menu(CM_EXIT);
    EXPECT_FALSE(GetHelpWindowState().open);
}

TEST_F(MainWin, HelpCommandsDoNothingWithoutAHelpFileName) {
    start("-h " + kHelpFile);
    delete[] win->help_path;
    // The window owns this array, so after deleting it the pointer is set to null; otherwise the
    // window could free it again or read freed memory.
    win->help_path = nullptr;
    for (int id : {CM_HELP, CM_INDEX, CM_ABOUT}) menu(id);
    EXPECT_FALSE(GetHelpWindowState().open);
    EXPECT_TRUE(ui->boxes.empty());
}

// F1 is the program's accelerator for Help > Contents.
TEST_F(MainWin, F1ShowsTheHelpContents) {
    start("-h " + kHelpFile);
    ASSERT_NE(app->HAccTable, nullptr);
    // The accelerators are installed here by the test itself, so that the shortcut exists to be
    // looked up.
    platform::installAccelerators(win->HWindow, app->HAccTable);
    QShortcut* f1 = nullptr;
    for (QShortcut* s : widget(win->HWindow)->findChildren<QShortcut*>())
        if (s->key() == QKeySequence(Qt::Key_F1)) f1 = s;
    ASSERT_NE(f1, nullptr);
    // The shortcut's signal is emitted directly and no key is sent, so the result does not depend
    // on which window is active.
    emit f1->activated();
    HelpWindowState st = GetHelpWindowState();
    EXPECT_TRUE(st.open);
    EXPECT_EQ(st.topic, "contents");

    WinHelp(nullptr, nullptr, HELP_QUIT, 0);
    ASSERT_FALSE(GetHelpWindowState().open);
    // 120 is the id of the Contents item in the Help menu, so the plain command has to give the
    // same result as F1.
    SendMessage(win->HWindow, WM_COMMAND, 120, 0);
    EXPECT_EQ(GetHelpWindowState().topic, "contents");
}

// Ctrl+N, Ctrl+O, Ctrl+S and Ctrl+Q are the File menu's items (in both modes, with their
// questions), and the File menu shows them beside its reminders.
TEST_F(MainWin, CtrlKeysAreTheFileMenusItems) {
    std::string path = writeFile("keys.txt", "one\r\n");
    start(path);
    platform::installAccelerators(win->HWindow, app->HAccTable);
    auto shortcut = [&](const QKeySequence& keys) -> QShortcut* {
        for (QShortcut* s : widget(win->HWindow)->findChildren<QShortcut*>())
            if (s->key() == keys) return s;
        return nullptr;
    };
    const struct {
        QKeySequence keys;
        const char* shown;
    } items[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_N), " &New File...    \t:e   Ctrl+N"},
        {QKeySequence(Qt::CTRL | Qt::Key_O), " &Open File...\t:e   Ctrl+O"},
        {QKeySequence(Qt::CTRL | Qt::Key_S), " &Save   \t:w   Ctrl+S"},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), " E&xit\t:q   Ctrl+Q"},
    };
    QMenu* file = popupTitled(win->HWindow, "  &File");
    ASSERT_NE(file, nullptr);
    emit file->aboutToShow();
    QStringList texts;
    for (QAction* a : file->actions()) texts << a->text();
    for (const auto& it : items) {
        SCOPED_TRACE(it.shown);
        EXPECT_NE(shortcut(it.keys), nullptr);
        EXPECT_TRUE(texts.contains(QString::fromLatin1(it.shown)));
    }
    EXPECT_TRUE(texts.contains(QStringLiteral(" S&ave As...\t:w")));  // no keys of its own
    char item[80];
    GetMenuString(GetMenu(win->HWindow), CM_SAVE, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, " &Save   \t:w");  // the item's own text is as it was

    // Ctrl+S saves, in INSERT mode as in COMMAND mode.
    type("ix");
    emit shortcut(QKeySequence(Qt::CTRL | Qt::Key_S))->activated();
    EXPECT_EQ(read_all(path), "xone\r\n");
    EXPECT_EQ(ed->insert_mode, MODE_INSERT);
    type("y\x1b");
    emit shortcut(QKeySequence(Qt::CTRL | Qt::Key_S))->activated();
    EXPECT_EQ(read_all(path), "xyone\r\n");
    EXPECT_TRUE(ui->boxes.empty());

    // Ctrl+N and Ctrl+O ask to save a changed text first; Ctrl+O then shows the Open dialog.
    type("iz\x1b");
    ui->answer(IDCANCEL);
    emit shortcut(QKeySequence(Qt::CTRL | Qt::Key_N))->activated();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(text(), "xyzone\r\n");
    std::string other = writeFile("other.txt", "two\r\n");
    ui->answer(IDNO);
    ui->chooseFile(other);
    emit shortcut(QKeySequence(Qt::CTRL | Qt::Key_O))->activated();
    EXPECT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(ui->fileRequests.size(), 1u);
    EXPECT_EQ(text(), "two\r\n");

    // Ctrl+Q closes the window as Exit does, with its question.
    HWND h = win->HWindow;
    ed->config.prompt = 1;
    ui->answer(IDYES);
    emit shortcut(QKeySequence(Qt::CTRL | Qt::Key_Q))->activated();
    ASSERT_EQ(ui->boxes.size(), 3u);
    expectBox(2, kTerminate, "System Message", kYesNoAsk);
    EXPECT_FALSE(IsWindow(h));
}

// The caption starts with "*" while the text has unsaved changes: it gains it at the first
// change after each input and loses it at the save.
TEST_F(MainWin, CaptionMarksUnsavedChanges) {
    std::string path = writeFile("marked.txt", "one\r\n");
    start(path);
    EXPECT_EQ(caption(), "marked.txt");
    auto press = [&](int key, const QString& text) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(ed->View(), &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(ed->View(), &up);
    };
    press(Qt::Key_I, "i");
    EXPECT_EQ(caption(), "marked.txt");
    press(Qt::Key_X, "x");
    EXPECT_EQ(caption(), "*marked.txt");
    press(Qt::Key_Escape, QString(QChar(27)));
    menu(CM_SAVE);
    press(Qt::Key_Shift, QString());
    EXPECT_EQ(caption(), "marked.txt");
    EXPECT_EQ(read_all(path), "xone\r\n");
    // Text stored back into the chunk table is unsaved too.
    press(Qt::Key_X, "x");
    EXPECT_EQ(caption(), "*marked.txt");
    ed->save_current_chunk();
    ed->ClearModify();
    ed->set_chunks_changed(true);
    PumpMessages();
    press(Qt::Key_Shift, QString());
    EXPECT_EQ(caption(), "*marked.txt");
    // A new text starts without it.
    ui->answer(IDNO);
    menu(CM_NEW);
    PumpMessages();
    press(Qt::Key_Shift, QString());
    EXPECT_EQ(caption(), "[NoName]");
}

// ---------------------------------------------------------------------------------------------
// The first show of a top-level window

// Its backing store is made at its size, and the memory for it brought in, as it is shown: before
// the first paint, with no event handled in between. (The window is large enough for its store to
// be memory of its own, which no earlier write has brought in.)
TEST(FirstShow, TheBackingStoreIsReadyBeforeTheFirstPaint) {
    {
        // Kernels before 5.14 have no way to bring pages in without writing them: nothing is done.
        const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // One private page is used to find out whether the kernel knows the request, before
        // anything is expected of the window.
        void* probe = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(probe, MAP_FAILED);
        const bool populates = madvise(probe, size, 23 /* MADV_POPULATE_WRITE */) == 0;
        munmap(probe, size);
        // The skip leaves the test at once, which is why the probe page is given back before it.
        if (!populates) GTEST_SKIP() << "this kernel cannot populate pages ahead";
    }
    TWindow top(nullptr, "Large");
    ASSERT_TRUE(top.Create());
    QWidget* frame = widget(top.HWindow);
    ASSERT_NE(frame, nullptr);
    // 3000 by 3200 pixels of 4 bytes are 38,400,000 bytes.
    MoveWindow(top.HWindow, 0, 0, 3000, 3200, FALSE);
    // No messages are pumped after this call. A paint would write to the pages itself and hide
    // whether they had been brought in ahead.
    ShowWindow(top.HWindow, SW_SHOWNORMAL);
    QBackingStore* store = frame->backingStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->size(), frame->size());
    QPaintDevice* device = store->paintDevice();
    ASSERT_NE(device, nullptr);
    // The cast to QImage below is valid only for a store that paints into an image, so this is an
    // ASSERT.
    ASSERT_EQ(device->devType(), QInternal::Image);
    const QImage* image = static_cast<QImage*>(device);
    ASSERT_GE(image->sizeInBytes(), 3000 * 3200 * 4);

    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // mincore needs an address at the start of a page, so the low bits are cleared: with pages of
    // 4096 bytes 0x12345 becomes 0x12000.
    const uintptr_t from = reinterpret_cast<uintptr_t>(image->constBits()) & ~(page - 1);
    const uintptr_t to =
        reinterpret_cast<uintptr_t>(image->constBits()) + static_cast<uintptr_t>(image->sizeInBytes());
    // One byte per page, rounded up so that a partly used last page counts too: 10000 bytes with
    // pages of 4096 need 3.
    std::vector<unsigned char> resident((to - from + page - 1) / page);
    auto residentPages = [&] {
        // If the query fails, no page counts as resident, so the test fails after the wait and
        // does not pass by accident.
        if (mincore(reinterpret_cast<void*>(from), to - from, resident.data()) != 0) return size_t{0};
        size_t n = 0;
        // Only the lowest bit of each byte says whether the page is in memory; the others are not
        // to be relied on.
        for (unsigned char r : resident) n += r & 1;
        return n;
    };
    // The pages may still be on their way when ShowWindow returns, so they are polled for up to
    // ten seconds. Sleeping handles no events, so no paint slips in meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (residentPages() < resident.size() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(residentPages(), resident.size());
    ShowWindow(top.HWindow, SW_HIDE);
}

// ---------------------------------------------------------------------------------------------
// The menu bar

// A popup's items are made as it opens: it shows the state of the moment, a change made while it
// is closed as well as one made while it is open.
TEST_F(MainWin, APopupShowsTheCheckMarksAndGreyingOfTheMomentItOpens) {
    start();
    QMenu* action = popupTitled(win->HWindow, "  &Action");
    ASSERT_NE(action, nullptr);
    auto item = [action](const char* text) -> QAction* {
        for (QAction* a : action->actions())
            if (a->text() == QString::fromLatin1(text)) return a;
        return nullptr;
    };
    const char* command = "&Command Mode\tEsc";
    const char* insert = "&Insert Mode\ti";
    HMENU menu = GetSubMenu(GetMenu(win->HWindow), 2);

    win->indicate_mode(MODE_INSERT);
    EnableMenuItem(menu, CM_SPLIT_CHUNK, MF_BYCOMMAND | MF_GRAYED);
    action->popup(QPoint(0, 0));
    PumpMessages();
    ASSERT_TRUE(action->isVisible());
    ASSERT_NE(item(insert), nullptr);
    EXPECT_TRUE(item(insert)->isChecked());
    EXPECT_FALSE(item(command)->isChecked());
    ASSERT_NE(item("&Split Current Chunk"), nullptr);
    EXPECT_FALSE(item("&Split Current Chunk")->isEnabled());

    win->indicate_mode(MODE_COMMAND);
    EXPECT_TRUE(item(command)->isChecked());
    EXPECT_FALSE(item(insert)->isChecked());
    action->hide();
    EnableMenuItem(menu, CM_SPLIT_CHUNK, MF_BYCOMMAND | MF_ENABLED);
    action->popup(QPoint(0, 0));
    PumpMessages();
    EXPECT_TRUE(item("&Split Current Chunk")->isEnabled());
    action->hide();
}

TEST_F(MainWin, MenuBarHoldsTheItemsInOrder) {
    start();
    HMENU bar = GetMenu(win->HWindow);
    struct Popup {
        const char* title;
        std::vector<std::pair<int, const char*>> items;  // id 0: separator
    };
    // The texts are compared letter by letter, with their leading blanks, their ampersands for the
    // access keys and the tab before the key shown at the right.
    const std::vector<Popup> popups = {
        {"  &File",
         {{101, " &New File...    \t:e"},
          {102, " &Open File...\t:e"},
          {103, " &Save   \t:w"},
          {104, " S&ave As...\t:w"},
          {128, " &Print..."},
          {0, ""},
          {105, " E&xit\t:q"},
          {0, ""}}},
        {" &Edit",
         {{106, "&Undo\tu"},
          {0, ""},
          {108, "&Copy Selection\tyy"},
          {109, "&Paste\tp"},
          {107, "Cu&t Selection\tdd"},
          {0, ""},
          {112, "Foreward &Search...\t/"},
          {113, "&Backward Search...\t?"},
          {114, "&Next Search\tn"},
          {115, "P&revious Search\tN"},
          {0, ""},
          {127, "Search &and Replace\t:g"},
          {0, ""}}},
        {"  &Action",
         {{110, "&Command Mode\tEsc"},
          {111, "&Insert Mode\ti"},
          {0, ""},
          {123, "&Next Chunk"},
          {124, "&Previous Chunk"},
          {125, "&Goto Chunk..."},
          {0, ""},
          {130, "&Top of Chunk\t^Home"},
          {131, "&Bottom of Chunk\t^End"},
          {126, "&Split Current Chunk"},
          {129, "&Remove Current Chunk"},
          {0, ""}}},
        {" &Options",
         {{116, "&Font...\tF"},
          {117, "&Colors..."},
          {118, "&Settings...\t:s"},
          {0, ""},
          {119, "C&lear buffers"},
          {132, "&Diagnostics"},
          {0, ""}}},
        {" &Help", {{120, "&Contents...\tF1"}, {121, "&Index..."}, {122, "&About OXE..."}, {0, ""}}},
    };
    ASSERT_EQ(GetMenuItemCount(bar), static_cast<int>(popups.size()));
    char buf[80];
    for (size_t p = 0; p < popups.size(); ++p) {
        SCOPED_TRACE(popups[p].title);
        GetMenuString(bar, static_cast<UINT>(p), buf, sizeof buf, MF_BYPOSITION);
        EXPECT_STREQ(buf, popups[p].title);
        HMENU sub = GetSubMenu(bar, static_cast<int>(p));
        ASSERT_NE(sub, nullptr);
        // The numbers must match before the items are walked through by position, or the loop
        // would run past one of the lists.
        ASSERT_EQ(GetMenuItemCount(sub), static_cast<int>(popups[p].items.size()));
        for (size_t i = 0; i < popups[p].items.size(); ++i) {
            int id = popups[p].items[i].first;
            EXPECT_EQ(GetMenuItemID(sub, static_cast<int>(i)), static_cast<UINT>(id)) << i;
            UINT state = GetMenuState(sub, static_cast<UINT>(i), MF_BYPOSITION);
            if (id == 0) {
                EXPECT_TRUE(state & MF_SEPARATOR) << i;
                // A separator has no text and no check mark to compare.
                continue;
            }
            GetMenuString(sub, static_cast<UINT>(i), buf, sizeof buf, MF_BYPOSITION);
            EXPECT_STREQ(buf, popups[p].items[i].second);
            // The program starts in command mode, so of all items in the bar that one alone
            // carries a check mark.
            EXPECT_EQ((state & MF_CHECKED) != 0, id == CM_COMMAND_MODE) << id;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Status canvases

TEST_F(MainWin, CanvasMeasurements) {
    start();
    d_canvas* c = win->chunk_canvas;
    // Without a text only the margins remain, 14 pixels in all, the same as for an empty string.
    EXPECT_EQ(c->DesiredWidth(nullptr), 14);
    HDC dc = GetDC(c->HWindow);
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    // GetTextExtent packs the width into the low word and the height into the high word; 7 is the
    // length of "Command".
    int width = LOWORD(GetTextExtent(dc, "Command", 7));
    ReleaseDC(c->HWindow, dc);
    ASSERT_GT(tm.tmHeight, 0);
    // Besides the font's height and both leadings, 7 pixels are added for the frame and rings
    // around the text.
    EXPECT_EQ(c->DesiredHeight(), tm.tmHeight + tm.tmExternalLeading + tm.tmInternalLeading + 7);
    EXPECT_EQ(c->DesiredWidth("Command"), width + 14);
    EXPECT_EQ(c->DesiredWidth(""), 14);
    // The mode canvas is wide enough for both of its texts.
    EXPECT_GE(win->mode_canvas->DesiredWidth("Command"), win->mode_canvas->DesiredWidth("Insert"));
}

TEST_F(MainWin, CanvasStartsAtItsInitialPlace) {
    start();
    // The canvas is only constructed and not created as a window, so these are the values that a
    // later creation would start from.
    d_canvas c(nullptr, 0);
    EXPECT_EQ(c.Attr.X, 10);
    EXPECT_EQ(c.Attr.Y, 10);
    EXPECT_EQ(c.Attr.W, 100);
    EXPECT_EQ(c.Attr.H, 26);
    EXPECT_TRUE(c.Attr.Style & WS_CHILD);
    EXPECT_STREQ(c.GetClassName(), "D_Canvas");
    EXPECT_EQ(c.GetText(), nullptr);
    EXPECT_EQ(c.text_len, 0);
    EXPECT_EQ(c.mono, 0);
    d_canvas flat(nullptr, 1);
    EXPECT_EQ(flat.mono, 1);
}

TEST_F(MainWin, SetMonoReturnsThePreviousValueAndRepaintsOnlyOnAChange) {
    start();
    d_canvas* c = win->mode_canvas;
    // Paints left over from the start are handled before counting begins, otherwise they would be
    // taken for repaints by SetMono.
    PumpMessages();
    PaintCounter counter(widget(c->HWindow));
    ASSERT_EQ(c->mono, 0);

    EXPECT_EQ(c->SetMono(0), 0);
    // 2 and -1 are not valid settings. They change nothing, and the call still returns the value
    // in force.
    EXPECT_EQ(c->SetMono(2), 0);
    EXPECT_EQ(c->SetMono(-1), 0);
    PumpMessages();
    EXPECT_EQ(c->mono, 0);
    EXPECT_EQ(counter.paints, 0);

    EXPECT_EQ(c->SetMono(1), 0);
    EXPECT_EQ(c->mono, 1);
    PumpMessages();
    // At least one paint is expected and not exactly one, since the number of paint events for one
    // change is up to Qt.
    EXPECT_GE(counter.paints, 1);

    counter.paints = 0;
    EXPECT_EQ(c->SetMono(1), 1);
    // Once mono is 1, an invalid value must not switch it back to 0 either.
    EXPECT_EQ(c->SetMono(2), 1);
    PumpMessages();
    EXPECT_EQ(c->mono, 1);
    EXPECT_EQ(counter.paints, 0);

    EXPECT_EQ(c->SetMono(0), 1);
    EXPECT_EQ(c->mono, 0);
}

TEST_F(MainWin, SetTextReplacesTheTextWithoutLeftovers) {
    start();
    d_canvas* c = win->mode_canvas;
    c->SetText(nullptr);
    // The image of the empty canvas is the reference for the clearing further down.
    QImage blank = render(c);
    c->SetText("Insert");
    QImage insert = render(c);
    EXPECT_NE(insert, blank);

    c->SetText("Command");
    EXPECT_STREQ(c->GetText(), "Command");
    EXPECT_EQ(c->text_len, 7);
    // Going from the longer to the shorter text is the hard case: a "d" left over from "Command"
    // would make the image differ from the first rendering of "Insert".
    c->SetText("Insert");
    c->SetText("Insert");
    EXPECT_STREQ(c->GetText(), "Insert");
    EXPECT_EQ(c->text_len, 6);
    EXPECT_EQ(render(c), insert);

    c->SetText(nullptr);
    EXPECT_EQ(c->GetText(), nullptr);
    // Setting null must remove the letters from the screen too, not just the stored text.
    EXPECT_EQ(render(c), blank);

    // The canvas keeps its own copy.
    char buf[] = "Command";
    c->SetText(buf);
    // Changing the caller's buffer after the call must not reach the canvas, as it would if only
    // the pointer were kept.
    buf[0] = 'X';
    EXPECT_STREQ(c->GetText(), "Command");
}

// The bevel: a black frame, then a raised ring, a flat ring and a sunken ring, in the desktop's
// button colours (face, highlight and shadow), light or dark.
void expectBeveledPanel(d_canvas* c) {
    c->SetText(nullptr);
    QImage img = render(c);
    int w = img.width(), h = img.height();
    ASSERT_GT(w, 20);
    ASSERT_GE(h, 12);
    auto at = [&](int x, int y) { return hex(img.pixel(x, y)); };
    auto sys = [](int index) {
        COLORREF c = GetSysColor(index);
        return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
    };
    const QRgb highlight = sys(COLOR_BTNHIGHLIGHT), face = sys(COLOR_BTNFACE), shadow = sys(COLOR_BTNSHADOW);
    ASSERT_NE(highlight, face);
    ASSERT_NE(shadow, face);
    int mx = w / 2, my = h / 2;
    // Frame.
    for (QPoint p : {QPoint(0, 0), QPoint(mx, 0), QPoint(0, my), QPoint(w - 1, my), QPoint(mx, h - 1),
                     QPoint(w - 1, h - 1)})
        EXPECT_EQ(at(p.x(), p.y()), hex(kBlack)) << p.x() << "," << p.y();
    // Ring 1: highlighted top and left, shadowed bottom and right.
    EXPECT_EQ(at(mx, 1), hex(highlight));
    EXPECT_EQ(at(1, my), hex(highlight));
    EXPECT_EQ(at(1, 1), hex(highlight));
    EXPECT_EQ(at(mx, h - 2), hex(shadow));
    EXPECT_EQ(at(w - 2, my), hex(shadow));
    EXPECT_EQ(at(1, h - 2), hex(shadow));    // the bottom edge starts at the left
    EXPECT_EQ(at(w - 2, 1), hex(shadow));    // the top edge stops short of the right edge
    EXPECT_EQ(at(w - 2, h - 2), hex(face));  // no line reaches the last corner
    // Ring 2: the face all round.
    for (QPoint p : {QPoint(mx, 2), QPoint(2, my), QPoint(mx, h - 3), QPoint(w - 3, my)})
        EXPECT_EQ(at(p.x(), p.y()), hex(face)) << p.x() << "," << p.y();
    // Ring 3: shadowed top and left, highlighted bottom and right.
    EXPECT_EQ(at(mx, 3), hex(shadow));
    EXPECT_EQ(at(3, my), hex(shadow));
    EXPECT_EQ(at(mx, h - 4), hex(highlight));
    EXPECT_EQ(at(w - 4, my), hex(highlight));
    // Inside: the face.
    EXPECT_EQ(at(mx, my), hex(face));
    EXPECT_EQ(at(4, 4), hex(face));
}

TEST_F(MainWin, CanvasIsDrawnAsARaisedBeveledPanel) {
    start();
    expectBeveledPanel(win->chunk_canvas);
}

// Under a dark palette the status row is dark as the menus are, its text light.
TEST_F(MainWin, CanvasFollowsADarkPalette) {
    const QPalette was = QApplication::palette();
    QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    QApplication::setPalette(dark);
    start();
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(0x35, 0x35, 0x35));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0xee, 0xee, 0xee));
    expectBeveledPanel(win->chunk_canvas);
    d_canvas* c = win->mode_canvas;
    c->SetText("Command");
    QImage img = render(c);
    int light = 0;
    for (int y = 4; y < img.height() - 4; ++y)
        for (int x = 4; x < img.width() - 4; ++x)
            if (QColor(img.pixel(x, y)).value() > 0xc0) ++light;
    EXPECT_GT(light, 10);  // the text
    EXPECT_LT(QColor(img.pixel(img.width() / 2, 4)).value(), 0x60);
    QApplication::setPalette(was);
}

TEST_F(MainWin, MonoCanvasIsFlatBlackOnWhite) {
    // The option reaches both canvases during the start, so they are checked before anything is
    // drawn.
    start("-m");
    d_canvas* c = win->chunk_canvas;
    ASSERT_EQ(c->mono, 1);
    ASSERT_EQ(win->mode_canvas->mono, 1);
    c->SetText(nullptr);
    QImage img = render(c);
    int w = img.width(), h = img.height();
    int mx = w / 2, my = h / 2;
    EXPECT_EQ(hex(img.pixel(0, 0)), hex(kBlack));
    EXPECT_EQ(hex(img.pixel(w - 1, h - 1)), hex(kBlack));
    // These points are where the rings would be drawn in the beveled look; in mono they all have
    // to be plain background.
    for (QPoint p : {QPoint(1, 1), QPoint(mx, 1), QPoint(mx, h - 2), QPoint(w - 2, my), QPoint(mx, 3),
                     QPoint(3, my), QPoint(w - 4, my), QPoint(mx, my)})
        EXPECT_EQ(hex(img.pixel(p)), hex(kWhite)) << p.x() << "," << p.y();
}

// The text stands at (6, 4) in black, inside the rings.
TEST_F(MainWin, CanvasTextIsDrawnInsideTheBevel) {
    start();
    d_canvas* c = win->mode_canvas;
    c->SetText("Command");
    QImage img = render(c);
    int w = img.width(), h = img.height();
    // The bounds start inside out, so the first dark pixel sets all four of them. If none is
    // found, bottom stays at -1 and the check after the loop reports it.
    int top = h, bottom = -1, left = w, right = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            QColor px(img.pixel(x, y));
            // The outer frame is black as well and is left out by position. The limit of 0x40
            // leaves out the dark ring, whose value is 0x7F, and the grey fill.
            if (x > 0 && y > 0 && x < w - 1 && y < h - 1 && px.value() < 0x40) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    ASSERT_GE(bottom, 0) << "no text drawn";
    EXPECT_GE(left, 6);
    // A letter may begin a little to the right of its origin, so up to two pixels beyond 6 are
    // accepted.
    EXPECT_LE(left, 8);
    EXPECT_GE(top, 4);
    // Row h - 4 belongs to the innermost ring, so the text has to end above it; the same holds for
    // the columns at the right.
    EXPECT_LT(bottom, h - 4);
    EXPECT_LT(right, w - 4);
}

TEST_F(MainWin, FrameArrowDrawsTwoEdgesWithoutTheirEndPoints) {
    start();
    QImage img(10, 8, QImage::Format_RGB32);
    struct Case {
        // 0 draws the top and left edges, 1 the bottom and right ones, and other values draw
        // nothing.
        int which;
        std::vector<QPoint> on;
    } cases[] = {
        {0, {{1, 1}, {7, 1}, {1, 5}}},
        {1, {{1, 6}, {7, 6}, {8, 1}, {8, 5}}},
        {2, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        // The image is used again for each case, so the edges of the one before have to be wiped
        // out.
        img.fill(Qt::white);
        {
            QPainter painter(&img);
            HWND canvas = win->chunk_canvas->HWindow;
            // With a painter set on the handle, BeginPaint gives a context that draws into this
            // image, so single pixels can be counted.
            canvas->painter = &painter;
            PAINTSTRUCT ps{};
            HDC dc = BeginPaint(canvas, &ps);
            ASSERT_NE(dc, nullptr);
            HPEN pen = CreatePen(PS_SOLID, 1, 0x000000);
            HGDIOBJ old = SelectObject(dc, pen);
            RECT r{1, 1, 9, 7};
            FrameArrow(dc, &r, c.which);
            // The old pen is selected back before the new one is deleted, since a pen must not be
            // deleted while a context still uses it.
            SelectObject(dc, old);
            DeleteObject(pen);
            EndPaint(canvas, &ps);
            // The painter ends with this scope, so the handle must not go on pointing at it.
            canvas->painter = nullptr;
        }
        // Counting the black pixels finds stray ones that the list of expected points would miss.
        int black = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == kBlack) ++black;
        for (const QPoint& p : c.on) EXPECT_EQ(hex(img.pixel(p)), hex(kBlack)) << p.x() << "," << p.y();
        // The rectangle is (1,1)-(9,7): the edges run to x 8 and y 6, not including them.
        if (c.which == 0) {
            // The two edges share the corner (1, 1), which must be counted once: 7 + 5 - 1 = 11.
            EXPECT_EQ(black, 7 + 5 - 1);  // (1..7, 1) and (1, 1..5)
            EXPECT_EQ(img.pixel(8, 1), kWhite);
            EXPECT_EQ(img.pixel(1, 6), kWhite);
        } else if (c.which == 1) {
            EXPECT_EQ(black, 7 + 5);  // (1..7, 6) and (8, 1..5)
            // Here the edges stop short of each other, so the corner (8, 6) stays white and
            // nothing is subtracted from 12.
            EXPECT_EQ(img.pixel(8, 6), kWhite);
            EXPECT_EQ(img.pixel(0, 6), kWhite);
        } else {
            EXPECT_EQ(black, 0);
        }
    }
}

}  // namespace
