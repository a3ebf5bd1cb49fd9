// The Search & Replace dialog: opening and reopening, the settings kept between openings, the
// confirmation sequences, runs without confirmation in the control and across the chunks of a
// split file, stopping a run, and the failures on the way.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/status_canvas.h"
#include "platform/clock.h"
#include "platform/edit_control.h"
#include "platform/global_memory.h"
#include "platform/window.h"
#include "platform/window_handle.h"
#include "search/replace_dialog.h"
#include "support/chunked_text.h"
#include "support/editor_fixture.h"
#include "support/text_lines.h"

namespace {

// These texts are compared in full with the status field, so a change of wording in the dialog
// must be made here too.
const char kAsk[] = "Replace this occurrence?";
const char kDone[] = "Done";
const char kNotFound[] = "Search string not found";
const char kNull[] = "Search string is null";

// The helpers look the dialog up through the main window on each call and keep no pointer of their
// own, so they follow a dialog that is closed and opened again within one test.
class SR : public EditorFixture {
public:
    // Sends the menu command and pumps, then returns whatever dialog the main window holds. With a
    // dialog already open this is that same dialog, so a test that needs a fresh one must close
    // the old one first.
    SRDialog* open() {
        menu(CM_SCH_REPLACE);
        PumpMessages();
        return win->sr_dialog;
    }
    // Null once the dialog has closed. A test that checks the window after closing must save the
    // handle beforehand.
    HWND d() { return win->sr_dialog ? win->sr_dialog->HWindow : nullptr; }
    // Writes to the controls, not to the stored settings, and needs an open dialog. The last two
    // arguments are check states, 0 or 1.
    void fill(const char* search, const char* repl, int from_cursor, int confirm) {
        SetDlgItemText(d(), ID_SR_SEARCH, search);
        SetDlgItemText(d(), ID_SR_REPLACE, repl);
        CheckDlgButton(d(), ID_SR_START, from_cursor);
        CheckDlgButton(d(), ID_SR_CONFIRM, confirm);
    }
    // A click: the button takes the focus, then it is pressed.
    void press(int id) {
        // Looked up once, because the click may close the dialog. A failed assertion here leaves
        // press() but not the test that called it.
        HWND dialog = d();
        ASSERT_NE(dialog, nullptr);
        SetFocus(GetDlgItem(dialog, id));
        ClickDlgButton(dialog, id);
    }
    // B and Y press the same button, whose caption changes from Begin to Yes while an occurrence
    // is shown. A character other than B, Y or N presses Cancel.
    void presses(const std::string& keys) {
        for (char k : keys) press(k == 'B' || k == 'Y' ? ID_SR_BEGIN : k == 'N' ? ID_SR_NO : ID_SR_CANCEL);
    }
    // The text fields hold at most 79 characters, so 128 bytes leave room for the terminator.
    std::string item(int id) {
        char b[128];
        GetDlgItemText(d(), id, b, sizeof b);
        return b;
    }
    std::string status() { return item(ID_SR_STATUS); }
    int defaultButton() { return LOWORD(SendMessage(d(), DM_GETDEFID, 0, 0)); }
    // The ready state also requires that a run has left neither its busy mark nor a stop request
    // behind; a leftover request could otherwise reach into the next run. It reads the dialog
    // directly, so the dialog must be open.
    void expectReady(const std::string& status_text) {
        EXPECT_EQ(win->sr_dialog->state, 0);
        EXPECT_EQ(item(ID_SR_BEGIN), "&Begin");
        EXPECT_EQ(item(ID_SR_NO), "");
        EXPECT_EQ(status(), status_text);
        EXPECT_EQ(win->sr_dialog->busy, 0);
        EXPECT_EQ(win->sr_dialog->stop_requested, 0);
    }
    void expectAwaiting() {
        EXPECT_EQ(win->sr_dialog->state, 1);
        EXPECT_EQ(item(ID_SR_BEGIN), "&Yes");
        EXPECT_EQ(item(ID_SR_NO), "&No");
        EXPECT_EQ(status(), kAsk);
    }
    // A run that ends on any path must restore both the wait cursor and the repainting of the edit
    // control. With updates left off, the control would keep showing old text although its
    // contents are right.
    void expectCursorAndPaintingBack() {
        expectCursorBalanced();
        QWidget* view = platform::widgetOf(ed->HWindow);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->updatesEnabled());
    }
    // Enter typed into the focused field of the dialog.
    void enterIn(int id) {
        // The key goes straight to the widget of the field, so the field's own key handling
        // decides what Enter does. sendEvent returns after the event is handled, and callers can
        // check the result at once.
        QWidget* w = platform::widgetOf(GetDlgItem(d(), id));
        ASSERT_NE(w, nullptr);
        SetFocus(GetDlgItem(d(), id));
        QKeyEvent ev(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(w, &ev);
    }
};

// ---------------------------------------------------------------------------------------------
// The template and the dialog as it opens.

TEST_F(SR, TemplateHasEveryControlWithItsText) {
    const DialogTemplate* t = FindDialogResource("SRDIALOG_M");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->caption, "Search & Replace");
    EXPECT_EQ(t->x, 22);
    EXPECT_EQ(t->y, 31);
    EXPECT_EQ(t->w, 185);
    EXPECT_EQ(t->h, 128);
    // The mask picks out these five bits; further style bits in the template are not compared.
    EXPECT_EQ(t->style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_VISIBLE),
              static_cast<DWORD>(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_VISIBLE));
    // The order of the rows counts, since the loop compares the template item by item. Item 58 is
    // the one row that names a style.
    const DialogItemTemplate expect[] = {
        {DI_STATIC, 1, " &Search for:", 7, 8, 42, 9, 0},
        {DI_EDIT, 51, "", 7, 17, 122, 12, 79},
        {DI_STATIC, 3, "&Replace with:", 7, 32, 53, 9, 0},
        {DI_EDIT, 52, "", 7, 42, 122, 12, 79},
        {DI_CHECKBOX, 53, "S&tart from Cursor", 15, 67, 105, 10, 0},
        {DI_CHECKBOX, 54, "C&onfirm before Replace", 15, 80, 96, 10, 0},
        {DI_DEFBUTTON, 55, "&Begin", 144, 15, 31, 17, 0},
        {DI_BUTTON, 56, "", 144, 38, 31, 17, 0},
        {DI_BUTTON, 57, "&Cancel", 144, 62, 31, 17, 0},
        {DI_EDIT, 58, "", 58, 107, 117, 12, 79, ES_READONLY},
        {DI_FRAME, -1, "", 7, 64, 122, 31, 0},
    };
    size_t n = 0;
    for (const DialogItemTemplate* it = t->items; it->kind != DI_END; ++it, ++n) {
        // Checked before indexing, so a surplus template item ends the test instead of reading
        // past the table. A missing item shows up in the count after the loop.
        ASSERT_LT(n, std::size(expect));
        const DialogItemTemplate& e = expect[n];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(it->kind, e.kind);
        EXPECT_EQ(it->id, e.id);
        EXPECT_STREQ(it->text, e.text);
        EXPECT_EQ(it->x, e.x);
        EXPECT_EQ(it->y, e.y);
        EXPECT_EQ(it->w, e.w);
        EXPECT_EQ(it->h, e.h);
        EXPECT_EQ(it->limit, e.limit);
        EXPECT_EQ(it->style, e.style);
    }
    EXPECT_EQ(n, std::size(expect));
}

