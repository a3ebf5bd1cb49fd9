// The named codes of the editor's state and operations. They are plain ints underneath: they are
// stored in the editor's fields, shown in messages and compared with what callers pass.
#pragma once

// insert_mode and indicate_mode.
enum EditorMode : int { MODE_COMMAND = 0, MODE_INSERT = 1 };

// The bytes a file is cut into chunks of, and the named buffers and marks (a..z, 0..9).
constexpr int kChunkSize = 15000;
constexpr int kNameSlots = 36;

// An operator (c, d, y) typed, waiting for its second key.
enum PendingOperator : int { OPERATOR_NONE = 0, OPERATOR_CHANGE = 1, OPERATOR_DELETE = 2, OPERATOR_YANK = 3 };

// LastChange::code: the change that . repeats, and the command that made it.
enum RepeatCode : int {
    REPEAT_NONE = 0,
    REPEAT_CHANGE_TO_END = 1,  // cc, C
    REPEAT_DELETE_LINES = 2,   // dd
    REPEAT_DELETE_TO_END = 3,  // D
    REPEAT_OPEN_BELOW = 4,     // o
    REPEAT_OPEN_ABOVE = 5,     // O
    REPEAT_PUT_AFTER = 6,      // p
    REPEAT_PUT_BEFORE = 7,     // P
    REPEAT_CHANGE_WORD = 8,    // cw
    REPEAT_DELETE_WORD = 9,    // dw
    REPEAT_DELETE_CHARS = 10,  // x, d Space
    REPEAT_INSERT = 11,        // i, a
    REPEAT_REPLACE_CHAR = 12,  // r
    REPEAT_OVERTYPE = 13,      // R
    REPEAT_JOIN = 14,          // J
    REPEAT_PASTE = 15,         // Shift + right button
};

// search(kind): the prompts set the direction that n and N follow.
enum SearchKind : int {
    SEARCH_FORWARD = 0,   // / asks for a pattern
    SEARCH_NEXT = 1,      // n: again in the last direction
    SEARCH_BACKWARD = 2,  // ? asks for a pattern
    SEARCH_PREVIOUS = 3,  // N: again against the last direction
};

// How many times a motion runs: once, by the count typed before it (which the motion then
// clears with the command state), or by the count saved for . with the last change.
enum CountMode : int { COUNT_ONCE = 0, COUNT_TYPED = 1, COUNT_LAST = 2 };

// Whether a word motion moves the caret or extends the selection from it.
enum MotionSelect : int { MOTION_MOVE = 0, MOTION_SELECT = 1 };

// Whether word_right stops at the end of the line (dw, cw) or goes on to the next line (w).
enum LineStop : int { LINE_CROSS = 0, LINE_STOP = 1 };

// CommandState::named_buffer and the buffer arguments: the clipboard, or a named buffer's slot 0..35.
enum BufferName : int { UNNAMED_BUFFER = -1 };

// A buffer's flag: its text goes in as whole lines or as characters.
enum BufferKind : int { BUFFER_LINES = 0, BUFFER_CHARS = 1 };

// mark_prefix and mark(ch, mode): m sets a mark, an apostrophe goes to one.
enum MarkPrefix : int { MARK_NONE = 0, MARK_SET = 1, MARK_GO = 2 };

// replace_state: what the next INSERT-mode character overtypes.
enum ReplaceState : int { REPLACE_NONE = 0, REPLACE_ONE = 1, REPLACE_OVERTYPE = 2 };

// reset(save): clear the command state, saving its count and buffer for . first or not.
enum ResetKind : int { RESET_ONLY = 0, RESET_SAVING_FOR_REPEAT = 1 };

// replace(overtype) and its repeat: r replaces one character, R goes on overtyping.
enum ReplaceKind : int { REPLACE_CHAR = 0, OVERTYPE = 1 };

// Where put and open line place their text.
enum PutPlace : int { PUT_AFTER = 0, PUT_BEFORE = 1 };
enum OpenPlace : int { OPEN_BELOW = 0, OPEN_ABOVE = 1 };

// dialog_open(open, ...): a new text, or a file (from the Open dialog when no name is given).
enum OpenRequest : int { OPEN_NEW_TEXT = 0, OPEN_FILE = 1 };

// How the text's line ends are written (line_ends): as CR LF, or as LF. Inside the program and in
// the edit control every line end is CR LF.
enum LineEnds : int { LINE_ENDS_CRLF = 0, LINE_ENDS_LF = 1 };

// The platform's own line ends: how a new text and a converted file are written.
#ifdef _WIN32
constexpr int NATIVE_LINE_ENDS = LINE_ENDS_CRLF;
#else
constexpr int NATIVE_LINE_ENDS = LINE_ENDS_LF;
#endif

// How the text's bytes are characters (encoding).
enum TextEncoding : int { ENCODING_1252 = 0, ENCODING_UTF8 = 1 };
// The encoding of a new text unless the initialization file says otherwise.
#ifdef _WIN32
enum : int { NATIVE_ENCODING = ENCODING_1252 };
#else
enum : int { NATIVE_ENCODING = ENCODING_UTF8 };
#endif
