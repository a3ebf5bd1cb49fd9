// The main window started, its editor in the command state of a fresh start: the clipboard
// empty, the clock of the vertical moves stopped, no earlier vertical move, searches forward.
// Texts are written with "\n" for CR LF.
#pragma once

#include <string>

#include "support/key_table.h"
#include "support/main_fixture.h"

class EditorFixture : public MainWindowFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The text with "|" for the caret and "[...]" for a selection.
    virtual void set(const std::string& marked_text);
    std::string shown();
    // Types keys as type() does, with a long pause before each j and k: each vertical move
    // takes the caret's own column.
    void keys(const std::string& k);
    // Sets the row's text, types its keys, and checks the text, caret, mode and beeps they
    // leave, without a message box on the way.
    void expectKeys(const KeyCase& row);

    int line();              // of the caret
    int column();            // of the caret in its line
    std::string lineText();  // the caret's line, without its line end
    void caretToLine(int n);
    void caretToLastLine();
    std::string recorded();  // the INSERT-mode recording
};
