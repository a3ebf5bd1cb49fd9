// The undo history's steps: found as the difference of the text from its shadow, kept within
// their memory limit, and applied to the shadow as they are undone and redone.
#include "editor/undo_history.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/global_memory.h"

namespace {

// A text in two pieces (the control's, either side of its gap), read in place.
struct pieces {
    const char* a;
    size_t na;
    const char* b;
    size_t nb;
    size_t size() const { return na + nb; }
    // i must be below size(); indexes from na on fall into the second piece, so with na 3, at(3)
    // is b[0].
    char at(size_t i) const { return i < na ? a[i] : b[i - na]; }
};

}  // namespace

// Finds the common start p and the common end s; what lies between them in old was removed, and
// what lies between them in the new text was inserted. Old "abcd" against "abXd" gives p 2 and s
// 1: offset 2, removed "c", inserted "X".
UndoEdit undo_diff(int chunk, const std::string& old, const char* a, size_t na, const char* b, size_t nb) {
    const pieces now{a, na, b, nb};
    // Neither common part can be longer than the shorter text, which keeps the reads of old and of
    // the pieces in range.
    const size_t n = now.size(), m = old.size(), most = std::min(n, m);
    // Whole runs of 64 bytes compared within one piece, then byte by byte.
    const size_t block = 64;
    size_t p = 0;
    const size_t first = std::min(na, most);
    while (p + block <= first && std::memcmp(a + p, old.data() + p, block) == 0) p += block;
    while (p < first && a[p] == old[p]) ++p;
    // The second piece is looked at only when the whole first one matched; an empty first piece
    // passes at once with p 0.
    if (p == na) {
        while (p + block <= most && std::memcmp(b + (p - na), old.data() + p, block) == 0) p += block;
        while (p < most && now.at(p) == old[p]) ++p;
    }
    // The common end stops at most - p so that it cannot overlap the common start. Old "aa"
    // against "aaa" gives p 2 and leaves s at 0: one "a" inserted at offset 2, not a negative
    // length removed.
    size_t s = 0;
    while (s + block <= most - p && n - s - block >= na &&
           std::memcmp(b + (n - s - block - na), old.data() + (m - s - block), block) == 0)
        s += block;
    while (s < most - p && now.at(n - 1 - s) == old[m - 1 - s]) ++s;
    UndoEdit e;
    e.chunk = chunk;
    e.offset = static_cast<int>(p);
    e.removed = old.substr(p, m - p - s);
    e.inserted.reserve(n - p - s);
    for (size_t i = p; i < n - s; ++i) e.inserted.push_back(now.at(i));
    return e;
}

void undo_history::reset(UndoText text, bool saved_text) {
    // The listener hears of the reset while the old shadow and steps are still in place.
    tell(UndoEvent::reset);
    started_ = true;
    shadow_ = std::move(text);
    steps_.clear();
    position_ = 0;
    memory_ = 0;
    saved_ = saved_text ? 0 : -1;
}

// Takes a step whose change the shadow already shows: record_chunk and record_middle update the
// shadow first. That is why a step too large to keep can simply be counted and dropped with the
// history, leaving the shadow right for the next record.
void undo_history::push(UndoStep step) {
    for (size_t i = position_; i < steps_.size(); ++i) memory_ -= steps_[i].bytes;
    steps_.resize(position_);  // the undone steps go
    // A saved position among the undone steps can no longer be reached once they are gone; one
    // equal to position_ still can.
    if (saved_ > static_cast<long>(position_)) saved_ = -1;
    if (step.bytes > limit_) {
        // Not kept: nothing before it can be undone any more.
        ++too_large_;
        steps_.clear();
        position_ = 0;
        memory_ = 0;
        saved_ = -1;
        tell(UndoEvent::reset);
        return;
    }
    // This must come before the move below, which empties the step the listener is given.
    tell(UndoEvent::step, &step);
    steps_.push_back(std::move(step));
    memory_ += steps_.back().bytes;
    // position_ still counts just the steps before the new one here, so the new step itself cannot
    // be dropped; the line after then sets the position past it.
    drop_oldest();
    position_ = steps_.size();
}

