// The clipboard and the named buffers: helpers shared by the operators, the repeat and the marks.
#pragma once

#include <functional>

#include "editor/editor_codes.h"

class medit;

// The flag (BUFFER_LINES or BUFFER_CHARS) of a buffer: UNNAMED_BUFFER or a slot 0..35. The
// clipboard's BUFFER_LINES holds while the clipboard still holds the program's own text; text
// another program copied since reads as BUFFER_CHARS.
void set_buffer_flag(medit& ed, int buffer, int chars);
int buffer_flag(const medit& ed, int buffer);

// Copies [start, end) of the control's text into named buffer 0..35, replacing its old text.
// On a failed allocation it shows "Unable to allocate buffer", leaves the buffer empty and
// returns 0.
int store_named_buffer(medit& ed, int buffer, int start, int end);

// Puts a buffer at the caret with no selection, the way p (PUT_AFTER) and P (PUT_BEFORE) do:
// whole lines go below the caret's line (caret on their first byte) or at the start of it;
// characters go at the caret. paste inserts the buffer `times` times. Between the put lines and
// the text around them there is exactly one line end.
void put_at_caret(medit& ed, int before, int buffer, int times, const std::function<void()>& paste);

// The range of n whole lines from the start of the caret's line, each with its CR LF, cut at the
// end of the text.
void line_range(medit& ed, int n, int& start, int& end);

// Sets insert_mode to MODE_INSERT while it lives, so that the characters an operation sends reach the
// control; restores the previous mode.
class InsertModeScope {
public:
    explicit InsertModeScope(medit& ed);
    ~InsertModeScope();
    InsertModeScope(const InsertModeScope&) = delete;
    InsertModeScope& operator=(const InsertModeScope&) = delete;

private:
    medit& ed_;
    EditorMode saved_;
};

// Test hook: allocation n of a named buffer fails (1 = the next one).
namespace named_buffer_test {
void failAllocation(int n);
void reset();
}  // namespace named_buffer_test
