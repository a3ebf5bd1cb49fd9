// The Settings dialog, the colour prompt and the font dialog: what they show, how they check
// the input, and what they change in the editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "editor/editor.h"
#include "platform/drawing.h"
#include "platform/edit_view.h"
#include "platform/interaction.h"
#include "platform/qt_interaction.h"
#include "platform/window.h"
#include "platform/window_handle.h"
#include "settings/settings_dialogs.h"
#include "store/paths.h"
#include "support/main_fixture.h"

namespace {

// The order here is the order of the values in checkWords() and editorFlags(), so a test can
// compare the three by index. Keep all three in step when a box is added. The dialog template
// lists the boxes in another order, with Expand tabs before Save settings.
const int kChecks[] = {ID_AUTOINDENT,   ID_EXTRA_PROMPTS, ID_SAVE_SETTINGS, ID_EXPAND_TABS,
                       ID_PRINT_MARGIN, ID_PRINT_HEADER,  ID_PRINT_FOOTER,  ID_PRINT_SMALL};

// The buffer takes 127 characters and the terminator, which is more than the largest field limit
// in the template, 70.
std::string itemText(HWND d, int id) {
    char buf[128];
    GetDlgItemText(d, id, buf, sizeof buf);
    return buf;
}

// Gives null when the window's object is not a TDialog. The callers use the result at once without
// a check, so pass only the handle of a running dialog.
TDialog* dialogOf(HWND d) { return dynamic_cast<TDialog*>(GetObjectPtr(d)); }

// The structure starts zeroed and strncpy leaves its last byte alone, so the face name stays
// terminated even when it is cut. A negative height is a character height in pixels: -30 ends up
// as a pixel size of 30 in the view.
LOGFONT logFont(int height, const char* face, int weight = FW_NORMAL) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
    return lf;
}

// Asks the control itself through WM_GETFONT instead of reading ed->font, so that tests can check
// the two against each other. Null means that no font was set and the control draws with the
// system font.
HFONT controlFont(medit* e) {
    TMessage m;
    m.Message = WM_GETFONT;
    SendMessageEx(e->HWindow, m);
    return static_cast<HFONT>(m.Handle);
}

// Height as stored in the font's description, sign included, or 0 for a null font.
int fontHeight(HFONT f) {
    if (!f) return 0;
    LOGFONT lf{};
    GetObject(f, sizeof lf, &lf);
    return lf.lfHeight;
}

// What the rule gives for a font and an edit control of a given outer height.
struct Metrics {
    int line_height, char_width, window_lines, page_step, half_page;
};
// Works the numbers out separately from the editor, from a font made anew from the same
// description. The control's outer height less the scroll bar's share is divided by the line
// height, rounding down: a height of seven lines plus the bar gives window_lines 7, page_step 6
// and half_page 3.
Metrics expectedMetrics(HWND edit, const LOGFONT& lf) {
    HFONT f = CreateFontIndirect(&lf);
    HDC dc = GetDC(edit);
    HGDIOBJ old = SelectObject(dc, f);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    // The old font goes back into the device context first, because GDI must not be asked to
    // delete a font that is still selected.
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
    DeleteObject(f);
    Metrics m{};
    m.line_height = tm.tmHeight + tm.tmExternalLeading + tm.tmInternalLeading;
    m.char_width = tm.tmAveCharWidth;
    RECT r;
    GetWindowRect(edit, &r);
    m.window_lines = (r.bottom - r.top - GetSystemMetrics(SM_CXHTHUMB)) / m.line_height;
    // Below two lines the general rule would give a page step of 0 or less, and paging would not
    // move. All three are therefore set to 1.
    if (m.window_lines < 2) {
        m.window_lines = m.page_step = m.half_page = 1;
    } else {
        m.page_step = m.window_lines - 1;
        m.half_page = m.window_lines / 2;
    }
    return m;
}

class Settings : public MainWindowFixture {
protected:
    // Uses EXPECT because the ASSERT macros return without a value and do not compile in a
    // function that returns one. The name must be new within the test, since mkdir fails on a
    // directory that exists.
    std::string makeDir(const std::string& name) {
        std::string p = tempPath(name);
        EXPECT_EQ(mkdir(p.c_str(), 0755), 0);
        return p;
    }
    // Gives a path in the form the path layer puts into its messages. fixup_path hands over an
    // array that the caller must free, which the unique_ptr does; a null result becomes an empty
    // string.
    std::string shownPath(const std::string& dirWithSep) {
        std::unique_ptr<char[]> f(fixup_path(dirWithSep.c_str()));
        return f ? f.get() : "";
    }
    // The check words as the transfer buffer holds them, in the order of kChecks.
    std::vector<short> checkWords() {
        const SettingsTransfer& x = ed->settings_xfer.settings;
        return {x.autoindent,   x.prompt,       x.save_settings, x.expand_tabs,
                x.print_margin, x.print_header, x.print_footer,  x.print_small};
    }
    // The same eight settings as the editor uses them, again in the order of kChecks. After a
    // confirmed dialog they agree with checkWords(); after a cancelled one neither may have
    // changed.
    std::vector<int> editorFlags() {
        return {ed->config.autoindent,   ed->config.prompt,       ed->config.save_settings,
                ed->config.expand_tabs,  ed->config.print_margin, ed->config.print_header,
                ed->config.print_footer, ed->config.print_small};
    }
};

// ---------------------------------------------------------------------------------------------
// Settings dialog

