// The editor object's state and small operations, and the current chunk: loading into chunks,
// moving between chunks, paging, splitting, removing, the caption and the chunk indicator.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QWheelEvent>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/status_canvas.h"
#include "editor/editor.h"
#include "editor/growable_string.h"
#include "platform/drawing.h"
#include "platform/edit_control.h"
#include "platform/edit_view.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "platform/key_state.h"
#include "store/chunk_table.h"
#include "support/chunk_blocks.h"
#include "support/editor_fixture.h"
#include "support/text_lines.h"

namespace {

const UINT kStop = MB_OK | MB_ICONHAND;
const UINT kYesNoAsk = MB_YESNO | MB_ICONQUESTION;
const char kStoreFailed[] = "Failed to copy local buffer to global storage.";
const char kRemoveAsk[] = "Are you sure you wish to remove this chunk?\nThis operation cannot be undone.";

// ---------------------------------------------------------------------------------------------
// Editor state

using EditorState = EditorFixture;

// The editor checked here is the fixture's, which has already been through the start-up, as the
// menu_store check shows. Settings that the start-up can override from the initialization file are
// checked in the next test, on an object made there.
TEST_F(EditorState, ConstructorSetsEveryDefault) {
    EXPECT_EQ(ed->insert_mode, MODE_COMMAND);
    EXPECT_EQ(ed->cmd.count, 0);
    EXPECT_EQ(ed->last_change.last_count, 0);
    EXPECT_EQ(ed->cmd.pending_change, 0);
    EXPECT_EQ(ed->cmd.pending_delete, 0);
    EXPECT_EQ(ed->cmd.pending_yank, 0);
    EXPECT_EQ(ed->buffer_chars, 0);
    EXPECT_EQ(ed->cmd.buffer_prefix, 0);
    EXPECT_EQ(ed->cmd.named_buffer, UNNAMED_BUFFER);
    EXPECT_EQ(ed->cmd.replace_state, REPLACE_NONE);
    EXPECT_EQ(ed->last_change.record_insert, 1);
    EXPECT_EQ(ed->cmd.mark_prefix, MARK_NONE);
    EXPECT_EQ(ed->last_change.history_code, REPEAT_NONE);
    EXPECT_EQ(ed->last_change.last_named_buffer, UNNAMED_BUFFER);
    EXPECT_EQ(ed->cmd.colon_prefix, 0);
    EXPECT_EQ(ed->font_applied, 0);
    EXPECT_EQ(ed->cmd.z_pending, 0);
    EXPECT_EQ(ed->undo_start, 0);
    EXPECT_EQ(ed->undo_end, 0);
    EXPECT_EQ(ed->undo_valid, 0);
    EXPECT_EQ(ed->read_only, 0);
    EXPECT_EQ(ed->global_storage(), 0);
    EXPECT_EQ(ed->current_chunk(), -1);
    EXPECT_EQ(ed->chunks_changed(), 0);
    EXPECT_EQ(ed->cmd.space_error, 0);
    EXPECT_EQ(ed->config.print_margin, 0);
    EXPECT_EQ(ed->config.print_header, 0);
    EXPECT_EQ(ed->config.print_footer, 0);
    EXPECT_EQ(ed->config.print_small, 0);
    EXPECT_EQ(ed->config.print_height_small, -144);
    EXPECT_STREQ(ed->search_pattern, "");
    EXPECT_STREQ(ed->file_name, "");
    // Positions and chunks of marks start at -1 because 0 is a real value for both: a mark on the
    // first line of the first chunk is stored as 0 and 0.
    for (int i = 0; i < kNameSlots; ++i) {
        EXPECT_EQ(ed->named_text[i], nullptr);
        EXPECT_EQ(ed->mark_pos[i], -1);
        EXPECT_EQ(ed->mark_chunk[i], -1);
        EXPECT_EQ(ed->named_chars[i], 0);
    }
    ASSERT_NE(ed->last_change.insert_text, nullptr);
    EXPECT_EQ(ed->last_change.insert_text->length, 0);
    EXPECT_EQ(ed->chunks, nullptr);
    EXPECT_NE(ed->menu_store, nullptr);  // made by the start-up, after the constructor
    EXPECT_EQ(ed->config.bg_color, 0x000000u);
    EXPECT_EQ(ed->config.fg_color, 0x00FFFF00u);
    EXPECT_NE(ed->Attr.Style & ES_NOHIDESEL, 0u);
    // Each entry is the lParam of a key message: repeat count 1 in the low word, the scan code
    // from bit 16, the extended-key flag in bit 24. So 0x14D becomes 0x014D0001, which is scan
    // code 0x4D with the extended flag set. WMKeyDown and send_key are given these values or their
    // indexes.
    const LONG scans[KC_COUNT] = {14, 28, 57, 0x14D, 0x14B, 0x147, 0x14F};
    for (int i = 0; i < KC_COUNT; ++i) EXPECT_EQ(ed->key_codes[i], (scans[i] << 16) | 1) << i;
}

TEST_F(EditorState, DefaultsThatTheStartUpMayChange) {
    // The main window's start-up reads the initialization file; a fresh editor object, made
    // here on its own, shows the constructor's values.
    medit fresh(nullptr, 101, "", 10, 30, 302, 313, 0, 1);
    EXPECT_EQ(fresh.config.tab_size, 8);
    EXPECT_EQ(fresh.config.mono, 0);
    EXPECT_EQ(fresh.config.save_settings, 1);
    EXPECT_EQ(fresh.config.autoindent, 0);
    EXPECT_EQ(fresh.config.prompt, 1);
    EXPECT_EQ(fresh.config.expand_tabs, 0);
    EXPECT_EQ(fresh.config.use_working_dir, 1);
    ASSERT_NE(fresh.config.working_dir, nullptr);
    EXPECT_STREQ(fresh.config.working_dir, "EMPTY");
    EXPECT_EQ(fresh.font, nullptr);
    EXPECT_EQ(fresh.bg_brush, nullptr);
    // The settings copy does not mirror config at this point: prompt is 1 in config and 0 here,
    // and the working directory is "EMPTY" there and an empty string here. Code that reads the
    // copy has to fill it first.
    EXPECT_STREQ(fresh.settings_xfer.settings.tab, "8");
    EXPECT_EQ(fresh.settings_xfer.settings.save_settings, 1);
    EXPECT_EQ(fresh.settings_xfer.settings.autoindent, 0);
    EXPECT_EQ(fresh.settings_xfer.settings.prompt, 0);
    EXPECT_EQ(fresh.settings_xfer.settings.expand_tabs, 0);
    EXPECT_STREQ(fresh.settings_xfer.settings.working_dir, "");
    // The string comparison above stops at the first zero, so this loop checks the rest of the
    // buffer, which must be zero as well.
    for (size_t i = 1; i < sizeof fresh.settings_xfer.settings.tab; ++i)
        EXPECT_EQ(fresh.settings_xfer.settings.tab[i], 0);
    // Pins the size of the whole block, so that a member added or resized, or a change of packing,
    // fails here at once.
    EXPECT_EQ(sizeof fresh.settings_xfer, 90u);
}

TEST_F(EditorState, WindowLinesFromTheMeasuredLineHeight) {
    HDC dc = GetDC(nullptr);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    ReleaseDC(nullptr, dc);
    int lh = tm.tmHeight + tm.tmExternalLeading + tm.tmInternalLeading;
    ASSERT_GT(lh, 0);
    // The heights sit on the edges of the rule. Three line heights plus the thumb give 3 lines, a
    // page step of 2 and a half page of 1; two line heights plus the thumb give 2, 1 and 1. The
    // last two heights hold fewer than two lines, where all three values are held at 1 so that
    // paging still moves.
    struct Case {
        int h;
    } cases[] = {
        {313}, {lh * 3 + GetSystemMetrics(SM_CXHTHUMB)}, {lh * 2 + GetSystemMetrics(SM_CXHTHUMB)}, {lh}, {2}};
    for (const Case& c : cases) {
        medit m(nullptr, 101, "", 0, 0, 200, c.h, 0, 1);
        EXPECT_EQ(m.line_height, lh);
        EXPECT_EQ(m.char_width, tm.tmAveCharWidth);
        // The height of a scroll bar thumb is taken off before dividing, and the division drops a
        // line that is shown in part.
        int lines = (c.h - GetSystemMetrics(SM_CXHTHUMB)) / lh;
        if (lines >= 2) {
            EXPECT_EQ(m.window_lines, lines) << c.h;
            EXPECT_EQ(m.page_step, lines - 1) << c.h;
            EXPECT_EQ(m.half_page, lines / 2) << c.h;
        } else {
            EXPECT_EQ(m.window_lines, 1) << c.h;
            EXPECT_EQ(m.page_step, 1) << c.h;
            EXPECT_EQ(m.half_page, 1) << c.h;
        }
    }
}

TEST_F(EditorState, ResetClearsTheCommandStateAndSavesOnRequest) {
    // The saved values (99 and 9) differ from the live ones (7 and 3), so the checks after each
    // reset can tell whether reset copied the live values or left the saved ones alone.
    auto dirty = [&] {
        ed->cmd.count = 7;
        ed->cmd.named_buffer = 3;
        ed->cmd.pending_change = ed->cmd.pending_delete = ed->cmd.pending_yank = 1;
        ed->cmd.replace_state = REPLACE_OVERTYPE;
        ed->cmd.buffer_prefix = ed->cmd.colon_prefix = ed->cmd.z_pending = 1;
        ed->cmd.mark_prefix = MARK_GO;
        ed->cmd.space_error = 1;
        ed->last_change.last_count = 99;
        ed->last_change.last_named_buffer = 9;
    };
    auto expectClear = [&] {
        EXPECT_EQ(ed->cmd.count, 0);
        EXPECT_EQ(ed->cmd.named_buffer, UNNAMED_BUFFER);
        EXPECT_EQ(ed->cmd.pending_change + ed->cmd.pending_delete + ed->cmd.pending_yank, 0);
        EXPECT_EQ(ed->cmd.replace_state, REPLACE_NONE);
        EXPECT_EQ(ed->cmd.buffer_prefix + ed->cmd.colon_prefix + ed->cmd.z_pending + ed->cmd.mark_prefix,
                  MARK_NONE);
        EXPECT_EQ(ed->cmd.space_error, 0);
    };
    dirty();
    // A plain reset drops the half-typed command but leaves last_count and last_named_buffer, so
    // the change made before can still be repeated.
    ed->reset(RESET_ONLY);
    expectClear();
    EXPECT_EQ(ed->last_change.last_count, 99);
    EXPECT_EQ(ed->last_change.last_named_buffer, 9);

    dirty();
    // The copy has to be taken before the fields are cleared; in the other order last_count would
    // come out as 0 instead of 7.
    ed->reset(RESET_SAVING_FOR_REPEAT);
    expectClear();
    EXPECT_EQ(ed->last_change.last_count, 7);
    EXPECT_EQ(ed->last_change.last_named_buffer, 3);

    // reset(1) copies even an empty count and the unnamed buffer.
    ed->last_change.last_count = 5;
    ed->last_change.last_named_buffer = 4;
    ed->reset(RESET_SAVING_FOR_REPEAT);
    EXPECT_EQ(ed->last_change.last_count, 0);
    EXPECT_EQ(ed->last_change.last_named_buffer, UNNAMED_BUFFER);
}

// un_hilite returns the start of the selection and puts the caret there: 2 to 7 gives 2, with
// nothing selected afterwards. An empty selection at 5 gives 5 and stays where it is.
TEST_F(EditorState, UnHiliteCollapsesToTheStart) {
    ed->SetText("hello world");
    ed->SetSelection(2, 7);
    EXPECT_EQ(ed->un_hilite(), 2);
    int s, e;
    ed->GetSelection(s, e);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(e, 2);
    ed->SetSelection(5, 5);
    EXPECT_EQ(ed->un_hilite(), 5);
    ed->GetSelection(s, e);
    EXPECT_EQ(s, 5);
    EXPECT_EQ(e, 5);
}

// The tab size lives in three places that must agree: the number in config, the text in the
// settings copy, and the control's tab width in pixels, which is the size times the average
// character width. The second call, from 4 to 12, also shows that the text takes two digits.
TEST_F(EditorState, SetTabSetsWidthStopAndSettingsText) {
    ed->set_tab(4);
    EXPECT_EQ(ed->config.tab_size, 4);
    EXPECT_STREQ(ed->settings_xfer.settings.tab, "4");
    EXPECT_EQ(ed->Model().GetTabWidth(), 4 * ed->Model().GetAveCharWidth());
    ed->set_tab(12);
    EXPECT_STREQ(ed->settings_xfer.settings.tab, "12");
    EXPECT_EQ(ed->Model().GetTabWidth(), 12 * ed->Model().GetAveCharWidth());
}

TEST_F(EditorState, ClearUndoEmptiesTheControlsUndo) {
    ed->SetText("abc");
    ed->SetSelection(3, 3);
    ed->Insert("d");
    ASSERT_TRUE(ed->CanUndo());
    // There are two undo states, the control's own and the editor's undo_valid. The insert above
    // filled the first and this line sets the second by hand, since clear_undo has to drop both.
    ed->undo_valid = 1;
    ed->clear_undo();
    EXPECT_FALSE(ed->CanUndo());
    EXPECT_EQ(ed->undo_valid, 0);
}

// Letters of either case share slots 0 to 25 and digits take 26 to 35, so '9' gives 26 + 9 = 35.
// The value -1 means no slot and must be tested before it is used as an index. '@' and '{' are the
// ASCII neighbours of 'A' and 'z', which catches a range check that is off by one.
TEST(NameSlot, LettersAndDigits) {
    struct Case {
        int ch;
        int slot;
    } cases[] = {{'a', 0},  {'z', 25}, {'A', 0},   {'Z', 25}, {'m', 12}, {'M', 12}, {'0', 26},
                 {'9', 35}, {'!', -1}, {'\'', -1}, {' ', -1}, {0, -1},   {'{', -1}, {'@', -1}};
    for (const Case& c : cases) EXPECT_EQ(name_slot(c.ch), c.slot) << c.ch;
}

TEST_F(EditorState, KeysOtherThanPagingGoToTheControl) {
    ed->SetText("abc\r\ndef");
    ed->SetSelection(0, 0);
    TMessage m;
    m.Receiver = ed->HWindow;
    m.Message = WM_KEYDOWN;
    m.WParam = VK_RIGHT;
    m.LParam = ed->key_codes[KC_RIGHT];
    // The handler is called directly, without the message queue. Right moves the caret from 0 to
    // 1, End moves it to 3, the end of the first line, and the key-up that follows must not move
    // it a second time.
    ed->WMKeyDown(m);
    int s, e;
    ed->GetSelection(s, e);
    EXPECT_EQ(e, 1);
    m.WParam = VK_END;
    ed->WMKeyDown(m);
    ed->GetSelection(s, e);
    EXPECT_EQ(e, 3);
    m.Message = WM_KEYUP;
    ed->WMKeyUp(m);
    ed->GetSelection(s, e);
    EXPECT_EQ(e, 3);
}

TEST_F(EditorState, PageDownPagesInCommandModeAndRestoresInsertMode) {
    ed->SetText(dos_lines(200, 20).c_str());
    ed->SetSelection(0, 0);
    // Insert mode is set directly, with no insert command running. Paging must give this mode back
    // after each key, and the text is compared as a whole because a key handled as typing would
    // add characters to it.
    ed->insert_mode = MODE_INSERT;
    TMessage m;
    m.Receiver = ed->HWindow;
    m.Message = WM_KEYDOWN;
    m.WParam = VK_NEXT;
    ed->WMKeyDown(m);
    EXPECT_EQ(ed->insert_mode, MODE_INSERT);
    int after_down = line();
    EXPECT_GT(after_down, 0);
    EXPECT_EQ(text(), dos_lines(200, 20));  // nothing typed
    m.WParam = VK_PRIOR;
    ed->WMKeyDown(m);
    EXPECT_EQ(ed->insert_mode, MODE_INSERT);
    EXPECT_LT(line(), after_down);
}

TEST_F(EditorState, SendKeyMarksShiftOnlyWhileItIsSent) {
    ed->SetText("abcdef");
    ed->SetSelection(1, 1);
    // The third argument asks for Shift. Two such moves from 1 extend the selection to 1 to 3,
    // with the anchor kept between the calls.
    ed->send_key(VK_RIGHT, KC_RIGHT, true);
    ed->send_key(VK_RIGHT, KC_RIGHT, true);
    int s, e;
    ed->GetSelection(s, e);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(e, 3);
    // GetKeyState returns a negative value while a key is down. If the mark stayed set after
    // send_key, the plain Right below would select a character instead of just moving from 3 to 4.
    EXPECT_GE(GetKeyState(VK_SHIFT), 0) << "Shift left marked as held";
    ed->SetSelection(3, 3);
    ed->send_key(VK_RIGHT, KC_RIGHT, false);
    ed->GetSelection(s, e);
    EXPECT_EQ(s, e);
    EXPECT_EQ(e, 4);
    ed->send_key(VK_HOME, KC_HOME, false);
    ed->GetSelection(s, e);
    EXPECT_EQ(e, 0);
}

// In command mode a typed 'x' or 'y' would be taken as a command. send_char hands the character to
// the control instead, so it ends up in the text while the mode stays as it was. Return enters CR
// LF, and -1 is passed for characters that have no KC_ index.
TEST_F(EditorState, SendCharBypassesTheCommandLayer) {
    ed->SetText("");
    ASSERT_EQ(ed->insert_mode, MODE_COMMAND);
    ed->send_char('x', -1);
    ed->send_char('\r', KC_RETURN);
    ed->send_char('y', -1);
    EXPECT_EQ(text(), "x\r\ny");
    ed->send_char('\b', KC_BACKSPACE);
    EXPECT_EQ(text(), "x\r\n");
    EXPECT_EQ(ed->insert_mode, MODE_COMMAND);
}

TEST_F(EditorState, GarbageCollectReleasesFontBrushAndTable) {
    LOGFONT lf{};
    lf.lfHeight = 12;
    std::strcpy(lf.lfFaceName, "Monospace");
    // The start-up may have made a font and a brush already, so each is created only where it is
    // missing; overwriting the pointer would lose the first object.
    if (!ed->font) ed->font = CreateFontIndirect(&lf);
    if (!ed->bg_brush) ed->bg_brush = CreateSolidBrush(0x123456);
    ASSERT_NE(ed->font, nullptr);
    ASSERT_NE(ed->bg_brush, nullptr);
    std::string path = tempPath("g.txt");
    write_all(path, "abc\r\n");
    openFile(path);
    ASSERT_NE(ed->chunks, nullptr);
    ed->garbage_collect();
    // The pointers must be null after the release, not just the objects gone, so that a later test
    // of the pointer does not find a dead handle.
    EXPECT_EQ(ed->font, nullptr);
    EXPECT_EQ(ed->bg_brush, nullptr);
    EXPECT_EQ(ed->chunks, nullptr);
}

TEST(EditorStateDeathTest, FailedStringEndsTheProgram) {
    // The threadsafe style starts the test program anew for the child instead of running on in a
    // plain fork, which matters in a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The constructor itself has to end the child with status 0. If it returned, the child would
    // go on to exit with 3, so a constructor that carries on after the failed string cannot pass.
    EXPECT_EXIT(
        {
            ScriptedInteraction user;
            mstring_test::failAllocation(1, true);
            medit m(nullptr, 101, "", 0, 0, 200, 200, 0, 1);
            std::fprintf(stderr, "constructed\n");
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------------------------
// Loading into chunks, the caption and the indicator

using ChunkLoad = EditorFixture;

TEST_F(ChunkLoad, FileOfFiveChunksShowsChunkZero) {
    std::string path = tempPath("Big.TXT");
    // These lines are 80 bytes long, so 925 of them make five equal chunks. A chunk is cut at the
    // first line end at or after 14750 bytes: 184 lines are 14720, still too few, and 185 lines
    // are 14800. The number 14800 in the tests below comes from this.
    std::string data = dos_lines(925);
    write_all(path, data);
    openFile(path);
    ASSERT_NE(ed->chunks, nullptr);
    EXPECT_EQ(ed->chunks->count, 5);
    EXPECT_EQ(ed->global_storage(), 1);
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(ed->chunks_changed(), 0);
    EXPECT_EQ(text(), chunk_text(*ed->chunks, 0));
    EXPECT_EQ(text(), data.substr(0, 14800));
    EXPECT_FALSE(ed->IsModified());
    int s, e;
    ed->GetSelection(s, e);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(caption(), "Big.TXT");  // the title in its own case
    EXPECT_EQ(std::string(ed->file_name), path);
    EXPECT_EQ(chunkIndicator(), "Memory chunk (0-4):  0");
    EXPECT_TRUE(ui->boxes.empty());
    // The wait cursor must have been shown at least once during the load, and the balance check
    // then makes sure each showing was taken back.
    EXPECT_GE(ui->waitShown, 1);
    expectCursorBalanced();
}

TEST_F(ChunkLoad, OneChunkFileLeavesTheIndicatorBlank) {
    std::string path = tempPath("small.txt");
    write_all(path, "one\r\ntwo\r\n");
    openFile(path);
    ASSERT_NE(ed->chunks, nullptr);
    EXPECT_EQ(ed->chunks->count, 1);
    // The table exists here with a count of 1, so the indicator goes by the number of chunks and
    // not by whether there is a table.
    EXPECT_EQ(chunkIndicator(), "");
    EXPECT_EQ(text(), "one\r\ntwo\r\n");
}

TEST_F(ChunkLoad, ConvertedLoadCountsAsChanged) {
    std::string path = tempPath("mac.txt");
    write_all(path, "a\rb\r");
    ui->answer(IDYES);
    openFile(path);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "This may not be a pure DOS text file, attempt conversion?");
    EXPECT_EQ(text(), "a\r\nb\r\n");
    // Nobody typed anything, but the converted text has CR LF where the file has a bare CR. Memory
    // and disk differ, so the text counts as changed.
    EXPECT_EQ(ed->chunks_changed(), 1);
}

// The one file that exists but cannot be read, also by root: a write-only control file.
std::string unreadableFile(const std::string& dir) {
    // Permission bits do not stop root from reading, so a file with mode 0 serves only for other
    // users.
    if (geteuid() != 0) {
        std::string p = dir + "/locked.txt";
        write_all(p, "secret\r\n");
        chmod(p.c_str(), 0);
        return p;
    }
    return "/proc/sys/vm/drop_caches";
}

TEST_F(ChunkLoad, UnreadableFileLeavesNoname) {
    std::string path = unreadableFile(dir);
    // The path may be absent or readable on some systems. The error asked for could not occur
    // there, so the test is skipped instead of failing.
    if (access(path.c_str(), F_OK) != 0 || access(path.c_str(), R_OK) == 0)
        GTEST_SKIP() << "no unreadable file here";
    // Text from before is put in on purpose: a failed open must clear it, so that it does not stay
    // in view under the name "noname".
    ed->SetText("old text");
    openFile(path);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Existing file can't be opened for reading");
    EXPECT_EQ(ui->boxes[0].title, "Message Dispatched");
    EXPECT_EQ(caption(), "noname");
    EXPECT_STREQ(ed->file_name, "noname");
    EXPECT_EQ(ed->chunks, nullptr);
    EXPECT_EQ(ed->global_storage(), 0);
    EXPECT_EQ(text(), "");
    expectCursorBalanced();
}

TEST_F(ChunkLoad, FailedFirstBlockLeavesNoname) {
    std::string path = tempPath("f.txt");
    write_all(path, dos_lines(10));
    global_memory_test::failAllocation(1);
    // do_load takes a writable character pointer, so the path is copied into a buffer of its own,
    // with the closing zero added by hand.
    std::vector<char> name(path.begin(), path.end());
    name.push_back(0);
    TMessage ro;
    ro.Message = EM_SETREADONLY;
    ro.Receiver = ed->HWindow;
    EXPECT_EQ(ed->do_load(0, 1, name.data(), const_cast<char*>("f.txt"), 15000, ro), 0);
    ASSERT_GE(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "A problem occurred allocating global memory, data may have been lost");
    EXPECT_EQ(caption(), "noname");
    EXPECT_STREQ(ed->file_name, "noname");
    EXPECT_EQ(ed->chunks, nullptr);
    EXPECT_EQ(ed->global_storage(), 0);
    expectCursorBalanced();
}

// The chunks read before the failure are not kept: the text is no longer the file's.
TEST_F(ChunkLoad, FailedLaterBlockLoadsNothing) {
    std::string path = tempPath("f.txt");
    write_all(path, dos_lines(925));
    global_memory_test::failAllocation(3);
    openFile(path);
    ASSERT_GE(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "A problem occurred allocating global memory, data may have been lost");
    EXPECT_EQ(ed->chunks, nullptr);
    EXPECT_EQ(ed->Model().GetText(), "");
    EXPECT_EQ(caption(), "noname");
    EXPECT_STREQ(ed->file_name, "noname");
    expectCursorBalanced();
}

TEST_F(ChunkLoad, ReadOnlyCaption) {
    std::string path = tempPath("Notes.TXT");
    write_all(path, "x\r\n");
    ui->chooseFile(path, true);
    ed->dialog_open(OPEN_FILE, nullptr, 0);
    EXPECT_EQ(caption(), "Notes.TXT  [read only]");
    EXPECT_EQ(ed->read_only, 1);
    EXPECT_TRUE(ed->Model().IsReadOnly());
}

TEST_F(ChunkLoad, LongDisplayNameIsShortenedInsideTheCaption) {
    // A caption holds at most 81 characters and the read-only suffix takes 13. A title of 68 just
    // fits with it (68 + 13 = 81) and 69 does not; without the suffix the edge lies between 81 and
    // 82. What is too long loses its end: the start stays, then come three dots, then the whole
    // suffix.
    struct Case {
        size_t length;
        bool ro;
    } cases[] = {{68, true}, {69, true}, {200, true}, {81, false}, {82, false}, {150, false}};
    for (const Case& c : cases) {
        std::string title(c.length, 'N');
        title.replace(0, 5, "Start");
        std::string path = tempPath(title);
        write_all(path, "x\r\n");
        ui->chooseFile(path, c.ro);
        ed->dialog_open(OPEN_FILE, nullptr, 0);
        std::string cap = caption();
        std::string suffix = c.ro ? "  [read only]" : "";
        EXPECT_LE(cap.size(), 81u) << c.length;
        ASSERT_GE(cap.size(), suffix.size());
        EXPECT_EQ(cap.substr(cap.size() - suffix.size()), suffix) << c.length;
        EXPECT_EQ(cap.substr(0, 5), "Start") << c.length;
        if (title.size() + suffix.size() <= 81) {
            EXPECT_EQ(cap, title + suffix);
        } else {
            EXPECT_EQ(cap.size(), 81u);
            EXPECT_EQ(cap.substr(cap.size() - suffix.size() - 3, 3), "...") << c.length;
        }
        // Only the caption is shortened. file_name keeps the full path, which is the name
        // save_file is given.
        EXPECT_EQ(std::string(ed->file_name), path);
        EXPECT_TRUE(ui->boxes.empty());
    }
}

TEST_F(ChunkLoad, LoadChunkLockFailure) {
    std::string path = tempPath("f.txt");
    write_all(path, dos_lines(925));
    openFile(path);
    // The control is emptied first so that text loaded in spite of the failed lock would show.
    ed->SetText("");
    global_memory_test::failLock(1);
    EXPECT_EQ(ed->load_chunk(2), 0);
    EXPECT_EQ(text(), "");
    // The failure asked for applies to one lock, so the same call now succeeds. The failed try has
    // left the table usable.
    EXPECT_EQ(ed->load_chunk(2), 1);
    EXPECT_EQ(text(), chunk_text(*ed->chunks, 2));
}

TEST_F(ChunkLoad, TopAndBottomOfChunk) {
    std::string path = tempPath("f.txt");
    write_all(path, dos_lines(925));
    openFile(path);
    ed->SetSelection(100, 100);
    // The bottom is the end of the chunk in view, 14800, and not the end of the 74000-byte file.
    ed->bottom_of_chunk();
    int s, e;
    ed->GetSelection(s, e);
    EXPECT_EQ(s, 14800);
    EXPECT_EQ(e, 14800);
    ed->top_of_chunk();
    ed->GetSelection(s, e);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 0);
    // Single-buffer mode: the whole text.
    ed->do_new();
    ed->SetText("abc\r\ndef");
    ed->bottom_of_chunk();
    ed->GetSelection(s, e);
    EXPECT_EQ(e, 8);
}

// ---------------------------------------------------------------------------------------------
// Moving between chunks

class ChunkMove : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        path = tempPath("five.txt");
        data = dos_lines(925);
        write_all(path, data);
        openFile(path);
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests of
        // this class can use the table and its five chunks without checking for them again.
        ASSERT_NE(ed->chunks, nullptr);
        ASSERT_EQ(ed->chunks->count, 5);
        ui->boxes.clear();
    }
    std::string path;
    std::string data;
};

