// The undo history: every change of the text, as the steps that undo and redo it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// A block the table gave up, held by the history until it goes back to the table (or is freed
// with the last step that holds it).
struct UndoBlock {
    HANDLE handle = nullptr;
    int size = 0;
    int lines = 0;
    UndoBlock(HANDLE h, int n, int l) : handle(h), size(n), lines(l) {}
    ~UndoBlock();
    UndoBlock(const UndoBlock&) = delete;
    UndoBlock& operator=(const UndoBlock&) = delete;
    HANDLE take() {
        HANDLE h = handle;
        handle = nullptr;
        return h;
    }
};

// Where a chunk's bytes are in the file the text was loaded from (as the table's origins say):
// [offset, offset + length), after_cr when the byte before it was a CR; offset -1: none.
struct UndoOrigin {
    long long offset = -1;
    long long length = 0;
    bool after_cr = false;
    bool from_file() const { return offset >= 0; }
};

// One chunk of the text as the history holds it: its bytes, or named without a copy: the bytes
// of the table's chunk `id` (while the table has it), which are the loaded file's at `origin`
// while the chunk is unchanged; or a block the table gave up, held until it goes back.
struct UndoChunk {
    std::shared_ptr<std::string> bytes;  // null: named; shared with the steps, changed only when not
    unsigned long long id = 0;           // the table's chunk of these bytes; 0: not known
    UndoOrigin origin;                   // where named bytes are in the loaded file
    std::shared_ptr<UndoBlock> block;    // a step's block out of the table, or null

    UndoChunk() = default;
    UndoChunk(std::string text, unsigned long long chunk_id = 0)
        : bytes(std::make_shared<std::string>(std::move(text))), id(chunk_id) {}
    static UndoChunk named(unsigned long long chunk_id, const UndoOrigin& from) {
        UndoChunk c;
        c.id = chunk_id;
        c.origin = from;
        return c;
    }
    bool is_named() const { return !bytes; }
    bool in_block() const { return block && block->handle; }
    size_t held() const { return bytes ? bytes->size() : 0; }
};
bool operator==(const UndoChunk& c, const std::string& text);  // held bytes equal to text
// The bytes a chunk holds, or its block; false for a named one.
bool held_bytes(const UndoChunk& c, std::string& out);

// The text as the history holds it: the chunks of the table in order, or the control's text as
// one entry when the text is not in a table.
struct UndoText {
    bool chunked = false;
    std::vector<UndoChunk> chunks;
};

// The bytes of a named chunk (the table's, or the loaded file's); false when they cannot be had.
using UndoReader = std::function<bool(const UndoChunk&, std::string&)>;

// What the history did: a step pushed (given), the newest done step undone, the next redone, or
// a new start (nothing before can be undone).
enum class UndoEvent { step, undo, redo, reset };
struct UndoStep;
using UndoListener = std::function<void(UndoEvent, const UndoStep*)>;

// One chunk's bytes replaced at an offset: removed went, inserted came.
struct UndoEdit {
    int chunk = 0;
    int offset = 0;
    std::string removed;
    std::string inserted;
    // The chunk after the step, where a journal record says (-1: it does not): its size and CRC-32.
    long long after_size = -1;
    std::uint32_t after_crc = 0;
};

// One step: either edits within chunks (the table's shape unchanged), or chunk entries of the
// table replaced (a split, a removal, a replacement that changed the chunk count, the text put
// into a table or taken out of one).
struct UndoStep {
    std::vector<UndoEdit> edits;  // in chunk order
    bool table = false;
    int first = 0;                                           // the first chunk entry replaced
    std::vector<UndoChunk> removed_chunks, inserted_chunks;  // named where unchanged from the file
    bool chunked_before = false, chunked_after = false;
    size_t bytes = 0;  // what the step holds: its removed and inserted bytes (not the named ones)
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
// - The shadow holds the bytes of changed chunks only; a chunk unchanged since the load is named
//   (its id and origin), and so is a removed one in a step. Named bytes are read through the
//   reader when a record or an undo needs them; a record that cannot read them starts anew.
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
    bool record_middle(size_t before, size_t after, bool chunked, std::vector<UndoChunk> middle);
    // Only chunk `index`'s text may differ from the shadow; text is its bytes now.
    bool record_chunk(int index, const char* a, size_t na, const char* b, size_t nb);
    void set_reader(UndoReader reader) { reader_ = std::move(reader); }
    void set_listener(UndoListener listener) { listener_ = std::move(listener); }
    // Started on shadow (the text after steps [0, position)) with these steps and the saved
    // position (-1: none), the oldest dropped to stay within the limit; false, and started anew
    // on shadow, when they do not undo from it back to the first and redo to the last.
    // fits says whether a text is the one a step left (each state is looked at once).
    using StepCheck = std::function<bool(const UndoStep&, const UndoText&)>;
    bool restore(UndoText shadow, std::vector<UndoStep> steps, size_t position, long saved,
                 const StepCheck& fits = StepCheck());
    const std::vector<UndoStep>& steps() const { return steps_; }
    long saved_position() const { return saved_; }
    // Chunks appended to the text as loaded (a table still being measured), after the shadow's
    // last: no step. False when the shadow is not a table.
    bool loaded_more(std::vector<UndoChunk> more);
    // Chunk entry index of the shadow is now the table's chunk id (its bytes unchanged).
    void set_id(size_t index, unsigned long long id);
    // Chunk entry index, the same bytes as named (by the id the entry has), holds no copy now.
    void name(size_t index, const UndoChunk& named);
    // Every named chunk of the steps read and held (before the file that names them goes), the
    // oldest steps dropped to stay within the limit; false when one could not be read (the
    // history then starts anew: nothing is undone from bytes that are gone).
    bool hold_named();
    size_t shadow_memory() const;  // the bytes the shadow holds
    // Edits that would hold more than the limit are kept as a table step when allowed: the chunk
    // entries they changed, named where they can be (the changed ones by the table's ids).
    void set_table_fallback(bool on) { table_fallback_ = on; }

    bool can_undo() const { return position_ > 0; }
    bool can_redo() const { return position_ < steps_.size(); }
    // The step undo or redo applies next, and its move made (the shadow follows).
    UndoStep& to_undo() { return steps_[position_ - 1]; }
    UndoStep& to_redo() { return steps_[position_]; }
    // False when the shadow could not follow (a named chunk unreadable): it then starts anew.
    bool undone();
    bool redone();

    void mark_saved() { saved_ = static_cast<long>(position_); }
    void mark_unsaved() { saved_ = -1; }  // no position is the saved text any more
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
    void drop_oldest();
    bool apply(UndoText& text, const UndoStep& step, bool forward);
    bool bytes_of(const UndoChunk& c, std::string& out) const;
    // Equal bytes: the same id, or held bytes compared (named ones only when read is set).
    bool same(const UndoChunk& a, const UndoChunk& b, bool read) const;

    bool started_ = false;
    UndoText shadow_;
    std::vector<UndoStep> steps_;
    size_t position_ = 0;
    size_t memory_ = 0;
    size_t limit_ = 64u << 20;
    long saved_ = 0;
    size_t too_large_ = 0;
    UndoReader reader_;
    UndoListener listener_;
    bool table_fallback_ = false;
    void tell(UndoEvent e, const UndoStep* step = nullptr) {
        if (listener_) listener_(e, step);
    }
};

// The edit that turns old into now: the common start and end left out.
UndoEdit undo_diff(int chunk, const std::string& old, const char* a, size_t na, const char* b, size_t nb);