TEST_F(Settings, TemplateHoldsEveryControlWithItsText) {
    start();
    const DialogTemplate* t = FindDialogResource("DIALOG_OXE");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->caption, "Settings");
    EXPECT_EQ(t->x, 20);
    EXPECT_EQ(t->y, 22);
    EXPECT_EQ(t->w, 222);
    EXPECT_EQ(t->h, 152);
    struct Item {
        DialogItemKind kind;
        int id;
        std::string text;
        int limit;
    };
    // The order matters: the items are compared position by position, and the frame checks below
    // pick them by index. Labels and frames have the id -1, and only the two edit fields have a
    // length limit.
    const std::vector<Item> expected = {
        {DI_STATIC, -1, "&Tab spacing : ", 0},
        {DI_EDIT, 150, "8", 2},
        {DI_GROUPBOX, -1, "", 0},
        {DI_CHECKBOX, 152, "&Autoindent", 0},
        {DI_CHECKBOX, 159, "&Extra prompts", 0},
        {DI_CHECKBOX, 154, "E&xpand tabs on save", 0},
        {DI_CHECKBOX, 153, "&Save settings on exit", 0},
        {DI_GROUPBOX, -1, "", 0},
        {DI_STATIC, -1, "Print Options:", 0},
        {DI_CHECKBOX, 155, "&Margin", 0},
        {DI_CHECKBOX, 156, "&Header", 0},
        {DI_CHECKBOX, 157, "&Footer  (page #)", 0},
        {DI_CHECKBOX, 158, "Sma&ll Text", 0},
        {DI_STATIC, -1, "&Working Directory:", 0},
        {DI_EDIT, 151, "", 70},
        {DI_DEFBUTTON, 1, "&OK", 0},
        {DI_BUTTON, 2, "&Cancel", 0},
    };
    std::vector<const DialogItemTemplate*> items;
    // The item table has no count; an entry of kind DI_END closes it and is not collected.
    for (const DialogItemTemplate* it = t->items; it->kind != DI_END; ++it) items.push_back(it);
    // Must stop the test on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(items[i]->kind, expected[i].kind);
        EXPECT_EQ(items[i]->id, expected[i].id);
        EXPECT_EQ(std::string(items[i]->text), expected[i].text);
        EXPECT_EQ(items[i]->limit, expected[i].limit);
        // Everything lies inside the dialog.
        EXPECT_GE(items[i]->x, 0);
        EXPECT_GE(items[i]->y, 0);
        EXPECT_LE(items[i]->x + items[i]->w, t->w);
        EXPECT_LE(items[i]->y + items[i]->h, t->h);
    }
    // The frames hold the editing boxes (left) and the print boxes with their label (right).
    auto inside = [](const DialogItemTemplate* in, const DialogItemTemplate* frame) {
        return in->x >= frame->x && in->y >= frame->y && in->x + in->w <= frame->x + frame->w &&
               in->y + in->h <= frame->y + frame->h;
    };
    // Item 2 is the left frame, with the four editing boxes at 3 to 6. Item 7 is the right frame,
    // with its label at 8 and the print boxes at 9 to 12.
    for (int i : {3, 4, 5, 6}) EXPECT_TRUE(inside(items[i], items[2])) << items[i]->text;
    for (int i : {8, 9, 10, 11, 12}) EXPECT_TRUE(inside(items[i], items[7])) << items[i]->text;
    EXPECT_LT(items[2]->x, items[7]->x);
}