TEST_F(SR, OpensReadyWithTheStartSettingsBesideTheMainWindow) {
    // Pins the layout size: a field added to or resized in the settings fails here.
    EXPECT_EQ(sizeof(SRSettings), 164u);
    EXPECT_EQ(win->sr_settings.start_from_cursor, 0);
    EXPECT_EQ(win->sr_settings.confirm, 1);
    SRDialog* dlg = open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->main_window, win);
    EXPECT_STREQ(dlg->GetClassName(), "SRDialog_oxe");
    char title[64];
    GetWindowText(d(), title, sizeof title);
    EXPECT_STREQ(title, "Search & Replace");
    expectReady("");
    EXPECT_EQ(item(ID_SR_CANCEL), "&Cancel");
    EXPECT_EQ(item(ID_SR_SEARCH), "");
    EXPECT_EQ(item(ID_SR_REPLACE), "");
    EXPECT_EQ(IsDlgButtonChecked(d(), ID_SR_START), 0);
    EXPECT_EQ(IsDlgButtonChecked(d(), ID_SR_CONFIRM), 1);
    EXPECT_EQ(defaultButton(), ID_SR_BEGIN);
    EXPECT_EQ(dlg->found_any, 0);
    EXPECT_EQ(dlg->pos, 0);
    EXPECT_EQ(dlg->chunk, 0);
    EXPECT_STREQ(dlg->last_search, "");
    auto* status_line = qobject_cast<QLineEdit*>(platform::widgetOf(GetDlgItem(d(), ID_SR_STATUS)));
    ASSERT_NE(status_line, nullptr);
    EXPECT_TRUE(status_line->isReadOnly());
    // Right edges in line, the dialog's top 4 pixels above the main window's.
    RECT m, r;
    GetWindowRect(win->HWindow, &m);
    GetWindowRect(d(), &r);
    EXPECT_EQ(r.right, m.right);
    EXPECT_EQ(r.top, m.top - 4);
}

TEST_F(SR, ChoosingItAgainShowsTheOpenDialogInsteadOfASecondOne) {
    SRDialog* dlg = open();
    ASSERT_NE(dlg, nullptr);
    HWND h = d();
    // The same pointer must come back in both situations, with the dialog in plain view and with
    // it minimized. In the second the command also has to restore the window.
    EXPECT_EQ(open(), dlg);
    ShowWindow(h, SW_MINIMIZE);
    PumpMessages();
    ASSERT_TRUE(IsIconic(h));
    EXPECT_EQ(open(), dlg);
    EXPECT_EQ(d(), h);
    EXPECT_FALSE(IsIconic(h));
    EXPECT_TRUE(IsWindowVisible(h));
}