// Drops from the done steps alone, so undone steps can leave memory_ above the limit; hold_named
// and restore check for that afterwards. With a limit of 800 and nine done steps of 100 bytes, the
// target is 700 and two steps go: a saved position of 5 becomes 3, and one of 1 becomes -1.
void undo_history::drop_oldest() {
    // Over the limit, the oldest steps go until an eighth of it is free, so that the steps are
    // moved once in many records, not at every one.
    size_t drop = 0;
    if (memory_ > limit_)
        while (memory_ > limit_ - limit_ / 8 && drop < position_) memory_ -= steps_[drop++].bytes;
    if (drop > 0) {
        steps_.erase(steps_.begin(), steps_.begin() + static_cast<long>(drop));
        saved_ = saved_ >= static_cast<long>(drop) ? saved_ - static_cast<long>(drop) : -1;
        position_ -= drop;
    }
}

UndoBlock::~UndoBlock() {
    // The handle is null when take() has handed the block on, and then the new holder frees it.
    if (handle) GlobalFree(handle);
}

// A named chunk compares unequal even when its block or the file has the same bytes, as nothing is
// read here.
bool operator==(const UndoChunk& c, const std::string& text) { return c.bytes && *c.bytes == text; }

bool held_bytes(const UndoChunk& c, std::string& out) {
    if (c.bytes) {
        out = *c.bytes;
        return true;
    }
    if (!c.in_block()) return false;
    const char* p = GlobalPeek(c.block->handle);
    if (!p) return false;
    out.assign(p, static_cast<size_t>(c.block->size));
    return true;
}

// What the chunk itself holds comes first. The reader is asked only for a chunk with neither bytes
// nor a block, including one whose block has been taken back; without a reader that fails.
bool undo_history::bytes_of(const UndoChunk& c, std::string& out) const {
    if (c.bytes || c.in_block()) return held_bytes(c, out);
    return reader_ && reader_(c, out);
}

// The cheap tests come first: ids, then places in the file, then held bytes, where a shared string
// is equal without a comparison. Id 0 means not known, so two zeros prove nothing. Without read,
// false means only that equality is not known, and callers must allow for equal chunks reported as
// different.
bool undo_history::same(const UndoChunk& a, const UndoChunk& b, bool read) const {
    if (a.id != 0 && a.id == b.id) return true;
    if (a.is_named() && b.is_named() && a.origin.from_file() && a.origin.offset == b.origin.offset &&
        a.origin.length == b.origin.length && a.origin.after_cr == b.origin.after_cr)
        return true;
    if (a.bytes && b.bytes) return a.bytes == b.bytes || *a.bytes == *b.bytes;
    if (!read) return false;
    std::string x, y;
    return bytes_of(a, x) && bytes_of(b, y) && x == y;
}

bool undo_history::loaded_more(std::vector<UndoChunk> more) {
    if (!started_ || !shadow_.chunked) return false;
    // Appending at the end keeps the chunk indexes in existing steps valid.
    for (UndoChunk& c : more) shadow_.chunks.push_back(std::move(c));
    return true;
}

void undo_history::set_id(size_t index, unsigned long long id) {
    if (index < shadow_.chunks.size()) shadow_.chunks[index].id = id;
}

void undo_history::name(size_t index, const UndoChunk& named) {
    // The ids must agree because the entry's own bytes are given up here. An entry that
    // record_chunk changed has id 0 and so keeps its copy until set_id gives it a new id.
    if (index < shadow_.chunks.size() && named.id != 0 && shadow_.chunks[index].id == named.id)
        shadow_.chunks[index] = named;
}

size_t undo_history::shadow_memory() const {
    size_t n = 0;
    // A string shared with a step is counted here as well as in that step's bytes.
    for (const UndoChunk& c : shadow_.chunks) n += c.held();
    return n;
}

