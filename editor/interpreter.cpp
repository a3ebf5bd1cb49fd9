// The command interpreter: every character typed into the edit area comes here first.
#include "editor/prompt_dialog.h"

#include <climits>
#include <cstdio>
#include <string>

#include "editor/buffers.h"
#include "editor/editor.h"
#include "editor/editor_host.h"
#include "editor/growable_string.h"
#include "editor/motions.h"
#include "platform/edit_control.h"
#include "platform/interaction.h"
#include "platform/key_state.h"
#include "platform/utf8.h"

namespace {

// A Ctrl+letter arrives as the letter's place in the alphabet (B is 2, Z is 26). Backspace is
// therefore the same character as CTRL_H, and Enter the same as Ctrl+M.
enum : int {
    CTRL_B = 2,
    CTRL_C = 3,
    CTRL_D = 4,
    CTRL_E = 5,
    CTRL_F = 6,
    CTRL_G = 7,
    CTRL_H = 8,
    CTRL_L = 12,
    RETURN = 13,
    CTRL_R = 18,
    CTRL_U = 21,
    CTRL_V = 22,
    CTRL_X = 24,
    CTRL_Y = 25,
    CTRL_Z = 26,
    ESCAPE = 27,
};

// The ceiling at which add_digit holds a typed count.
const int COUNT_MAX = 32767;

// GetKeyState sets the high bit of its 16-bit result while the key is down, which makes the result
// negative. The state belongs to the message being handled, so it tells how that character was
// typed.
bool shift_down() { return GetKeyState(VK_SHIFT) < 0; }

// Leading decimal digits of a text; none gives 0. Saturates instead of overflowing.
long leading_number(const char* text) {
    long n = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        n = n * 10 + (*text - '0');
        if (n > INT_MAX / 2) return INT_MAX / 2;
    }
    return n;
}

// The digit typed after the colon becomes the first character of the buffer handed to the prompt,
// so in :12 the 1 has already been used up by the time the prompt opens.
void go_to_line_prompt(medit& ed, char digit) {
    char buffer[14] = {digit, 0};
    TApplication* app = ed.GetApplication();
    // Starting from IDCANCEL makes an editor without an application act as if the prompt had been
    // cancelled: no jump, but focus and command state are still put right below.
    int answer = IDCANCEL;
    if (app) answer = app->ExecDialog(new minput(&ed, "User Dialog", "Go To Line:", buffer, sizeof buffer));
    if (answer == IDOK) {
        long n = leading_number(buffer);
        // goto_line counts lines from 0, so an answer of 12 passes 11. An answer of 0, or one
        // without leading digits, is held at 0, the first line; passing -1 would mean the last
        // line, as it does for G without a count.
        ed.goto_line(n < 1 ? 0 : static_cast<int>(n - 1));
    }
    ed.focus_control();
    ed.reset(RESET_ONLY);
}

// After q the editor may be gone: nothing may touch it then.
void colon_command(medit& ed, int ch) {
    switch (ch) {
        case 'e':
            ed.dialog_open(OPEN_FILE, nullptr, 0);
            break;
        case 'w':
            ed.dialog_save(ed.config.prompt == 0 ? 1 : 0);
            break;
        case 'q':
            if (ed.host) ed.host->close_main_window();
            return;
        case 's':
            ed.dialog_settings();
            break;
        case 'g':
            if (ed.host) ed.host->open_search_replace();
            break;
        default:
            // A digit opens the line prompt. Other characters are dropped without a message;
            // command_mode has already cleared the colon prefix, so the next key is an ordinary
            // command again.
            if (ch >= '0' && ch <= '9') go_to_line_prompt(ed, static_cast<char>(ch));
            break;
    }
}