TEST_F(ChunkMove, NextOnLastAndPreviousOnFirstAreSilent) {
    int shown = ui->waitShown;
    EXPECT_EQ(ed->prev_chunk(), 0);
    EXPECT_EQ(ed->current_chunk(), 0);
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(ed->next_chunk(), 1);
        EXPECT_EQ(ed->current_chunk(), i);
        EXPECT_EQ(text(), data.substr(static_cast<size_t>(14800 * i), i < 4 ? 14800 : std::string::npos));
        EXPECT_EQ(chunkIndicator(), "Memory chunk (0-4):  " + std::to_string(i));
    }
    // The count is read again because the moves above may have raised it. A move past the last
    // chunk must be refused before the wait cursor is shown.
    shown = ui->waitShown;
    EXPECT_EQ(ed->next_chunk(), 0);
    EXPECT_EQ(ed->current_chunk(), 4);
    EXPECT_EQ(ui->waitShown, shown);
    EXPECT_EQ(ed->prev_chunk(), 1);
    EXPECT_EQ(ed->current_chunk(), 3);
    EXPECT_TRUE(ui->boxes.empty());
    expectCursorBalanced();
}

// The wheel (and a touchpad, in small steps) scrolls through the whole file: past the last line
// of the chunk in view into the next chunk, and back above its first line into the chunk before.
void turnWheel(medit* ed, int steps, int angle = 120) {
    for (int i = 0; i < steps; ++i) {
        // The angle is in Qt's unit of an eighth of a degree, where 120 is one notch of a common
        // wheel and a negative value scrolls down. sendEvent delivers the event before it returns,
        // so the new position can be checked straight away.
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(ed->View(), &e);
    }
}