// The dialog opens from the Options menu with the buffer's values: tab "8", no directory,
// and the check words that start-up set from the (empty) file.
TEST_F(Settings, OpensWithTheTransferBuffersValues) {
    start();
    std::string title, tab, dirText;
    std::vector<int> checks;
    std::vector<std::string> labels;
    // The script runs while the dialog is open, and its return value is the result the dialog ends
    // with. What it reads is copied to locals because the controls can be asked only during that
    // time.
    ui->dialog([&](HWND d) {
        char buf[64];
        GetWindowText(d, buf, sizeof buf);
        title = buf;
        tab = itemText(d, ID_TAB_SPACING);
        dirText = itemText(d, ID_WORKING_DIR);
        for (int id : kChecks) {
            checks.push_back(IsDlgButtonChecked(d, id));
            labels.push_back(itemText(d, id));
        }
        labels.push_back(itemText(d, IDOK));
        labels.push_back(itemText(d, IDCANCEL));
        return IDCANCEL;
    });
    menu(CM_SETTINGS);
    ASSERT_EQ(ui->dialogsRun, std::vector<std::string>{"DIALOG_OXE"});
    EXPECT_EQ(title, "Settings");
    EXPECT_EQ(tab, "8");
    EXPECT_EQ(dirText, "");
    // In the order of kChecks, so only Extra prompts and Save settings on exit are on.
    EXPECT_EQ(checks, (std::vector<int>{0, 1, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(labels, (std::vector<std::string>{"&Autoindent", "&Extra prompts", "&Save settings on exit",
                                                "E&xpand tabs on save", "&Margin", "&Header",
                                                "&Footer  (page #)", "Sma&ll Text", "&OK", "&Cancel"}));
    EXPECT_TRUE(ui->boxes.empty());
}

// OK stores each box in its editor field as 1 or 0, and in the buffer.
TEST_F(Settings, OkStoresEveryCheckBox) {
    start();
    // The second row is the reverse of the first, so each box is seen both on and off and a pair
    // of swapped fields shows up. Every round sets all eight boxes, so nothing carries over from
    // the round before.
    const std::vector<std::vector<int>> cases = {
        {1, 0, 0, 1, 1, 0, 1, 0},
        {0, 1, 1, 0, 0, 1, 0, 1},
        {1, 1, 1, 1, 1, 1, 1, 1},
        {0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        ui->dialog([&](HWND d) {
            for (size_t i = 0; i < c.size(); ++i) CheckDlgButton(d, kChecks[i], c[i]);
            return IDOK;
        });
        EXPECT_EQ(ed->dialog_settings(), 1);
        EXPECT_EQ(editorFlags(), c);
        // The buffer keeps its flags as short and the editor as int, hence the second vector for
        // the comparison.
        std::vector<short> words(c.begin(), c.end());
        EXPECT_EQ(checkWords(), words);
    }
    EXPECT_TRUE(ui->boxes.empty());
}

// Pressing the boxes as a user does toggles them.
TEST_F(Settings, ClickedBoxesToggle) {
    start();
    ui->dialog([](HWND d) {
        ClickDlgButton(d, ID_AUTOINDENT);     // off -> on
        ClickDlgButton(d, ID_SAVE_SETTINGS);  // on -> off
        ClickDlgButton(d, ID_PRINT_SMALL);
        return IDOK;
    });
    ed->dialog_settings();
    // Start-up gives 0, 1, 1 and then zeros. The three clicks turn the first and the last box on
    // and the third off; Extra prompts, which was not clicked, stays on.
    EXPECT_EQ(editorFlags(), (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 1}));
}

TEST_F(Settings, TabSizeIsTakenWhenItIsNotZero) {
    start();
    // The width of a tab stop depends on the font, so the test compares widths with each other: a
    // tab size of 4 must give half of this one.
    const int stop8 = ed->Model().GetTabWidth();
    // The cases depend on their order. "0", "00" and the empty text expect 4 only because "04" set
    // it just before, and the last case returns to 8 for the check after the loop. The buffer
    // keeps the text as typed, so "04" stays "04" while the editor gets 4.
    struct Case {
        const char* text;
        int tab;
        const char* kept;  // the buffer's text afterwards
    } cases[] = {
        {"4", 4, "4"},   {"12", 12, "12"}, {"04", 4, "4"}, {"0", 4, "0"},
        {"00", 4, "00"}, {"", 4, ""},      {"8", 8, "8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ui->dialog([&](HWND d) {
            SetDlgItemText(d, ID_TAB_SPACING, c.text);
            return IDOK;
        });
        ed->dialog_settings();
        EXPECT_EQ(ed->config.tab_size, c.tab);
        EXPECT_STREQ(ed->settings_xfer.settings.tab, c.kept);
        if (c.tab == 4) {
            EXPECT_EQ(ed->Model().GetTabWidth() * 2, stop8);
        }
    }
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(ed->Model().GetTabWidth(), stop8);
}

// A tab text with anything but digits is refused; the dialog stays open with the input.
TEST_F(Settings, BadTabSizeIsRefusedAndTheDialogStaysOpen) {
    start();
    for (const char* bad : {" 4", "4 ", "a", "-1", "+2", " "}) {
        SCOPED_TRACE(std::string("'") + bad + "'");
        ui->boxes.clear();
        HWND dlg = nullptr;
        bool stayed = false;
        std::string kept;
        ui->dialog([&](HWND d) {
            dlg = d;
            SetDlgItemText(d, ID_TAB_SPACING, bad);
            CheckDlgButton(d, ID_PRINT_HEADER, 1);
            // Presses OK from within the script, so the refusal can be observed while the dialog
            // is still there. The script then puts in a good value, and the OK it returns goes
            // through.
            ClickDlgButton(d, IDOK);
            stayed = !dialogOf(d)->Ended();
            kept = itemText(d, ID_TAB_SPACING);
            SetDlgItemText(d, ID_TAB_SPACING, "3");
            return IDOK;
        });
        ed->dialog_settings();
        EXPECT_TRUE(stayed);
        EXPECT_EQ(kept, bad);
        // One box for two presses of OK: the first was refused, the second accepted without a
        // message.
        ASSERT_EQ(ui->boxes.size(), 1u);
        expectBox(0, "Tab size must be a number with no spaces", "Input Error", MB_OK);
        EXPECT_EQ(ui->boxes[0].owner, dlg);
        EXPECT_EQ(ed->config.tab_size, 3);
        // The box was checked before the refused OK, so this shows that the refusal did not throw
        // away the other input.
        EXPECT_EQ(ed->config.print_header, 1);
        // Without this the next round would start with 3 already stored, and its check for 3 would
        // pass even if the dialog had stored nothing.
        ed->set_tab(8);
    }
}

TEST_F(Settings, ValidateDataAnswersForEachField) {
    start();
    std::string good = makeDir("good");
    std::string missing = tempPath("missing");
    // The answers are -1 when both fields are good, 0 for a bad tab size and 1 for a bad
    // directory. The directory wins when both are bad: "x" with a missing directory gives 1. Empty
    // fields count as good.
    struct Case {
        const char* tab;
        std::string dir;
        int result;
    } cases[] = {
        {"4", "", -1},     {"", "", -1},      {"x", "", 0},   {"4", good, -1},
        {"4", missing, 1}, {"x", missing, 1}, {"x", good, 0}, {"99", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tab) + " | " + c.dir);
        // A good directory is stored by the validation itself, so the field has to be put back
        // before each round.
        std::strcpy(ed->config.working_dir, "EMPTY");
        // No case expects 99, so a script that never ran would be noticed.
        int result = 99;
        ui->dialog([&](HWND d) {
            auto* s = dynamic_cast<mset_dialog*>(GetObjectPtr(d));
            EXPECT_EQ(s->owner_editor, ed);
            SetDlgItemText(d, ID_TAB_SPACING, c.tab);
            SetDlgItemText(d, ID_WORKING_DIR, c.dir.c_str());
            // Copies the fields into tab_text and dir_text. The copies are checked first, so that
            // a wrong answer from validate_data cannot be due to wrong input.
            s->fill_buffers();
            EXPECT_STREQ(s->tab_text, c.tab);
            EXPECT_EQ(std::string(s->dir_text), c.dir);
            result = s->validate_data();
            // Cancelling keeps the normal storing on OK out of the picture; a change of the
            // directory can then come only from validate_data.
            return IDCANCEL;
        });
        ed->dialog_settings();
        EXPECT_EQ(result, c.result);
        // A good directory is taken at once, even with a bad tab size and a cancelled dialog.
        EXPECT_EQ(std::string(ed->config.working_dir), c.dir == good ? good : "EMPTY");
    }
}

// A directory that does not exist: the path layer's message, then the dialog's; the dialog
// stays open. When both fields are wrong the directory's message is the one shown.
TEST_F(Settings, MissingWorkingDirectoryIsRefused) {
    start();
    std::string missing = tempPath("nowhere");
    for (const char* tab : {"4", "x"}) {
        SCOPED_TRACE(tab);
        ui->boxes.clear();
        HWND dlg = nullptr;
        bool stayed = false;
        ui->dialog([&](HWND d) {
            dlg = d;
            SetDlgItemText(d, ID_TAB_SPACING, tab);
            SetDlgItemText(d, ID_WORKING_DIR, missing.c_str());
            ClickDlgButton(d, IDOK);
            stayed = !dialogOf(d)->Ended();
            EXPECT_EQ(itemText(d, ID_WORKING_DIR), missing);
            return IDCANCEL;
        });
        ed->dialog_settings();
        EXPECT_TRUE(stayed);
        ASSERT_EQ(ui->boxes.size(), 2u);
        // The path layer names the directory with a separator at its end, so one is added before
        // the path is brought into its displayed form.
        expectBox(0, "Unable to change directory to\n" + shownPath(missing + "/"), "Error",
                  MB_OK | MB_ICONSTOP);
        expectBox(1, "Invalid working directory", "Input Error", MB_OK);
        EXPECT_EQ(ui->boxes[1].owner, dlg);
        EXPECT_STREQ(ed->config.working_dir, "EMPTY");
        // In the first round the tab text "4" was good, yet it is not stored either: one bad field
        // holds back the other as well.
        EXPECT_EQ(ed->config.tab_size, 8);
    }
}

TEST_F(Settings, WorkingDirectoryIsStoredAndAnEmptyFieldStoresEmpty) {
    start();
    std::string good = makeDir("work");
    // Read before the first dialog, so the comparison further down covers both storing the
    // directory and emptying the field.
    std::string cwd = current_dir();
    ASSERT_NE(cwd, "");
    ui->dialog([&](HWND d) {
        SetDlgItemText(d, ID_WORKING_DIR, good.c_str());
        return IDOK;
    });
    ed->dialog_settings();
    EXPECT_EQ(std::string(ed->config.working_dir), good);
    EXPECT_EQ(std::string(ed->settings_xfer.settings.working_dir), good);
    EXPECT_EQ(ed->config.use_working_dir, 1);

    // Opens with the directory; emptied, it stores "EMPTY" and the current directory stays.
    std::string shown;
    ui->dialog([&](HWND d) {
        shown = itemText(d, ID_WORKING_DIR);
        SetDlgItemText(d, ID_WORKING_DIR, "");
        return IDOK;
    });
    ed->dialog_settings();
    EXPECT_EQ(shown, good);
    // The editor marks "no directory" with the word EMPTY, while the buffer keeps the field's own
    // empty text. The dialog thus opens with an empty field and not with the word.
    EXPECT_STREQ(ed->config.working_dir, "EMPTY");
    EXPECT_STREQ(ed->settings_xfer.settings.working_dir, "");
    EXPECT_EQ(current_dir(), cwd);
    EXPECT_TRUE(ui->boxes.empty());

    // The same directory as before is not checked again.
    std::strcpy(ed->config.working_dir, good.c_str());
    // The directory is gone while its name is still the stored one. A new check would fail and
    // bring up the message boxes, so their absence proves that an unchanged name is skipped.
    ASSERT_EQ(rmdir(good.c_str()), 0);
    ui->dialog([&](HWND d) {
        SetDlgItemText(d, ID_WORKING_DIR, good.c_str());
        return IDOK;
    });
    ed->dialog_settings();
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(std::string(ed->config.working_dir), good);
}

// Cancel leaves the buffer and the editor as they were, whatever was changed in the dialog.
TEST_F(Settings, CancelKeepsEverything) {
    start();
    ed->config.autoindent = 1;
    ed->settings_xfer.settings.autoindent = 1;
    // The explicit length keeps zero bytes from ending the copy early, so the whole buffer is
    // compared, including what lies behind the end of the texts.
    const std::string before(ed->settings_xfer.bytes, sizeof ed->settings_xfer.bytes);
    const std::vector<int> flags = editorFlags();
    // Both ways out must behave alike. For 0 the script sends WM_CLOSE itself, as the window's
    // close command would, and returns no button.
    for (int how : {static_cast<int>(IDCANCEL), 0}) {  // the Cancel button, or a dialog closed otherwise
        SCOPED_TRACE(how);
        ui->dialog([&](HWND d) {
            for (int id : kChecks) ClickDlgButton(d, id);
            SetDlgItemText(d, ID_TAB_SPACING, "3");
            SetDlgItemText(d, ID_WORKING_DIR, "");
            if (how == 0) SendMessage(d, WM_CLOSE, 0, 0);
            return how;
        });
        // The result is 1 after a cancelled dialog too, so a caller cannot tell from it whether
        // anything was stored.
        EXPECT_EQ(ed->dialog_settings(), 1);
        EXPECT_EQ(std::string(ed->settings_xfer.bytes, sizeof ed->settings_xfer.bytes), before);
        EXPECT_EQ(editorFlags(), flags);
        EXPECT_EQ(ed->config.tab_size, 8);
    }
}

// The command interpreter reaches the Settings and the font dialog too.
TEST_F(Settings, CommandsOpenTheSettingsAndTheFontDialog) {
    start();
    ui->dialogResult(IDCANCEL);
    type(":s");
    EXPECT_EQ(ui->dialogsRun, std::vector<std::string>{"DIALOG_OXE"});
    ui->cancelFont();
    type("F");
    EXPECT_EQ(ui->fontsAsked.size(), 1u);
    // Counts questions that came without a prepared answer; 0 means that each command opened its
    // own dialog and nothing else.
    EXPECT_EQ(ui->unscripted, 0);
}

// Autoindent=5 in the file stays 5 and shows a check mark; it is written back as 5 unless the
// dialog is confirmed with OK, which stores 1.
TEST_F(Settings, OutOfRangeFlagIsWrittenBackUnlessConfirmed) {
    writeIni("[Settings]\nAutoindent=5\nPrint_footer=-3\n");
    start();
    EXPECT_EQ(ed->config.autoindent, 5);
    int shown = -1, footer = -1;
    ui->dialog([&](HWND d) {
        shown = IsDlgButtonChecked(d, ID_AUTOINDENT);
        footer = IsDlgButtonChecked(d, ID_PRINT_FOOTER);
        return IDCANCEL;
    });
    ed->dialog_settings();
    // Any value other than 0 shows as a plain check mark, for 5 as well as for -3.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(footer, 1);
    EXPECT_EQ(ed->config.autoindent, 5);
    win->write_ini();
    EXPECT_NE(iniText().find("Autoindent=5\n"), std::string::npos) << iniText();
    EXPECT_NE(iniText().find("Print_footer=-3\n"), std::string::npos) << iniText();

    // OK with no box touched is enough to change the values: the boxes are read back as 1 or 0, so
    // 5 and -3 both become 1.
    ui->dialogResult(IDOK);
    ed->dialog_settings();
    EXPECT_EQ(ed->config.autoindent, 1);
    EXPECT_EQ(ed->config.print_footer, 1);
    win->write_ini();
    EXPECT_NE(iniText().find("Autoindent=1\n"), std::string::npos) << iniText();
    EXPECT_NE(iniText().find("Print_footer=1\n"), std::string::npos) << iniText();
}

// Settings confirmed with OK reach the file at close; saving turned off writes only that.
TEST_F(Settings, ConfirmedSettingsAreWrittenAtClose) {
    writeIni("[Settings]\nTab=8\nPrompt=1\n");
    start();
    // Each value differs from the one in the file, so finding it there afterwards proves that it
    // was written and not just left over.
    ui->dialog([](HWND d) {
        SetDlgItemText(d, ID_TAB_SPACING, "5");
        CheckDlgButton(d, ID_EXPAND_TABS, 1);
        CheckDlgButton(d, ID_EXTRA_PROMPTS, 0);
        return IDOK;
    });
    ed->dialog_settings();
    win->write_ini();
    std::string t = iniText();
    EXPECT_NE(t.find("Tab=5\n"), std::string::npos) << t;
    EXPECT_NE(t.find("Expand_tabs=1\n"), std::string::npos) << t;
    EXPECT_NE(t.find("Prompt=0\n"), std::string::npos) << t;

    ui->dialog([](HWND d) {
        SetDlgItemText(d, ID_TAB_SPACING, "2");
        CheckDlgButton(d, ID_SAVE_SETTINGS, 0);
        return IDOK;
    });
    ed->dialog_settings();
    win->write_ini();
    t = iniText();
    EXPECT_NE(t.find("Save_settings=0\n"), std::string::npos) << t;
    // The editor now has a tab size of 2, but with saving turned off the file keeps the 5 from the
    // write before.
    EXPECT_NE(t.find("Tab=5\n"), std::string::npos) << t;
}

TEST_F(Settings, ASettingsFileThatCannotBeWrittenIsReportedOnceAtClose) {
    // The parent directory does not exist, so the file can neither be read at start nor created at
    // close.
    const std::string bad = tempPath("no-such-dir/oxe.ini");
    start("-i " + bad);
    ui->boxes.clear();  // the one about the missing file at start
    // Makes sure that the close tries to write the settings. Although there are many values to
    // write, only one box may appear.
    ed->config.save_settings = 1;
    win->write_ini();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text,
              "Unable to write to initialization file:\n   " + bad + "\nSee help topic 'Common Problems'.");
    EXPECT_EQ(ui->boxes[0].title, "System Message");
}

