// The keyboard diagnostics window: its layout, the seven steps, wrong keys, the closing
// question and the key codes stored in the editor and the initialization file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "editor/editor.h"
#include "platform/drawing.h"
#include "platform/interaction.h"
#include "platform/window.h"
#include "platform/window_handle.h"
#include "settings/key_diagnostics.h"
#include "support/main_fixture.h"

namespace {

// Front parts of the texts the window shows as it walks through its keys. Each step ends in one of
// three ways: the right key is learnt, a first wrong key asks again, and a second one skips to the
// next key. A test appends the name of the key now asked for, so learning Backspace shows
// kProcessed followed by "Return". The & stays in the text that GetWindowText() returns and so is
// part of the strings.
const char kProcessed[] = "Keystroke processed   Now press &";
const char kRetry[] = "Keystroke mismatch   Retry   Please press &";
const char kSkipped[] = "Keystroke mismatch again   Skipping to next   Please press &";
const char kSaveQuestion[] = "Save values to .ini file?";

// Key data words of the kind a keyboard gives; some with the state bits set, one negative.
const LONG kData[KC_COUNT] = {
    0x000E0001, 0x001C0001, 0x40390001, 0x014D0001, 0x014B0001, static_cast<LONG>(0xC1470001u), 0x014F0001};

// Opens the window from the editor and feeds it keystrokes as messages. No pointer to the window
// is kept: it closes itself after the last key, so each helper looks it up again through find(),
// and null means that it has closed.
class Diag : public MainWindowFixture {
protected:
    diag_win* open() {
        // Starts the editor only when there is none yet. A test can therefore write its settings
        // file first, or open the window a second time in the same run.
        if (!ed) start();
        EXPECT_EQ(ed->dialog_diag(), 1);
        return find();
    }
    diag_win* find() {
        // The window is a child object of the editor, though on screen it is kept above the main
        // window.
        for (TWindowsObject* o : ed->Children())
            if (auto* d = dynamic_cast<diag_win*>(o)) return d;
        return nullptr;
    }
    // The default data word serves keystrokes whose value is not checked, wrong ones above all.
    void chr(int ch, LONG data = 0x001E0001) {
        diag_win* d = find();
        ASSERT_NE(d, nullptr);
        SendMessage(d->HWindow, WM_CHAR, static_cast<UINT>(ch), data);
    }
    void down(int vk, LONG data = 0x001E0001) {
        diag_win* d = find();
        ASSERT_NE(d, nullptr);
        SendMessage(d->HWindow, WM_KEYDOWN, static_cast<UINT>(vk), data);
    }
    // The text the window shows now.
    std::string shown() {
        diag_win* d = find();
        // A text the window itself does not use, so a comparison after an early close fails
        // readably instead of crashing.
        if (!d) return "(closed)";
        char buf[200];
        GetWindowText(d->instruction->HWindow, buf, sizeof buf);
        // The window keeps its text in a buffer as well; both have to agree at every look.
        EXPECT_STREQ(buf, d->text);
        return buf;
    }
    // Returns a copy, so a list taken before the keys are pressed can be compared with one taken
    // afterwards.
    std::vector<LONG> keyCodes() { return std::vector<LONG>(ed->key_codes, ed->key_codes + KC_COUNT); }
    // The owner is a handle the caller saved while the window was open. It is only compared, so it
    // may belong to a window that is gone.
    void expectSaveQuestion(size_t i, HWND owner) {
        ASSERT_LT(i, ui->boxes.size());
        EXPECT_EQ(ui->boxes[i].text, kSaveQuestion);
        EXPECT_EQ(ui->boxes[i].title, "Message");
        EXPECT_EQ(ui->boxes[i].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
        EXPECT_EQ(ui->boxes[i].owner, owner);
    }
    // Presses key i of the seven, in its own kind of keystroke, with its data word.
    void pressKey(int i) {
        // In the order of the steps, and so of kData and the stored codes. The first three are
        // character codes sent as WM_CHAR; the arrows, Home and End yield no character and are
        // sent as WM_KEYDOWN.
        const int keys[KC_COUNT] = {8, 13, 32, VK_RIGHT, VK_LEFT, VK_HOME, VK_END};
        if (i < 3)
            chr(keys[i], kData[i]);
        else
            down(keys[i], kData[i]);
    }
    // Presses the first n of the seven keys.
    void pressKeys(int n = KC_COUNT) {
        for (int i = 0; i < n; ++i) pressKey(i);
    }
};

int screenCharWidth() {
    // A null window means the whole screen. The window's width is built from this average
    // character width, so the test measures it instead of fixing a number.
    HDC dc = GetDC(nullptr);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    // Each GetDC() needs its ReleaseDC() with the same window argument.
    ReleaseDC(nullptr, dc);
    return tm.tmAveCharWidth;
}

TEST_F(Diag, OpensAsAWindowOfItsOwnAboveTheEditor) {
    start();
    // Queued before the window is opened, since the question comes in the middle of the WM_CLOSE
    // sent at the end.
    ui->answer(IDNO);
    menu(CM_DIAG);
    diag_win* d = find();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(IsWindow(d->HWindow));
    EXPECT_TRUE(d->HWindow->topLevel);
    EXPECT_TRUE(IsWindowVisible(d->HWindow));
    EXPECT_EQ(d->editor, ed);
    EXPECT_EQ(d->Attr.Style & (WS_POPUP | WS_CAPTION | WS_SYSMENU),
              static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU));
    char title[100];
    GetWindowText(d->HWindow, title, sizeof title);
    EXPECT_STREQ(title, "OXE Keyboard Diagnostics");
    // Kept above the main window.
    EXPECT_EQ(platform::widgetOf(d->HWindow)->parentWidget(), platform::widgetOf(win->HWindow));