TEST_F(ChunkMove, WheelGoesOnIntoTheNextChunkAndBack) {
    const int shown = ed->Model().GetVisibleLines();
    const int lines = ed->GetNumLines();
    // With fewer lines the first notch could already reach the end of the chunk, and the checks
    // for a move of three lines would not hold.
    ASSERT_GT(lines, shown + 3);
    turnWheel(ed, 1, -40);  // a touchpad's steps make a notch
    EXPECT_EQ(ed->GetFirstVisibleLine(), 0);
    // Three steps of 40 add up to 120, one notch, which scrolls three lines. The first step alone
    // moved nothing, so its 40 must have been kept for the later ones.
    turnWheel(ed, 2, -40);
    EXPECT_EQ(ed->GetFirstVisibleLine(), 3);
    int notches = 0;
    // The bound on the notches ends the loop if the wheel never reaches chunk 1; the check after
    // it then fails instead of the test hanging.
    while (ed->current_chunk() == 0 && notches < 1000) {
        // Within the chunk the last line never goes above the window's bottom line.
        EXPECT_LE(ed->GetFirstVisibleLine(), lines - shown);
        turnWheel(ed, 1, -120);
        ++notches;
    }
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(ed->GetFirstVisibleLine(), 0);  // chunk 1's first lines
    EXPECT_EQ(caret(), 0);
    EXPECT_EQ(chunkIndicator(), "Memory chunk (0-4):  1");
    turnWheel(ed, 1, -120);
    EXPECT_EQ(ed->GetFirstVisibleLine(), 3);
    turnWheel(ed, 2, 120);
    EXPECT_EQ(ed->current_chunk(), 0);  // back up: chunk 0's last lines
    // A position of -1 asks for the line of the caret, which is put on the last line of the chunk
    // entered from below.
    EXPECT_EQ(ed->GetLineFromPos(-1), lines - 1);
    EXPECT_GE(ed->GetFirstVisibleLine() + shown, lines);
    EXPECT_GT(ed->GetFirstVisibleLine(), 0);
    turnWheel(ed, 1000, 120);
    EXPECT_EQ(ed->current_chunk(), 0);  // the first chunk's top ends it
    EXPECT_EQ(ed->GetFirstVisibleLine(), 0);
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(ChunkMove, WheelScrollsATextOfOneChunkThreeLinesANotch) {
    ed->do_new();
    set(numbered_lines("line ", 100));
    turnWheel(ed, 2, -120);
    EXPECT_EQ(ed->GetFirstVisibleLine(), 6);
    turnWheel(ed, 1, 120);
    EXPECT_EQ(ed->GetFirstVisibleLine(), 3);
    // A touchpad that tells only pixels: three lines' worth is a notch.
    const int lh = ed->Model().GetLineHeight();
    for (int i = 0; i < 2; ++i) {
        // The angle is empty here and the distance comes in pixels. Two events of three line
        // heights each are two notches, so the first visible line goes from 3 to 9.
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(0, -3 * lh), QPoint(), Qt::NoButton,
                      Qt::NoModifier, Qt::ScrollUpdate, false);
        QCoreApplication::sendEvent(ed->View(), &e);
    }
    EXPECT_EQ(ed->GetFirstVisibleLine(), 9);
}