// ---------------------------------------------------------------------------------------------
// Colours

TEST_F(Settings, ColourPromptShowsTheCurrentColoursTextFirst) {
    start();
    ui->cancelInput();
    menu(CM_COLORS);
    ASSERT_EQ(ui->prompts.size(), 1u);
    EXPECT_EQ(ui->prompts[0].title, "Color Selection (bbggrr)");
    EXPECT_EQ(ui->prompts[0].prompt, "Colors? (fg/bg in hex ie. ffaa00/12bc56):");
    // Text colour first, then the background, each as six digits in the order blue, green, red.
    // ffff00 is full blue and green without red, which is cyan.
    EXPECT_EQ(ui->prompts[0].initial, "ffff00/000000");

    ed->config.fg_color = 0x000102;
    ed->config.bg_color = 0xABCDEF;
    ui->cancelInput();
    ed->dialog_color();
    // Small values keep their leading zeros, so the text offered has the 13 characters that the
    // input check asks for.
    EXPECT_EQ(ui->prompts[1].initial, "000102/abcdef");
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(ed->config.fg_color, 0x000102u);
    EXPECT_EQ(ed->config.bg_color, 0xABCDEFu);
}

// New colours are stored and the control is painted again with a brush of the new colour.
TEST_F(Settings, GoodColoursAreStoredAndPainted) {
    start();
    // The brush is made when the control is painted, so the pending paint has to run before there
    // is one to look at. The same holds for the second call, after the colours have changed.
    PumpMessages();
    HBRUSH old = ed->bg_brush;
    ASSERT_NE(old, nullptr);
    ASSERT_EQ(GetBrushColor(old), 0x000000u);
    ui->input("ffaa00/12bc56");
    ed->dialog_color();
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(ed->config.fg_color, 0xFFAA00u);
    EXPECT_EQ(ed->config.bg_color, 0x12BC56u);
    PumpMessages();
    ASSERT_NE(ed->bg_brush, nullptr);
    EXPECT_EQ(GetBrushColor(ed->bg_brush), 0x12BC56u);
    EXPECT_EQ(ed->last_bg_color, 0x12BC56u);
    EditView* view = ed->View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->textColor(), 0xFFAA00u);
    EXPECT_EQ(view->backgroundColor(), 0x12BC56u);
    // Upper-case digits are hexadecimal too.
    ui->input("00FF00/0000FF");
    ed->dialog_color();
    EXPECT_EQ(ed->config.fg_color, 0x00FF00u);
    EXPECT_EQ(ed->config.bg_color, 0x0000FFu);
}