TEST_F(SR, SettingsAreKeptBetweenOpenings) {
    struct Way {
        const char* name;
        // The table's functions take the fixture as an argument, so they need no capture.
        std::function<void(SR*)> close;
    } ways[] = {
        {"Cancel button", [](SR* t) { t->press(ID_SR_CANCEL); }},
        {"Escape",
         [](SR* t) {
             TMessage m;
             m.Message = WM_COMMAND;
             m.WParam = IDCANCEL;  // the cancel command from no control
             // Starts at a value other than the expected 0, which shows that handling the message
             // really set the result.
             m.Result = 7;
             SendMessageEx(t->d(), m);
             EXPECT_EQ(m.Result, 0);
         }},
        {"close box", [](SR* t) { SendMessage(t->d(), WM_CLOSE, 0, 0); }},
    };
    int round = 0;
    // The two check boxes get opposite values in each round: 1 and 0 in rounds 0 and 2, 0 and 1 in
    // round 1. Settings stored in each other's place would therefore be noticed.
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        ASSERT_NE(open(), nullptr);
        std::string search = "find " + std::to_string(round), repl = "put " + std::to_string(round);
        fill(search.c_str(), repl.c_str(), round % 2 == 0, round % 2);
        // Saved before closing, because d() returns null afterwards.
        HWND h = d();
        w.close(this);
        EXPECT_EQ(win->sr_dialog, nullptr);
        EXPECT_FALSE(IsWindow(h));
        EXPECT_EQ(win->sr_settings.start_from_cursor, round % 2 == 0 ? 1 : 0);
        EXPECT_EQ(win->sr_settings.confirm, round % 2);
        EXPECT_EQ(std::string(win->sr_settings.search), search);
        EXPECT_EQ(std::string(win->sr_settings.replace), repl);

        SRDialog* again = open();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(item(ID_SR_SEARCH), search);
        EXPECT_EQ(item(ID_SR_REPLACE), repl);
        EXPECT_EQ(IsDlgButtonChecked(d(), ID_SR_START), round % 2 == 0 ? 1 : 0);
        EXPECT_EQ(IsDlgButtonChecked(d(), ID_SR_CONFIRM), round % 2);
        // The texts and check boxes come back, but the status line and the search state start
        // afresh.
        expectReady("");
        press(ID_SR_CANCEL);
        ++round;
    }
}

TEST_F(SR, TheFieldsHoldSeventyNineCharacters) {
    open();
    // Longer than the limit by 11 characters; the field cuts the text even though it is set by the
    // program and not typed.
    std::string longer(90, 'q');
    SetDlgItemText(d(), ID_SR_SEARCH, longer.c_str());
    press(ID_SR_CANCEL);
    EXPECT_EQ(std::string(win->sr_settings.search), std::string(79, 'q'));
}

// ---------------------------------------------------------------------------------------------
// With confirmation, in a file that is not split.

struct ConfirmCase {
    const char* keys;  // B Begin, Y Yes, N No
    // In these texts | marks the cursor and [ ] enclose the selection.
    const char* expect;
    // Selects which set of checks runs; when true, the status below is not looked at.
    bool awaiting;
    const char* status;  // when ready again
};

// For BYN, Begin selects the first foo, Yes turns it into X and selects the second, and No leaves
// that one and selects the third: X bar foo baz [foo]. BNNN also ends with Done, because Done
// means that occurrences were found, not that one was replaced.
const ConfirmCase kConfirm[] = {
    {"B", "[foo] bar foo baz foo", true, ""},
    {"BY", "X bar [foo] baz foo", true, ""},
    {"BN", "foo bar [foo] baz foo", true, ""},
    {"BYN", "X bar foo baz [foo]", true, ""},
    {"BYNY", "X bar foo baz X|", false, kDone},
    {"BNNN", "foo bar foo baz foo|", false, kDone},
    {"BYYY", "X bar X baz X|", false, kDone},
    {"BNNY", "foo bar foo baz X|", false, kDone},
    // No does nothing while no occurrence is shown.
    {"N", "|foo bar foo baz foo", false, ""},
};

TEST_F(SR, ConfirmationSequences) {
    for (const ConfirmCase& c : kConfirm) {
        SCOPED_TRACE(c.keys);
        set("|foo bar foo baz foo");
        open();
        fill("foo", "X", 0, 1);
        presses(c.keys);
        EXPECT_EQ(shown(), c.expect);
        if (c.awaiting) {
            expectAwaiting();
        } else {
            expectReady(c.status);
            // After a finished search, Cancel becomes the default button and takes the focus, so
            // the next Enter closes the dialog. The case with the empty status ran no search and
            // is left out of this check.
            if (std::strcmp(c.status, kDone) == 0) {
                EXPECT_EQ(defaultButton(), ID_SR_CANCEL);
                EXPECT_EQ(GetFocus(), GetDlgItem(d(), ID_SR_CANCEL));
            }
        }
        expectCursorAndPaintingBack();
        press(ID_SR_CANCEL);  // closes, also while an occurrence is shown
        // A dialog still open here would be reused by the next case together with its old search
        // state, so the test stops instead.
        ASSERT_EQ(win->sr_dialog, nullptr);
    }
}

