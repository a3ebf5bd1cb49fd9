/*
 * Holds and edits the text of a multi-line edit box, and keeps its lines, selection, undo record,
 * layout and scroll position in step. The bytes lie in a gap buffer and the line starts in a
 * second one, so an edit near the last one moves little memory. Typing, pasting, deleting and
 * undoing end in replace(), which updates both and then tells the view and the owner; SetText()
 * instead refills the buffer whole. Positions are byte offsets, and a line ends at CR LF alone.
 * Drawing reports are held while redraw is off and replayed by SetRedraw().
 */
#include "platform/edit_control.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>
#include <functional>

#include "platform/clipboard.h"
#include "platform/interaction.h"
#include "platform/key_state.h"
#include "platform/utf8.h"

#include "platform/edit_control_impl.h"

using namespace edit_control_impl;

EditControl::EditControl() : buf_(kCapacity), gapStart_(0), gapEnd_(kCapacity), lines_(kLineSlots) {
    lines_[0] = 0;
    lgStart_ = 1;
    lgEnd_ = kLineSlots;
    for (long long& w : widths_) w = 8;
    forgetCharWidths();
}

EditControl::~EditControl() { assert(locks_ == 0 && "edit control destroyed while its text is locked"); }

// ---------------------------------------------------------------------------------------------
// Text storage

void EditControl::moveGap(int pos) const {
    // Moving left carries the n bytes before the gap to its far end: a gap of 10 to 15 moved to 7
    // copies bytes 7 to 9 into 12 to 14 and becomes 7 to 12. The ranges overlap when n exceeds the
    // gap's size, hence memmove.
    if (pos < gapStart_) {
        int n = gapStart_ - pos;
        std::memmove(&buf_[gapEnd_ - n], &buf_[pos], n);
        gapStart_ = pos;
        gapEnd_ -= n;
    } else if (pos > gapStart_) {
        int n = pos - gapStart_;
        std::memmove(&buf_[gapStart_], &buf_[gapEnd_], n);
        gapStart_ += n;
        gapEnd_ += n;
    }
}

// Makes the text one run from buf_[0] with a closing zero, as Search(), rebuildLines() and locked
// pointers need. It can be const because only the layout changes, not the text.
void EditControl::closeGap() const {
    moveGap(len_);
    buf_[len_] = 0;
}

// start and end are text positions; bytes at or past gapStart_ lie a gap's width further on in
// buf_. No closing zero is written, so callers that need one add it.
void EditControl::copyOut(int start, int end, char* out) const {
    if (start >= end) return;
    int gap = gapEnd_ - gapStart_;
    if (start < gapStart_) {
        int n = std::min(end, gapStart_) - start;
        std::memcpy(out, &buf_[start], n);
        out += n;
        start += n;
    }
    if (start < end) std::memcpy(out, &buf_[start + gap], end - start);
}

std::string EditControl::textRange(int start, int end) const {
    std::string s;
    if (end > start) {
        s.resize(end - start);
        copyOut(start, end, &s[0]);
    }
    return s;
}

// Copies at most size - 1 bytes and adds a zero that the result does not count. A longer text is
// cut at a byte, not at a character.
int EditControl::GetText(char* buffer, int size) const {
    if (!buffer || size <= 0) return 0;
    int n = std::min(len_, size - 1);
    copyOut(0, n, buffer);
    buffer[n] = 0;
    return n;
}

std::string EditControl::GetText() const { return textRange(0, len_); }

// No size is passed: the buffer must hold end - start + 1 bytes. An empty or reversed range gives
// an empty string.
void EditControl::GetSubText(char* buffer, int start, int end) const {
    if (!buffer) return;
    start = clampPos(start);
    if (end > len_) end = len_;
    if (end <= start) {
        buffer[0] = 0;
        return;
    }
    copyOut(start, end, buffer);
    buffer[end - start] = 0;
}

int EditControl::GetByte(int pos) const { return (pos < 0 || pos >= len_) ? -1 : byteAt(pos); }

// Locks nest. While locks_ is above 0, replace() closes the gap again after its edit, so the
// pointer goes on showing the whole text in one piece.
char* EditControl::lockBuffer() {
    closeGap();
    ++locks_;
    return buf_.data();
}

void EditControl::unlockBuffer() {
    assert(locks_ > 0 && "LocalUnlock of an edit control's text that is not locked");
    // Where asserts are compiled out, an extra unlock is ignored; a count below zero would hide
    // the next lock from replace().
    if (locks_ > 0) --locks_;
}