TEST_F(ChunkMove, NoTableMeansNoMove) {
    ed->do_new();
    EXPECT_EQ(ed->next_chunk(), 0);
    EXPECT_EQ(ed->prev_chunk(), 0);
    // The result 1 does not mean that a move was made: it is also returned with no table, as here,
    // and after a cancelled prompt. The tests below get 0 when a store or a load fails.
    EXPECT_EQ(ed->dialog_chunk(), 1);
    EXPECT_TRUE(ui->prompts.empty());
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(ChunkMove, EditsSurviveAMoveAndBack) {
    ed->SetSelection(0, 0);
    ed->Insert("EDITED ");
    ASSERT_TRUE(ed->IsModified());
    EXPECT_EQ(ed->next_chunk(), 1);
    // Leaving an edited chunk stores it and sets chunks_changed. The control's own modified flag
    // is clear once another chunk is shown, so chunks_changed is what remembers that the file as a
    // whole needs saving.
    EXPECT_EQ(ed->chunks_changed(), 1);
    ed->SetSelection(0, 0);
    ed->Insert("SECOND ");
    EXPECT_EQ(ed->prev_chunk(), 1);
    EXPECT_EQ(text(), "EDITED " + data.substr(0, 14800));
    EXPECT_FALSE(ed->IsModified());
    EXPECT_EQ(ed->next_chunk(), 1);
    EXPECT_EQ(text(), "SECOND " + data.substr(14800, 14800));
    // The seven characters of "EDITED " bring the stored size from 14800 to 14807, so the table's
    // size has to be updated along with the block.
    EXPECT_EQ(ed->chunks->sizes[0], 14807);
    EXPECT_EQ(ed->chunks->line_counts[0], 186);  // the control's own count: the empty last line too
}

TEST_F(ChunkMove, UnmodifiedMoveDoesNotMarkChanged) {
    EXPECT_EQ(ed->next_chunk(), 1);
    EXPECT_EQ(ed->prev_chunk(), 1);
    EXPECT_EQ(ed->chunks_changed(), 0);
}

TEST_F(ChunkMove, FailedStoreKeepsTheChunk) {
    // Chunk 1 has a neighbour on both sides, so either move would succeed if the store did. The
    // second case can go on from the state of the first, because a failed move leaves the text and
    // its modified flag alone.
    ASSERT_EQ(ed->next_chunk(), 1);
    ed->SetSelection(0, 0);
    ed->Insert("EDITED ");
    std::string before = text();
    struct Case {
        const char* what;
        int (medit::*op)();
    } cases[] = {{"next", &medit::next_chunk}, {"prev", &medit::prev_chunk}};
    for (const Case& c : cases) {
        ui->boxes.clear();
        global_memory_test::failAllocation(1);
        EXPECT_EQ((ed->*c.op)(), 0) << c.what;
        ASSERT_EQ(ui->boxes.size(), 1u) << c.what;
        EXPECT_EQ(ui->boxes[0].text, kStoreFailed);
        EXPECT_EQ(ui->boxes[0].title, "Warning");
        EXPECT_EQ(ui->boxes[0].style, kStop);
        EXPECT_EQ(ed->current_chunk(), 1);
        EXPECT_EQ(text(), before);
        EXPECT_TRUE(ed->IsModified());
        // next_chunk and prev_chunk leave chunks_changed at 1 even though the store failed.
        // Together with the modified flag this keeps the edit marked as unsaved.
        EXPECT_EQ(ed->chunks_changed(), 1);
        expectCursorBalanced();
    }
}

TEST_F(ChunkMove, WaitCursorIsRestoredBeforeFailureMessages) {
    // The prompts and messages of this test go through this object, which notes how deep the wait
    // cursor is nested at the moment a box opens. That must be 0, or the user would have to answer
    // the message under a wait cursor.
    DepthAtBox user;
    std::string all = joined_lines("l", 10);
    struct Case {
        const char* what;
        int failAlloc;
        int failLock;
    } cases[] = {{"next", 1, 0},
                 {"paging", 1, 0},
                 {"split front", 1, 0},
                 {"split behind", 1, 0},
                 {"split lock", 0, 2}};
    for (const Case& c : cases) {
        user.depths.clear();
        user.boxes.clear();
        std::string what = c.what;
        if (what.rfind("split", 0) == 0) {
            std::string p = tempPath("ten.txt");
            write_all(p, all);
            ed->do_new();
            openFile(p);
            int line = what == "split behind" ? 2 : 7;
            ed->SetSelection(ed->GetLineIndex(line), ed->GetLineIndex(line));
        } else {
            ed->do_new();
            openFile(path);
            // An unmodified chunk has nothing to store, so without this edit the failed allocation
            // would not be met.
            ed->Insert("x");
            if (what == "paging") user.input("2");
        }
        if (c.failAlloc) global_memory_test::failAllocation(c.failAlloc);
        if (c.failLock) global_memory_test::failLock(c.failLock);
        if (what == "next")
            ed->next_chunk();
        else if (what == "paging")
            ed->dialog_chunk();
        else
            ed->split_chunk();
        global_memory_test::reset();
        ASSERT_EQ(user.depths.size(), 1u) << c.what;
        EXPECT_EQ(user.depths[0], 0) << c.what;
        EXPECT_EQ(user.waitDepth, 0) << c.what;
        EXPECT_EQ(user.unbalanced, 0) << c.what;
        EXPECT_GE(user.waitShown, 1) << c.what;
    }
}

TEST_F(ChunkMove, PagingPrompt) {
    ed->next_chunk();
    ed->next_chunk();
    // The input is read as a leading number: blanks and a plus sign are skipped, "  1x" gives 1
    // and "abc" gives 0. The result is then held within the range, so -3 goes to chunk 0 and 9 to
    // chunk 4. A number too large for an int must also end at 4 and not wrap round to some other
    // chunk.
    struct Case {
        const char* typed;
        int chunk;
    } cases[] = {{"9", 4},    {"-3", 0}, {"abc", 0}, {"3", 3},
                 {"  1x", 1}, {"+2", 2}, {"4", 4},   {"99999999999", 4}};
    int before = 2;
    for (const Case& c : cases) {
        ui->prompts.clear();
        ui->input(c.typed);
        EXPECT_EQ(ed->dialog_chunk(), 1) << c.typed;
        ASSERT_EQ(ui->prompts.size(), 1u);
        EXPECT_EQ(ui->prompts[0].title, "Paging");
        EXPECT_EQ(ui->prompts[0].prompt, "Enter desired memory page (0-4):");
        // The prompt is filled with the number of the current chunk, so each case expects the
        // chunk that the case before it went to.
        EXPECT_EQ(ui->prompts[0].initial, std::to_string(before));
        EXPECT_EQ(ed->current_chunk(), c.chunk) << c.typed;
        EXPECT_EQ(text(), chunk_text(*ed->chunks, c.chunk));
        EXPECT_EQ(chunkIndicator(), "Memory chunk (0-4):  " + std::to_string(c.chunk));
        before = c.chunk;
    }
    EXPECT_TRUE(ui->boxes.empty());
    expectCursorBalanced();
}

TEST_F(ChunkMove, PagingCancelChangesNothing) {
    ed->next_chunk();
    ed->SetSelection(0, 0);
    ed->Insert("X");
    ui->cancelInput();
    EXPECT_EQ(ed->dialog_chunk(), 1);
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_TRUE(ed->IsModified());
    // Nothing is stored before the prompt is answered. On a cancel the edit is still just in the
    // control, so chunks_changed stays 0 while the control counts as modified.
    EXPECT_EQ(ed->chunks_changed(), 0);
}

TEST_F(ChunkMove, PagingToTheCurrentChunkStoresAndReloads) {
    ed->SetSelection(0, 0);
    ed->Insert("X");
    ui->input("0");
    EXPECT_EQ(ed->dialog_chunk(), 1);
    // Paging to the chunk in view is not skipped. The store has to come before the reload, because
    // loading chunk 0 first would bring back its old text and lose the X.
    EXPECT_EQ(text(), "X" + data.substr(0, 14800));
    EXPECT_FALSE(ed->IsModified());
    EXPECT_EQ(ed->chunks_changed(), 1);
}

TEST_F(ChunkMove, PagingStoreFailure) {
    ed->SetSelection(0, 0);
    ed->Insert("X");
    ui->input("3");
    global_memory_test::failAllocation(1);
    EXPECT_EQ(ed->dialog_chunk(), 0);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, kStoreFailed);
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(text(), "X" + data.substr(0, 14800));
    expectCursorBalanced();
}