void file_information(medit& ed) {
    if (!ed.whole_table()) return;  // its counts are the whole file's
    int start, end;
    ed.GetSelection(start, end);
    int line = ed.GetLineFromPos(start);
    int lines = ed.GetNumLines();
    int size = ed.GetTextLen();
    // With chunks, the control's modified flag covers the text in view alone, so a change in
    // another chunk has to be asked for separately.
    const char* title = (ed.IsModified() || (ed.global_storage() && ed.chunks_changed()))
                            ? "File Information   [modified]"
                            : "File Information";
    char text[200];
    // Without chunks the control's own line and size counts describe the whole text, and one line
    // of output is enough.
    if (!ed.global_storage() || !ed.chunks) {
        std::snprintf(text, sizeof text, "Line: %d  of: %d\t FileSize: %d", line + 1, lines, size);
    } else {
        LONG line_before = 0, lines_other = 0, size_other = 0;
        for (int i = 0; i < ed.chunk_count(); ++i) {
            if (i == ed.current_chunk()) continue;
            if (i < ed.current_chunk()) line_before += ed.chunk_line_count(i);
            lines_other += ed.chunk_line_count(i);
            size_other += ed.chunk_byte_count(i);
        }
        std::snprintf(text, sizeof text,
                      "Line:  %ld  of:  %ld    FileSize:  %ld\nLocal:  %d  of:  %d    ChunkSize:  %d",
                      static_cast<long>(line_before + line + 1), static_cast<long>(lines_other + lines),
                      static_cast<long>(size_other + size), line + 1, lines, size);
    }
    MessageBox(ed.HWindow, text, title, MB_OK);
    ed.focus_control();
}

// Used for a key without a row, and by redo_key for a key that has no meaning under the current
// settings. It does not call reset, so a count typed before the stray key is not cleared here. The
// message box takes the focus, which must be handed back for typing to go on.
void unrecognized(medit& ed, TMessage& msg) {
    char text[160];
    std::snprintf(
        text, sizeof text,
        "Unrecognized character in COMMAND mode\nWParam: %d   LParam: %ld\nType 'i' for INSERT mode",
        static_cast<int>(msg.WParam), static_cast<long>(msg.LParam));
    MessageBox(ed.HWindow, text, "Message Dispatched", MB_OK);
    ed.focus_control();
}

// Shared by i and a; a first tries to step over the character at the caret. In "ab cd" a caret at
// 0 moves to 1, while a caret at 2, on the space, stays there, so a then inserts before the space
// just as i would. A selection is left as it is.
void enter_insert(medit& ed, bool after) {
    if (after) {
        int start, end;
        ed.GetSelection(start, end);
        if (start == end) {
            // Asked with -1, the control gives the line the caret is on.
            int line = ed.GetLineFromPos(-1);
            int line_end = ed.GetLineIndex(line) + ed.GetLineLength(line);
            // At the end of the line there is no character to step over; moving on from there
            // would carry the caret past the CR LF into the next line.
            if (start < line_end) {
                char byte[2] = {0, 0};
                ed.GetSubText(byte, start, start + 1);
                // A UTF-8 character can take several bytes, so the model gives the next position
                // instead of start + 1, which could land inside a character.
                int next = ed.Model().NextCharPos(start);
                if (!is_white(static_cast<unsigned char>(byte[0]))) ed.SetSelection(next, next);
            }
        }
    }
    ed.insert_mode = MODE_INSERT;
    // Each i or a starts a fresh recording; text left from an earlier stay would otherwise be put
    // in again by the next dot.
    ed.last_change.insert_text->clear();
    ed.indicate_mode(MODE_INSERT);
}

// The mode changes after new_line has made the line. Because INSERT mode is still on when
// command_mode returns, WMChar does not close the history step, so the new line and the text typed
// into it are undone together.
void open_line(medit& ed, int above) {
    ed.new_line(above);
    ed.insert_mode = MODE_INSERT;
    ed.indicate_mode(MODE_INSERT);
}

// The control's own edit operations, with the character traffic they cause let through.
template <typename Op>
void control_operation(medit& ed, Op op) {
    // A character message caused by op comes back through WMChar, which would run it as a command
    // if the mode were still COMMAND. The mode indicator is not told, since the switch lasts only
    // for this call. The mode afterwards is COMMAND whatever it was before, so this is for use
    // from COMMAND mode.
    ed.insert_mode = MODE_INSERT;
    op();
    ed.insert_mode = MODE_COMMAND;
}

void end_of_line(medit& ed) {
    ed.un_hilite();
    int line = ed.GetLineFromPos(-1);
    // Line start plus line length, without the CR LF: a line that starts at 20 and holds 5
    // characters gives 25, the position just before its line end.
    int p = ed.GetLineIndex(line) + ed.GetLineLength(line);
    ed.SetSelection(p, p);
}