// ---------------------------------------------------------------------------------------------
// Line index

int EditControl::lineEnd(int line) const { return line + 1 < lineCount() ? lineStart(line + 1) - 2 : len_; }

// Binary search for the last line start not after pos. mid rounds up because with lo 3 and hi 4 a
// mid of 3 would set lo to itself and loop for ever.
int EditControl::lineOf(int pos) const {
    int lo = 0, hi = lineCount() - 1;
    while (lo < hi) {
        int mid = (lo + hi + 1) / 2;
        if (lineStart(mid) <= pos)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// Starts before the gap are offsets from the front; those after it are distances from the text's
// end. With len_ 100, a start at 40 is held there as 60, and after 5 bytes are inserted earlier it
// reads as 45 untouched. Call this while len_ is still the length the entries were stored against.
void EditControl::moveLineGap(int index) {
    while (lgStart_ > index) {
        --lgStart_;
        --lgEnd_;
        lines_[lgEnd_] = len_ - lines_[lgStart_];
    }
    while (lgStart_ < index) {
        lines_[lgStart_] = len_ - lines_[lgEnd_];
        ++lgStart_;
        ++lgEnd_;
    }
}

// Stores the starts as front offsets and leaves nothing behind the index's gap, so the result does
// not depend on what the index held before.
void EditControl::rebuildLines() {
    closeGap();
    const char* p = buf_.data();
    lgStart_ = 0;
    lines_[lgStart_++] = 0;
    const char* end = p + len_;
    for (const char* q = p; q < end;) {
        const char* cr = static_cast<const char*>(std::memchr(q, '\r', end - q));
        // A CR in the last byte has no LF after it, so no further line can start.
        if (!cr || cr + 1 >= end) break;
        if (cr[1] == '\n') {
            lines_[lgStart_++] = static_cast<int>(cr - p) + 2;
            q = cr + 2;
        } else {
            q = cr + 1;
        }
    }
    lgEnd_ = kLineSlots;
}

// Here and in the line calls that follow, -1 means the caret's line. Other numbers out of range
// give -1 back.
int EditControl::GetLineIndex(int line) const {
    if (line == -1) return lineStart(lineOf(caret_));
    if (line < 0 || line >= lineCount()) return -1;
    return lineStart(line);
}

int EditControl::GetLineLength(int line) const {
    if (line == -1) line = lineOf(caret_);
    if (line < 0 || line >= lineCount()) return 0;
    return lineEnd(line) - lineStart(line);
}

int EditControl::GetLineFromPos(int pos) const { return lineOf(pos == -1 ? caret_ : clampPos(pos)); }

int EditControl::GetLine(int line, char* buffer, int size) const {
    if (!buffer || size <= 0) return 0;
    if (line == -1) line = lineOf(caret_);
    if (line < 0 || line >= lineCount()) {
        buffer[0] = 0;
        return 0;
    }
    int s = lineStart(line);
    int n = std::min(lineEnd(line) - s, size - 1);
    copyOut(s, s + n, buffer);
    buffer[n] = 0;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Edits

bool EditControl::replace(int pos, int delLen, const char* text, int insLen, UndoMode mode) {
    // The range must lie inside the text; it is not checked here. An edit that neither deletes nor
    // inserts returns false without a notification.
    if (delLen == 0 && insLen == 0) return false;
    int newLen = len_ - delLen + insLen;
    // Only an edit that grows the text is held to limit_, so a text longer than a newly lowered
    // limit can still be shortened or overwritten.
    if (insLen > delLen && newLen > limit_) {
        notify(EN_ERRSPACE);
        return false;
    }
    // The text may come from our own buffer (a locked pointer): take a copy first.
    std::string own;
    // std::less gives a total order even for pointers into different arrays, where a plain < does
    // not. Without the copy, moving the gap could change the bytes before memcpy reads them.
    std::less<const char*> before;
    if (insLen > 0 && !before(text, buf_.data()) && before(text, buf_.data() + kCapacity)) {
        own.assign(text, insLen);
        text = own.data();
    }

    // The removed bytes must be saved before the gap swallows them. With None the caller looks
    // after the record: typeBytes(), backspace(), deleteForward() and Undo() adjust it once the
    // edit has succeeded.
    if (mode != UndoMode::None) {
        undo_.valid = true;
        undo_.typing = mode == UndoMode::Typing;
        undo_.pos = pos;
        undo_.removed = textRange(pos, pos + delLen);
        undo_.inserted.assign(text ? text : "", insLen);
    }

    replacing(pos, delLen, insLen);
    int oldLo = std::min(anchor_, caret_), oldHi = std::max(anchor_, caret_);
    int oldSelFirst = -1, oldSelLast = -1;
    // The lines of the old selection are looked up now, while the index still describes the old
    // text; they are reported after the edit so their highlight is redrawn.
    if (oldLo != oldHi) {
        oldSelFirst = lineOf(oldLo);
        oldSelLast = lineOf(oldHi);
    }

    // Line starts in [pos + 1, pos + delLen + 1] depend on the bytes replaced: drop them, then
    // add those the new bytes make. Starts after them are held from the end and need no change.
    int firstLine = lineOf(pos);
    // Must come before len_ changes, since entries behind the gap are read through it. With pos 10
    // and delLen 3, starts 11 to 14 are dropped: 11 rests on bytes 9 and 10, and 14 on bytes 12
    // and 13.
    moveLineGap(firstLine + 1);
    int removedStarts = 0;
    const int slots = static_cast<int>(lines_.size());
    while (lgEnd_ < slots && len_ - lines_[lgEnd_] <= pos + delLen + 1) {
        ++lgEnd_;
        ++removedStarts;
    }
    moveGap(pos);
    // Deleting is just widening the gap over the bytes; the new ones are then written at its
    // front.
    gapEnd_ += delLen;
    if (insLen > 0) std::memcpy(&buf_[gapStart_], text, insLen);
    gapStart_ += insLen;
    len_ = newLen;
    int addedStarts = 0;
    // Begins one byte early because a CR before pos may now meet an LF, inserted or brought up by
    // the deletion. The last step pairs the final new byte with the one after it.
    for (int j = std::max(0, pos - 1); j <= pos + insLen - 1; ++j) {
        if (isCrLf(j)) {
            lines_[lgStart_++] = j + 2;
            ++addedStarts;
        }
    }
    if (locks_ > 0) closeGap();

    modified_ = true;
    anchor_ = caret_ = pos + insLen;
    goalX_ = -1;
    replaced(pos, delLen, insLen);
    // After a deletion the top line may no longer exist. maxWidth_ is only raised here, as
    // lowering it would mean measuring all lines, and it must be current before
    // ensureCaretVisible(), because setHOffset() clamps to it.
    if (first_ > lineCount() - 1) setFirst(lineCount() - 1);
    for (int l = firstLine; l <= firstLine + addedStarts; ++l)
        maxWidth_ = std::max(maxWidth_, widthOfLine(l));

    if (oldSelFirst >= 0) changed(oldSelFirst, oldSelLast);
    // When as many starts were added as removed, the lines below keep their numbers and need no
    // redraw. Otherwise they all shift, and -1 extends the report to the end.
    if (addedStarts == removedStarts)
        changed(firstLine, firstLine + addedStarts);
    else
        changed(firstLine, -1);
    caretMoved();
    ensureCaretVisible();
    notify(EN_CHANGE);
    return true;
}

bool EditControl::replaceSelection(const char* text, int insLen, UndoMode mode) {
    int lo = std::min(anchor_, caret_), hi = std::max(anchor_, caret_);
    return replace(lo, hi - lo, text, insLen, mode);
}

BOOL EditControl::SetText(const char* text) {
    if (!text) text = "";
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(limit_)) {
        notify(EN_ERRSPACE);
        return FALSE;
    }
    std::string own(text, n);  // the text may be our own locked buffer
    const int oldLen = len_;
    replacing(0, oldLen, static_cast<int>(n));
    std::memcpy(buf_.data(), own.data(), n);
    len_ = static_cast<int>(n);
    gapStart_ = len_;
    gapEnd_ = kCapacity;
    // The index must match the new text before recomputeMaxWidth() measures lines, and the
    // observers are told only when text, selection and scroll position agree.
    rebuildLines();
    anchor_ = caret_ = 0;
    goalX_ = -1;
    dragging_ = false;
    // Loading a text starts afresh: it cannot be undone, and modified_ is cleared, where replace()
    // sets it.
    undo_ = UndoRecord();
    modified_ = false;
    first_ = 0;
    hOffset_ = 0;
    recomputeMaxWidth();
    replaced(0, oldLen, len_);
    changed(-1, -1);
    scrolled();
    caretMoved();
    notify(EN_CHANGE);
    return TRUE;
}

BOOL EditControl::Insert(const char* text) {
    if (!text) return FALSE;
    size_t n = std::strlen(text);
    // Tested as size_t so that the cast to int cannot overflow; replace() applies limit_ itself.
    if (n > static_cast<size_t>(kMaxText)) {
        notify(EN_ERRSPACE);
        return FALSE;
    }
    return replaceSelection(text, static_cast<int>(n), UndoMode::NewUnit);
}

BOOL EditControl::DeleteSubText(int start, int end) {
    start = clampPos(start);
    end = clampPos(end);
    if (start > end) std::swap(start, end);
    // Nothing is deleted, yet the selection still collapses to that place.
    if (start == end) {
        select(start, start);
        return FALSE;
    }
    return replace(start, end - start, nullptr, 0, UndoMode::NewUnit);
}

BOOL EditControl::DeleteLine(int line) {
    if (line == -1) line = lineOf(caret_);
    if (line < 0 || line >= lineCount()) return FALSE;
    int s = lineStart(line);
    int e = line + 1 < lineCount() ? lineStart(line + 1) : len_;
    if (s == e) return FALSE;
    return replace(s, e - s, nullptr, 0, UndoMode::NewUnit);
}

BOOL EditControl::Copy() {
    int lo = std::min(anchor_, caret_), hi = std::max(anchor_, caret_);
    if (lo == hi) return FALSE;
    ClipboardSetText(textRange(lo, hi));
    return TRUE;
}

BOOL EditControl::Cut() {
    if (readOnly_ || anchor_ == caret_) return FALSE;
    Copy();
    return replaceSelection(nullptr, 0, UndoMode::NewUnit);
}

BOOL EditControl::Clear() {
    if (readOnly_ || anchor_ == caret_) return FALSE;
    return replaceSelection(nullptr, 0, UndoMode::NewUnit);
}

BOOL EditControl::Paste() {
    if (readOnly_) return FALSE;
    if (unsigned unfit = ClipboardFirstUnfit()) {
        refusePaste(unfit);
        return FALSE;
    }
    std::string t = ClipboardGetText();
    // Cuts at the first zero byte, since a zero inside the text would end it early for a reader of
    // the locked buffer.
    t.resize(std::strlen(t.c_str()));
    if (t.empty()) return FALSE;
    if (t.size() > static_cast<size_t>(kMaxText)) {
        notify(EN_ERRSPACE);
        return FALSE;
    }
    return replaceSelection(t.data(), static_cast<int>(t.size()), UndoMode::NewUnit);
}

BOOL EditControl::PastePrimary(int pos) {
    if (!userMayEdit()) return FALSE;
    if (unsigned unfit = PrimaryFirstUnfit()) {
        refusePaste(unfit, "the selection");
        return FALSE;
    }
    std::string t = PrimaryGetText();
    t.resize(std::strlen(t.c_str()));
    if (t.empty()) return FALSE;
    if (t.size() > static_cast<size_t>(kMaxText)) {
        notify(EN_ERRSPACE);
        return FALSE;
    }
    pos = clampPos(pos);
    // Never between the CR and LF of a line end.
    if (pos > 0 && isCrLf(pos - 1)) --pos;
    // replaceSelection() would overwrite the text selected now, so the selection is first
    // collapsed at the target.
    select(pos, pos);
    return replaceSelection(t.data(), static_cast<int>(t.size()), UndoMode::NewUnit);
}

void EditControl::OfferSelection() {
    int lo = std::min(anchor_, caret_), hi = std::max(anchor_, caret_);
    // With nothing selected, whatever was offered before stays on offer.
    if (lo != hi) PrimarySetText(textRange(lo, hi));
}

// There is one record, and undoing turns it round, so a second call redoes. After "abc" typed at
// 10, the first call deletes it and keeps it in removed; the second puts it back.
BOOL EditControl::Undo() {
    if (!undo_.valid) return FALSE;
    int p = undo_.pos;
    int taken = static_cast<int>(undo_.inserted.size());
    if (p < 0 || p + taken > len_) {  // cannot happen while every edit keeps the record in step
        undo_ = UndoRecord();
        return FALSE;
    }
    std::string restore = undo_.removed;
    std::string take = undo_.inserted;
    // If replace() refuses, for instance over the limit, the record stays as it was and can be
    // tried again.
    if (!replace(p, taken, restore.data(), static_cast<int>(restore.size()), UndoMode::None)) return FALSE;
    undo_.removed = std::move(take);
    undo_.inserted = std::move(restore);
    undo_.typing = false;
    return TRUE;
}

void EditControl::EmptyUndoBuffer() { undo_ = UndoRecord(); }

// Zero, negative or too large a value means kMaxText. A text already longer is not cut.
void EditControl::SetLimit(int bytes) { limit_ = (bytes <= 0 || bytes > kMaxText) ? kMaxText : bytes; }

bool EditControl::userMayEdit() {
    if (!readOnly_) return true;
    MessageBeep(0);
    return false;
}

bool EditControl::typingContinues() const {
    // Typing goes on only with no selection and the caret right after the recorded bytes: with
    // "abc" recorded at 10, the caret must be at 13.
    return undo_.valid && undo_.typing && anchor_ == caret_ &&
           caret_ == undo_.pos + static_cast<int>(undo_.inserted.size());
}

void EditControl::typeBytes(const char* text, int n) {
    if (typingContinues()) {
        if (!replace(caret_, 0, text, n, UndoMode::None)) return;
        // Appended only after success; otherwise the record would hold bytes that never entered
        // the text, and Undo() would take out others.
        undo_.inserted.append(text, n);
    } else {
        replaceSelection(text, n, UndoMode::Typing);
    }
}

void EditControl::backspace() {
    if (anchor_ != caret_) {
        replaceSelection(nullptr, 0, UndoMode::Typing);
        return;
    }
    if (caret_ == 0) return;
    // A CR LF goes as a pair and a UTF-8 sequence as a whole, so neither is left half deleted.
    int p = (caret_ >= 2 && isCrLf(caret_ - 2)) ? caret_ - 2
            : utf8_                             ? sequenceStartBefore(caret_)
                                                : caret_ - 1;
    int n = caret_ - p;
    std::string bytes = textRange(p, caret_);
    bool merge = typingContinues();
    if (!replace(p, n, nullptr, 0, merge ? UndoMode::None : UndoMode::Typing)) return;
    if (merge) {
        // With "abc" typed at 10, a backspace leaves "ab" in the record and the caret at 12. Once
        // the typed bytes are used up, the rest is older text: it goes to the front of removed,
        // and pos moves back by as many bytes.
        int m = std::min(n, static_cast<int>(undo_.inserted.size()));
        undo_.inserted.resize(undo_.inserted.size() - m);
        if (n > m) {
            undo_.removed.insert(0, bytes, 0, n - m);
            undo_.pos -= n - m;
        }
    }
}

void EditControl::deleteForward() {
    if (anchor_ != caret_) {
        replaceSelection(nullptr, 0, UndoMode::Typing);
        return;
    }
    if (caret_ >= len_) return;
    int n = NextCharPos(caret_) - caret_;
    std::string bytes = textRange(caret_, caret_ + n);
    bool merge = typingContinues();
    if (!replace(caret_, n, nullptr, 0, merge ? UndoMode::None : UndoMode::Typing)) return;
    // The deleted bytes stood right behind removed in the older text, so they are appended, and
    // pos stays.
    if (merge) undo_.removed += bytes;
}

// ---------------------------------------------------------------------------------------------
// Search

int EditControl::Search(int start, const char* pattern, int case_sensitive) {
    if (!pattern || !*pattern) return -1;
    int plen = static_cast<int>(std::strlen(pattern));
    // -1 starts after the selection, so repeated calls step from match to match. The search does
    // not wrap round to the top.
    if (start == -1) start = std::max(anchor_, caret_);
    if (start < 0) start = 0;
    if (start > len_) return -1;
    closeGap();
    const unsigned char* t = reinterpret_cast<const unsigned char*>(buf_.data());
    const unsigned char* pat = reinterpret_cast<const unsigned char*>(pattern);
    unsigned char first = case_sensitive ? pat[0] : kFold.t[pat[0]];
    const int n = lineCount();
    for (int line = lineOf(start); line < n; ++line) {
        int s = line == lineOf(start) ? start : lineStart(line);
        int e = lineEnd(line);
        // The whole match must fit before the line's end, so a pattern holding CR LF is never
        // found.
        for (int p = s; p + plen <= e; ++p) {
            if (case_sensitive) {
                if (t[p] != first || std::memcmp(t + p, pat, plen) != 0) continue;
            } else if (utf8_) {
                // Skipping continuation bytes keeps a match from starting inside a character.
                if (Utf8IsContinuation(t[p]) || !Utf8SameFolded(t + p, pat, plen)) continue;
            } else {
                if (kFold.t[t[p]] != first) continue;
                int k = 1;
                while (k < plen && kFold.t[t[p + k]] == kFold.t[pat[k]]) ++k;
                if (k < plen) continue;
            }
            select(p, p + plen);
            return p;
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Selection

void EditControl::GetSelection(int& start, int& end) const {
    start = std::min(anchor_, caret_);
    end = std::max(anchor_, caret_);
}

void EditControl::SetSelection(int start, int end) {
    // A negative value means the end of the text, so (0, -1) selects everything.
    start = start < 0 ? len_ : clampPos(start);
    end = end < 0 ? len_ : clampPos(end);
    select(start, end);
}

void EditControl::select(int anchor, int caret, bool keepGoal) {
    int oldAnchor = anchor_, oldCaret = caret_;
    if (!keepGoal) goalX_ = -1;
    // Typing after a selection call starts a new undo record, even if the caret has come back to
    // the same place.
    undo_.typing = false;
    if (utf8_) {
        anchor = CharStartAt(anchor);
        caret = CharStartAt(caret);
    }
    anchor_ = anchor;
    caret_ = caret;
    notifySelection(oldAnchor, oldCaret);
    ensureCaretVisible();
}

void EditControl::notifySelection(int oldAnchor, int oldCaret) {
    if (oldAnchor == anchor_ && oldCaret == caret_) return;
    int oLo = std::min(oldAnchor, oldCaret), oHi = std::max(oldAnchor, oldCaret);
    int nLo = std::min(anchor_, caret_), nHi = std::max(anchor_, caret_);
    auto span = [this](int a, int b) { changed(lineOf(std::min(a, b)), lineOf(std::max(a, b))); };
    if (oLo == oHi && nLo == nHi) {
        // a bare caret moved: the view moves the caret itself
    } else if (oLo == oHi) {
        span(nLo, nHi);
    } else if (nLo == nHi) {
        span(oLo, oHi);
    } else {
        // Only the bytes between the old and new ends changed their highlight.
        if (oLo != nLo) span(oLo, nLo);
        // A selection of 10 to 20 extended to 25 reports only the lines that hold 20 to 25.
        if (oHi != nHi) span(oHi, nHi);
    }
    caretMoved();
}

// ---------------------------------------------------------------------------------------------
// Layout and view

int EditControl::GetTabWidth() const { return std::max(1, tabStops_ * aveWidth_ / 4); }

int EditControl::Advance(int byte, int x) const {
    if (byte == '\t') {
        int tw = GetTabWidth();
        // A tab runs to the next stop: with stops 64 apart, x 70 gives 58, and x 64 a full 64.
        return tw - x % tw;
    }
    return byteWidth(byte);
}

int EditControl::measureByte(int b) const {
    // With no view, or a negative answer from it, the average width stands in. The result is
    // stored either way, so a byte is not asked for again while its entry stands.
    int w = view_ ? view_->editByteWidth(b) : -1;
    if (w < 0) w = aveWidth_;
    w = std::min(w, kMaxByteWidth);
    widths_[b] = w;
    return w;
}

int EditControl::widthBetween(int start, int end) const {
    if (utf8_) return utf8WidthBetween(start, end);
    const int tw = GetTabWidth();
    const int gap = gapEnd_ - gapStart_;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(buf_.data());
    const int split = std::min(end, std::max(start, gapStart_));
    // The loops read the table as it is: an open width adds kOpenWidth, far more than any line,
    // and the run is then measured and laid out again.
    long long x = 0;
    for (int p = start; p < split; ++p) x += b[p] == '\t' ? tw - static_cast<int>(x % tw) : widths_[b[p]];
    for (int p = split; p < end; ++p)
        x += b[p + gap] == '\t' ? tw - static_cast<int>(x % tw) : widths_[b[p + gap]];
    // The recursion ends because measureBytes() returns true only when it filled an open entry.
    // Adding the missing widths would not do: a tab's width depends on the x before it.
    if (x >= kOpenWidth && measureBytes(start, end)) return widthBetween(start, end);
    return static_cast<int>(x);
}

bool EditControl::measureBytes(int start, int end) const {
    bool measured = false;
    for (int p = start; p < end; ++p) {
        const int b = byteAt(p);
        if (widths_[b] == kOpenWidth && (b < 0x80 || !utf8_)) {
            measureByte(b);
            measured = true;
        }
    }
    return measured;
}

int EditControl::XOfPos(int pos) const {
    pos = clampPos(pos);
    int line = lineOf(pos);
    // A position between CR and LF is drawn at the end of its line.
    return widthBetween(lineStart(line), std::min(pos, lineEnd(line)));
}

int EditControl::widthOfLine(int line) const { return widthBetween(lineStart(line), lineEnd(line)); }

void EditControl::recomputeMaxWidth() {
    maxWidth_ = 0;
    for (int l = 0, n = lineCount(); l < n; ++l) maxWidth_ = std::max(maxWidth_, widthOfLine(l));
    if (hOffset_ > maxWidth_) hOffset_ = maxWidth_;
}

int EditControl::posInLine(int line, int x) const {
    int s = lineStart(line), e = lineEnd(line);
    int cx = 0;
    for (int p = s, n; p < e; p += n) {
        int w = charAdvance(p, e, cx, &n);
        // In a UTF-8 text the marks after a character go with it.
        for (int m; utf8_ && p + n < e && combiningAt(p + n, e, &m); n += m)
            w += charAdvance(p + n, e, cx, &m);
        // Picks the nearer edge, doubled to avoid rounding: for a character 8 wide at 16, x 19
        // gives the position before it and x 20 the one after.
        if (2 * x < 2 * cx + w) return p;
        cx += w;
    }
    return e;
}

int EditControl::PosFromPoint(int x, int y) const {
    // Plain division rounds towards zero and would put points just above the view in row 0. At
    // line height 16, y -1 and -16 give row -1, and -17 gives -2.
    int row = y >= 0 ? y / lineHeight_ : -((-y + lineHeight_ - 1) / lineHeight_);
    long line = static_cast<long>(first_) + row;
    line = std::max(0L, std::min(line, static_cast<long>(lineCount() - 1)));
    return posInLine(static_cast<int>(line), x - kLeftMargin + hOffset_);
}

POINT EditControl::PointFromPos(int pos) const {
    pos = clampPos(pos);
    POINT p;
    p.x = kLeftMargin + XOfPos(pos) - hOffset_;
    p.y = (lineOf(pos) - first_) * lineHeight_;
    return p;
}

int EditControl::GetVisibleLines() const { return std::max(1, viewH_ / lineHeight_); }

void EditControl::GetVisibleRange(int& firstLine, int& lastLine) const {
    // Counts a partly shown last row, unlike GetVisibleLines(): height 100 at 16 a line gives 7
    // here and 6 there.
    int rows = std::max(1, (viewH_ + lineHeight_ - 1) / lineHeight_);
    firstLine = first_;
    lastLine = std::max(first_, std::min(lineCount() - 1, first_ + rows - 1));
}

RECT EditControl::LinesRect(int firstLine, int lastLine) const {
    RECT r{0, 0, viewW_, viewH_};
    // A negative firstLine stands for the whole view, and a negative lastLine for its bottom edge.
    // Lines outside the view give an empty rectangle.
    if (firstLine < 0) return r;
    long top = static_cast<long>(firstLine - first_) * lineHeight_;
    long bottom = lastLine < 0 ? viewH_ : static_cast<long>(lastLine - first_ + 1) * lineHeight_;
    top = std::max(0L, std::min(top, static_cast<long>(viewH_)));
    bottom = std::max(top, std::min(bottom, static_cast<long>(viewH_)));
    r.top = static_cast<int>(top);
    r.bottom = static_cast<int>(bottom);
    return r;
}

void EditControl::setFirst(int line) {
    line = std::max(0, std::min(line, lineCount() - 1));
    if (line == first_) return;
    first_ = line;
    scrolled();
}

void EditControl::setHOffset(int px) {
    px = std::max(0, std::min(px, maxWidth_));
    if (px == hOffset_) return;
    hOffset_ = px;
    scrolled();
}

void EditControl::SetHorizontalOffset(int pixels) { setHOffset(pixels); }

void EditControl::Scroll(int chars, int lines) {
    long long f = static_cast<long long>(first_) + lines;
    // The sums are made in long long and cut to int range first; setFirst() and setHOffset() then
    // apply the real bounds.
    setFirst(static_cast<int>(std::max(-1LL, std::min(f, static_cast<long long>(kMaxText)))));
    long long h = static_cast<long long>(hOffset_) + static_cast<long long>(chars) * aveWidth_;
    setHOffset(static_cast<int>(std::max(-1LL, std::min(h, static_cast<long long>(INT_MAX / 2)))));
}

void EditControl::ensureCaretVisible() {
    int line = lineOf(caret_);
    int vis = GetVisibleLines();
    if (line < first_)
        setFirst(line);
    else if (line >= first_ + vis)
        setFirst(line - vis + 1);
    int x = XOfPos(caret_);
    int room = std::max(1, viewW_ - kLeftMargin - kCaretWidth);
    // Sideways the view jumps by more than needed, so it does not scroll at each character: with
    // room 400 and the caret at 500, the offset becomes 200 and the caret stands at 300.
    if (x < hOffset_)
        setHOffset(x - room / 4);
    else if (x > hOffset_ + room)
        setHOffset(x - room * 3 / 4);
}

void EditControl::SetViewSize(int width, int height) {
    viewW_ = std::max(0, width);
    viewH_ = std::max(0, height);
}

void EditControl::SetMetrics(const int widths[256], int lineHeight, int aveCharWidth) {
    // A negative width marks the byte as open, to be measured when first used; a null table keeps
    // the present widths.
    if (widths)
        for (int i = 0; i < 256; ++i)
            widths_[i] = widths[i] < 0 ? kOpenWidth : std::min(widths[i], kMaxByteWidth);
    // Both are divisors or factors in the layout, so they are held to at least 1.
    lineHeight_ = std::max(1, lineHeight);
    aveWidth_ = std::max(1, aveCharWidth);
    forgetCharWidths();
    recomputeMaxWidth();
    changed(-1, -1);
    scrolled();
    caretMoved();
}

void EditControl::SetTabStops(int dialogUnits) {
    tabStops_ = dialogUnits > 0 ? dialogUnits : kDefaultTabStops;
    recomputeMaxWidth();
    changed(-1, -1);
    caretMoved();
}

// ---------------------------------------------------------------------------------------------
// Notifications

void EditControl::changed(int firstLine, int lastLine) {
    if (redraw_) {
        if (view_) view_->editChanged(firstLine, lastLine);
        if (owner_) owner_->editChanged(firstLine, lastLine);
        return;
    }
    if (firstLine < 0) {
        pendingAll_ = true;
        return;
    }
    // kToEnd replaces -1 so that std::max() keeps the further end when ranges are merged.
    int last = lastLine < 0 ? kToEnd : lastLine;
    if (pendingFirst_ < 0) {
        pendingFirst_ = firstLine;
        pendingLast_ = last;
    } else {
        pendingFirst_ = std::min(pendingFirst_, firstLine);
        pendingLast_ = std::max(pendingLast_, last);
    }
}

void EditControl::scrolled() {
    if (!redraw_) {
        pendingScroll_ = true;
        return;
    }
    if (view_) view_->editScrolled();
    if (owner_) owner_->editScrolled();
}

void EditControl::caretMoved() {
    if (!redraw_) {
        pendingCaret_ = true;
        return;
    }
    if (view_) view_->editCaretMoved();
    if (owner_) owner_->editCaretMoved();
}

void EditControl::notify(UINT code) {
    // Sent even while redraw is off, like the replacing and replaced calls: these report the text
    // itself, not its drawing.
    if (view_) view_->editNotify(code);
    if (owner_) owner_->editNotify(code);
}

void EditControl::replacing(int pos, int removedLen, int insertedLen) {
    if (view_) view_->editReplacing(pos, removedLen, insertedLen);
    if (owner_) owner_->editReplacing(pos, removedLen, insertedLen);
}

void EditControl::replaced(int pos, int removedLen, int insertedLen) {
    if (view_) view_->editReplaced(pos, removedLen, insertedLen);
    if (owner_) owner_->editReplaced(pos, removedLen, insertedLen);
}

void EditControl::SetRedraw(bool on) {
    if (on == redraw_) return;
    redraw_ = on;
    if (!on) return;
    bool all = pendingAll_, scroll = pendingScroll_, caret = pendingCaret_;
    int f = pendingFirst_, l = pendingLast_;
    // The pending state is copied and cleared before the replay, so a callback that turns redraw
    // off again gathers into a clean record. redraw_ is already true, or the calls would only be
    // stored once more.
    pendingAll_ = pendingScroll_ = pendingCaret_ = false;
    pendingFirst_ = pendingLast_ = -1;
    if (all)
        changed(-1, -1);
    else if (f >= 0)
        changed(f, l == kToEnd ? -1 : l);
    if (scroll) scrolled();
    if (caret) caretMoved();
}