    const int avg = screenCharWidth();
    RECT r;
    GetWindowRect(d->HWindow, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 100);
    // With an average width of 8, the window is 80 * 8 + 55 = 695 wide and the label 80 * 8 + 25 =
    // 665.
    EXPECT_EQ(r.right - r.left, 80 * avg + 55);
    EXPECT_EQ(r.bottom - r.top, 355);
    QWidget* label = platform::widgetOf(d->instruction->HWindow);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry(), QRect(10, 40, 80 * avg + 25, 24));
    // Room enough for the longest text: the 60 characters of kSkipped and the 11 of "Right arrow"
    // make 71.
    EXPECT_EQ(d->instruction->TextLen, 100u);

    EXPECT_EQ(shown(), "Please press &Backspace");
    EXPECT_EQ(d->step, 0);
    EXPECT_EQ(d->mismatch, 0);
    EXPECT_EQ(d->done, 0);
    for (LONG c : d->codes) EXPECT_EQ(c, 0);
    // Its own copy of the file's path.
    ASSERT_NE(d->ini_path, nullptr);
    EXPECT_STREQ(d->ini_path, win->ini_path);
    // Equal text at a different address: the window must not share the main window's buffer,
    // because each of them releases its own.
    EXPECT_NE(d->ini_path, win->ini_path);
    EXPECT_TRUE(ui->boxes.empty());

    // The close box asks the question and the window goes.
    SendMessage(d->HWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(find(), nullptr);
    ASSERT_EQ(ui->boxes.size(), 1u);
}

TEST_F(Diag, SevenKeysInOrderAreLearntAndStored) {
    // Written before open(), which starts the editor. The word DEFAULT must later give way to a
    // number.
    writeIni("[Key Codes]\nEnd key=DEFAULT\n");
    open();
    // Saved now, as the object can no longer be asked for its handle once the last key has closed
    // it.
    HWND w = find()->HWindow;
    std::vector<std::string> texts;
    ui->answer(IDYES);
    // Stops one key short, because the seventh closes the window and there would be no text left
    // to read.
    for (int i = 0; i < 6; ++i) {
        pressKey(i);
        texts.push_back(shown());
    }
    ASSERT_TRUE(ui->boxes.empty());
    diag_win* d = find();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->step, 6);
    // The codes are checked before the last key for the same reason: they live in the window
    // object.
    EXPECT_EQ(std::vector<LONG>(d->codes, d->codes + 6), std::vector<LONG>(kData, kData + 6));
    pressKey(6);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         std::string(kProcessed) + "Return", std::string(kProcessed) + "Space",
                         std::string(kProcessed) + "Right arrow", std::string(kProcessed) + "Left arrow",
                         std::string(kProcessed) + "Home key", std::string(kProcessed) + "End key"}));

    // The last key closes the window with the question; Yes stores the values.
    EXPECT_EQ(find(), nullptr);
    EXPECT_FALSE(IsWindow(w));
    ASSERT_EQ(ui->boxes.size(), 1u);
    expectSaveQuestion(0, w);
    EXPECT_EQ(keyCodes(), std::vector<LONG>(kData, kData + KC_COUNT));
    std::string t = iniText();
    EXPECT_NE(t.find("[Key Codes]\n"), std::string::npos) << t;
    // The words are written as signed decimals: 0x000E0001 is 14 * 65536 + 1 = 917505, and
    // 0xC1470001 has its top bit set and so becomes -1052311551.
    for (const char* line :
         {"Backspace=917505\n", "Return=1835009\n", "Space=1077477377\n", "Right arrow=21823489\n",
          "Left arrow=21692417\n", "Home key=-1052311551\n", "End key=21954561\n"})
        EXPECT_NE(t.find(line), std::string::npos) << line << t;
    // The old entry has been replaced, not joined by a second one.
    EXPECT_EQ(t.find("DEFAULT"), std::string::npos) << t;
}

