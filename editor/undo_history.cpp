// The undo history's steps: found as the difference of the text from its shadow, kept within
// their memory limit, and applied to the shadow as they are undone and redone.
#include "editor/undo_history.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A text in two pieces (the control's, either side of its gap), read in place.
struct pieces {
    const char* a;
    size_t na;
    const char* b;
    size_t nb;
    size_t size() const { return na + nb; }
    char at(size_t i) const { return i < na ? a[i] : b[i - na]; }
};

}  // namespace

UndoEdit undo_diff(int chunk, const std::string& old, const char* a, size_t na, const char* b, size_t nb) {
    const pieces now{a, na, b, nb};
    const size_t n = now.size(), m = old.size(), most = std::min(n, m);
    // Whole runs of 64 bytes compared within one piece, then byte by byte.
    const size_t block = 64;
    size_t p = 0;
    const size_t first = std::min(na, most);
    while (p + block <= first && std::memcmp(a + p, old.data() + p, block) == 0) p += block;
    while (p < first && a[p] == old[p]) ++p;
    if (p == na) {
        while (p + block <= most && std::memcmp(b + (p - na), old.data() + p, block) == 0) p += block;
        while (p < most && now.at(p) == old[p]) ++p;
    }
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
    started_ = true;
    shadow_ = std::move(text);
    steps_.clear();
    position_ = 0;
    memory_ = 0;
    saved_ = saved_text ? 0 : -1;
}

void undo_history::push(UndoStep step) {
    for (size_t i = position_; i < steps_.size(); ++i) memory_ -= steps_[i].bytes;
    steps_.resize(position_);  // the undone steps go
    if (saved_ > static_cast<long>(position_)) saved_ = -1;
    if (step.bytes > limit_) {
        // Not kept: nothing before it can be undone any more.
        ++too_large_;
        steps_.clear();
        position_ = 0;
        memory_ = 0;
        saved_ = -1;
        return;
    }
    steps_.push_back(std::move(step));
    memory_ += steps_.back().bytes;
    // Over the limit, the oldest steps go until an eighth of it is free, so that the steps are
    // moved once in many records, not at every one.
    size_t drop = 0;
    if (memory_ > limit_)
        while (memory_ > limit_ - limit_ / 8 && drop < steps_.size() - 1) memory_ -= steps_[drop++].bytes;
    if (drop > 0) {
        steps_.erase(steps_.begin(), steps_.begin() + static_cast<long>(drop));
        saved_ = saved_ >= static_cast<long>(drop) ? saved_ - static_cast<long>(drop) : -1;
    }
    position_ = steps_.size();
}

bool undo_history::record_chunk(int index, const char* a, size_t na, const char* b, size_t nb) {
    if (!started_ || index < 0 || static_cast<size_t>(index) >= shadow_.chunks.size()) return false;
    std::string& old = shadow_.chunks[static_cast<size_t>(index)];
    if (old.size() == na + nb && std::memcmp(old.data(), a, na) == 0 &&
        std::memcmp(old.data() + na, b, nb) == 0)
        return false;
    UndoStep step;
    step.edits.push_back(undo_diff(index, old, a, na, b, nb));
    const UndoEdit& e = step.edits.back();
    step.bytes = e.removed.size() + e.inserted.size();
    old.replace(static_cast<size_t>(e.offset), e.removed.size(), e.inserted);
    push(std::move(step));
    return true;
}

bool undo_history::record(UndoText now) {
    if (!started_) {
        reset(std::move(now), true);
        return false;
    }
    const bool chunked = now.chunked;
    return record_middle(0, 0, chunked, std::move(now.chunks));
}

bool undo_history::record_middle(size_t before, size_t after, bool chunked, std::vector<std::string> middle) {
    if (!started_) return false;
    const size_t m_all = shadow_.chunks.size();
    if (chunked != shadow_.chunked) before = after = 0;
    if (before + after > m_all) return false;
    const size_t n = middle.size(), m = m_all - before - after;
    auto old = [&](size_t i) -> std::string& { return shadow_.chunks[before + i]; };
    UndoStep step;
    if (chunked == shadow_.chunked && n == m) {
        for (size_t i = 0; i < n; ++i) {
            const std::string& c = middle[i];
            if (c == old(i)) continue;
            step.edits.push_back(undo_diff(static_cast<int>(before + i), old(i), c.data(), c.size(), "", 0));
            step.bytes += step.edits.back().removed.size() + step.edits.back().inserted.size();
        }
        if (step.edits.empty()) return false;
    } else {
        size_t p = 0, s = 0;
        if (chunked == shadow_.chunked) {
            while (p < std::min(n, m) && middle[p] == old(p)) ++p;
            while (s < std::min(n, m) - p && middle[n - 1 - s] == old(m - 1 - s)) ++s;
        }
        step.table = true;
        step.first = static_cast<int>(before + p);
        step.chunked_before = shadow_.chunked;
        step.chunked_after = chunked;
        for (size_t i = p; i < m - s; ++i) {
            step.removed_chunks.push_back(old(i));
            step.bytes += old(i).size();
        }
        for (size_t i = p; i < n - s; ++i) {
            step.inserted_chunks.push_back(middle[i]);
            step.bytes += middle[i].size();
        }
    }
    auto at = shadow_.chunks.begin() + static_cast<long>(before);
    shadow_.chunks.erase(at, at + static_cast<long>(m));
    shadow_.chunks.insert(shadow_.chunks.begin() + static_cast<long>(before),
                          std::make_move_iterator(middle.begin()), std::make_move_iterator(middle.end()));
    shadow_.chunked = chunked;
    push(std::move(step));
    return true;
}

void undo_history::apply(UndoText& text, const UndoStep& step, bool forward) {
    if (step.table) {
        const std::vector<std::string>& out = forward ? step.removed_chunks : step.inserted_chunks;
        const std::vector<std::string>& in = forward ? step.inserted_chunks : step.removed_chunks;
        auto at = text.chunks.begin() + step.first;
        text.chunks.erase(at, at + static_cast<long>(out.size()));
        text.chunks.insert(text.chunks.begin() + step.first, in.begin(), in.end());
        text.chunked = forward ? step.chunked_after : step.chunked_before;
        return;
    }
    for (const UndoEdit& e : step.edits) {
        std::string& c = text.chunks[static_cast<size_t>(e.chunk)];
        c.replace(static_cast<size_t>(e.offset), (forward ? e.removed : e.inserted).size(),
                  forward ? e.inserted : e.removed);
    }
}

void undo_history::undone() {
    apply(shadow_, steps_[position_ - 1], false);
    --position_;
}

void undo_history::redone() {
    apply(shadow_, steps_[position_], true);
    ++position_;
}