void add_digit(medit& ed, int digit) {
    // Counts build up from the left: 12 followed by 3 gives 123. 9999 followed by another 9 would
    // give 99999 and is held at 32767. As the stored count never goes above that here, the product
    // always fits in a long.
    long n = static_cast<long>(ed.cmd.count) * 10 + digit;
    ed.cmd.count = n > COUNT_MAX ? COUNT_MAX : static_cast<int>(n);
}

// u, U and Ctrl+Z: the history's undo, or with Undo=Classic the one-level undo (a second u
// takes the first back).
void undo_key(medit& ed, bool control_undo) {
    if (!ed.config.undo_classic) {
        ed.history_step(false);
        return;
    }
    // In classic mode the two keys differ: Ctrl+Z uses the control's own undo, u and U the
    // editor's prog_undo. Both run as control operations so that the characters they cause are not
    // read as commands.
    control_operation(ed, [&] {
        if (control_undo)
            ed.Undo();
        else
            ed.prog_undo();
    });
}

// Ctrl+R, and Ctrl+Shift+Z where no accelerator takes it: the history's redo.
void redo_key(medit& ed, TMessage& msg) {
    // The one-level undo has no redo step, so the key is reported like one without a row.
    if (ed.config.undo_classic) {
        unrecognized(ed, msg);
        return;
    }
    ed.history_step(true);
}

void close_on_zz(medit& ed) {
    // The first Z does no more than set the flag; the next Z finds it set and closes.
    if (!ed.cmd.z_pending) {
        ed.cmd.z_pending = true;
        return;
    }
    // The state has to be cleared before the close, because afterwards there may be no editor to
    // clear. If the user refuses the close, no pending Z is left behind to make the next single Z
    // close the window.
    ed.reset(RESET_ONLY);
    if (ed.host) ed.host->close_main_window();  // the editor may be gone from here on
}

// ---------------------------------------------------------------------------------------------
// The command table: one row per key of COMMAND mode, and one per second key of an operator.

// Most keys act however they were typed. A capital whose command is not its lower-case key's
// (J, D, C, R) acts only with Shift held: typed without it (Caps Lock), the row of the
// lower-case key runs instead.
enum ShiftRule : unsigned char { ANY_SHIFT, SHIFT_OR_LOWER };

// A row with a repeat code needs a replay as well, or the dot finds no row for the code and
// reports it as unrecognized. The row with key -1 is the one row whose run is null; key_row leaves
// negative keys out, so run_row is never given it.
struct KeyRow {
    int key;                // the character; -1 for a change made by no key
    PendingOperator after;  // the operator this key completes; OPERATOR_NONE for a key on its own
    ShiftRule shift;
    RepeatCode repeat;  // recorded as the last change before the handler runs
    bool clears_undo;   // the undo buffers emptied before the handler runs
    void (*run)(medit&, TMessage&);
    void (*replay)(medit&);  // what . does for the change the row records; null: it records none
    const char* description;
};

// The lambda captures nothing, which lets it convert to the plain function pointer in KeyRow. The
// body is a single macro argument: a comma in it must stand inside parentheses, or it would split
// the argument. An empty body makes a key that is accepted and does nothing, instead of being
// reported.
#define RUN(body)                  \
    [](medit& ed, TMessage& msg) { \
        (void)ed, (void)msg;       \
        body;                      \
    }
// A replay gets no message, because the character being handled then is the dot and not the key
// that made the change.
#define REPLAY(body) [](medit& ed) { body; }