TEST_F(Diag, WrongKeysGetASecondTryThenAreSkipped) {
    open();
    chr('x');
    EXPECT_EQ(shown(), std::string(kRetry) + "Backspace");
    // One wrong key raises mismatch and keeps the step. A second one moves the step on, sets
    // mismatch back to 0 and leaves the code at 0, which stands for "not learnt".
    EXPECT_EQ(find()->mismatch, 1);
    EXPECT_EQ(find()->step, 0);
    chr('x');
    EXPECT_EQ(shown(), std::string(kSkipped) + "Return");
    EXPECT_EQ(find()->step, 1);
    EXPECT_EQ(find()->mismatch, 0);
    EXPECT_EQ(find()->codes[0], 0);

    // A wrong try, then the right key: learnt, and the next key starts afresh.
    chr('a');
    EXPECT_EQ(shown(), std::string(kRetry) + "Return");
    chr(13, kData[1]);
    EXPECT_EQ(shown(), std::string(kProcessed) + "Space");
    EXPECT_EQ(find()->codes[1], kData[1]);
    chr('a');
    EXPECT_EQ(shown(), std::string(kRetry) + "Space");
    chr('b');
    EXPECT_EQ(shown(), std::string(kSkipped) + "Right arrow");
    EXPECT_EQ(find()->codes[2], 0);
    EXPECT_EQ(find()->step, 3);

    // From step 3 on the window listens to key-downs, so wrong keys have to be sent that way too.
    down('A');
    EXPECT_EQ(shown(), std::string(kRetry) + "Right arrow");
    // This is the key the next step wants, but it counts only as the second wrong try for Right
    // arrow. It has to be pressed again to be learnt.
    down(VK_LEFT);
    EXPECT_EQ(shown(), std::string(kSkipped) + "Left arrow");
    down(VK_LEFT, kData[4]);
    EXPECT_EQ(shown(), std::string(kProcessed) + "Home key");
    EXPECT_EQ(find()->codes[3], 0);
    EXPECT_EQ(find()->codes[4], kData[4]);
    EXPECT_TRUE(ui->boxes.empty());
}

// Two wrong keys at the last step end the run; End key's value is 0 and the file keeps its own.
TEST_F(Diag, TwoWrongKeysAtTheEndFinish) {
    writeIni("[Key Codes]\nEnd key=12345\nBackspace=DEFAULT\n");
    open();
    // Checked below to be nonzero, so the 0 found in the editor afterwards is a real change.
    const LONG before = ed->key_codes[KC_END];
    ui->answer(IDYES);
    pressKeys(6);
    down(VK_HOME);
    EXPECT_EQ(shown(), std::string(kRetry) + "End key");
    // Taken before the second wrong key, which closes the window.
    HWND w = find()->HWindow;
    down(VK_SHIFT);
    EXPECT_EQ(find(), nullptr);
    ASSERT_EQ(ui->boxes.size(), 1u);
    expectSaveQuestion(0, w);
    // The editor receives the 0 of the skipped key, while zeros are not written to the file. That
    // is why End key=12345 survives there.
    EXPECT_EQ(ed->key_codes[KC_END], 0);
    EXPECT_NE(before, 0);
    std::string t = iniText();
    EXPECT_NE(t.find("End key=12345\n"), std::string::npos) << t;
    EXPECT_NE(t.find("Backspace=917505\n"), std::string::npos) << t;
    EXPECT_NE(t.find("Home key=-1052311551\n"), std::string::npos) << t;
}

// The closing texts, read by the question's owner while the window is still there.
class DiagClosingText : public Diag {
protected:
    // Notes the window's text when the question is asked, the last moment at which the object can
    // still be read, then lets the base class record the box and give the scripted answer.
    struct Reader : ScriptedInteraction {
        std::string lastText;
        int messageBox(HWND owner, const char* text, const char* title, UINT style) override {
            // The cast gives null for a box owned by another kind of window, and the text noted
            // before is then kept.
            if (auto* d = dynamic_cast<diag_win*>(GetObjectPtr(owner))) lastText = d->text;
            return ScriptedInteraction::messageBox(owner, text, title, style);
        }
    };
};