bool undo_history::hold_named() {
    for (UndoStep& step : steps_)
        for (auto* list : {&step.removed_chunks, &step.inserted_chunks})
            for (UndoChunk& c : *list) {
                if (!c.is_named() || !c.origin.from_file()) continue;  // only these need the file
                std::string text;
                if (!bytes_of(c, text)) {
                    // Some steps may already hold their bytes at this point; clearing started_
                    // makes the next record replace the whole history.
                    started_ = false;
                    return false;
                }
                // The copy now counts against the limit, so the step's own count and the total
                // must grow together; drop_oldest later subtracts the step's count.
                step.bytes += text.size();
                memory_ += text.size();
                c.bytes = std::make_shared<std::string>(std::move(text));
            }
    drop_oldest();
    // Still over the limit means that the undone steps alone are too large, and they cannot be
    // kept without the steps before them.
    if (memory_ > limit_) {
        ++too_large_;
        steps_.clear();
        position_ = 0;
        memory_ = 0;
        saved_ = -1;
    }
    return true;
}

// The path for a change within one chunk: the shadow's string is edited in place where possible,
// so that a small change does not copy the whole chunk. Returns false without a step when the
// bytes are the same, and also when the history had to start anew.
bool undo_history::record_chunk(int index, const char* a, size_t na, const char* b, size_t nb) {
    if (!started_ || index < 0 || static_cast<size_t>(index) >= shadow_.chunks.size()) return false;
    UndoChunk& entry = shadow_.chunks[static_cast<size_t>(index)];
    // Bytes the shadow alone holds are changed where they are; others are copied first.
    std::string copy;
    // A use count above 1 means that a step shares the string; editing it in place would change
    // what that step puts back.
    const bool own = entry.bytes && entry.bytes.use_count() == 1;
    if (!own && !bytes_of(entry, copy)) {
        // The bytes before are gone: nothing can be undone from them.
        UndoText now = shadow_;
        std::string text(a, na);
        text.append(b, nb);
        now.chunks[static_cast<size_t>(index)] = UndoChunk(std::move(text));
        reset(std::move(now), false);
        return false;
    }
    // old names either the shadow's string or the local copy, so the copy may be moved into the
    // entry only after the replacement below.
    std::string& old = own ? *entry.bytes : copy;
    if (old.size() == na + nb && std::memcmp(old.data(), a, na) == 0 &&
        std::memcmp(old.data() + na, b, nb) == 0)
        return false;
    UndoStep step;
    step.edits.push_back(undo_diff(index, old, a, na, b, nb));
    const UndoEdit& e = step.edits.back();
    step.bytes = e.removed.size() + e.inserted.size();
    old.replace(static_cast<size_t>(e.offset), e.removed.size(), e.inserted);
    if (!own) entry = UndoChunk(std::move(copy));
    // With the old id left in place, same() would take the changed chunk for the table's unchanged
    // one.
    entry.id = 0;  // no longer the table's chunk's bytes
    push(std::move(step));
    return true;
}

bool undo_history::record(UndoText now) {
    if (!started_) {
        // The first record only sets the starting point: no step is made, and the text counts as
        // saved.
        reset(std::move(now), true);
        return false;
    }
    const bool chunked = now.chunked;
    return record_middle(0, 0, chunked, std::move(now.chunks));
}