// ---------------------------------------------------------------------------------------------
// Splitting with a table

class ChunkSplit : public EditorFixture {
protected:
    void load(const std::string& content) {
        path = tempPath("s.txt");
        write_all(path, content);
        openFile(path);
        ASSERT_NE(ed->chunks, nullptr);
        ui->boxes.clear();
    }
    std::string path;
};

TEST_F(ChunkSplit, OneLineDoesNothing) {
    load("just one line");
    // With a single line there is no line end to cut at. This counts as success, and neither the
    // table nor the text is touched.
    EXPECT_EQ(ed->split_chunk(), 1);
    EXPECT_EQ(ed->chunks->count, 1);
    EXPECT_EQ(text(), "just one line");
    EXPECT_FALSE(ed->IsModified());
    expectCursorBalanced();
}

TEST_F(ChunkSplit, CaretInSecondHalfMovesTheFirstHalfInFront) {
    std::string all = joined_lines("l", 10);
    load(all);
    int line7 = ed->GetLineIndex(7);
    // Each line is 4 bytes, so the caret is at 7 * 4 + 1 = 29. The first five lines, 20 bytes,
    // move into a new chunk in front, and the caret must become 29 - 20 = 9 in what is left to
    // stay on the "7".
    ed->SetSelection(line7 + 1, line7 + 1);  // on "l7", after the l
    ed->mark_pos[0] = 6;
    ed->mark_chunk[0] = 0;
    ed->mark_pos[1] = 3;
    ed->mark_chunk[1] = 0;
    EXPECT_EQ(ed->split_chunk(), 1);
    ASSERT_EQ(ed->chunks->count, 2);
    EXPECT_EQ(ed->current_chunk(), 1);
    int split = static_cast<int>(all.find("l5"));
    EXPECT_EQ(chunk_text(*ed->chunks, 0), all.substr(0, static_cast<size_t>(split)));
    EXPECT_EQ(ed->chunks->line_counts[0], 5);
    EXPECT_EQ(ed->chunks->sizes[0], split);
    EXPECT_EQ(text(), all.substr(static_cast<size_t>(split)));
    // The control now holds just half of the chunk that was loaded. It counts as modified so that
    // the shorter text is stored when the chunk is left.
    EXPECT_TRUE(ed->IsModified());
    EXPECT_EQ(ed->insert_mode, MODE_COMMAND);
    int s, e;
    ed->GetSelection(s, e);
    EXPECT_EQ(s, e);
    EXPECT_EQ(text().substr(static_cast<size_t>(s), 1), "7");  // same place in the text
    EXPECT_EQ(ed->mark_chunk[0], 1);
    EXPECT_EQ(ed->mark_pos[0], 1);
    EXPECT_EQ(ed->mark_chunk[1], 0);
    EXPECT_EQ(ed->mark_pos[1], 3);
    EXPECT_EQ(chunkIndicator(), "Memory chunk (0-1):  1");
    EXPECT_TRUE(ui->boxes.empty());
    expectCursorBalanced();
}

TEST_F(ChunkSplit, CaretInFirstHalfMovesTheSecondHalfBehind) {
    std::string all = joined_lines("l", 10);
    load(all);
    int line2 = ed->GetLineIndex(2);
    ed->SetSelection(line2, line2);
    ed->mark_pos[0] = 6;
    ed->mark_chunk[0] = 0;
    ed->mark_pos[1] = 3;
    ed->mark_chunk[1] = 0;
    EXPECT_EQ(ed->split_chunk(), 1);
    ASSERT_EQ(ed->chunks->count, 2);
    // Here the control keeps the first half under its old number 0 and the new chunk goes behind
    // it, so the caret needs no correction, unlike in the test before.
    EXPECT_EQ(ed->current_chunk(), 0);
    int split = static_cast<int>(all.find("l5"));
    EXPECT_EQ(chunk_text(*ed->chunks, 1), all.substr(static_cast<size_t>(split)));
    EXPECT_EQ(ed->chunks->line_counts[1], 5);
    EXPECT_EQ(text(), all.substr(0, static_cast<size_t>(split)));
    int s, e;
    ed->GetSelection(s, e);
    EXPECT_EQ(s, line2);
    EXPECT_EQ(e, line2);
    EXPECT_EQ(ed->mark_chunk[0], 1);
    EXPECT_EQ(ed->mark_pos[0], 1);
    EXPECT_EQ(ed->mark_chunk[1], 0);
    EXPECT_EQ(ed->mark_pos[1], 3);
    EXPECT_EQ(chunkIndicator(), "Memory chunk (0-1):  0");
}

