// The progress of a long operation that runs on the UI thread: a small window owned by the main
// window, shown only once the operation has taken about half a second, with the operation's
// text, a bar and, where the operation can stop, a Cancel button (Escape cancels too).
#pragma once

#include "platform/wintypes.h"

class progress_scope {
public:
    // total 0 (or less) when the amount is not known: the bar then only shows that work goes on.
    progress_scope(HWND owner, const char* what, long long total, bool can_cancel);
    // Tells how much is done. Cheap when called often: the clock is read only every few calls
    // or milliseconds, the window updated at most every 50 ms. While the window shows, each
    // update lets the windows repaint and the progress window take its Cancel and Escape;
    // input to every other window is dropped meanwhile. False once the user cancelled.
    // While the scope lives, input to the owner's window is dropped in any other pump too (a
    // dialog's own, which takes its buttons), so nothing edits the text the operation holds.
    bool step(long long done);
    bool cancelled() const;
    ~progress_scope();  // hides the window

    progress_scope(const progress_scope&) = delete;
    progress_scope& operator=(const progress_scope&) = delete;

    struct Impl;

private:
    Impl* impl_;
};
