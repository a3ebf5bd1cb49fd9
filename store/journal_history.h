// The undo history in the edit journal: each step the history makes, and each undo and redo, as
// a record of its own beside the text's records, so that a recovered text can still be undone
// step by step; and the history rebuilt from those records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/undo_history.h"
#include "store/journal_format.h"

namespace journal_history {

constexpr std::uint8_t kStepRecord = 4;  // a step: its edits, or the table entries it replaced
constexpr std::uint8_t kMoveRecord = 5;  // an undo, a redo, a new start or the saved position

enum move : unsigned {
    move_undo = 0,
    move_redo = 1,
    move_reset = 2,  // the history starts anew: nothing before can be undone
    move_saved = 3,  // the text at this position is the one on disk
};

// A step: each held chunk as its bytes, a named one by its range of the loaded file; with the
// text after it (after), each edited chunk's size and CRC-32 then, by which a rebuilt history
// tells that the step's text is the one recovered.
std::string encode_step(const UndoStep& step, const UndoText* after = nullptr);
// The same record, its large byte runs left in the step (see journal_format::gathered_record).
void encode_step(const UndoStep& step, const UndoText* after, journal_format::gathered_record& out);
std::string encode_move(move what);
// The whole history as records: a new start, the saved position, every step, and the undos
// back to where it is.
std::string encode_history(const undo_history& history);

// A record's step (record is the whole record, as replay returns it); false when it is not one.
bool decode_step(const std::string& record, UndoStep& step);

// The history of a recovered text: started on text (the text as recovered, which its newest
// done step must have made) and built from the records in order, within the history's limit.
// saved_holds: the file on disk is the one the journal was written on, so the saved position
// still is its text. False, with the history started anew on text, when the records do not
// hold together or do not lead to text.
bool rebuild(undo_history& history, UndoText text, const std::vector<std::string>& records, bool saved_holds);

}  // namespace journal_history