TEST_F(ChunkSplit, MarksInLaterChunksFollow) {
    std::string all = dos_lines(925);
    load(all);
    ed->next_chunk();  // chunk 1 of 5
    ed->mark_pos[2] = 10;
    ed->mark_chunk[2] = 3;
    ed->mark_pos[3] = 10;
    ed->mark_chunk[3] = 0;
    // With the caret in the first half the new chunk goes in behind chunk 1, as number 2. The
    // former chunks 2 to 4 become 3 to 5, so the mark in chunk 3 moves to 4 with its line
    // unchanged, and the mark in chunk 0 stays.
    ed->SetSelection(0, 0);
    EXPECT_EQ(ed->split_chunk(), 1);
    EXPECT_EQ(ed->chunks->count, 6);
    EXPECT_EQ(ed->mark_chunk[2], 4);
    EXPECT_EQ(ed->mark_pos[2], 10);
    EXPECT_EQ(ed->mark_chunk[3], 0);
}

TEST_F(ChunkSplit, SplitThenSaveWritesTheSameFile) {
    std::string all = dos_lines(925);
    load(all);
    ed->next_chunk();
    ed->SetSelection(ed->GetLineIndex(150), ed->GetLineIndex(150));
    ASSERT_EQ(ed->split_chunk(), 1);
    // These two moves leave the split chunk, which stores the part still in the control, and go on
    // to later chunks. The save then has to put the six pieces together in their order.
    ed->next_chunk();
    ed->next_chunk();
    ASSERT_EQ(ed->chunks->count, 6);
    ASSERT_EQ(ed->save_file(ed->file_name, 1), 1);
    EXPECT_EQ(read_all(path), all);
}

TEST_F(ChunkSplit, BlockFailures) {
    struct Case {
        int caretLine;
        bool failLock;
        const char* message;
    } cases[] = {
        {7, false, "Failed to allocate global memory chunk"},
        {2, false, "Failed to create allocate global memory chunk"},
        {7, true, "Failed to lock global memory chunk for data transfer"},
        {2, true, "Failed to lock global memory chunk for data transfer"},
    };
    std::string all = joined_lines("l", 10);
    for (const Case& c : cases) {
        load(all);
        ed->SetSelection(ed->GetLineIndex(c.caretLine), ed->GetLineIndex(c.caretLine));
        ed->mark_pos[0] = 6;
        ed->mark_chunk[0] = 0;
        // The split allocates its block before it can lock it. The number of live blocks is
        // compared at the end, so a block left behind after a failed lock shows up.
        long live = global_memory_test::liveBlocks();
        if (c.failLock)
            global_memory_test::failLock(2);  // the first lock is the control's text
        else
            global_memory_test::failAllocation(1);
        EXPECT_EQ(ed->split_chunk(), 0) << c.message;
        global_memory_test::reset();
        ASSERT_EQ(ui->boxes.size(), 1u) << c.message;
        EXPECT_EQ(ui->boxes[0].text, c.message);
        EXPECT_EQ(ui->boxes[0].title, "Warning");
        EXPECT_EQ(ui->boxes[0].style, kStop);
        EXPECT_EQ(ed->chunks->count, 1);
        EXPECT_EQ(text(), all);
        EXPECT_EQ(ed->current_chunk(), 0);
        EXPECT_EQ(ed->mark_chunk[0], 0);
        EXPECT_EQ(ed->mark_pos[0], 6);
        EXPECT_EQ(global_memory_test::liveBlocks(), live);
        expectCursorBalanced();
    }
}

TEST_F(ChunkSplit, FullTableRefusesSilently) {
    std::string all = joined_lines("l", 10);
    // The limit has to be set before the load, because a table takes it from config when it is
    // made; a later change would not reach this table.
    ed->config.max_chunks = mchunk::classic_max_chunks;  // Max_chunks=99
    load(all);
    ASSERT_EQ(ed->chunks->max_chunks, 99);
    // Small zeroed blocks fill the table up to its limit behind chunk 0. They stand in for real
    // chunks, as just the count matters to the refusal.
    while (ed->chunks->count < ed->chunks->max_chunks) {
        HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 12);
        ASSERT_EQ(ed->chunks->add_chunk_after(b, ed->chunks->count - 1, 0, 0), 1);
    }
    long live = global_memory_test::liveBlocks();
    for (int line : {2, 7}) {
        ed->SetSelection(ed->GetLineIndex(line), ed->GetLineIndex(line));
        EXPECT_EQ(ed->split_chunk(), 0);
        EXPECT_TRUE(ui->boxes.empty());
        EXPECT_EQ(ed->chunks->count, 99);
        EXPECT_EQ(text(), all);
        EXPECT_EQ(ed->current_chunk(), 0);
        // A block made for a split that the full table then refuses must be freed again, whichever
        // half the caret is in.
        EXPECT_EQ(global_memory_test::liveBlocks(), live);
    }
}

// ---------------------------------------------------------------------------------------------
// Splitting in single-buffer mode

using SingleSplit = EditorFixture;

TEST_F(SingleSplit, LargeTextBecomesThreeChunksAndMarksFindTheirChunk) {
    // 32000 bytes in 40-byte lines: as large as the control holds, more than two chunks.
    // Chunks are cut after the first line end at or after 14750 bytes: 369 lines each.
    std::string all = dos_lines(800, 40);
    ed->do_new();
    ed->SetText(all.c_str());
    ASSERT_EQ(text(), all);
    ed->Model().SetModify(true);
    struct Mark {
        int line;
        int chunk;
        int pos;
    } marks[] = {{700, 1, 331}, {0, 0, 0},    {368, 0, 368}, {369, 1, 0},
                 {750, 2, 12},  {799, 2, 61}, {5000, -1, -1}};
    int n = static_cast<int>(sizeof marks / sizeof marks[0]);
    for (int i = 0; i < n; ++i) ed->mark_pos[i] = marks[i].line;
    EXPECT_EQ(ed->split_chunk(), 1);
    ASSERT_NE(ed->chunks, nullptr);
    ASSERT_EQ(ed->chunks->count, 3);
    EXPECT_EQ(ed->global_storage(), 1);
    EXPECT_EQ(ed->current_chunk(), 0);
    // The modified flag set above is carried over into chunks_changed. It would otherwise be lost,
    // since showing chunk 0 leaves the control unmodified.
    EXPECT_EQ(ed->chunks_changed(), 1);
    EXPECT_EQ(text(), chunk_text(*ed->chunks, 0));
    EXPECT_FALSE(ed->IsModified());
    std::string joined;
    for (int i = 0; i < 3; ++i) joined += chunk_text(*ed->chunks, i);
    EXPECT_EQ(joined, all);
    EXPECT_EQ(ed->chunks->line_counts[0], 369);
    EXPECT_EQ(ed->chunks->line_counts[1], 369);
    EXPECT_EQ(ed->chunks->line_counts[2], 62);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(ed->mark_chunk[i], marks[i].chunk) << marks[i].line;
        EXPECT_EQ(ed->mark_pos[i], marks[i].pos) << marks[i].line;
    }
    EXPECT_EQ(caption(), "[NoName]");
    EXPECT_STREQ(ed->file_name, "");
    EXPECT_EQ(chunkIndicator(), "Memory chunk (0-2):  0");
    expectCursorBalanced();
}

TEST_F(SingleSplit, MarkOnAnUnterminatedLastLineIsKept) {
    ed->do_new();
    ed->SetText(joined_lines("l", 5).c_str());
    ed->mark_pos[0] = 4;
    EXPECT_EQ(ed->split_chunk(), 1);
    ASSERT_EQ(ed->chunks->count, 1);
    EXPECT_EQ(ed->mark_chunk[0], 0);
    EXPECT_EQ(ed->mark_pos[0], 4);
    EXPECT_EQ(ed->chunks_changed(), 0);  // the control was not modified
}

TEST_F(SingleSplit, BlockFailureKeepsTheText) {
    std::string all = dos_lines(800, 40);
    ed->do_new();
    ed->SetText(all.c_str());
    ed->Model().SetModify(true);
    ed->mark_pos[0] = 700;
    // The first block is made and the second fails, so the split is already under way. The
    // finished part must be dropped and the editor left in single-buffer mode with its text whole.
    global_memory_test::failAllocation(2);
    EXPECT_EQ(ed->split_chunk(), 0);
    global_memory_test::reset();
    EXPECT_EQ(ed->chunks, nullptr);
    EXPECT_EQ(ed->global_storage(), 0);
    EXPECT_EQ(text(), all);
    EXPECT_TRUE(ed->IsModified());
    // The mark still holds its line in the whole text. It may be converted only once the complete
    // table exists.
    EXPECT_EQ(ed->mark_pos[0], 700);
    EXPECT_EQ(caption(), "[NoName]");
    // Two messages come in order: the first names the cause, the second is split_chunk's own
    // report that the text was not turned into chunks.
    ASSERT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(ui->boxes[0].text, "A problem occurred allocating global memory, data may have been lost");
    EXPECT_EQ(ui->boxes[1].text, "Failed to process the data into global memory chunks");
    EXPECT_EQ(ui->boxes[1].title, "Warning");
    EXPECT_EQ(ui->boxes[1].style, kStop);
    expectCursorBalanced();
}