// Keys on their own: motions, the prefixes, the commands and the operators' first keys.
const KeyRow kKeys[] = {
    {'j', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.cursor_down(COUNT_TYPED)), nullptr,
     "line down"},
    {'k', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.cursor_up(COUNT_TYPED)), nullptr, "line up"},
    {'K', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.cursor_up(COUNT_TYPED)), nullptr, "line up"},
    {'l', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.cursor_right(COUNT_TYPED)), nullptr,
     "character right"},
    {'L', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.cursor_right(COUNT_TYPED)), nullptr,
     "character right"},
    {'h', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.cursor_left(COUNT_TYPED)), nullptr,
     "character left"},
    {'H', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.cursor_left(COUNT_TYPED)), nullptr,
     "character left"},
    {CTRL_H, OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.cursor_left(COUNT_ONCE)), nullptr,
     "character left"},
    {RETURN, OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.cursor_down(COUNT_ONCE); ed.beg_line()),
     nullptr, "start of the next line"},
    {CTRL_D, OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.page_down_2(COUNT_TYPED)), nullptr,
     "half a page down"},
    {CTRL_U, OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.page_up_2(COUNT_TYPED)), nullptr,
     "half a page up"},
    {CTRL_F, OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.page_down(COUNT_TYPED)), nullptr,
     "page down"},
    {CTRL_B, OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.page_up(COUNT_TYPED)), nullptr, "page up"},
    {CTRL_E, OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.Scroll(0, 1)), nullptr,
     "scroll a line down"},
    {CTRL_Y, OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.Scroll(0, -1)), nullptr,
     "scroll a line up"},
    {'w', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false,
     RUN(ed.word_right(MOTION_MOVE, COUNT_TYPED, LINE_CROSS)), nullptr, "next word"},
    {'W', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false,
     RUN(ed.word_right(MOTION_SELECT, COUNT_TYPED, LINE_CROSS); ed.OfferSelection()), nullptr,
     "select to the next word"},
    {'e', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false,
     RUN(ed.end_word(MOTION_MOVE, COUNT_TYPED); ed.reset(RESET_ONLY)), nullptr, "end of the word"},
    {'b', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.word_left(MOTION_MOVE, COUNT_TYPED)), nullptr,
     "previous word"},
    {'B', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false,
     RUN(ed.word_left(MOTION_SELECT, COUNT_TYPED); ed.OfferSelection()), nullptr,
     "select to the previous word"},
    {'$', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(end_of_line(ed)), nullptr, "end of the line"},
    {'0', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false,
     RUN(if (ed.cmd.count == 0) ed.beg_line(); else add_digit(ed, 0)), nullptr,
     "start of the line, or a digit of the count"},
    {'1', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(add_digit(ed, 1)), nullptr,
     "a digit of the count"},
    {'2', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(add_digit(ed, 2)), nullptr,
     "a digit of the count"},
    {'3', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(add_digit(ed, 3)), nullptr,
     "a digit of the count"},
    {'4', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(add_digit(ed, 4)), nullptr,
     "a digit of the count"},
    {'5', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(add_digit(ed, 5)), nullptr,
     "a digit of the count"},
    {'6', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(add_digit(ed, 6)), nullptr,
     "a digit of the count"},
    {'7', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(add_digit(ed, 7)), nullptr,
     "a digit of the count"},
    {'8', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(add_digit(ed, 8)), nullptr,
     "a digit of the count"},
    {'9', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(add_digit(ed, 9)), nullptr,
     "a digit of the count"},
    {'G', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false,
     RUN(ed.goto_line(ed.cmd.count - 1); ed.reset(RESET_ONLY)), nullptr,
     "go to the line of the count, or the last"},
    {'%', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.match_brace()), nullptr,
     "the matching bracket"},
    {'n', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.search(SEARCH_NEXT)), nullptr, "search again"},
    {'N', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.search(SEARCH_PREVIOUS)), nullptr,
     "search again, the other way"},
    {'/', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.search(SEARCH_FORWARD)), nullptr,
     "search forward"},
    {'?', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.search(SEARCH_BACKWARD)), nullptr,
     "search backward"},
    {':', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.cmd.colon_prefix = true), nullptr,
     "a colon command"},
    {'"', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.cmd.buffer_prefix = true), nullptr,
     "name a buffer for the next command"},
    {'m', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.cmd.mark_prefix = MARK_SET), nullptr,
     "set a mark"},
    {'\'', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.cmd.mark_prefix = MARK_GO), nullptr,
     "go to a mark"},
    {ESCAPE, OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.reset(RESET_ONLY); ed.un_hilite()), nullptr,
     "cancel the command"},
    {'Z', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(close_on_zz(ed)), nullptr, "ZZ: save and quit"},
    {'F', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.dialog_font()), nullptr, "the font dialog"},
    {CTRL_G, OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(file_information(ed)), nullptr,
     "file information"},
    {CTRL_C, OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, true, RUN(control_operation(ed, [&] { ed.Copy(); })),
     nullptr, "copy to the clipboard"},
    {CTRL_X, OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, true, RUN(control_operation(ed, [&] { ed.Cut(); })),
     nullptr, "cut to the clipboard"},
    {CTRL_V, OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, true, RUN(control_operation(ed, [&] { ed.Paste(); })),
     nullptr, "paste the clipboard"},
    {CTRL_Z, OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false,
     RUN(if (shift_down() && !ed.config.undo_classic) ed.history_step(true); else undo_key(ed, true)),
     nullptr, "undo; with Shift, redo"},
    {CTRL_R, OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(redo_key(ed, msg)), nullptr, "redo"},
    {'u', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(undo_key(ed, false)), nullptr, "undo"},
    {'U', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(undo_key(ed, false)), nullptr, "undo"},
    {'.', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, true, RUN(ed.history()), nullptr, "repeat the last change"},
    // The changes, each with the code . replays it by.
    {'i', OPERATOR_NONE, ANY_SHIFT, REPEAT_INSERT, true, RUN(enter_insert(ed, false)),
     REPLAY(ed.insert_hist()), "INSERT mode"},
    {'a', OPERATOR_NONE, ANY_SHIFT, REPEAT_INSERT, true, RUN(enter_insert(ed, true)),
     REPLAY(ed.insert_hist()), "INSERT mode after the character"},
    {'o', OPERATOR_NONE, ANY_SHIFT, REPEAT_OPEN_BELOW, true, RUN(open_line(ed, OPEN_BELOW)),
     REPLAY(ed.open_line_hist(OPEN_BELOW)), "open a line below"},
    {'O', OPERATOR_NONE, ANY_SHIFT, REPEAT_OPEN_ABOVE, true, RUN(open_line(ed, OPEN_ABOVE)),
     REPLAY(ed.open_line_hist(OPEN_ABOVE)), "open a line above"},
    {'p', OPERATOR_NONE, ANY_SHIFT, REPEAT_PUT_AFTER, true, RUN(ed.m_put(PUT_AFTER)),
     REPLAY(ed.m_put_hist(PUT_AFTER)), "put after"},
    {'P', OPERATOR_NONE, ANY_SHIFT, REPEAT_PUT_BEFORE, true, RUN(ed.m_put(PUT_BEFORE)),
     REPLAY(ed.m_put_hist(PUT_BEFORE)), "put before"},
    {'J', OPERATOR_NONE, SHIFT_OR_LOWER, REPEAT_JOIN, true, RUN(ed.join()), REPLAY(ed.join()),
     "join the next line"},
    {'x', OPERATOR_NONE, ANY_SHIFT, REPEAT_DELETE_CHARS, true, RUN(ed.delete_chars()),
     REPLAY(ed.del_ete_hist(REPEAT_DELETE_CHARS)), "delete characters"},
    {'D', OPERATOR_NONE, SHIFT_OR_LOWER, REPEAT_DELETE_TO_END, true, RUN(ed.delete_to_end()),
     REPLAY(ed.del_ete_hist(REPEAT_DELETE_TO_END)), "delete to the end of the line"},
    {'C', OPERATOR_NONE, SHIFT_OR_LOWER, REPEAT_CHANGE_TO_END, false, RUN(ed.change_to_end()),
     REPLAY(ed.change_hist(REPEAT_CHANGE_TO_END)), "change to the end of the line"},
    {'r', OPERATOR_NONE, ANY_SHIFT, REPEAT_REPLACE_CHAR, true, RUN(ed.replace(REPLACE_CHAR)),
     REPLAY(ed.replace_hist(REPLACE_CHAR)), "replace a character"},
    {'R', OPERATOR_NONE, SHIFT_OR_LOWER, REPEAT_OVERTYPE, true, RUN(ed.replace(OVERTYPE)),
     REPLAY(ed.replace_hist(OVERTYPE)), "overtype"},
    {-1, OPERATOR_NONE, ANY_SHIFT, REPEAT_PASTE, true, nullptr, REPLAY(InsertModeScope scope(ed); ed.Paste()),
     "Shift + right button: paste"},
    // The operators' first keys: their second keys are the rows of kOperatorKeys.
    {'d', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.begin_operator(OPERATOR_DELETE)), nullptr,
     "delete ..."},
    {'c', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.begin_operator(OPERATOR_CHANGE)), nullptr,
     "change ..."},
    {'y', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.begin_operator(OPERATOR_YANK)), nullptr,
     "yank ..."},
    {' ', OPERATOR_NONE, ANY_SHIFT, REPEAT_NONE, false, RUN(), nullptr, "nothing on its own"},
};

