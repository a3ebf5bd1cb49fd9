// The undo history: every change of the text, as the steps that undo and redo it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The text as the history holds it: the chunks of the table in order, or the control's text as
// one entry when the text is not in a table.
struct UndoText {
    bool chunked = false;
    std::vector<std::string> chunks;
};

// One chunk's bytes replaced at an offset: removed went, inserted came.
struct UndoEdit {
    int chunk = 0;
    int offset = 0;
    std::string removed;
    std::string inserted;
};

// One step: either edits within chunks (the table's shape unchanged), or chunk entries of the
// table replaced (a split, a removal, a replacement that changed the chunk count, the text put
// into a table or taken out of one).
struct UndoStep {
    std::vector<UndoEdit> edits;  // in chunk order
    bool table = false;
    int first = 0;  // the first chunk entry replaced
    std::vector<std::string> removed_chunks, inserted_chunks;
    bool chunked_before = false, chunked_after = false;
    size_t bytes = 0;  // what the step holds: its removed and inserted bytes
};

// Invariants:
// - `shadow` is the text as it was after the last recorded step (or as loaded): applying steps
//   [0, position) to the text as loaded gives it, and undoing steps [position, size) backwards
//   from the newest gives the text before each.
// - `steps[0, position)` are done, `steps[position, size)` are undone and redone in order; a new
//   step drops them.
// - `memory` is the sum of the steps' `bytes` and stays within `limit`: the oldest steps go first
//   (once over the limit, until an eighth of it is free), and a step larger than the limit is not
//   kept (the history before it then goes too).
// - `saved` is the position of the saved text, or -1 when no position of the history is it.
// - A step costs what it changed: the bytes around an edit's change and the unchanged chunk
//   entries of a table change are not held.
class undo_history {
public:
    // Starts anew on text: nothing to undo or redo, the text saved when saved_text.
    void reset(UndoText text, bool saved_text);
    bool started() const { return started_; }
    void forget() { started_ = false; }  // the next record starts anew from the text then

    // The difference of now from the shadow, as a step (none when the same): pushed, the undone
    // steps dropped, the oldest steps dropped to stay within the limit. True when one was made.
    bool record(UndoText now);
    // The same when the first `before` and last `after` chunks of the shadow are known unchanged:
    // middle is the text of the chunks between them now.
    bool record_middle(size_t before, size_t after, bool chunked, std::vector<std::string> middle);
    // Only chunk `index`'s text may differ from the shadow; text is its bytes now.
    bool record_chunk(int index, const char* a, size_t na, const char* b, size_t nb);

    bool can_undo() const { return position_ > 0; }
    bool can_redo() const { return position_ < steps_.size(); }
    // The step undo or redo applies next, and its move made (the shadow follows).
    const UndoStep& to_undo() const { return steps_[position_ - 1]; }
    const UndoStep& to_redo() const { return steps_[position_]; }
    void undone();
    void redone();

    void mark_saved() { saved_ = static_cast<long>(position_); }
    bool at_saved() const { return saved_ == static_cast<long>(position_); }
    void set_limit(size_t bytes) { limit_ = bytes; }
    size_t limit() const { return limit_; }
    size_t memory() const { return memory_; }
    size_t size() const { return steps_.size(); }
    size_t position() const { return position_; }
    const UndoText& shadow() const { return shadow_; }
    size_t dropped_for_size() const { return too_large_; }  // steps not kept: larger than the limit

private:
    void push(UndoStep step);
    static void apply(UndoText& text, const UndoStep& step, bool forward);

    bool started_ = false;
    UndoText shadow_;
    std::vector<UndoStep> steps_;
    size_t position_ = 0;
    size_t memory_ = 0;
    size_t limit_ = 64u << 20;
    long saved_ = 0;
    size_t too_large_ = 0;
};

// The edit that turns old into now: the common start and end left out.
UndoEdit undo_diff(int chunk, const std::string& old, const char* a, size_t na, const char* b, size_t nb);