TEST_F(DiagClosingText, FinishingTextsAreShownBeforeTheQuestion) {
    // Exchanged before the first open(), so the start of the editor already runs with the Reader
    // in place.
    delete ui;
    auto* reader = new Reader;
    ui = reader;
    // The second pass uses the same editor with a newly opened window, which begins again at
    // Backspace.
    for (bool wrong : {false, true}) {
        SCOPED_TRACE(wrong);
        open();
        ui->answer(IDNO);
        chr(8);
        chr(13);
        chr(32);
        down(VK_RIGHT);
        down(VK_LEFT);
        down(VK_HOME);
        if (wrong) {
            // Two wrong keys at the last step finish the run just as the right one does, with a
            // different text.
            down('Q');
            down('Q');
        } else {
            down(VK_END);
        }
        EXPECT_EQ(find(), nullptr);
        EXPECT_EQ(reader->lastText,
                  wrong ? "Keystroke mismatch   Done" : "Last keystroke has been processed");
    }
}

TEST_F(Diag, AnswerNoLeavesTheEditorAndTheFile) {
    writeIni("[Key Codes]\nReturn=777\n");
    open();
    const std::vector<LONG> before = keyCodes();
    // Shows that the file's value was really loaded, so an unchanged list later means something.
    EXPECT_EQ(ed->key_codes[KC_RETURN], 777);
    const std::string file = iniText();
    ui->answer(IDNO);
    pressKeys();
    EXPECT_EQ(find(), nullptr);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(keyCodes(), before);
    // The whole file is compared, so merely rewriting it in another form would fail as well.
    EXPECT_EQ(iniText(), file);
}

// Keystrokes of the other kind are ignored; any other key-down in steps 3..6 is a wrong try,
// Shift included.
TEST_F(Diag, OtherKindOfKeystrokeIsIgnored) {
    open();
    // A character key sends a key-down before its WM_CHAR. If the first three steps counted
    // key-downs, a single press of Backspace would already be a wrong try, so even VK_BACK has to
    // be ignored here.
    for (int vk : {VK_RIGHT, VK_LEFT, VK_HOME, VK_END, VK_BACK, VK_SHIFT}) down(vk);
    EXPECT_EQ(shown(), "Please press &Backspace");
    EXPECT_EQ(find()->step, 0);
    EXPECT_EQ(find()->mismatch, 0);
    pressKeys(3);
    const std::string at3 = shown();
    // 39 is also the value of VK_RIGHT, the key wanted now: as a character it must be neither a
    // hit nor a miss.
    for (int ch : {8, 13, 32, int('x'), 39}) chr(ch);
    EXPECT_EQ(shown(), at3);
    EXPECT_EQ(find()->step, 3);
    EXPECT_EQ(find()->mismatch, 0);
    down(VK_SHIFT);
    EXPECT_EQ(shown(), std::string(kRetry) + "Right arrow");
    EXPECT_EQ(find()->mismatch, 1);
    // Key-ups are no keystrokes here.
    SendMessage(find()->HWindow, WM_KEYUP, VK_SHIFT, static_cast<LONG>(0xC02A0001u));
    // Still 1: had the release counted, it would have been the second wrong try and the step would
    // have moved on.
    EXPECT_EQ(find()->mismatch, 1);
    EXPECT_EQ(find()->step, 3);
}

// Closing early asks too; Yes copies every value, unlearnt ones as 0, and writes the learnt.
TEST_F(Diag, ClosingEarlyAsksAndStoresWhatWasLearnt) {
    writeIni("[Key Codes]\nSpace=999\n");
    open();
    pressKeys(2);
    HWND w = find()->HWindow;
    ui->answer(IDYES);
    SendMessage(w, WM_CLOSE, 0, 0);
    EXPECT_EQ(find(), nullptr);
    ASSERT_EQ(ui->boxes.size(), 1u);
    expectSaveQuestion(0, w);
    // The two learnt words and five zeros: the editor's list is replaced as a whole, not merged.
    EXPECT_EQ(keyCodes(), (std::vector<LONG>{kData[0], kData[1], 0, 0, 0, 0, 0}));
    std::string t = iniText();
    EXPECT_NE(t.find("Backspace=917505\n"), std::string::npos) << t;
    EXPECT_NE(t.find("Return=1835009\n"), std::string::npos) << t;
    // Space was not learnt, so its line keeps 999, and a key that had no line, such as Right
    // arrow, does not get one.
    EXPECT_NE(t.find("Space=999\n"), std::string::npos) << t;
    EXPECT_EQ(t.find("Right arrow"), std::string::npos) << t;
}