TEST_F(Settings, BadColourStringsAreRefused) {
    start();
    // The length is checked first: 6 + 1 + 6 characters. Then the text colour is read and stored
    // before the rest is looked at, so "ffaa00/zzzzzz" and the text without a slash leave FFAA00
    // with the old background, while "zzzzzz/12bc56" changes nothing.
    struct Case {
        const char* text;
        const char* message;  // null: accepted
        COLORREF fg, bg;
    } cases[] = {
        {"ffaa00/12bc5", "Color string isn't 13 characters.", 0xFFFF00, 0x000000},
        {"", "Color string isn't 13 characters.", 0xFFFF00, 0x000000},
        {"ffaa00/zzzzzz", "Invalid color string. Hexadecimal digits are 0-9 and a-f only.", 0xFFAA00,
         0x000000},
        {"zzzzzz/12bc56", "Invalid color string. Hexadecimal digits are 0-9 and a-f only.", 0xFFFF00,
         0x000000},
        {"ffaa00 12bc56", "Invalid color string. Hexadecimal digits are 0-9 and a-f only.", 0xFFAA00,
         0x000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A refused text can still have changed the text colour, so both colours are put back
        // before each case.
        ed->config.fg_color = 0xFFFF00;
        ed->config.bg_color = 0x000000;
        ui->boxes.clear();
        ui->input(c.text);
        ed->dialog_color();
        ASSERT_EQ(ui->boxes.size(), 1u);
        expectBox(0, c.message, "Try Again", MB_OK);
        EXPECT_EQ(ui->boxes[0].owner, ed->HWindow);
        EXPECT_EQ(ed->config.fg_color, c.fg);
        EXPECT_EQ(ed->config.bg_color, c.bg);
    }
}

// Whatever happened, the edit control has the focus afterwards.
TEST_F(Settings, ColourPromptGivesTheFocusBack) {
    start();
    QWidget* view = platform::widgetOf(ed->HWindow);
    // Qt reports a focus widget only within the active window, so the main window is activated and
    // the event handled before the focus is tested.
    platform::widgetOf(win->HWindow)->activateWindow();
    PumpMessages();
    // The three ways out of the prompt: 0 is cancelled, 1 is refused with a message box, 2 is
    // accepted.
    for (int answer : {0, 1, 2}) {
        SCOPED_TRACE(answer);
        // Takes the focus away first, so that it can be back afterwards only because dialog_color
        // returned it.
        view->clearFocus();
        ASSERT_FALSE(view->hasFocus());
        if (answer == 0) ui->cancelInput();
        if (answer == 1) ui->input("bad");
        if (answer == 2) ui->input("010203/040506");
        ed->dialog_color();
        EXPECT_EQ(QApplication::focusWidget(), view);
    }
}

// ---------------------------------------------------------------------------------------------
// Fonts

TEST_F(Settings, FontChosenWithOkBecomesTheControlsFont) {
    start();
    ui->chooseFont(logFont(-30, "DejaVu Sans Mono", FW_BOLD));
    menu(CM_FONTS);
    ASSERT_EQ(ui->fontsAsked.size(), 1u);
    EXPECT_EQ(ui->fontsAsked[0].owner, ed->HWindow);
    EXPECT_EQ(ui->fontsAsked[0].shown.lfHeight, 0);  // no font yet: the dialog starts from the system font
    ASSERT_NE(ed->font, nullptr);
    EXPECT_EQ(controlFont(ed), ed->font);
    // The dialog's record and the editor hold the same handle, not two fonts of the same
    // description.
    EXPECT_EQ(ed->font_dialog.font_holder, ed->font);
    // Stays 0 when the font came from OK alone; it becomes 1 when Apply was used in the dialog.
    EXPECT_EQ(ed->font_applied, 0);
    LOGFONT lf{};
    GetObject(ed->font, sizeof lf, &lf);
    EXPECT_EQ(lf.lfHeight, -30);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_STREQ(lf.lfFaceName, "DejaVu Sans Mono");
    EXPECT_EQ(ed->View()->font().pixelSize(), 30);

    Metrics m = expectedMetrics(ed->HWindow, logFont(-30, "DejaVu Sans Mono", FW_BOLD));
    EXPECT_EQ(ed->line_height, m.line_height);
    EXPECT_EQ(ed->char_width, m.char_width);
    EXPECT_EQ(ed->window_lines, m.window_lines);
    EXPECT_EQ(ed->page_step, m.page_step);
    EXPECT_EQ(ed->half_page, m.half_page);
    EXPECT_GT(ed->window_lines, 2);

    // The next dialog starts from the font; the font reaches the file at close.
    ui->cancelFont();
    ed->dialog_font();
    ASSERT_EQ(ui->fontsAsked.size(), 2u);
    EXPECT_EQ(ui->fontsAsked[1].shown.lfHeight, -30);
    EXPECT_STREQ(ui->fontsAsked[1].shown.lfFaceName, "DejaVu Sans Mono");
    win->write_ini();
    std::string t = iniText();
    EXPECT_NE(t.find("lfHeight=-30\n"), std::string::npos) << t;
    EXPECT_NE(t.find("lfFaceName=DejaVu Sans Mono\n"), std::string::npos) << t;
}

// Cancel changes nothing: font, metrics and the control's font stay.
TEST_F(Settings, CancelledFontDialogChangesNothing) {
    start();
    const int lh = ed->line_height, lines = ed->window_lines;
    ui->cancelFont();
    ed->dialog_font();
    EXPECT_EQ(ed->font, nullptr);
    EXPECT_EQ(controlFont(ed), nullptr);
    EXPECT_EQ(ed->line_height, lh);
    EXPECT_EQ(ed->window_lines, lines);
}

// Apply shows the trial font while the dialog is open; Cancel goes back to the font before.
TEST_F(Settings, ApplyThenCancelRestoresThePreviousFont) {
    start();
    // The first round starts with no font, so Cancel has to go back to null and the system font.
    // The second gives the editor a font of its own, which has to come back as the same handle.
    for (bool hadFont : {false, true}) {
        SCOPED_TRACE(hadFont);
        if (hadFont) {
            ui->chooseFont(logFont(-14, "DejaVu Sans"));
            ed->dialog_font();
        }
        HFONT before = ed->font;
        const int lh = ed->line_height;
        HFONT shownWhileOpen = nullptr;
        int heightWhileOpen = 0, viewWhileOpen = 0;
        // During a trial the control, trial_font and font_holder have the new font while ed->font
        // still has the old one. That is what Cancel can go back to.
        ui->fontScript([&](FontRequest& r) {
            EXPECT_TRUE(static_cast<bool>(r.apply));
            r.apply(logFont(-26, "DejaVu Serif"));
            shownWhileOpen = controlFont(ed);
            heightWhileOpen = fontHeight(shownWhileOpen);
            viewWhileOpen = ed->View()->font().pixelSize();
            EXPECT_EQ(ed->font_dialog.trial_font, shownWhileOpen);
            EXPECT_EQ(ed->font_dialog.font_holder, shownWhileOpen);
            EXPECT_EQ(ed->font, before);
            // A choice made but not applied. Returning false stands for Cancel, so this height of
            // -40 must not turn up anywhere.
            r.font = logFont(-40, "DejaVu Serif");
            return false;
        });
        ed->dialog_font();
        EXPECT_EQ(heightWhileOpen, -26);
        EXPECT_EQ(viewWhileOpen, 26);
        EXPECT_NE(shownWhileOpen, before);
        EXPECT_EQ(ed->font, before);
        EXPECT_EQ(controlFont(ed), before);
        EXPECT_EQ(ed->font_dialog.trial_font, nullptr);
        EXPECT_EQ(ed->line_height, lh);
        EXPECT_EQ(ed->View()->font().pixelSize(), hadFont ? 14 : platform::systemFont().pixelSize());
        EXPECT_EQ(ed->View()->font(), platform::fontOf(before));
    }
}

// Apply, then OK: the applied font stays even when the choice changed after it; the metrics
// are those of the applied font. The dialog's record keeps the last choice.
TEST_F(Settings, ApplyThenOkKeepsTheAppliedFont) {
    start();
    // Three heights tell the steps apart: -18 is replaced by the second Apply, -28 is the font
    // that stays, and -12 is only chosen and ends up in the dialog's record.
    ui->fontScript([](FontRequest& r) {
        r.apply(logFont(-18, "DejaVu Sans Mono"));
        r.apply(logFont(-28, "DejaVu Sans Mono"));
        r.font = logFont(-12, "DejaVu Serif");
        return true;
    });
    ed->dialog_font();
    ASSERT_NE(ed->font, nullptr);
    EXPECT_EQ(fontHeight(ed->font), -28);
    EXPECT_EQ(controlFont(ed), ed->font);
    EXPECT_EQ(ed->font_dialog.font_holder, ed->font);
    EXPECT_EQ(ed->font_applied, 1);
    EXPECT_EQ(ed->font_dialog.l_logfont.lfHeight, -12);
    Metrics m = expectedMetrics(ed->HWindow, logFont(-28, "DejaVu Sans Mono"));
    EXPECT_EQ(ed->line_height, m.line_height);
    EXPECT_EQ(ed->char_width, m.char_width);
    EXPECT_EQ(ed->window_lines, m.window_lines);

    // The next OK without Apply takes its choice again.
    ui->chooseFont(logFont(-16, "DejaVu Serif"));
    ed->dialog_font();
    EXPECT_EQ(fontHeight(ed->font), -16);
    // Back to 0 for a dialog without Apply. A 1 left from the dialog before would make the font
    // applied then win over the new choice.
    EXPECT_EQ(ed->font_applied, 0);
    EXPECT_EQ(controlFont(ed), ed->font);
}

// Fewer than two lines fit: a page and a half page move by one line.
TEST_F(Settings, SmallControlPagesByOneLine) {
    start();
    const LOGFONT big = logFont(-40, "DejaVu Sans Mono");
    // From two lines on, the page step is one line less and the half page is rounded down: 3 lines
    // give 2 and 1, 7 lines give 6 and 3. At two lines both are already 1 by the general rule.
    struct Case {
        int lines;  // the control's height in lines of the font (plus the scroll bar)
        int window_lines, page_step, half_page;
    } cases[] = {{1, 1, 1, 1}, {2, 2, 1, 1}, {3, 3, 2, 1}, {7, 7, 6, 3}};
    // Only the line height is used from this. It depends on the font and not on the control's
    // size, so it can be taken once before the control is resized.
    Metrics one = expectedMetrics(ed->HWindow, big);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        RECT r;
        GetClientRect(ed->HWindow, &r);
        // Adding the scroll bar's share, which the rule subtracts again, makes exactly c.lines
        // lines fit. The resize comes before the font dialog, since the metrics checked are those
        // worked out when the font is set.
        MoveWindow(ed->HWindow, 1, 0, 300, c.lines * one.line_height + GetSystemMetrics(SM_CXHTHUMB), FALSE);
        ui->chooseFont(big);
        ed->dialog_font();
        EXPECT_EQ(ed->window_lines, c.window_lines);
        EXPECT_EQ(ed->page_step, c.page_step);
        EXPECT_EQ(ed->half_page, c.half_page);
    }
}

