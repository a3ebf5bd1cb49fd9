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
    CTRL_U = 21,
    CTRL_V = 22,
    CTRL_X = 24,
    CTRL_Y = 25,
    CTRL_Z = 26,
    ESCAPE = 27,
};

const int COUNT_MAX = 32767;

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

void go_to_line_prompt(medit& ed, char digit) {
    char buffer[14] = {digit, 0};
    TApplication* app = ed.GetApplication();
    int answer = IDCANCEL;
    if (app) answer = app->ExecDialog(new minput(&ed, "User Dialog", "Go To Line:", buffer, sizeof buffer));
    if (answer == IDOK) {
        long n = leading_number(buffer);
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
            ed.dialog_save(ed.prompt == 0 ? 1 : 0);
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
            if (ch >= '0' && ch <= '9') go_to_line_prompt(ed, static_cast<char>(ch));
            break;
    }
}

void file_information(medit& ed) {
    int start, end;
    ed.GetSelection(start, end);
    int line = ed.GetLineFromPos(start);
    int lines = ed.GetNumLines();
    int size = ed.GetTextLen();
    const char* title = (ed.IsModified() || (ed.global_storage && ed.chunks_changed))
                            ? "File Information   [modified]"
                            : "File Information";
    char text[200];
    if (!ed.global_storage || !ed.chunks) {
        std::snprintf(text, sizeof text, "Line: %d  of: %d\t FileSize: %d", line + 1, lines, size);
    } else {
        LONG line_before = 0, lines_other = 0, size_other = 0;
        for (int i = 0; i < ed.chunk_count(); ++i) {
            if (i == ed.current_chunk) continue;
            if (i < ed.current_chunk) line_before += ed.chunk_line_count(i);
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

void unrecognized(medit& ed, TMessage& msg) {
    char text[160];
    std::snprintf(
        text, sizeof text,
        "Unrecognized character in COMMAND mode\nWParam: %d   LParam: %ld\nType 'i' for INSERT mode",
        static_cast<int>(msg.WParam), static_cast<long>(msg.LParam));
    MessageBox(ed.HWindow, text, "Message Dispatched", MB_OK);
    ed.focus_control();
}

void enter_insert(medit& ed, bool after) {
    if (after) {
        int start, end;
        ed.GetSelection(start, end);
        if (start == end) {
            int line = ed.GetLineFromPos(-1);
            int line_end = ed.GetLineIndex(line) + ed.GetLineLength(line);
            if (start < line_end) {
                char byte[2] = {0, 0};
                ed.GetSubText(byte, start, start + 1);
                int next = ed.Model().NextCharPos(start);
                if (!is_white(static_cast<unsigned char>(byte[0]))) ed.SetSelection(next, next);
            }
        }
    }
    ed.history_code = REPEAT_INSERT;
    ed.clear_undo();
    ed.insert_mode = MODE_INSERT;
    ed.insert_text->clear();
    ed.indicate_mode(MODE_INSERT);
}

void open_line(medit& ed, int above) {
    ed.history_code = above == OPEN_ABOVE ? REPEAT_OPEN_ABOVE : REPEAT_OPEN_BELOW;
    ed.clear_undo();
    ed.new_line(above);
    ed.insert_mode = MODE_INSERT;
    ed.indicate_mode(MODE_INSERT);
}

// The control's own edit operations, with the character traffic they cause let through.
template <typename Op>
void control_operation(medit& ed, bool clear, Op op) {
    if (clear) ed.clear_undo();
    ed.insert_mode = MODE_INSERT;
    op();
    ed.insert_mode = MODE_COMMAND;
}

void end_of_line(medit& ed) {
    ed.un_hilite();
    int line = ed.GetLineFromPos(-1);
    int p = ed.GetLineIndex(line) + ed.GetLineLength(line);
    ed.SetSelection(p, p);
}

void add_digit(medit& ed, int digit) {
    long n = static_cast<long>(ed.count) * 10 + digit;
    ed.count = n > COUNT_MAX ? COUNT_MAX : static_cast<int>(n);
}

void command_table(medit& ed, TMessage& msg) {
    int ch = static_cast<int>(msg.WParam);
    switch (ch) {
        case 'j':
            ed.cursor_down(COUNT_TYPED);
            break;
        case 'k':
        case 'K':
            ed.cursor_up(COUNT_TYPED);
            break;
        case CTRL_D:
            ed.page_down_2(COUNT_TYPED);
            break;
        case CTRL_U:
            ed.page_up_2(COUNT_TYPED);
            break;
        case CTRL_F:
            ed.page_down(COUNT_TYPED);
            break;
        case CTRL_B:
            ed.page_up(COUNT_TYPED);
            break;
        case CTRL_E:
            ed.Scroll(0, 1);
            break;
        case CTRL_Y:
            ed.Scroll(0, -1);
            break;
        case 'i':
            enter_insert(ed, false);
            break;
        case 'a':
            enter_insert(ed, true);
            break;
        case 'J':
            if (shift_down()) {
                ed.history_code = REPEAT_JOIN;
                ed.clear_undo();
                ed.join();
            } else {
                ed.cursor_down(COUNT_TYPED);
            }
            break;
        case 'F':
            ed.dialog_font();
            break;
        case CTRL_C:
            control_operation(ed, true, [&] { ed.Copy(); });
            break;
        case CTRL_X:
            control_operation(ed, true, [&] { ed.Cut(); });
            break;
        case CTRL_V:
            control_operation(ed, true, [&] { ed.Paste(); });
            break;
        case CTRL_Z:
            control_operation(ed, false, [&] { ed.Undo(); });
            break;
        case 'o':
            open_line(ed, OPEN_BELOW);
            break;
        case 'O':
            open_line(ed, OPEN_ABOVE);
            break;
        case 'p':
            ed.history_code = REPEAT_PUT_AFTER;
            ed.clear_undo();
            ed.m_put(PUT_AFTER);
            break;
        case 'P':
            ed.history_code = REPEAT_PUT_BEFORE;
            ed.clear_undo();
            ed.m_put(PUT_BEFORE);
            break;
        case 'w':
            if (ed.pending_change) {
                ed.history_code = REPEAT_CHANGE_WORD;
                ed.clear_undo();
                ed.change('w');
            } else if (ed.pending_delete) {
                ed.history_code = REPEAT_DELETE_WORD;
                ed.clear_undo();
                ed.del_ete('w');
            } else if (ed.pending_yank) {
                ed.yank('w');
            } else {
                ed.word_right(MOTION_MOVE, COUNT_TYPED, LINE_CROSS);
            }
            break;
        case 'W':
            ed.word_right(MOTION_SELECT, COUNT_TYPED, LINE_CROSS);
            ed.OfferSelection();
            break;
        case 'e':
            ed.end_word(MOTION_MOVE, COUNT_TYPED);
            ed.reset(RESET_ONLY);
            break;
        case 'b':
            ed.word_left(MOTION_MOVE, COUNT_TYPED);
            break;
        case 'B':
            ed.word_left(MOTION_SELECT, COUNT_TYPED);
            ed.OfferSelection();
            break;
        case 'l':
        case 'L':
            ed.cursor_right(COUNT_TYPED);
            break;
        case 'h':
        case 'H':
            ed.cursor_left(COUNT_TYPED);
            break;
        case CTRL_H:
            ed.cursor_left(COUNT_ONCE);
            break;
        case 'd':
            ed.del_ete('d');
            break;
        case 'D':
            if (shift_down()) {
                ed.history_code = REPEAT_DELETE_TO_END;
                ed.clear_undo();
                ed.del_ete('D');
            } else {
                ed.del_ete('d');
            }
            break;
        case ' ':
            if (ed.pending_delete) {
                ed.history_code = REPEAT_DELETE_CHARS;
                ed.clear_undo();
                ed.del_ete('s');
            }
            break;
        case 'x':
            ed.history_code = REPEAT_DELETE_CHARS;
            ed.clear_undo();
            ed.del_ete('s');
            break;
        case ESCAPE:
            ed.reset(RESET_ONLY);
            ed.un_hilite();
            break;
        case 'n':
            ed.search(SEARCH_NEXT);
            break;
        case 'N':
            ed.search(SEARCH_PREVIOUS);
            break;
        case '/':
            ed.search(SEARCH_FORWARD);
            break;
        case '?':
            ed.search(SEARCH_BACKWARD);
            break;
        case 'c':
            ed.change('c');
            break;
        case 'C':
            if (shift_down()) {
                ed.pending_change = 1;
                ed.pending_delete = ed.pending_yank = 0;
            }
            ed.change('c');
            break;
        case 'y':
            ed.yank('y');
            break;
        case 'r':
            ed.replace(REPLACE_CHAR);
            break;
        case 'R':
            ed.replace(shift_down() ? OVERTYPE : REPLACE_CHAR);
            break;
        case 'Z':
            if (ed.z_pending) {
                ed.reset(RESET_ONLY);
                if (ed.host) ed.host->close_main_window();  // the editor may be gone from here on
                return;
            }
            ed.z_pending = 1;
            break;
        case 'G':
            ed.goto_line(ed.count - 1);
            ed.reset(RESET_ONLY);
            break;
        case CTRL_G:
            file_information(ed);
            break;
        case '0':
            if (ed.count == 0)
                ed.beg_line();
            else
                add_digit(ed, 0);
            break;
        case 'u':
        case 'U':
            control_operation(ed, false, [&] { ed.prog_undo(); });
            break;
        case '.':
            ed.clear_undo();
            ed.history();
            break;
        case '%':
            ed.match_brace();
            break;
        case ':':
            ed.colon_prefix = 1;
            break;
        case '"':
            ed.buffer_prefix = 1;
            break;
        case 'm':
            ed.mark_prefix = MARK_SET;
            break;
        case '\'':
            ed.mark_prefix = MARK_GO;
            break;
        case '$':
            end_of_line(ed);
            break;
        case RETURN:
            ed.cursor_down(COUNT_ONCE);
            ed.beg_line();
            break;
        default:
            if (ch >= '1' && ch <= '9')
                add_digit(ed, ch - '0');
            else
                unrecognized(ed, msg);
            break;
    }
}

void command_mode(medit& ed, TMessage& msg) {
    int ch = static_cast<int>(msg.WParam);
    if (ed.buffer_prefix) {
        int slot = name_slot(ch);
        if (slot >= 0) ed.named_buffer = slot;
        ed.buffer_prefix = 0;
        return;
    }
    if (ed.mark_prefix) {
        ed.mark(ch, ed.mark_prefix);
        return;
    }
    if (ed.colon_prefix) {
        ed.colon_prefix = 0;
        colon_command(ed, ch);
        return;
    }
    command_table(ed, msg);
}

// The character as typed in INSERT mode without a replace state.
void put_char(medit& ed, TMessage& msg) {
    int ch = static_cast<int>(msg.WParam);
    if (ch == RETURN && ed.autoindent == 1)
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
    if (start != end) return;
    if (start >= ed.GetTextLen()) return;
    ed.DeleteSubText(start, ed.Model().NextCharPos(start));
}

// The typed character into the recording of the INSERT stay, as the control puts it in.
void record_char(medit& ed, int ch) {
    if (ch == RETURN) {
        ed.insert_text->add('\r');
        ed.insert_text->add('\n');
        return;
    }
    char bytes[4];
    int n = 1;
    bytes[0] = static_cast<char>(ch);
    if (ed.encoding == ENCODING_UTF8 && ch >= 0x80)
        n = ch >= 0xA0 ? Utf8Encode(static_cast<unsigned>(ch), bytes) : 0;
    for (int i = 0; i < n; ++i) ed.insert_text->add(bytes[i]);
}

// Ctrl+C, Ctrl+X, Ctrl+V and Ctrl+Z do what the control does with them, and are not typed
// characters: only what a paste puts in is recorded.
bool clipboard_key(medit& ed, TMessage& msg) {
    int ch = static_cast<int>(msg.WParam);
    if (ch != CTRL_C && ch != CTRL_X && ch != CTRL_V && ch != CTRL_Z) return false;
    int start, end;
    ed.GetSelection(start, end);
    int before = ed.GetTextLen();
    ed.TEdit::DefWndProc(msg);
    int caret, caret_end;
    ed.GetSelection(caret, caret_end);
    int put = ed.GetTextLen() - before + (end - start);
    if (ch == CTRL_V && ed.record_insert == 1 && put > 0 && caret_end - start == put) {
        std::string pasted(static_cast<size_t>(put) + 1, '\0');
        ed.GetSubText(&pasted[0], start, caret_end);
        ed.insert_text->add(pasted.c_str());
    }
    return true;
}

void insert_mode_char(medit& ed, TMessage& msg) {
    int ch = static_cast<int>(msg.WParam);
    if (clipboard_key(ed, msg)) return;
    if (ch == ESCAPE) {
        ed.insert_mode = MODE_COMMAND;
        ed.indicate_mode(MODE_COMMAND);
        ed.replace_state = REPLACE_NONE;
        ed.space_error = 0;
        return;
    }
    if (ed.record_insert == 1) record_char(ed, ch);
    switch (ed.replace_state) {
        case REPLACE_NONE:
            put_char(ed, msg);
            break;
        case REPLACE_ONE:
            delete_at_caret(ed);
            put_char(ed, msg);
            ed.insert_mode = MODE_COMMAND;
            ed.replace_state = REPLACE_NONE;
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

void medit::WMChar(TMessage& msg) {
    if (insert_mode == MODE_COMMAND)
        command_mode(*this, msg);
    else
        insert_mode_char(*this, msg);
}