TEST_F(Diag, FailedWriteIsReported) {
    diag_win* d = open();
    ASSERT_NE(d, nullptr);
    // The directory does not exist, so the file cannot be created.
    const std::string bad = tempPath("no-such-dir/oxe.ini");
    // The path belongs to the window and is released with delete[], so its replacement is made
    // with new[].
    delete[] d->ini_path;
    d->ini_path = new char[bad.size() + 1];
    std::strcpy(d->ini_path, bad.c_str());
    // One learnt code is enough to make a write necessary; with zeros alone write_ini() would not
    // try the file.
    d->codes[0] = 0;
    d->codes[3] = kData[3];
    EXPECT_EQ(d->write_ini(), 0);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Unable to write initialization file:\n   " + bad);
    EXPECT_EQ(ui->boxes[0].title, "Message");
    EXPECT_EQ(ui->boxes[0].style, static_cast<UINT>(MB_OK));
    EXPECT_EQ(ui->boxes[0].owner, d->HWindow);
    // The editor has the values although the write failed: they are handed over first and are not
    // taken back.
    EXPECT_EQ(keyCodes(), (std::vector<LONG>{0, 0, 0, kData[3], 0, 0, 0}));

    // Without a path the values reach the editor only.
    delete[] d->ini_path;
    d->ini_path = nullptr;
    d->codes[0] = kData[0];
    // Fails without a message, as the box count below is still 1.
    EXPECT_EQ(d->write_ini(), 0);
    EXPECT_EQ(ed->key_codes[KC_BACKSPACE], kData[0]);
    EXPECT_EQ(ui->boxes.size(), 1u);

    // Nothing learnt: nothing to write, and that succeeds.
    d->ini_path = new char[bad.size() + 1];
    std::strcpy(d->ini_path, bad.c_str());
    for (LONG& c : d->codes) c = 0;
    // The path is the unusable one again, so success here proves that the file was not touched.
    EXPECT_EQ(d->write_ini(), 1);
    EXPECT_EQ(ui->boxes.size(), 1u);
    // The window is still open, and closing it asks the question; this answer is waiting for that.
    ui->answer(IDNO);
}

// Keys pressed on the window reach it as the keyboard gives them: the data words are those
// the editor uses by default, and Shift alone counts as a key.
TEST_F(Diag, RealKeysReachTheWindow) {
    open();
    // Fetched once, and good for as long as the window is open; press() must not use it after
    // that.
    QWidget* frame = platform::widgetOf(find()->HWindow);
    ASSERT_NE(frame, nullptr);
    auto press = [&](int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(frame, &down);
        // The last key closes the window during the press, so there is no widget left to receive
        // the release.
        if (!find()) return;
        QKeyEvent up(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(frame, &up);
    };
    press(Qt::Key_Backspace, "\b");
    press(Qt::Key_Return, "\r");
    press(Qt::Key_Space, " ");
    press(Qt::Key_Right);
    press(Qt::Key_Left);
    press(Qt::Key_Home);
    // Shift arrives while End is wanted and uses up the first try. End still follows in time and
    // is learnt.
    press(Qt::Key_Shift, QString(), Qt::ShiftModifier);
    EXPECT_EQ(shown(), std::string(kRetry) + "End key");
    ui->answer(IDYES);
    press(Qt::Key_End);
    EXPECT_EQ(find(), nullptr);
    // These are plain words without state bits: Space is 0x00390001 = 3735553 here, where kData
    // has 0x40390001.
    EXPECT_EQ(keyCodes(),
              (std::vector<LONG>{917505, 1835009, 3735553, 21823489, 21692417, 21430273, 21954561}));
}

// Without an application to make it, the window is not made: a beep and a stop message.
TEST(DiagFailure, WindowThatCannotBeMadeIsReported) {
    // The failure depends on there being no application object, so one left behind by another test
    // must stop this one.
    ASSERT_EQ(GetApplicationObject(), nullptr);
    // Declared before the editor and so destroyed after it: boxes raised while the editor goes
    // still have somewhere to land.
    ScriptedInteraction ui;
    medit e(nullptr, ID_EDITOR, "", 0, 0, 200, 100, 0, TRUE);
    EXPECT_EQ(e.dialog_diag(), 0);
    EXPECT_EQ(ui.beeps, 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "Failed to create diagnostics window");
    EXPECT_EQ(ui.boxes[0].title, "System Error");
    EXPECT_EQ(ui.boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONSTOP));
    // The window that could not be made must not stay behind in the editor's list of children.
    EXPECT_TRUE(e.Children().empty());
}

}  // namespace
