/*
 * Runs each test in a freshly started program and puts the state that a key's effect can depend
 * on, such as the clipboard, the clock and the last vertical move, at fixed values. Texts come in
 * with "\n", go to the base class as CR LF, and are turned back before a check compares them. The
 * line helpers pass -1 to ask the editor about the caret's own line.
 */
#include "support/editor_fixture.h"

#include "editor/growable_string.h"
#include "editor/motions.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "support/text_lines.h"

void EditorFixture::SetUp() {
    MainWindowFixture::SetUp();
    start();
    ASSERT_NE(ed, nullptr);
    ClipboardSetText("");
    clock_test::useManualClock(1000000);
    ed->last_vertical_move = 0;
    ed->search_direction = 1;
}

void EditorFixture::TearDown() {
    clock_test::useRealClock();
    MainWindowFixture::TearDown();
}

void EditorFixture::set(const std::string& marked_text) { setText(crlf(marked_text)); }

std::string EditorFixture::shown() { return lf(marked()); }

void EditorFixture::keys(const std::string& k) {
    for (unsigned char c : k) {
        // The stopped clock would give two vertical moves the same time, and the second could then
        // keep the first one's column.
        if (c == 'j' || c == 'k') clock_test::advance(5000);
        typeChar(c, c >= 'A' && c <= 'Z');
    }
}

void EditorFixture::expectKeys(const KeyCase& row) {
    set(row.before);
    type(row.keys);
    EXPECT_EQ(shown(), row.after);
    EXPECT_EQ(ed->insert_mode, row.mode);
    EXPECT_EQ(ui->beeps, row.beeps);
    EXPECT_TRUE(ui->boxes.empty());
}

int EditorFixture::line() { return ed->GetLineFromPos(-1); }

int EditorFixture::column() { return caret() - ed->GetLineIndex(-1); }

std::string EditorFixture::lineText() {
    int start = ed->GetLineIndex(-1);
    return text().substr(static_cast<size_t>(start), static_cast<size_t>(ed->GetLineLength(-1)));
}

void EditorFixture::caretToLine(int n) {
    int p = ed->GetLineIndex(n);
    ed->SetSelection(p, p);
}

void EditorFixture::caretToLastLine() { caretToLine(ed->GetNumLines() - 1); }

std::string EditorFixture::recorded() { return lf(ed->last_change.insert_text->get_string()); }