// The second keys of the operators (a mark's apostrophe aside: the mark prefix takes it).
const KeyRow kOperatorKeys[] = {
    {'d', OPERATOR_DELETE, ANY_SHIFT, REPEAT_DELETE_LINES, true, RUN(ed.delete_lines()),
     REPLAY(ed.del_ete_hist(REPEAT_DELETE_LINES)), "dd: delete lines"},
    {'w', OPERATOR_DELETE, ANY_SHIFT, REPEAT_DELETE_WORD, true, RUN(ed.delete_word()),
     REPLAY(ed.del_ete_hist(REPEAT_DELETE_WORD)), "dw: delete words"},
    {' ', OPERATOR_DELETE, ANY_SHIFT, REPEAT_DELETE_CHARS, true, RUN(ed.delete_chars()),
     REPLAY(ed.del_ete_hist(REPEAT_DELETE_CHARS)), "d Space: delete characters"},
    {'c', OPERATOR_CHANGE, ANY_SHIFT, REPEAT_CHANGE_TO_END, false, RUN(ed.change_to_end()),
     REPLAY(ed.change_hist(REPEAT_CHANGE_TO_END)), "cc: change to the end of the line"},
    {'w', OPERATOR_CHANGE, ANY_SHIFT, REPEAT_CHANGE_WORD, true, RUN(ed.change_word()),
     REPLAY(ed.change_hist(REPEAT_CHANGE_WORD)), "cw: change a word"},
    {'y', OPERATOR_YANK, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.yank_lines()), nullptr, "yy: yank lines"},
    {'w', OPERATOR_YANK, ANY_SHIFT, REPEAT_NONE, false, RUN(ed.yank_word()), nullptr, "yw: yank a word"},
};

