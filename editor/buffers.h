// Operators, buffers and insertion: helpers shared with the repeat history and the marks.
#pragma once

#include <functional>

class medit;

// Sets the flag of a buffer (-1 = the clipboard): 0 = whole lines, 1 = characters.
void set_buffer_flag(medit& ed, int buffer, int chars);
int buffer_flag(const medit& ed, int buffer);

// Copies [start, end) of the control's text into named buffer 0..35, replacing its old text.
// On a failed allocation it shows "Unable to allocate buffer", leaves the buffer empty and
// returns 0.
int store_named_buffer(medit& ed, int buffer, int start, int end);

// Puts a buffer at the caret with no selection, the way p (before 0) and P (before 1) do:
// whole lines go below the caret's line (caret on their first byte) or at the start of it;
// characters go at the caret. paste inserts the buffer.
void put_at_caret(medit& ed, int before, int buffer, const std::function<void()>& paste);

// Sets insert_mode to 1 while it lives, so that the characters an operation sends reach the
// control; restores the previous mode.
class InsertModeScope {
public:
    explicit InsertModeScope(medit& ed);
    ~InsertModeScope();
    InsertModeScope(const InsertModeScope&) = delete;
    InsertModeScope& operator=(const InsertModeScope&) = delete;

private:
    medit& ed_;
    int saved_;
};

// Test hook: allocation n of a named buffer fails (1 = the next one).
namespace named_buffer_test {
void failAllocation(int n);
void reset();
}  // namespace named_buffer_test