TEST_F(SingleSplit, LockFailureKeepsTheText) {
    ed->do_new();
    ed->SetText("abc\r\ndef");
    global_memory_test::failLock(1);
    EXPECT_EQ(ed->split_chunk(), 0);
    EXPECT_EQ(text(), "abc\r\ndef");
    EXPECT_EQ(ed->chunks, nullptr);
    ASSERT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(ui->boxes[0].text, "Unable to obtain lock on local buffer");
    EXPECT_EQ(ui->boxes[1].text, "Failed to process the data into global memory chunks");
}

// ---------------------------------------------------------------------------------------------
// Removing chunks

class ChunkRemove : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        path = tempPath("three.txt");
        data = dos_lines(555);  // three chunks of 185 lines
        write_all(path, data);
        openFile(path);
        ASSERT_NE(ed->chunks, nullptr);
        ASSERT_EQ(ed->chunks->count, 3);
        ui->boxes.clear();
    }
    std::string part(int i) { return data.substr(static_cast<size_t>(14800 * i), 14800); }
    std::string path;
    std::string data;
};

TEST_F(ChunkRemove, MiddleChunkShowsTheNextOne) {
    ed->config.undo_classic = 1;  // the question of a removal that cannot be undone
    ed->next_chunk();
    ed->SetSelection(0, 0);
    // This edit is not stored anywhere: it goes with the chunk, and neither the chunk shown next
    // nor the saved file may contain it.
    ed->Insert("lost edit");
    // One mark before, one in and one after the removed chunk. The first stays, the second is
    // cleared in both fields, and the third follows its chunk from number 2 to number 1 with its
    // line unchanged.
    ed->mark_pos[0] = 5;
    ed->mark_chunk[0] = 0;
    ed->mark_pos[1] = 6;
    ed->mark_chunk[1] = 1;
    ed->mark_pos[2] = 7;
    ed->mark_chunk[2] = 2;
    ui->answer(IDYES);
    EXPECT_EQ(ed->remove_chunk(), 1);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, kRemoveAsk);
    EXPECT_EQ(ui->boxes[0].title, "System Message");
    EXPECT_EQ(ui->boxes[0].style, kYesNoAsk);
    EXPECT_EQ(ed->chunks->count, 2);
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(text(), part(2));
    EXPECT_EQ(ed->chunks_changed(), 1);
    EXPECT_EQ(ed->mark_chunk[0], 0);
    EXPECT_EQ(ed->mark_pos[0], 5);
    EXPECT_EQ(ed->mark_chunk[1], -1);
    EXPECT_EQ(ed->mark_pos[1], -1);
    EXPECT_EQ(ed->mark_chunk[2], 1);
    EXPECT_EQ(ed->mark_pos[2], 7);
    EXPECT_EQ(chunkIndicator(), "Memory chunk (0-1):  1");
    expectCursorBalanced();
    ASSERT_EQ(ed->save_file(ed->file_name, 1), 1);
    EXPECT_EQ(read_all(path), part(0) + part(2));
}

// The chunk that takes the removed one's place is shown first: when it cannot be read, nothing
// is removed, and the control still shows the chunk it stands for.
TEST_F(ChunkRemove, AChunkThatCannotBeShownRemovesNothing) {
    ed->next_chunk();
    ed->Insert("kept edit ");
    ui->boxes.clear();
    ui->answer(IDYES);
    global_memory_test::failLock(1, true);
    EXPECT_EQ(ed->remove_chunk(), 0);
    global_memory_test::reset();
    // The first box is the question that was answered with Yes, the second the failure, so the
    // message is looked for at index 1.
    ASSERT_EQ(ui->boxes.size(), 2u);
    expectBox(1, "Failed to load local buffer with memory chunk.", "Warning", MB_ICONSTOP);
    EXPECT_EQ(ed->chunks->count, 3);
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(text(), "kept edit " + part(1));
    EXPECT_EQ(chunkIndicator(), "Memory chunk (0-2):  1");
    expectCursorBalanced();
    // The save works after the failed removal and writes the edit in its place between the other
    // two chunks, so the table and the control still belong together.
    ASSERT_EQ(ed->save_file(ed->file_name, 1), 1);
    EXPECT_EQ(read_all(path), part(0) + "kept edit " + part(1) + part(2));
}

TEST_F(ChunkRemove, LastChunkShowsTheOneBefore) {
    ed->next_chunk();
    ed->next_chunk();
    ui->answer(IDYES);
    EXPECT_EQ(ed->remove_chunk(), 1);
    EXPECT_EQ(ed->chunks->count, 2);
    // There is no chunk to move into the place of the last one, so the current number goes down
    // from 2 to 1 instead of staying as it does for a middle chunk.
    EXPECT_EQ(ed->current_chunk(), 1);
    EXPECT_EQ(text(), part(1));
}

TEST_F(ChunkRemove, AnswerNoChangesNothing) {
    ui->answer(IDNO);
    // The answer No also gives 1: the result tells that nothing failed, not that a chunk was
    // removed.
    EXPECT_EQ(ed->remove_chunk(), 1);
    EXPECT_EQ(ed->chunks->count, 3);
    EXPECT_EQ(text(), part(0));
    EXPECT_EQ(ed->chunks_changed(), 0);
}

TEST_F(ChunkRemove, SingleChunkOrSingleBufferEmptiesTheControl) {
    std::string p = tempPath("one.txt");
    write_all(p, "some text\r\nmore\r\n");
    openFile(p);
    ASSERT_EQ(ed->chunks->count, 1);
    ui->answer(IDYES);
    EXPECT_EQ(ed->remove_chunk(), 1);
    EXPECT_EQ(text(), "");
    // A table keeps at least one chunk, so here the text alone is emptied. The control must count
    // as modified, or the emptied text would not be seen as a change to save.
    EXPECT_TRUE(ed->IsModified());
    EXPECT_EQ(ed->chunks->count, 1);

    ed->do_new();
    ed->SetText("typed\r\ntext");
    ui->answer(IDYES);
    EXPECT_EQ(ed->remove_chunk(), 1);
    EXPECT_EQ(text(), "");
    EXPECT_TRUE(ed->IsModified());
    EXPECT_EQ(ed->chunks, nullptr);
}

}  // namespace

namespace {

using LoadedChunk = EditorFixture;

// A chunk that cannot be loaded leaves the current one shown, under its own number.
TEST_F(LoadedChunk, AFailedMoveShowsTheCurrentChunkAgain) {
    std::string body;
    for (int i = 0; i < 1200; ++i) body += "line " + std::to_string(i) + " of a file cut into chunks\r\n";
    openFile(writeFile("three.txt", body));
    ASSERT_GT(ed->chunks->count, 2);
    ed->next_chunk();
    std::string shown = text();
    type("ix");
    escape();
    shown = "x" + shown;
    // The three ways of leaving a chunk, next, previous and paging, go through the same failure.
    // Each starts from chunk 1 again, which holds because the round before it did not move.
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        // The store back comes first; the next lock is the load's.
        ed->save_current_chunk();
        ed->ClearModify();
        global_memory_test::failLock(1);
        int r = step == 0   ? ed->next_chunk()
                : step == 1 ? ed->prev_chunk()
                            : (ui->input("2"), ed->dialog_chunk());
        EXPECT_EQ(r, 0);
        EXPECT_EQ(ed->current_chunk(), 1);
        EXPECT_EQ(text(), shown);
        global_memory_test::reset();
    }
}

// An undo right after a chunk is shown must not take the chunk's text away.
TEST_F(LoadedChunk, UndoAfterALoadKeepsTheText) {
    std::string body = joined_lines("l", 50) + "\r\n";
    std::string path = writeFile("undo.txt", body);
    openFile(path);
    ASSERT_EQ(text(), body);
    type("u");
    EXPECT_EQ(text(), body);
    EXPECT_FALSE(ed->IsModified());
    // The file is a single chunk, so this move goes nowhere. The undo from the menu must then find
    // as little to take back as the typed one did.
    ed->next_chunk();
    menu(CM_UNDO);
    EXPECT_EQ(text(), body);
}

// ---------------------------------------------------------------------------------------------
// A text of far more than 99 chunks (made small with a small chunk size)

// Loads path as the Open dialog does, in chunks of chunk_size bytes; the result of do_load.
int load_in_chunks(medit* ed, const std::string& path, int chunk_size) {
    std::vector<char> name(path.begin(), path.end());
    name.push_back(0);
    TMessage ro;
    ro.Message = EM_SETREADONLY;
    ro.Receiver = ed->HWindow;
    ro.WParam = 0;
    return ed->do_load(0, 1, name.data(), const_cast<char*>("many.txt"), chunk_size, ro);
}

// 1200 CR LF lines of 40 bytes, the last without its line end, a bracket on the first line, its
// partner and a word of its own on the last: at chunk size 300, a piece of one or two lines
// each, some 800 chunks.
std::string many_chunks_text() {
    std::string all = dos_lines(1200, 40);
    all.resize(all.size() - 2);
    all[11] = '(';
    // The 13 characters replace 13 others, so each line keeps its 40 bytes and the offsets used
    // below stay multiples of 40. The word comes two characters behind the bracket, which itself
    // is at column 11, as on the first line.
    all.replace(1199 * 40 + 11, 13, ") zanzibarqux");
    return all;
}

using ManyChunks = EditorFixture;

