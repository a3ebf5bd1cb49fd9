// The undo history's journal records: a step as its edits or its table change (held chunks as
// bytes, named ones by their range of the loaded file), a move as its kind; and the history of a
// recovered text built from them.
#include "store/journal_history.h"

#include <cstddef>
#include <utility>

#include "store/journal_codec.h"
#include "store/journal_format.h"

namespace journal_history {
namespace {

const std::size_t kMaxBytes = 1u << 28;

using journal_codec::put_u32;
using journal_codec::put_var;
using journal_codec::reader;

void put_bytes(journal_format::gathered_record& out, const std::string& s) {
    out.put_bytes(s.data(), s.size());
}

// A record as the journal frames every record: its payload's length, its type, the payload and a
// CRC-32 of all before it.
std::string framed(std::uint8_t type, const std::string& payload) {
    std::string r;
    put_u32(r, static_cast<std::uint32_t>(payload.size()));
    r.push_back(static_cast<char>(type));
    r += payload;
    put_u32(r, journal_format::crc32(r.data(), r.size()));
    return r;
}

// A chunk entry: 0 and its bytes, or 1 and its range of the loaded file (with 1 after a CR, 2
// a range a load would cut otherwise).
void put_chunk(journal_format::gathered_record& out, const UndoChunk& c) {
    if (!c.is_named()) {
        put_var(out.own, 0);
        put_bytes(out, *c.bytes);
        return;
    }
    put_var(out.own, 1);
    put_var(out.own, static_cast<unsigned long long>(c.origin.offset));
    put_var(out.own, static_cast<unsigned long long>(c.origin.length));
    put_var(out.own, (c.origin.after_cr ? 1 : 0) | (c.origin.cut ? 0 : 2));
}

bool get_chunk(reader& r, UndoChunk& c) {
    const unsigned long long kind = r.var();
    if (kind == 0) {
        c = UndoChunk(r.bytes(kMaxBytes));
    } else if (kind == 1) {
        UndoOrigin o;
        o.offset = r.number(1ULL << 62);
        o.length = r.number(kMaxBytes);
        const unsigned long long flags = r.var();
        o.after_cr = (flags & 1) != 0;
        o.cut = (flags & 2) == 0;
        c = UndoChunk::named(0, o);
    } else {
        return false;
    }
    return r.ok;
}

void put_chunks(journal_format::gathered_record& out, const std::vector<UndoChunk>& list) {
    put_var(out.own, list.size());
    for (const UndoChunk& c : list) put_chunk(out, c);
}

bool get_chunks(reader& r, std::vector<UndoChunk>& list, size_t& bytes) {
    const long long n = r.number(10000000);
    for (long long k = 0; k < n && r.ok; ++k) {
        list.emplace_back();
        if (!get_chunk(r, list.back())) return false;
        bytes += list.back().held();
    }
    return r.ok;
}

std::uint32_t get_u32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// The payload of a whole, valid record of type, or false.
bool payload_of(const std::string& record, std::uint8_t type, reader& r) {
    if (record.size() < 9 || static_cast<std::uint8_t>(record[4]) != type ||
        get_u32(record.data()) != record.size() - 9 ||
        journal_format::crc32(record.data(), record.size() - 4) != get_u32(record.data() + record.size() - 4))
        return false;
    r = reader{record.data() + 5, record.data() + record.size() - 4};
    return true;
}

}  // namespace

std::string encode_step(const UndoStep& step, const UndoText* after) {
    journal_format::gathered_record r;
    r.outside_from = static_cast<std::size_t>(-1);
    encode_step(step, after, r);
    return std::move(r.own);
}

void encode_step(const UndoStep& step, const UndoText* after, journal_format::gathered_record& r) {
    r.start();
    std::size_t held = 0;  // the bytes the record copies
    for (const UndoEdit& e : step.edits)
        for (const std::string* s : {&e.removed, &e.inserted})
            if (s->size() < r.outside_from) held += s->size();
    for (const auto* list : {&step.removed_chunks, &step.inserted_chunks})
        for (const UndoChunk& c : *list)
            if (c.held() < r.outside_from) held += c.held();
    r.own.reserve(held + 32 * (step.edits.size() + step.removed_chunks.size() + step.inserted_chunks.size()) +
                  64);
    std::string& p = r.own;
    put_var(p, step.table ? 1 : 0);
    if (!step.table) {
        put_var(p, step.edits.size());
        for (const UndoEdit& e : step.edits) {
            put_var(p, static_cast<unsigned long long>(e.chunk));
            put_var(p, static_cast<unsigned long long>(e.offset));
            put_bytes(r, e.removed);
            put_bytes(r, e.inserted);
            // The chunk after the step: 0, or its size + 1 and its CRC-32.
            const UndoChunk* c = after && static_cast<size_t>(e.chunk) < after->chunks.size()
                                     ? &after->chunks[static_cast<size_t>(e.chunk)]
                                     : nullptr;
            if (c && c->bytes) {
                put_var(p, c->bytes->size() + 1);
                put_var(p, journal_format::crc32(c->bytes->data(), c->bytes->size()));
            } else if (e.after_size >= 0) {
                put_var(p, static_cast<unsigned long long>(e.after_size) + 1);
                put_var(p, e.after_crc);
            } else {
                put_var(p, 0);
            }
        }
    } else {
        put_var(p, static_cast<unsigned long long>(step.first));
        put_var(p, (step.chunked_before ? 1 : 0) | (step.chunked_after ? 2 : 0));
        put_chunks(r, step.removed_chunks);
        put_chunks(r, step.inserted_chunks);
    }
    r.finish(kStepRecord);
}

std::string encode_move(move what) {
    std::string p;
    put_var(p, what);
    return framed(kMoveRecord, p);
}

std::string encode_history(const undo_history& history) {
    std::string out = encode_move(move_reset);
    const std::vector<UndoStep>& steps = history.steps();
    const long saved = history.saved_position();
    if (saved == 0) out += encode_move(move_saved);
    for (size_t k = 0; k < steps.size(); ++k) {
        // The newest done step with the text it left: the shadow.
        out += encode_step(steps[k], k + 1 == history.position() ? &history.shadow() : nullptr);
        if (saved == static_cast<long>(k + 1)) out += encode_move(move_saved);
    }
    // Then back to where the history is: the steps after it are there to be redone.
    for (size_t k = steps.size(); k > history.position(); --k) out += encode_move(move_undo);
    return out;
}

bool decode_step(const std::string& record, UndoStep& step) {
    reader r{nullptr, nullptr};
    if (!payload_of(record, kStepRecord, r)) return false;
    step = UndoStep();
    step.table = r.var() != 0;
    if (!step.table) {
        const long long n = r.number(10000000);
        for (long long k = 0; k < n && r.ok; ++k) {
            UndoEdit e;
            e.chunk = static_cast<int>(r.number(10000000));
            e.offset = static_cast<int>(r.number(kMaxBytes));
            e.removed = r.bytes(kMaxBytes);
            e.inserted = r.bytes(kMaxBytes);
            const long long size = r.number(kMaxBytes + 1);
            e.after_size = size - 1;
            if (size > 0) e.after_crc = static_cast<std::uint32_t>(r.number(0xFFFFFFFFu));
            step.bytes += e.removed.size() + e.inserted.size();
            step.edits.push_back(std::move(e));
        }
    } else {
        step.first = static_cast<int>(r.number(10000000));
        const long long flags = r.number(3);
        step.chunked_before = (flags & 1) != 0;
        step.chunked_after = (flags & 2) != 0;
        if (!get_chunks(r, step.removed_chunks, step.bytes) ||
            !get_chunks(r, step.inserted_chunks, step.bytes))
            return false;
    }
    return r.done();
}

bool rebuild(undo_history& history, UndoText text, const std::vector<std::string>& records,
             bool saved_holds) {
    std::vector<UndoStep> steps;
    size_t position = 0;
    long saved = -1;
    bool ok = true;
    for (const std::string& record : records) {
        if (record.size() >= 5 && static_cast<std::uint8_t>(record[4]) == kStepRecord) {
            UndoStep step;
            if (!(ok = decode_step(record, step))) break;
            // A new step drops the undone ones, and a saved position among them.
            steps.resize(position);
            if (saved > static_cast<long>(position)) saved = -1;
            steps.push_back(std::move(step));
            position = steps.size();
            continue;
        }
        reader r{nullptr, nullptr};
        if (!(ok = payload_of(record, kMoveRecord, r))) break;
        const unsigned long long what = r.var();
        if (!(ok = r.done())) break;
        if (what == move_undo) {
            if (!(ok = position > 0)) break;
            --position;
        } else if (what == move_redo) {
            if (!(ok = position < steps.size())) break;
            ++position;
        } else if (what == move_reset) {
            steps.clear();
            position = 0;
            saved = -1;
        } else if (what == move_saved) {
            saved = static_cast<long>(position);
        } else {
            ok = false;
            break;
        }
    }
    if (!ok) {
        history.restore(std::move(text), {}, 0, -1);
        return false;
    }
    // Each edited chunk the records describe must be as they say in the text each step left.
    auto fits = [](const UndoStep& step, const UndoText& t) {
        for (const UndoEdit& e : step.edits) {
            if (e.after_size < 0) continue;
            if (e.chunk < 0 || static_cast<size_t>(e.chunk) >= t.chunks.size()) return false;
            const UndoChunk& c = t.chunks[static_cast<size_t>(e.chunk)];
            if (!c.bytes) continue;  // named: the file's bytes, looked at as the step undoes
            if (static_cast<long long>(c.bytes->size()) != e.after_size ||
                journal_format::crc32(c.bytes->data(), c.bytes->size()) != e.after_crc)
                return false;
        }
        return true;
    };
    return history.restore(std::move(text), std::move(steps), position, saved_holds ? saved : -1, fits);
}

}  // namespace journal_history