// The real font dialog is the toolkit's own with an Apply button added; Apply hands over the
// font shown, OK the chosen one.
TEST_F(Settings, RealFontDialogHasAnApplyButton) {
    start();
    // Used directly in place of the scripted user of the other tests, so a real dialog opens.
    QtInteraction real;
    FontRequest r;
    r.owner = ed->HWindow;
    r.font = logFont(-20, "DejaVu Sans Mono");
    std::vector<int> applied;
    r.apply = [&](const LOGFONT& lf) { applied.push_back(lf.lfHeight); };
    bool sawApply = false, sawNonNative = false;
    // fontDialog blocks until the dialog closes, so the steps have to be queued before the call.
    // The timer fires in the dialog's own event loop, when it is the active modal widget.
    QTimer::singleShot(0, [&]() {
        auto* dlg = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        // The platform's native font dialog has no Qt button box to find or to add a button to, so
        // the option must be set.
        sawNonNative = dlg->testOption(QFontDialog::DontUseNativeDialog);
        auto* box = dlg->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        QPushButton* apply = box->button(QDialogButtonBox::Apply);
        sawApply = apply != nullptr;
        if (apply) apply->click();
        QFont f = dlg->currentFont();
        // Changed only after Apply was clicked, so the two results differ: Apply has handed over
        // -20, and OK returns a pixel size of 24 as the height -24.
        f.setPixelSize(24);
        dlg->setCurrentFont(f);
        dlg->accept();
    });
    EXPECT_TRUE(real.fontDialog(r));
    EXPECT_TRUE(sawApply);
    EXPECT_TRUE(sawNonNative);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], -20);
    EXPECT_EQ(r.font.lfHeight, -24);

    // Closes the second dialog by rejecting it; fontDialog must then answer false.
    QTimer::singleShot(0, []() {
        if (auto* dlg = qobject_cast<QFontDialog*>(QApplication::activeModalWidget())) dlg->reject();
    });
    EXPECT_FALSE(real.fontDialog(r));
}

}  // namespace