TEST_F(ManyChunks, LoadMoveSearchMatchSplitRemoveAndSave) {
    const std::string all = many_chunks_text();
    const std::string path = writeFile("many.txt", all);
    ASSERT_EQ(load_in_chunks(ed, path, 300), 1);
    ASSERT_NE(ed->chunks, nullptr);
    const int n = ed->chunks->count;
    ASSERT_GT(n, 500);
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(all_text(*ed->chunks), all);
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(text(), chunk_text(*ed->chunks, 0));
    const std::string range = "(0-" + std::to_string(n - 1) + "):  ";
    EXPECT_EQ(chunkIndicator(), "Memory chunk " + range + "0");

    // The paging prompt names the whole range; a chunk far past 99 is reached.
    ui->input("450");
    EXPECT_EQ(ed->dialog_chunk(), 1);
    ASSERT_EQ(ui->prompts.size(), 1u);
    EXPECT_EQ(ui->prompts[0].prompt, "Enter desired memory page (0-" + std::to_string(n - 1) + "):");
    EXPECT_EQ(ed->current_chunk(), 450);
    EXPECT_EQ(text(), chunk_text(*ed->chunks, 450));
    EXPECT_EQ(chunkIndicator(), "Memory chunk " + range + "450");

    // A mark there, found again from the first chunk.
    ed->SetSelection(0, 0);
    type("ma");
    ui->input("0");
    ed->dialog_chunk();
    // The caret is taken far away first, so the jump has to use the chunk stored with the mark and
    // not just its line.
    EXPECT_EQ(ed->current_chunk(), 0);
    type("'a");
    EXPECT_EQ(ed->current_chunk(), 450);

    // The bracket on the first line finds its partner in the last chunk, and back.
    ui->input("0");
    ed->dialog_chunk();
    ed->SetSelection(11, 11);
    type("%");
    EXPECT_EQ(ed->current_chunk(), n - 1);
    EXPECT_EQ(text()[static_cast<std::size_t>(caret())], ')');
    type("%");
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(caret(), 11);

    // A search from the first chunk to the word in the last one, and back with N.
    ui->input("zanzibarqux");
    type("/");
    EXPECT_EQ(ed->current_chunk(), n - 1);
    EXPECT_EQ(text().substr(static_cast<std::size_t>(caret()), 11), "zanzibarqux");
    // The way back is a new search upward with a pattern of its own, whose first hit from the last
    // chunk is in chunk 0.
    ui->input("00000");
    type("?");
    EXPECT_EQ(ed->current_chunk(), 0);

    // Go to line 1000 (numbered from 1), G to the last line, 1G back to the first.
    ed->goto_line(999);
    EXPECT_EQ(lineText(), all.substr(999 * 40, 38));
    type("G");
    EXPECT_EQ(ed->current_chunk(), n - 1);
    EXPECT_EQ(lineText(), all.substr(1199 * 40, 38));
    type("1G");
    EXPECT_EQ(ed->current_chunk(), 0);
    EXPECT_EQ(line(), 0);

    // Split the last chunk, remove chunk 300: the file saved is the text without that chunk.
    ui->input(std::to_string(n - 1));
    ed->dialog_chunk();
    // A chunk of one line would not be split, and the count checked below would then be wrong for
    // a reason that has nothing to do with the split.
    ASSERT_GT(ed->GetNumLines(), 1);
    caretToLine(1);
    const std::string caret_line = lineText();
    EXPECT_EQ(ed->split_chunk(), 1);
    EXPECT_EQ(ed->chunks->count, n + 1);
    EXPECT_EQ(lineText(), caret_line);
    const int count = ed->chunks->count;
    ui->input("300");
    // Paging away also stores what the split left in the control, so the removal below starts from
    // a complete table.
    ed->dialog_chunk();
    // The text is copied before the removal, because afterwards number 300 belongs to the chunk
    // that came next.
    const std::string removed = chunk_text(*ed->chunks, 300);
    ui->answer(IDYES);
    EXPECT_EQ(ed->remove_chunk(), 1);
    EXPECT_EQ(ed->chunks->count, count - 1);
    EXPECT_EQ(ed->current_chunk(), 300);
    const std::size_t at = all.find(removed);
    ASSERT_NE(at, std::string::npos);
    const std::string want = all.substr(0, at) + all.substr(at + removed.size());
    ASSERT_EQ(ed->save_file(ed->file_name, 1), 1);
    EXPECT_EQ(read_all(path), want);
    EXPECT_EQ(ed->chunks_changed(), 0);
    expectCursorBalanced();
}

// A replace-all from the start runs through every chunk, splitting those that grow too much.
TEST_F(ManyChunks, ReplaceAllRunsThroughEveryChunk) {
    const std::string all = many_chunks_text();
    const std::string path = writeFile("many.txt", all);
    ASSERT_EQ(load_in_chunks(ed, path, 300), 1);
    const int n = ed->chunks->count;
    HWND d = openReplaceAll(".", "[...]...");
    ASSERT_NE(d, nullptr);
    beginReplace(d);
    std::string want;
    // The expected text is built in one pass over the original. The text between two dots is
    // copied and each dot gives one replacement; the search goes on behind the dot in the
    // original, so the dots inside the replacement are not replaced again, as must hold in the
    // editor too.
    for (std::size_t at = 0;;) {
        const std::size_t hit = all.find('.', at);
        want += all.substr(at, hit == std::string::npos ? std::string::npos : hit - at);
        if (hit == std::string::npos) break;
        want += "[...]...";
        at = hit + 1;
    }
    EXPECT_GT(ed->chunks->count, n);  // chunks that grew were split
    ASSERT_EQ(ed->save_file(ed->file_name, 1), 1);
    EXPECT_EQ(read_all(path), want);
    EXPECT_TRUE(ui->boxes.empty());
}

// With Max_chunks=99 the table is the classic one: a text that needs more chunks is refused with
// the message of old, and the file stays as it was.
TEST_F(ManyChunks, NinetyNineAtMostRefusesTheLoad) {
    const std::string all = many_chunks_text();
    const std::string path = writeFile("many.txt", all);
    ed->config.max_chunks = mchunk::classic_max_chunks;
    EXPECT_EQ(load_in_chunks(ed, path, 300), 0);
    ASSERT_EQ(ui->boxes.size(), 1u);
    expectBox(0, "The file is too large: it needs more than 99 memory chunks, data not loaded",
              "Message Dispatched", MB_OK | MB_ICONHAND);
    EXPECT_EQ(ed->chunks, nullptr);
    EXPECT_EQ(caption(), "noname");
    // The refused load must not have written to the file.
    EXPECT_EQ(read_all(path), all);
    // What fits in 99 chunks still loads.
    ui->boxes.clear();
    // This is 99 lines, and a chunk holds at least one whole line, so they cannot need more than
    // 99 chunks. The limit must refuse by the number of chunks and not turn away what fits.
    const std::string small = all.substr(0, 99 * 40);
    writeFile("small.txt", small);
    EXPECT_EQ(load_in_chunks(ed, tempPath("small.txt"), 300), 1);
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(all_text(*ed->chunks), small);
}

struct MaxChunksCase {
    const char* name;
    const char* ini;
    int max_chunks;
    const char* written;  // the line written back
};

// googletest calls this to print the parameter of a failed test; without it the struct would be
// shown as raw bytes.
void PrintTo(const MaxChunksCase& c, std::ostream* os) { *os << c.name; }

// The value 0 means no limit, and a missing or negative entry is read as 0. The value 70000 does
// not fit in 16 bits, where it would become 70000 - 65536 = 4464, so it checks that the number is
// kept whole. The lower-case row looks just for "=250", which leaves open in which case the key is
// written back.
const MaxChunksCase kMaxChunks[] = {
    {"absent", "[Settings]\nPrompt=0\n", 0, "Max_chunks=0"},
    {"classic", "[Settings]\nMax_chunks=99\n", 99, "Max_chunks=99"},
    {"no_limit", "[Settings]\nMax_chunks=0\n", 0, "Max_chunks=0"},
    {"in_lower_case", "[settings]\nmax_chunks=250\n", 250, "=250"},
    {"negative", "[Settings]\nMax_chunks=-5\n", 0, "Max_chunks=0"},
    {"beyond_16_bits", "[Settings]\nMax_chunks=70000\n", 70000, "Max_chunks=70000"},
};

class MaxChunksSetting : public MainWindowFixture, public ::testing::WithParamInterface<MaxChunksCase> {};

TEST_P(MaxChunksSetting, ReadAtStartUsedByALoadAndWrittenBack) {
    const MaxChunksCase& c = GetParam();
    // The file must be there before start(), since the setting is read during the start-up.
    writeIni(c.ini);
    start();
    EXPECT_EQ(ed->config.max_chunks, c.max_chunks);
    // A load is needed because the limit reaches the table when it is made. The temporary string
    // behind c_str() lives until the end of this full expression, so the pointer is valid during
    // the call.
    ed->load_file_global(const_cast<char*>(writeFile("t.txt", "a\r\n").c_str()), 15000,
                         const_cast<char*>("t"));
    ASSERT_NE(ed->chunks, nullptr);
    EXPECT_EQ(ed->chunks->max_chunks, c.max_chunks);
    win->write_ini();
    EXPECT_NE(iniText().find(c.written), std::string::npos) << iniText();
}

INSTANTIATE_TEST_SUITE_P(Values, MaxChunksSetting, ::testing::ValuesIn(kMaxChunks), RowName());

}  // namespace