// One dialog goes through all three situations, which also shows that a failed search leaves it
// fit for the next one.
TEST_F(SR, NothingToFindAndAnEmptySearchField) {
    set("|foo bar");
    open();
    fill("qux", "X", 0, 1);
    press(ID_SR_BEGIN);
    expectReady(kNotFound);
    EXPECT_EQ(defaultButton(), ID_SR_CANCEL);
    EXPECT_EQ(GetFocus(), GetDlgItem(d(), ID_SR_CANCEL));
    EXPECT_EQ(shown(), "|foo bar");

    fill("", "X", 0, 0);
    press(ID_SR_BEGIN);
    expectReady(kNull);
    EXPECT_EQ(shown(), "|foo bar");

    // Emptied while an occurrence is shown: back to ready.
    fill("foo", "X", 0, 1);
    press(ID_SR_BEGIN);
    expectAwaiting();
    SetDlgItemText(d(), ID_SR_SEARCH, "");
    press(ID_SR_BEGIN);  // Yes: the shown one is replaced first
    // The order matters: Yes first turns the shown foo into X, and then the search for the next
    // occurrence meets the empty field. The replacement stays although the search ends with an
    // error.
    expectReady(kNull);
    EXPECT_EQ(shown(), "X| bar");
    expectCursorAndPaintingBack();
}

// In both cases Yes first gives bar X bar. The field then differs from the last search text, so
// the start setting is applied again: from the file start the first bar is selected, from the
// cursor behind X the last one.
TEST_F(SR, EditingTheSearchTextStartsANewSearch) {
    struct Case {
        int from_cursor;
        const char* expect;
    } cases[] = {
        {0, "[bar] X bar"},  // from the start of the file
        {1, "bar X [bar]"},  // from the cursor, behind the replacement
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from_cursor);
        set("|bar foo bar");
        open();
        fill("foo", "X", c.from_cursor, 1);
        press(ID_SR_BEGIN);
        EXPECT_EQ(shown(), "bar [foo] bar");
        win->sr_dialog->found_any = 1;
        SetDlgItemText(d(), ID_SR_SEARCH, "bar");
        press(ID_SR_BEGIN);
        EXPECT_EQ(shown(), c.expect);
        expectAwaiting();
        // The new text must be remembered, or the next Yes would count as yet another new search.
        EXPECT_STREQ(win->sr_dialog->last_search, "bar");
        press(ID_SR_CANCEL);
    }
}

// No keeps the first foo and shows the second. Yes then replaces the second and, finding the box
// unchecked, goes on through the third and fourth without asking.
TEST_F(SR, ConfirmationSwitchedOffMeanwhileReplacesTheRest) {
    set("|foo foo foo foo");
    open();
    fill("foo", "X", 0, 1);
    press(ID_SR_BEGIN);
    press(ID_SR_NO);
    EXPECT_EQ(shown(), "foo [foo] foo foo");
    CheckDlgButton(d(), ID_SR_CONFIRM, 0);
    press(ID_SR_BEGIN);
    EXPECT_EQ(shown(), "foo X X X|");
    expectReady(kDone);
}

TEST_F(SR, EnterInTheSearchFieldMovesOnEnterInTheReplaceFieldBegins) {
    set("|foo foo");
    open();
    // Confirmation is off, so a single Enter in the replace field carries the run to its end
    // before the checks.
    fill("foo", "X", 0, 0);
    enterIn(ID_SR_SEARCH);
    EXPECT_EQ(GetFocus(), GetDlgItem(d(), ID_SR_REPLACE));
    EXPECT_EQ(shown(), "|foo foo");
    enterIn(ID_SR_REPLACE);
    EXPECT_EQ(shown(), "X X|");
    expectReady(kDone);
}

// ---------------------------------------------------------------------------------------------
// Without confirmation, in a file that is not split: occurrence by occurrence in the control.

struct RunCase {
    const char* start;
    const char* search;
    const char* repl;
    // When 0, the cursor or selection in the start text has no influence on where the run begins.
    int from_cursor;
    const char* expect;
    const char* status;
};

// The search goes on behind each replacement: foo replaced by foofoo gives three times foofoo and
// does not find its own output again. With the cursor inside the second foo, the remaining oo does
// not match, so the third alone is replaced.
const RunCase kRuns[] = {
    {"|foo foo foo", "foo", "X", 0, "X X X|", kDone},
    {"|foo foo foo", "foo", "", 0, "  |", kDone},
    {"|foo foo foo", "foo", "foofoo", 0, "foofoo foofoo foofoo|", kDone},
    {"|a\nfoo\nfoo", "foo", "a longer text", 0, "a\na longer text\na longer text|", kDone},
    {"|foo bar", "qux", "X", 0, "|foo bar", kNotFound},
    // Case-sensitive throughout.
    {"|Foo foo FOO", "foo", "X", 0, "Foo X| FOO", kDone},
    // From the cursor: from the end of the selection.
    {"foo f|oo foo", "foo", "X", 1, "foo foo X|", kDone},
    {"[foo] foo foo", "foo", "X", 1, "foo X X|", kDone},
    {"[foo] foo foo", "foo", "X", 0, "X X X|", kDone},
    {"foo foo foo|", "foo", "X", 1, "foo foo foo|", kNotFound},
};