#undef RUN
#undef REPLAY

// The rows of kKeys by character, made once.
const KeyRow* key_row(int ch) {
    struct Index {
        const KeyRow* rows[128] = {};
        Index() {
            // Negative keys are skipped because they cannot index the array. If two rows of kKeys
            // had the same key, the later one would silently win, so a key must appear there once.
            for (const KeyRow& row : kKeys)
                if (row.key >= 0 && row.key < 128) rows[row.key] = &row;
        }
    };
    static const Index index;
    // WParam can hold characters far beyond ASCII; the range check keeps them out of the array,
    // and the null result makes command_key report them.
    return ch >= 0 && ch < 128 ? index.rows[ch] : nullptr;
}

// Returns null when the key does not complete this operator, which leaves command_key with the
// key's own row.
const KeyRow* operator_row(PendingOperator op, int ch) {
    for (const KeyRow& row : kOperatorKeys)
        if (row.after == op && row.key == ch) return &row;
    return nullptr;
}

// What every row shares: the code for . recorded and the undo buffers emptied before its handler.
void run_row(medit& ed, const KeyRow& row, TMessage& msg) {
    // Rows without a code leave the last one standing, so motions, yanks and the dot itself can
    // come between a change and its repeat. The code is stored even if the handler then finds
    // nothing to change.
    if (row.repeat != REPEAT_NONE) ed.last_change.history_code = row.repeat;
    if (row.clears_undo) ed.clear_undo();
    // This must stay the last use of the editor: the handler for ZZ may destroy it.
    row.run(ed, msg);
}

// The row that records a change: the first with its code.
const KeyRow* replay_row(int code) {
    // Several keys share a code: i and a, x and d Space, C and cc. Only the first row found is
    // used, so rows with the same code must carry the same replay. REPEAT_NONE matches no row that
    // has a replay and gives null.
    for (const KeyRow& row : kKeys)
        if (row.repeat == code && row.replay) return &row;
    for (const KeyRow& row : kOperatorKeys)
        if (row.repeat == code && row.replay) return &row;
    return nullptr;
}

void command_key(medit& ed, TMessage& msg) {
    int ch = static_cast<int>(msg.WParam);
    const KeyRow* row = key_row(ch);
    // With Caps Lock on and Shift up, J becomes j and moves down a line instead of joining. This
    // comes before the operator lookup, so D typed twice that way still completes dd.
    if (row && row->shift == SHIFT_OR_LOWER && !shift_down()) {
        ch += 'a' - 'A';
        row = key_row(ch);
    }
    PendingOperator pending = ed.cmd.pending_operator();
    if (pending != OPERATOR_NONE) {
        // A pending operator changes what the key means only if it has a row for it: after d, w
        // deletes words instead of moving. For d followed by j there is no such row, and j runs as
        // its ordinary motion.
        if (const KeyRow* second = operator_row(pending, ch)) row = second;
    }
    if (row)
        run_row(ed, *row, msg);
    else
        unrecognized(ed, msg);
}

