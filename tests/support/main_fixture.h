// Builds the whole main window with its editor, on the offscreen platform, with a scripted
// user; tests type into it as a user does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "editor/editor.h"
#include "platform/interaction.h"
#include "support/files.h"

// A scripted user that also notes whether the wait cursor showed while a box was up.
class DepthAtBox : public ScriptedInteraction {
public:
    int messageBox(HWND owner, const char* text, const char* title, UINT style) override {
        depths.push_back(waitDepth);
        return ScriptedInteraction::messageBox(owner, text, title, style);
    }
    std::vector<int> depths;
};

class MainWindowFixture : public ::testing::Test {
protected:
    // Every test has a folder of its own that holds its settings; the failures a test asked of
    // the memory blocks, strings and named buffers end with it.
    void SetUp() override;
    void TearDown() override;

    // Starts the program with this command line (the default start has none), its arguments
    // split at spaces as a shell would split an unquoted line.
    void start(const std::string& commandLine = "");
    // Starts the program with these arguments, one token each (as a shell passes "a b.txt").
    void startArgs(const std::vector<std::string>& arguments);

    // Typing. Upper-case letters are typed with Shift held, as on a keyboard. In a UTF-8 text a
    // UTF-8 sequence of keys is typed as its one character.
    void type(const std::string& keys);
    void typeChar(int ch, bool shift = false);
    void escape() { typeChar(27); }
    void ctrl(char letter) { typeChar(letter & 0x1F); }
    void key(int virtualKey, bool shift = false);  // key-down and key-up
    void capsLock(bool on);
    void menu(int id);  // chooses a menu item

    // The text with "|" marking the caret, or "[...]" marking a selection.
    void setText(const std::string& marked);
    std::string text();
    std::string marked();  // the text with the caret or selection marked as above
    int caret();

    // What the main window shows: its caption and the chunk indicator ("" when blank).
    std::string caption();
    std::string chunkIndicator();
    // Opens the file as the Open dialog does.
    void openFile(const std::string& path, int readOnly = 0);
    // Opens the Search & Replace dialog filled for a replace-all from the caret without asking;
    // beginReplace presses its Begin button as a user does.
    HWND openReplaceAll(const char* search, const char* replacement);
    void beginReplace(HWND dialog);

    // Box i of the scripted user, with its text, title and style.
    void expectBox(size_t i, const std::string& text, const std::string& title, UINT style);
    // Everything asked ended, and the wait cursor is back as it was.
    void expectCursorBalanced();

    // A file in the test's own temporary directory.
    std::string tempPath(const std::string& name);
    std::string writeFile(const std::string& name, const std::string& bytes);
    // The initialization file the program reads at its start.
    void writeIni(const std::string& text);
    std::string iniText();  // as the running program's file holds it now

    ScriptedInteraction* ui = nullptr;
    TMyApp* app = nullptr;
    medit_win* win = nullptr;
    medit* ed = nullptr;
    std::string dir;

private:
    std::unique_ptr<TempDir> temp_;  // made anew by each SetUp
    std::string line_;
};