TEST_F(SR, RunsWithoutConfirmationInTheControl) {
    for (const RunCase& c : kRuns) {
        SCOPED_TRACE(std::string(c.start) + " / " + c.search);
        set(c.start);
        open();
        fill(c.search, c.repl, c.from_cursor, 0);
        // Cleared for each case, so the check after the run sees the wait cursor of this run and
        // not of an earlier one.
        ui->waitShown = 0;
        press(ID_SR_BEGIN);
        EXPECT_EQ(shown(), c.expect);
        expectReady(c.status);
        EXPECT_GT(ui->waitShown, 0);
        expectCursorAndPaintingBack();
        EXPECT_TRUE(ui->boxes.empty());
        press(ID_SR_CANCEL);
    }
}

TEST_F(SR, AControlThatCannotGrowStopsTheRun) {
    set("|foo foo foo");
    // The text starts with 11 bytes and each replacement adds one, so the limit is reached in the
    // middle of the run.
    ed->Model().SetLimit(13);
    open();
    fill("foo", "XXXX", 0, 0);
    press(ID_SR_BEGIN);
    // The first two fit (12 and 13 bytes), the third would make 14.
    EXPECT_EQ(shown(), "XXXX XXXX [foo]");
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text,
              "Unable to allocate more space in the local buffer.\nTry splitting the chunk");
    // The error mark must be cleared once it is reported, or it would still be set for later
    // edits. The status line stays empty, as the run was neither finished nor without a hit.
    EXPECT_EQ(ed->cmd.space_error, 0);
    expectReady("");
    expectCursorAndPaintingBack();
}

TEST_F(SR, ReadyAgainClearsTheSpaceError) {
    set("|foo");
    open();
    fill("qux", "X", 0, 1);
    // Set by hand: this search replaces nothing and could not run out of space itself, so the
    // clearing belongs to the return to ready.
    ed->cmd.space_error = 1;
    press(ID_SR_BEGIN);
    EXPECT_EQ(ed->cmd.space_error, 0);
}

TEST_F(SR, AnInvalidCursorFlagIsReported) {
    set("|foo");
    SRDialog* dlg = open();
    char text[] = "foo";
    // Called directly with a value that is neither 0 nor 1, the two start settings the dialog
    // passes through its check box. The call reports the error and returns 0.
    EXPECT_EQ(dlg->search_from(text, 3), 0);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Internal error: invalid cursor flag in function <search_from>");
    EXPECT_EQ(ui->boxes[0].title, "System Error");
    EXPECT_EQ(ui->boxes[0].style, static_cast<UINT>(MB_OK));
}

// ---------------------------------------------------------------------------------------------
// Stopping a run: a button or a close request pumped during the run only asks for a stop.

TEST_F(SR, AButtonPressedDuringARunStopsItAfterThePass) {
    // These actions click without moving the focus first, unlike press(), because they run inside
    // the pump of a run that is already going.
    struct Case {
        const char* name;
        std::function<void(SR*)> during;
    } cases[] = {
        {"Cancel", [](SR* t) { ClickDlgButton(t->d(), ID_SR_CANCEL); }},
        {"Begin", [](SR* t) { ClickDlgButton(t->d(), ID_SR_BEGIN); }},
        {"No", [](SR* t) { ClickDlgButton(t->d(), ID_SR_NO); }},
        {"close box", [](SR* t) { SendMessage(t->d(), WM_CLOSE, 0, 0); }},
        {"Escape", [](SR* t) { SendMessage(t->d(), WM_COMMAND, IDCANCEL, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set("|foo foo foo");
        open();
        fill("foo", "X", 0, 0);
        int calls = 0;
        // A timer of 0 fires at the next dispatch, which comes inside the run that Begin starts.
        // The captured references stay valid because it fires before this round of the loop ends.
        QTimer::singleShot(0, qApp, [this, &c, &calls] {
            ++calls;
            c.during(this);
        });
        press(ID_SR_BEGIN);
        EXPECT_EQ(calls, 1);
        // Even Cancel and the close box leave the dialog open during a run. The first foo is
        // already replaced when the stop takes effect, and closing takes a second press.
        ASSERT_NE(win->sr_dialog, nullptr);
        EXPECT_EQ(shown(), "X| foo foo");
        expectReady("");
        expectCursorAndPaintingBack();
        press(ID_SR_CANCEL);
        EXPECT_EQ(win->sr_dialog, nullptr);
    }
}

// A run over four chunks pumps on its first pass, then on a pass only when the clock has moved
// on by the interval since the last pump: a timer that fires at every dispatch counts the pumps.
TEST_F(SR, ARunPumpsOnItsFirstPassThenOnceTheIntervalHasPassed) {
    // Does one full run over four chunks and returns how often the timer fired, moving the clock
    // by step milliseconds at each firing.
    auto dispatches = [this](DWORD step) {
        make_split_file(ed, {"foo a\r\n", "b foo\r\n", "c foo\r\n", "foo"});
        open();
        fill("foo", "X", 0, 0);
        int fired = 0;
        QTimer each;
        QObject::connect(&each, &QTimer::timeout, [&] {
            ++fired;
            clock_test::advance(step);
        });
        // Started right before Begin and stopped right after, so dispatches while opening and
        // closing the dialog are not counted.
        each.start(0);
        press(ID_SR_BEGIN);
        each.stop();
        // The last chunk must be rewritten, or a run that stopped early would give a misleading
        // count.
        EXPECT_EQ(chunk_text(ed, 3), "X");
        press(ID_SR_CANCEL);
        return fired;
    };
    // Measured rather than taken as 1, because one pump may let the timer fire more than once.
    const int one_pump = dispatches(0);  // the clock stands: the first pass alone pumps
    ASSERT_GT(one_pump, 0);
    EXPECT_EQ(dispatches(1000), 4 * one_pump);  // every pass comes after the interval
}

// A run that takes a while shows its progress window. Its Cancel stops the run after the chunk
// in hand: what was replaced stays, and the status line says how many occurrences that was.
// The first dispatch moves the clock past the window's delay; the window is clicked once it shows.
struct ProgressRun {
    bool seen = false;  // the progress window showed
    QTimer each;
    // Create it just before the run: the timer starts here and works only while events are pumped.
    // It stops when the object is destroyed, or earlier through each.stop().
    ProgressRun(bool cancel) {
        // The flag lives inside the lambda and keeps its value between firings, so the clock moves
        // by 600 once and stands still afterwards.
        QObject::connect(&each, &QTimer::timeout, [this, cancel, advanced = false]() mutable {
            if (!advanced) clock_test::advance(600);
            advanced = true;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("progress") && w->isVisible()) {
                    seen = true;
                    // click() acts at once, so the cancel request is in place before the pump
                    // returns to the run.
                    if (cancel) w->findChild<QPushButton*>()->click();
                }
        });
        each.start(0);
    }
};

bool progressShows() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("progress") && w->isVisible()) return true;
    return false;
}