void command_mode(medit& ed, TMessage& msg) {
    int ch = static_cast<int>(msg.WParam);
    // A character that follows a prefix is an argument, so the prefixes are looked at before the
    // key table. In "ayy the quote sets buffer_prefix, a picks the slot here and returns, and the
    // two y keys then reach command_key with the buffer already named.
    if (ed.cmd.buffer_prefix) {
        int slot = name_slot(ch);
        // A character that names no buffer uses up the prefix without a message and leaves
        // named_buffer as it was.
        if (slot >= 0) ed.cmd.named_buffer = slot;
        ed.cmd.buffer_prefix = false;
        return;
    }
    if (ed.cmd.mark_prefix) {
        // Unlike the other two prefixes, this one is not cleared here before the call. In d'a the
        // apostrophe has no operator row, so its own row sets MARK_GO, and a arrives here with the
        // delete still pending.
        ed.mark(ch, ed.cmd.mark_prefix);
        return;
    }
    if (ed.cmd.colon_prefix) {
        // Cleared before the call, because after q there may be no editor left to clear it in.
        ed.cmd.colon_prefix = false;
        colon_command(ed, ch);
        return;
    }
    command_key(ed, msg);
}

// The character as typed in INSERT mode without a replace state.
void put_char(medit& ed, TMessage& msg) {
    int ch = static_cast<int>(msg.WParam);
    // Auto-indent takes over Enter only when the setting is exactly 1. The remaining characters go
    // to the control through the qualified TEdit call, which bypasses virtual dispatch and so any
    // override in medit.
    if (ch == RETURN && ed.config.autoindent == 1)
        ed.auto_indent(msg);
    else if (ch == CTRL_L)
        ed.Insert("\f");
    else
        ed.TEdit::DefWndProc(msg);
}

// Overtyping: the character at the caret goes first, a CR together with its LF.
void delete_at_caret(medit& ed) {
    int start, end;
    ed.GetSelection(start, end);
    // A selection is left alone: the control replaces it with the typed character itself, and
    // deleting here too would take one character too many.
    if (start != end) return;
    // At the end of the text there is nothing to overtype, so overtyping goes on as plain typing.
    if (start >= ed.GetTextLen()) return;
    ed.DeleteSubText(start, ed.Model().NextCharPos(start));
}

// The typed character into the recording of the INSERT stay, as the control puts it in.
void record_char(medit& ed, int ch) {
    if (ch == RETURN) {
        // Line ends inside the program are CR LF, so the recording holds both bytes and can be put
        // back in without conversion.
        ed.last_change.insert_text->add('\r');
        ed.last_change.insert_text->add('\n');
        return;
    }
    char bytes[4];
    int n = 1;
    bytes[0] = static_cast<char>(ch);
    // In a UTF-8 text a character from 0xA0 up is recorded as its encoded bytes: 0xE9 becomes C3
    // A9. Codes 0x80 to 0x9F give n = 0 and record nothing. ASCII, and any character of a 1252
    // text, stays one byte.
    if (ed.encoding == ENCODING_UTF8 && ch >= 0x80)
        n = ch >= 0xA0 ? Utf8Encode(static_cast<unsigned>(ch), bytes) : 0;
    // Backspace comes this way too; add takes the last recorded character off for it, so the
    // recording keeps step with the corrections made while typing.
    for (int i = 0; i < n; ++i) ed.last_change.insert_text->add(bytes[i]);
}