// Compares middle with the shadow's entries between before and after. Equal counts are compared
// chunk by chunk and give edits; a different count, or a move into or out of a table, gives a
// table step. The shadow then takes middle in either case, unless nothing changed.
bool undo_history::record_middle(size_t before, size_t after, bool chunked, std::vector<UndoChunk> middle) {
    if (!started_) return false;
    const size_t m_all = shadow_.chunks.size();
    // Nothing can be kept across a change between table and single text, so middle must then be
    // the whole text.
    if (chunked != shadow_.chunked) before = after = 0;
    if (before + after > m_all) return false;
    const size_t n = middle.size(), m = m_all - before - after;
    auto old = [&](size_t i) -> UndoChunk& { return shadow_.chunks[before + i]; };
    UndoStep step;
    bool read_failed = false;
    if (chunked == shadow_.chunked && n == m) {
        bool changed = false, too_large = false;
        size_t lo = n, hi = 0;  // the first and last chunk that changed
        for (size_t i = 0; i < n; ++i) {
            UndoChunk& c = middle[i];
            // Chunks known to be equal are passed over without reading their bytes, which spares
            // the file for the unchanged part of a large text.
            if (same(c, old(i), false)) continue;
            if (too_large) {
                // Past the limit as edits: the rest is only told apart by the names.
                hi = i;
                continue;
            }
            std::string was, is;
            if (!bytes_of(old(i), was) || !bytes_of(c, is)) {
                read_failed = true;
                break;
            }
            if (was == is) continue;
            changed = true;
            lo = std::min(lo, i);
            hi = i;
            step.edits.push_back(undo_diff(static_cast<int>(before + i), was, is.data(), is.size(), "", 0));
            step.bytes += step.edits.back().removed.size() + step.edits.back().inserted.size();
            // The edit that crosses the limit is still added; the chunks after it are no longer
            // read, and the edits are thrown away below.
            too_large = table_fallback_ && step.bytes > limit_;
        }
        if (!read_failed && too_large) {
            // Too large as edits: the chunk entries from the first changed to the last, named.
            step = UndoStep();
            step.table = true;
            step.first = static_cast<int>(before + lo);
            step.chunked_before = step.chunked_after = chunked;
            for (size_t i = lo; i <= hi; ++i) {
                step.removed_chunks.push_back(old(i));
                step.inserted_chunks.push_back(middle[i]);
                // Named entries add 0 here, which is how a change too large as edits can fit
                // within the limit.
                step.bytes += old(i).held() + middle[i].held();
            }
        }
        if (!read_failed && !changed) {
            // The same bytes, perhaps under new ids: the shadow takes the new names.
            for (size_t i = 0; i < n; ++i) {
                // An entry that comes named frees the shadow's copy; one that comes with bytes
                // passes on just its id, and the shadow keeps the string it has.
                if (middle[i].is_named())
                    old(i) = middle[i];
                else if (middle[i].id != 0)
                    old(i).id = middle[i].id;
            }
            return false;
        }
    } else {
        // Shadow A B C D against A B1 B2 C D gives p 1 and s 2: first is 1, B is removed, and B1
        // and B2 are inserted. Equal chunks that same() cannot tell without reading are stored as
        // changed, which costs memory but undoes correctly.
        size_t p = 0, s = 0;
        if (chunked == shadow_.chunked) {
            while (p < std::min(n, m) && same(middle[p], old(p), false)) ++p;
            while (s < std::min(n, m) - p && same(middle[n - 1 - s], old(m - 1 - s), false)) ++s;
        }
        step.table = true;
        step.first = static_cast<int>(before + p);
        step.chunked_before = shadow_.chunked;
        step.chunked_after = chunked;
        for (size_t i = p; i < m - s; ++i) {
            step.removed_chunks.push_back(old(i));
            step.bytes += old(i).held();
        }
        for (size_t i = p; i < n - s; ++i) {
            step.inserted_chunks.push_back(middle[i]);
            step.bytes += middle[i].held();
        }
    }
    // The step has its own copies of the entries by now, so the old ones can be erased and middle
    // moved from. This is done after a failed read too, since the new start needs the present
    // text.
    auto at = shadow_.chunks.begin() + static_cast<long>(before);
    shadow_.chunks.erase(at, at + static_cast<long>(m));
    shadow_.chunks.insert(shadow_.chunks.begin() + static_cast<long>(before),
                          std::make_move_iterator(middle.begin()), std::make_move_iterator(middle.end()));
    shadow_.chunked = chunked;
    if (read_failed) {
        // The bytes before are gone: the history starts anew on the text as it is.
        reset(std::move(shadow_), false);
        return false;
    }
    push(std::move(step));
    return true;
}