TEST_F(SR, ARunShowsItsProgressAndItsCancelKeepsWhatWasReplaced) {
    std::string big, bigAfter;
    // Lines of 13 bytes are added until the size reaches 14900: 1147 lines, 14911 bytes and 4588
    // hits. The replaced text has 17 bytes a line, 19499 in all.
    while (big.size() < 14900) {
        big += "ab ab ab ab\r\n";
        bigAfter += "abc abc abc abc\r\n";
    }
    const long long bigHits = static_cast<long long>(big.size() / 13 * 4);
    // The status counts occurrences, not chunks. In the second case the stop comes after three
    // chunks with 2, 1 and 1 hits, which gives 4; in the third the big chunk adds 4588 to the 2
    // from its successors.
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        const char *search, *repl;
        bool cancel;
        std::string after;  // the whole text
        std::string status;
    } cases[] = {
        {"chunks without a hit after two replaced",
         {"foo a\r\n", "foo b\r\n", "c\r\n", "d\r\n", "e\r\n", "foo f"},
         "foo",
         "X",
         true,
         "X a\r\nX b\r\nc\r\nd\r\ne\r\nfoo f",
         "Cancelled: 2 replaced"},
        {"a hit in every chunk",
         {"foo 1 foo\r\n", "foo 2\r\n", "foo 3\r\n", "foo 4\r\n", "foo 5"},
         "foo",
         "X",
         true,
         "X 1 X\r\nX 2\r\nX 3\r\nfoo 4\r\nfoo 5",
         "Cancelled: 4 replaced"},
        {"a chunk that became several",
         {big, "ab 2\r\n", "ab 3\r\n", "ab 4\r\n", "ab 5"},
         "ab",
         "abc",
         true,
         bigAfter + "abc 2\r\nabc 3\r\nab 4\r\nab 5",
         "Cancelled: " + std::to_string(bigHits + 2) + " replaced"},
        {"not cancelled",
         {"foo a\r\n", "foo b\r\n", "c\r\n", "d\r\n", "e\r\n", "foo f"},
         "foo",
         "X",
         false,
         "X a\r\nX b\r\nc\r\nd\r\ne\r\nX f",
         kDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_split_file(ed, c.chunks);
        open();
        fill(c.search, c.repl, 0, 0);
        // Created after the dialog is open and filled, so the clock is first moved inside the run.
        ProgressRun run(c.cancel);
        press(ID_SR_BEGIN);
        run.each.stop();
        EXPECT_TRUE(run.seen);
        EXPECT_FALSE(progressShows());
        std::string whole;
        // Uses the current number of chunks, since the big one is split during its run and the
        // table's count no longer fits.
        for (int i = 0; i < ed->chunks->count; ++i) whole += chunk_text(ed, i);
        EXPECT_EQ(whole, c.after);
        // The control must show what storage holds for its chunk, also after a run that was cut
        // short.
        EXPECT_EQ(text(), chunk_text(ed, ed->current_chunk()));
        expectReady(c.status);
        expectCursorAndPaintingBack();
        EXPECT_TRUE(ui->boxes.empty());
        press(ID_SR_CANCEL);
    }
}