// Ctrl+C, Ctrl+X, Ctrl+V and Ctrl+Z do what the control does with them, and are not typed
// characters: only what a paste puts in is recorded.
bool clipboard_key(medit& ed, TMessage& msg) {
    int ch = static_cast<int>(msg.WParam);
    if (ch != CTRL_C && ch != CTRL_X && ch != CTRL_V && ch != CTRL_Z) return false;
    // Under classic undo this branch is skipped and Ctrl+Z goes on to the control like the other
    // three keys.
    if (ch == CTRL_Z && !ed.config.undo_classic) {
        // The history's: the INSERT stay so far is one step, taken back (with Shift, redone).
        ed.history_step(shift_down());
        return true;
    }
    int start, end;
    ed.GetSelection(start, end);
    int before = ed.GetTextLen();
    ed.TEdit::DefWndProc(msg);
    int caret, caret_end;
    ed.GetSelection(caret, caret_end);
    // The growth of the text plus the selection that was replaced is what went in. Pasting 6 bytes
    // over a selection from 10 to 14 in a text of 100 gives a length of 102, so put is 102 - 100 +
    // 4 = 6, and the caret ends at 16.
    int put = ed.GetTextLen() - before + (end - start);
    // The paste is recorded only if the caret ended exactly put bytes after the old start, which
    // shows that the new text lies between the two. After Ctrl+C put equals the length of the
    // selection, hence the test for Ctrl+V.
    if (ch == CTRL_V && ed.last_change.record_insert && put > 0 && caret_end - start == put) {
        // The extra byte leaves room for a terminating NUL.
        std::string pasted(static_cast<size_t>(put) + 1, '\0');
        ed.GetSubText(&pasted[0], start, caret_end);
        ed.last_change.insert_text->add(pasted.c_str());
    }
    return true;
}

void insert_mode_char(medit& ed, TMessage& msg) {
    int ch = static_cast<int>(msg.WParam);
    // This comes first so that the control codes of these keys are neither recorded nor overtyped
    // with.
    if (clipboard_key(ed, msg)) return;
    if (ch == ESCAPE) {
        // No history step is closed here: the next character in COMMAND mode makes WMChar record
        // the whole stay before it runs. The replace state must go too, or the next i would
        // overtype instead of insert.
        ed.insert_mode = MODE_COMMAND;
        ed.indicate_mode(MODE_COMMAND);
        ed.cmd.replace_state = REPLACE_NONE;
        ed.cmd.space_error = false;
        return;
    }
    // The recording is shared by plain typing and both ways of overtyping, and happens only while
    // record_insert is set.
    if (ed.last_change.record_insert) record_char(ed, ch);
    switch (ed.cmd.replace_state) {
        case REPLACE_NONE:
            put_char(ed, msg);
            break;
        case REPLACE_ONE:
            // r ends by itself: one character goes out, one comes in, and the mode is COMMAND
            // again without Escape. R below differs only in keeping its state, so it goes on until
            // Escape.
            delete_at_caret(ed);
            put_char(ed, msg);
            ed.insert_mode = MODE_COMMAND;
            ed.cmd.replace_state = REPLACE_NONE;
            break;
        case REPLACE_OVERTYPE:
            delete_at_caret(ed);
            put_char(ed, msg);
            break;
        default:
            break;
    }
}

}  // namespace

// . replays the last change through the row that made it. The replays work at the caret and leave
// the command state alone, so a count typed before . stays pending.
void medit::history() {
    // The row for the dot has no repeat code, so running it does not overwrite history_code and
    // the same change can be repeated again and again.
    if (const KeyRow* row = replay_row(last_change.history_code)) {
        row->replay(*this);
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%s %d",
                  "Unrecognized history code:", static_cast<int>(last_change.history_code));
    MessageBox(HWindow, text, "Message Dispatched", MB_OK);
    focus_control();
}

void medit::WMChar(TMessage& msg) {
    if (insert_mode == MODE_COMMAND) {
        // What the commands before made (a whole INSERT stay among them) is one step each, and
        // so is what this one makes, unless it leaves INSERT mode open or the editor may be gone.
        const int ch = static_cast<int>(msg.WParam);
        // Worked out before the command runs, because command_mode clears these prefixes and may
        // destroy the editor. It is a local variable, so it can still be read afterwards.
        const bool closing = (cmd.colon_prefix && ch == 'q') || (cmd.z_pending && ch == 'Z');
        // This closes the step of whatever came before, such as an INSERT stay ended by Escape, so
        // that the coming command is not merged with it.
        history_record();
        command_mode(*this, msg);
        // The order of the tests matters: when closing is true, insert_mode is not read, as the
        // object may no longer exist. If the close was refused, the next command's first
        // history_record does the recording. After i or o the mode is INSERT and the step stays
        // open for the typed text.
        if (!closing && insert_mode == MODE_COMMAND) history_record();
    } else
        insert_mode_char(*this, msg);
}