// Going forward, the removed parts must be found and the inserted ones take their place; going
// back, the reverse. Undoing offset 2, removed "c", inserted "X" on "abXd" first checks for "X" at
// 2, then gives "abcd". A failure at a later edit leaves the earlier ones applied, so a caller
// must not go on using the text after false.
bool undo_history::apply(UndoText& text, const UndoStep& step, bool forward) {
    if (step.table) {
        const std::vector<UndoChunk>& out = forward ? step.removed_chunks : step.inserted_chunks;
        const std::vector<UndoChunk>& in = forward ? step.inserted_chunks : step.removed_chunks;
        // What goes must be what the text holds there.
        if (step.first < 0 || static_cast<size_t>(step.first) + out.size() > text.chunks.size()) return false;
        for (size_t k = 0; k < out.size(); ++k)
            if (!same(text.chunks[static_cast<size_t>(step.first) + k], out[k], true)) return false;
        auto at = text.chunks.begin() + step.first;
        text.chunks.erase(at, at + static_cast<long>(out.size()));
        text.chunks.insert(text.chunks.begin() + step.first, in.begin(), in.end());
        text.chunked = forward ? step.chunked_after : step.chunked_before;
        return true;
    }
    for (const UndoEdit& e : step.edits) {
        if (e.chunk < 0 || static_cast<size_t>(e.chunk) >= text.chunks.size() || e.offset < 0) return false;
        UndoChunk& entry = text.chunks[static_cast<size_t>(e.chunk)];
        std::string c;
        if (!bytes_of(entry, c)) return false;
        const std::string& out = forward ? e.removed : e.inserted;
        if (static_cast<size_t>(e.offset) + out.size() > c.size() ||
            c.compare(static_cast<size_t>(e.offset), out.size(), out) != 0)
            return false;
        c.replace(static_cast<size_t>(e.offset), out.size(), forward ? e.inserted : e.removed);
        // The new entry has id 0 and no origin, since neither describes the changed bytes.
        entry = UndoChunk(std::move(c));
    }
    return true;
}

// Tries the steps on a copy before taking them. The reader must be set beforehand if named chunks
// have to be read. The steps' bytes counts are taken as given and make up memory_.
bool undo_history::restore(UndoText shadow, std::vector<UndoStep> steps, size_t position, long saved,
                           const StepCheck& fits) {
    const bool quiet = static_cast<bool>(listener_);
    UndoListener listener;
    if (quiet) listener.swap(listener_);  // the records are there already
    bool ok = position <= steps.size() && saved <= static_cast<long>(steps.size());
    if (ok) {
        // Back to the first step from the shadow, then forward to the last: each must fit.
        UndoText t = shadow;
        // With three steps and position 2, this undoes steps 1 and 0, and the next loop redoes 0,
        // 1 and 2. fits sees the text after steps 1 and 0 on the way back and after step 2 on the
        // way forward.
        for (size_t k = position; ok && k-- > 0;)
            ok = (!fits || fits(steps[k], t)) && apply(t, steps[k], false);
        for (size_t k = 0; ok && k < steps.size(); ++k)
            ok = apply(t, steps[k], true) && (k < position || !fits || fits(steps[k], t));
    }
    // This also sets memory_ to 0 and the saved position to none, so a failed restore is left with
    // the shadow alone.
    reset(std::move(shadow), false);
    if (ok) {
        steps_ = std::move(steps);
        position_ = position;
        saved_ = saved;
        for (const UndoStep& step : steps_) memory_ += step.bytes;
        drop_oldest();
        if (memory_ > limit_) {
            steps_.clear();
            position_ = 0;
            memory_ = 0;
            saved_ = -1;
        }
    }
    if (quiet) listener_.swap(listener);
    return ok;
}

// Needs can_undo(), as the index is not checked. The listener is told before the shadow moves, and
// the position moves even on failure; started_ then goes false, so that the next record starts
// anew.
bool undo_history::undone() {
    tell(UndoEvent::undo);
    const bool ok = apply(shadow_, steps_[position_ - 1], false);
    --position_;
    if (!ok) started_ = false;
    return ok;
}

// The mirror of undone(): needs can_redo(), and applies the step at position_ before counting it
// as done.
bool undo_history::redone() {
    tell(UndoEvent::redo);
    const bool ok = apply(shadow_, steps_[position_], true);
    ++position_;
    if (!ok) started_ = false;
    return ok;
}