// What a cancelled run replaced is one step of the undo history.
TEST_F(SR, ACancelledRunIsOneUndoStep) {
    openFile(writeFile("common.txt", numbered_lines("common line ", 5000)));
    // With fewer chunks the run could finish before its progress window is shown and clicked.
    ASSERT_GE(ed->chunk_count(), 5);
    // Takes the shown chunk from the control, because an edit there need not have reached storage
    // yet.
    auto whole = [this] {
        std::string s;
        for (int i = 0; i < ed->chunks->count; ++i)
            s += i == ed->current_chunk() ? text() : chunk_text(ed, i);
        return s;
    };
    const std::string loaded = whole();
    open();
    fill("common", "c", 0, 0);
    {
        // The block ends the timer before the typing below, which would otherwise be dispatched
        // with the progress clicker still active.
        ProgressRun run(true);
        press(ID_SR_BEGIN);
        EXPECT_TRUE(run.seen);
    }
    const std::string partial = whole();
    size_t replaced = 0;
    // The loaded text has no "c line ", as each line there reads "common line", so each match is
    // one replacement.
    for (size_t at = partial.find("c line "); at != std::string::npos; at = partial.find("c line ", at + 1))
        ++replaced;
    EXPECT_GT(replaced, 0u);
    // A line near the end is unchanged, which proves that the run was really cut short.
    EXPECT_NE(partial.find("common line 4999"), std::string::npos);
    EXPECT_EQ(status(), "Cancelled: " + std::to_string(replaced) + " replaced");
    press(ID_SR_CANCEL);
    ed->history_record();  // as after every input event
    SetFocus(ed->HWindow);
    // A single undo must bring back all rewritten chunks, and a single redo must return to the
    // partly replaced text.
    type("u");
    EXPECT_EQ(whole(), loaded);
    typeChar(18);  // Ctrl+R
    EXPECT_EQ(whole(), partial);
}

TEST_F(SR, ClosingTheMainWindowDuringARunStopsItAndClosesTheDialog) {
    set("|foo foo foo");
    open();
    fill("foo", "X", 0, 0);
    HWND h = d();
    // Fires inside the run, so the window is destroyed while the run's code is still on the call
    // stack. The dialog may go away only once that run has ended.
    QTimer::singleShot(0, qApp, [this] { DestroyWindow(win->HWindow); });
    press(ID_SR_BEGIN);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(win->sr_dialog, nullptr);
    // The wait cursor must be taken down although the windows disappeared in the middle of the
    // run.
    EXPECT_EQ(ui->waitDepth, 0);
}

TEST_F(SR, ClosingTheMainWindowClosesTheDialog) {
    open();
    HWND h = d();
    DestroyWindow(win->HWindow);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(win->sr_dialog, nullptr);
}

// ---------------------------------------------------------------------------------------------
// A split file.

TEST_F(SR, ARunRewritesEveryChunkInStorage) {
    make_split_file(ed, {"foo a\r\n", "b foo foo\r\n", "c\r\n", "foo"});
    open();
    fill("foo", "X", 0, 0);
    press(ID_SR_BEGIN);
    ASSERT_EQ(ed->chunks->count, 4);
    EXPECT_EQ(chunk_text(ed, 0), "X a\r\n");
    EXPECT_EQ(chunk_text(ed, 1), "b X X\r\n");
    EXPECT_EQ(chunk_text(ed, 2), "c\r\n");
    EXPECT_EQ(chunk_text(ed, 3), "X");
    // The shown chunk was rewritten: the control shows the new text.
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(text(), "X a\r\n");
    // Rewriting storage has to mark the chunks as changed, even though nothing was typed into the
    // control.
    EXPECT_EQ(ed->chunks_changed(), 1);
    expectReady(kDone);
    expectCursorAndPaintingBack();
}

TEST_F(SR, ARunStoresTheEditedControlFirst) {
    make_split_file(ed, {"a\r\n", "foo\r\n"});
    ed->SetSelection(0, 0);
    // The control now holds "foo a" while storage still has "a". The X in chunk 0 can appear only
    // if the control is stored before the chunks are searched.
    ed->Insert("foo ");
    open();
    fill("foo", "X", 0, 0);
    press(ID_SR_BEGIN);
    EXPECT_EQ(chunk_text(ed, 0), "X a\r\n");
    EXPECT_EQ(chunk_text(ed, 1), "X\r\n");
    EXPECT_EQ(text(), "X a\r\n");
    // Storage and control agree after the run, so the control has no edit left to store.
    EXPECT_FALSE(ed->IsModified());
}

TEST_F(SR, AChunkThatGrowsTooMuchBecomesSeveralChunks) {
    std::string big;
    while (big.size() < 14900) big += "ab ab ab ab\r\n";
    make_split_file(ed, {"start\r\n", big, "end\r\n"});
    open();
    fill("ab", "abc", 0, 0);
    press(ID_SR_BEGIN);
    ASSERT_EQ(ed->chunks->count, 4);
    std::string expect;
    // Each source line of 13 bytes gives one expected line.
    for (size_t i = 0; i < big.size(); i += 13) expect += "abc abc abc abc\r\n";
    // The two parts are compared joined together, which leaves open where exactly the chunk was
    // divided.
    EXPECT_EQ(chunk_text(ed, 1) + chunk_text(ed, 2), expect);
    EXPECT_EQ(chunk_text(ed, 0), "start\r\n");
    EXPECT_EQ(chunk_text(ed, 3), "end\r\n");
    EXPECT_EQ(chunkIndicator(), "Memory chunk (0-3):  0");
    expectReady(kDone);
}

TEST_F(SR, TheShownChunkKeepsItsTextWhenAChunkInFrontIsSplit) {
    std::string big;
    while (big.size() < 14900) big += "ab ab ab ab\r\n";
    make_split_file(ed, {"start\r\n", big, "end ab\r\n"});
    // The control shows the last chunk, index 2. Splitting the big chunk in front of it moves it
    // to index 3, and the index of the shown chunk has to follow.
    ASSERT_EQ(ed->set_chunk_and_position(2, 0, 0), 1);
    open();
    fill("ab", "abc", 0, 0);  // from the start of the file
    press(ID_SR_BEGIN);
    ASSERT_EQ(ed->chunks->count, 4);
    EXPECT_EQ(ed->current_chunk(), 3);
    EXPECT_EQ(text(), "end abc\r\n");
    EXPECT_EQ(chunk_text(ed, 3), "end abc\r\n");
    EXPECT_EQ(chunkIndicator(), "Memory chunk (0-3):  3");
    // An edit is stored back into the chunk the control shows.
    ed->SetSelection(0, 0);
    ed->Insert("Z");
    // Moving away stores the control. With the index still at 2, the edit would overwrite the
    // second part of the big chunk; the last check makes sure that part is intact.
    ASSERT_EQ(ed->prev_chunk(), 1);
    EXPECT_EQ(chunk_text(ed, 3), "Zend abc\r\n");
    EXPECT_EQ(chunk_text(ed, 2).substr(0, 4), "abc ");
}

TEST_F(SR, ConfirmationInASplitFileLoadsTheChunkOfEachOccurrence) {
    make_split_file(ed, {"a\r\n", "b foo\r\n", "foo c foo"});
    open();
    fill("foo", "X", 0, 1);
    press(ID_SR_BEGIN);
    // Chunk 0 has no hit, so the search passes over it and loads chunk 1 to show the occurrence.
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(shown(), "b [foo]\n");
    expectAwaiting();
    press(ID_SR_BEGIN);  // Yes
    EXPECT_EQ(ed->current_chunk(), 2);
    EXPECT_EQ(shown(), "[foo] c foo");
    // Moving on to the next chunk stores the confirmed replacement before the control is loaded
    // with new text.
    EXPECT_EQ(chunk_text(ed, 1), "b X\r\n");
    press(ID_SR_NO);
    EXPECT_EQ(shown(), "foo c [foo]");
    press(ID_SR_BEGIN);  // Yes
    EXPECT_EQ(shown(), "foo c X|");
    expectReady(kDone);
    EXPECT_EQ(chunkIndicator(), "Memory chunk (0-2):  2");
    EXPECT_EQ(ed->chunks_changed(), 1);
}

// The chunks are searched one at a time, so the foo formed by "fo" at the end of one and "o" at
// the start of the next is no match.
TEST_F(SR, OccurrencesAcrossAChunkBoundaryAreNotFound) {
    make_split_file(ed, {"xx fo", "o yy\r\n"});
    open();
    fill("foo", "X", 0, 0);
    press(ID_SR_BEGIN);
    expectReady(kNotFound);
    EXPECT_EQ(chunk_text(ed, 0), "xx fo");
    EXPECT_EQ(chunk_text(ed, 1), "o yy\r\n");
}

TEST_F(SR, FromTheCursorInASplitFileStartsAtTheSelection) {
    make_split_file(ed, {"foo foo\r\n", "foo\r\n"});
    // In a split file the run begins at the start of the selection, so the selected foo is
    // replaced as well. In a file that is not split it begins at the end of the selection.
    ed->SetSelection(4, 7);  // the second foo selected
    open();
    fill("foo", "X", 1, 0);
    press(ID_SR_BEGIN);
    EXPECT_EQ(chunk_text(ed, 0), "foo X\r\n");
    EXPECT_EQ(chunk_text(ed, 1), "X\r\n");
    expectReady(kDone);
}

TEST_F(SR, AFailedChunkRewriteStopsTheRun) {
    make_split_file(ed, {"foo\r\n", "foo\r\n"});
    open();
    fill("foo", "X", 0, 0);
    // Armed after the dialog is filled, so the failure falls into the run, and reset before the
    // checks.
    global_memory_test::failAllocation(1);
    press(ID_SR_BEGIN);
    global_memory_test::reset();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Failed to allocate global memory chunk");
    EXPECT_EQ(chunk_text(ed, 0), "foo\r\n");
    // The run stops at the first failure and does not go on to the second chunk; the empty status
    // tells this apart from a finished search.
    EXPECT_EQ(chunk_text(ed, 1), "foo\r\n");
    expectReady("");
    expectCursorAndPaintingBack();
}

TEST_F(SR, ControlTextThatCannotBeStoredCountsAsNotFound) {
    make_split_file(ed, {"a\r\n", "foo\r\n"});
    // The edit makes the run store the control first, so the failing allocation hits that step.
    // Without it the failure would come at the rewrite of a chunk, as in the test before.
    ed->Insert("b");
    open();
    fill("foo", "X", 0, 0);
    global_memory_test::failAllocation(1);
    press(ID_SR_BEGIN);
    global_memory_test::reset();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Failed in local to global memory transfer");
    EXPECT_EQ(ui->boxes[0].title, "System Error");
    EXPECT_EQ(ui->boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONSTOP));
    // The run gives up before it searches, so the status says not found although chunk 1 holds a
    // foo, which stays as it was.
    expectReady(kNotFound);
    EXPECT_EQ(chunk_text(ed, 1), "foo\r\n");
}

}  // namespace
