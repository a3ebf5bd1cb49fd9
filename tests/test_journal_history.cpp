// The undo history in the journal: its steps and moves as records, encoded and decoded byte for
// byte, and a history rebuilt from them (steps, undos, redos, a new step after undo dropping the
// undone ones, the saved position, the limit), falling back to a new start when they do not lead
// to the recovered text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/undo_history.h"
#include "store/journal_format.h"
#include "store/journal_history.h"

namespace jh = journal_history;

namespace {

UndoEdit edit(int chunk, int offset, const std::string& removed, const std::string& inserted) {
    UndoEdit e;
    e.chunk = chunk;
    e.offset = offset;
    e.removed = removed;
    e.inserted = inserted;
    return e;
}

UndoOrigin origin(long long offset, long long length, bool after_cr, bool cut = true) {
    UndoOrigin o;
    o.offset = offset;
    o.length = length;
    o.after_cr = after_cr;
    o.cut = cut;
    return o;
}

std::string describe(const UndoChunk& c) {
    if (!c.is_named()) return "bytes:" + *c.bytes;
    return "file:" + std::to_string(c.origin.offset) + "+" + std::to_string(c.origin.length) +
           (c.origin.after_cr ? "cr" : "") + (c.origin.cut ? "" : "uncut");
}

// Everything a step says, as text, to compare two steps.
std::string describe(const UndoStep& s) {
    std::string d = s.table ? "table " : "edits ";
    for (const UndoEdit& e : s.edits)
        d += std::to_string(e.chunk) + "@" + std::to_string(e.offset) + "-" + e.removed + "+" + e.inserted +
             ";";
    if (s.table) {
        d += std::to_string(s.first) + (s.chunked_before ? "c" : "u") + (s.chunked_after ? "c" : "u") +
             " out:";
        for (const UndoChunk& c : s.removed_chunks) d += describe(c) + ",";
        d += " in:";
        for (const UndoChunk& c : s.inserted_chunks) d += describe(c) + ",";
    }
    return d + " bytes " + std::to_string(s.bytes);
}

struct StepCase {
    const char* name;
    UndoStep step;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

UndoStep edits_step(std::vector<UndoEdit> edits) {
    UndoStep s;
    s.edits = std::move(edits);
    for (const UndoEdit& e : s.edits) s.bytes += e.removed.size() + e.inserted.size();
    return s;
}

UndoStep table_step(int first, bool before, bool after, std::vector<UndoChunk> out,
                    std::vector<UndoChunk> in) {
    UndoStep s;
    s.table = true;
    s.first = first;
    s.chunked_before = before;
    s.chunked_after = after;
    s.removed_chunks = std::move(out);
    s.inserted_chunks = std::move(in);
    for (const UndoChunk& c : s.removed_chunks) s.bytes += c.held();
    for (const UndoChunk& c : s.inserted_chunks) s.bytes += c.held();
    return s;
}

const std::vector<StepCase>& step_cases() {
    static const std::vector<StepCase> cases = {
        {"one_key", edits_step({edit(0, 5, "", "x")})},
        {"removed_and_inserted", edits_step({edit(2, 100, "old text", "new\r\ntext")})},
        {"across_chunks", edits_step({edit(0, 0, "a", ""), edit(7, 14999, "", std::string(300, 'z'))})},
        {"zero_bytes", edits_step({edit(1, 3, std::string("\0\0", 2), std::string("\0", 1))})},
        {"split", table_step(3, true, true, {UndoChunk("abcdef")}, {UndoChunk("abc"), UndoChunk("def")})},
        {"named_removed", table_step(1, true, true,
                                     {UndoChunk::named(9, origin(15000, 14990, true)),
                                      UndoChunk::named(10, origin(29990, 15001, false))},
                                     {UndoChunk("replaced")})},
        {"named_of_a_saved_file", table_step(4, true, true,
                                             {UndoChunk::named(9, origin(15000, 15013, false, false)),
                                              UndoChunk::named(10, origin(30013, 14990, true, false))},
                                             {UndoChunk("replaced")})},
        {"into_a_table",
         table_step(0, false, true, {UndoChunk("the text")}, {UndoChunk("the "), UndoChunk("text")})},
        {"out_of_a_table",
         table_step(0, true, false, {UndoChunk::named(1, origin(0, 8, false))}, {UndoChunk("")})},
        {"large_edits",
         edits_step({edit(0, 7, std::string(1023, 'a'), std::string(1024, 'b')),
                     edit(1, 0, std::string(5000, 'c'), "d"), edit(2, 9, "", std::string(1025, 'e'))})},
        {"large_chunks",
         table_step(2, true, true,
                    {UndoChunk(std::string(4000, 'f')), UndoChunk::named(3, origin(0, 9, false))},
                    {UndoChunk(std::string(1024, 'g')), UndoChunk("h"), UndoChunk(std::string(2000, 'i'))})},
    };
    return cases;
}

class StepRecords : public ::testing::TestWithParam<StepCase> {};

// Its large byte runs left in the step and written from there, the record is the same bytes.
TEST_P(StepRecords, GatheredAreTheSameBytes) {
    const UndoStep& step = GetParam().step;
    UndoText after;
    for (int i = 0; i < 3; ++i) after.chunks.push_back(UndoChunk(std::string(1500 + i, 'k')));
    const UndoText* none = nullptr;
    for (const UndoText* text : {none, static_cast<const UndoText*>(&after)}) {
        journal_format::gathered_record gathered;
        jh::encode_step(step, text, gathered);
        EXPECT_EQ(gathered.joined(), jh::encode_step(step, text));
        std::size_t large = 0;
        for (const UndoEdit& e : step.edits)
            large += (e.removed.size() >= 1024) + (e.inserted.size() >= 1024);
        for (const auto* list : {&step.removed_chunks, &step.inserted_chunks})
            for (const UndoChunk& c : *list) large += c.held() >= 1024;
        EXPECT_EQ(gathered.outside.size(), large);
    }
}

TEST_P(StepRecords, DecodeToTheStepEncoded) {
    const UndoStep& step = GetParam().step;
    const std::string record = jh::encode_step(step);
    ASSERT_GE(record.size(), 9u);
    EXPECT_EQ(static_cast<unsigned char>(record[4]), jh::kStepRecord);
    // Framed as the journal frames its records: the CRC-32 of all before it closes it.
    std::uint32_t crc = 0;
    for (int i = 0; i < 4; ++i)
        crc |= static_cast<std::uint32_t>(static_cast<unsigned char>(record[record.size() - 4 + i]))
               << (8 * i);
    EXPECT_EQ(crc, journal_format::crc32(record.data(), record.size() - 4));
    UndoStep back;
    ASSERT_TRUE(jh::decode_step(record, back));
    EXPECT_EQ(describe(back), describe(step));
    // Cut short or changed, it is no step.
    EXPECT_FALSE(
        jh::decode_step(record.substr(0, record.size() - 5) + record.substr(record.size() - 4), back));
    EXPECT_FALSE(jh::decode_step(jh::encode_move(jh::move_undo), back));
}

INSTANTIATE_TEST_SUITE_P(Cases, StepRecords, ::testing::ValuesIn(step_cases()),
                         [](const ::testing::TestParamInfo<StepCase>& i) {
                             return std::string(i.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// Rebuilding: the records a history wrote, replayed, give the same history on the text it ended
// with.

UndoText one(const std::string& s) {
    UndoText t;
    t.chunks.emplace_back(s);
    return t;
}

std::string text_of(const undo_history& h) { return *h.shadow().chunks[0].bytes; }

// The records of a run of them, as the journal holds them one after another.
std::vector<std::string> split(const std::string& bytes) {
    std::vector<std::string> out;
    for (size_t at = 0; at + 9 <= bytes.size();) {
        size_t n = 0;
        for (int i = 0; i < 4; ++i)
            n |= static_cast<size_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        out.push_back(bytes.substr(at, n + 9));
        at += n + 9;
    }
    return out;
}

// A history that writes its records as the editor's listener does, into a journal that opened on
// the text loaded (the whole history then: a new start and the saved position).
struct recording {
    undo_history h;
    std::vector<std::string> records;
    void start(const std::string& loaded) {
        h.reset(one(loaded), true);
        records = split(jh::encode_history(h));
    }
    recording() {
        h.set_listener([this](UndoEvent e, const UndoStep* step) {
            if (e == UndoEvent::step)
                records.push_back(jh::encode_step(*step, &h.shadow()));
            else
                records.push_back(jh::encode_move(e == UndoEvent::undo   ? jh::move_undo
                                                  : e == UndoEvent::redo ? jh::move_redo
                                                                         : jh::move_reset));
        });
    }
};

// Actions: "+text" records text as the next state, "u" undoes, "r" redoes.
struct RebuildCase {
    const char* name;
    const char* loaded;
    std::vector<std::string> actions;
};

void PrintTo(const RebuildCase& c, std::ostream* os) { *os << c.name; }

const RebuildCase kRebuildCases[] = {
    {"steps", "abc", {"+abcd", "+abcde", "+xbcde"}},
    {"undos", "abc", {"+abcd", "+abcde", "+abcdef", "u", "u"}},
    {"undos_and_redos", "one", {"+one two", "+one two three", "u", "u", "r"}},
    {"new_step_drops_the_undone", "a", {"+ab", "+abc", "+abcd", "u", "u", "+abX", "u", "r"}},
    {"all_undone", "text", {"+text1", "+text12", "u", "u"}},
};

class Rebuild : public ::testing::TestWithParam<RebuildCase> {};

TEST_P(Rebuild, GivesTheSameHistory) {
    const RebuildCase& c = GetParam();
    recording live;
    live.start(c.loaded);
    for (const std::string& a : c.actions) {
        if (a == "u")
            ASSERT_TRUE(live.h.undone());
        else if (a == "r")
            ASSERT_TRUE(live.h.redone());
        else
            ASSERT_TRUE(live.h.record(one(a.substr(1))));
    }
    // From the records as they were written, and from the whole history as a new journal holds it.
    for (int from_dump = 0; from_dump < 2; ++from_dump) {
        SCOPED_TRACE(from_dump ? "dump" : "records");
        const std::vector<std::string> records = from_dump ? split(jh::encode_history(live.h)) : live.records;
        undo_history h;
        ASSERT_TRUE(jh::rebuild(h, one(text_of(live.h)), records, true));
        EXPECT_EQ(h.size(), live.h.size());
        EXPECT_EQ(h.position(), live.h.position());
        EXPECT_EQ(h.at_saved(), live.h.at_saved());
        // Both undo to the loaded text and redo to the last step through the same texts.
        undo_history copy = live.h;
        while (copy.can_undo()) {
            ASSERT_TRUE(h.can_undo());
            ASSERT_TRUE(copy.undone());
            ASSERT_TRUE(h.undone());
            EXPECT_EQ(text_of(h), text_of(copy));
        }
        EXPECT_FALSE(h.can_undo());
        EXPECT_EQ(text_of(h), c.loaded);
        EXPECT_TRUE(h.at_saved()) << "the loaded text is the one on disk";
        while (copy.can_redo()) {
            ASSERT_TRUE(h.redone());
            ASSERT_TRUE(copy.redone());
            EXPECT_EQ(text_of(h), text_of(copy));
        }
        EXPECT_FALSE(h.can_redo());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Rebuild, ::testing::ValuesIn(kRebuildCases),
                         [](const ::testing::TestParamInfo<RebuildCase>& i) {
                             return std::string(i.param.name);
                         });

// Records that do not lead to the recovered text, or do not hold together, start the history
// anew on it: nothing is undone from other bytes.
TEST(RebuildFallsBack, WhenTheRecordsDoNotFit) {
    recording live;
    live.h.reset(one("abc"), true);
    live.records.clear();
    ASSERT_TRUE(live.h.record(one("abcd")));
    ASSERT_TRUE(live.h.record(one("abcde")));
    const std::vector<std::string> good = live.records;
    ASSERT_EQ(good.size(), 2u);
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> records;
    } cases[] = {
        {"another_text", "xyz", good},
        {"the_text_before_the_last_step", "abcd", good},
        {"an_undo_past_the_first",
         "abcde",
         {good[0], good[1], jh::encode_move(jh::move_undo), jh::encode_move(jh::move_undo),
          jh::encode_move(jh::move_undo)}},
        {"a_redo_with_nothing_undone", "abcde", {good[0], good[1], jh::encode_move(jh::move_redo)}},
        {"a_damaged_record", "abcde", {good[0], good[1].substr(0, good[1].size() - 1) + "!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        undo_history h;
        EXPECT_FALSE(jh::rebuild(h, one(c.text), c.records, true));
        EXPECT_TRUE(h.started());
        EXPECT_FALSE(h.can_undo());
        EXPECT_FALSE(h.can_redo());
        EXPECT_EQ(text_of(h), c.text);
    }
    // A deletion whose text never reached the journal: only the size and CRC-32 of the chunk it
    // left tell.
    recording cut;
    cut.h.reset(one("abcdef"), true);
    cut.records.clear();
    ASSERT_TRUE(cut.h.record(one("abcdf")));
    for (const char* text : {"abcdef", "abcdff"}) {
        SCOPED_TRACE(text);
        undo_history h;
        EXPECT_FALSE(jh::rebuild(h, one(text), cut.records, true));
        EXPECT_FALSE(h.can_undo());
    }
    undo_history fine;
    EXPECT_TRUE(jh::rebuild(fine, one("abcdf"), cut.records, true));
    ASSERT_TRUE(fine.can_undo());
    ASSERT_TRUE(fine.undone());
    EXPECT_EQ(text_of(fine), "abcdef");
    // A reset among them: only the steps after it are there.
    undo_history h;
    ASSERT_TRUE(jh::rebuild(h, one("abcde"), {good[0], jh::encode_move(jh::move_reset), good[1]}, true));
    EXPECT_EQ(h.size(), 1u);
    EXPECT_FALSE(h.at_saved());
}

// The limit holds when rebuilding: the oldest steps go, as they would have gone live.
TEST(RebuildFallsBack, TheLimitHolds) {
    recording live;
    live.start("");
    std::string s;
    for (int i = 0; i < 20; ++i) {
        s += "0123456789";
        ASSERT_TRUE(live.h.record(one(s)));
    }
    undo_history h;
    h.set_limit(100);
    ASSERT_TRUE(jh::rebuild(h, one(s), live.records, true));
    EXPECT_LE(h.memory(), 100u);
    EXPECT_GE(h.size(), 8u);
    EXPECT_LE(h.size(), 10u);
    EXPECT_FALSE(h.at_saved()) << "the saved text went with the oldest steps";
    // Without the file as it was on disk, no position is the saved text.
    undo_history all;
    ASSERT_TRUE(jh::rebuild(all, one(s), live.records, false));
    while (all.can_undo()) ASSERT_TRUE(all.undone());
    EXPECT_EQ(text_of(all), "");
    EXPECT_FALSE(all.at_saved());
}

// The history's records are replayed with the text's, in order, and come back whole.
TEST(HistoryRecords, ComeBackFromTheReplay) {
    journal_header head;
    head.pid = 1;
    journal_text t;
    t.chunks.push_back("text");
    t.lines.push_back(0);
    const std::string step = jh::encode_step(edits_step({edit(0, 4, "", "!")}));
    const std::string undo = jh::encode_move(jh::move_undo);
    const std::string bytes = journal_format::encode_header(head) + journal_format::encode_snapshot(t) +
                              step + journal_format::encode_edit(0, 4, 0, "!", 1, 5, 5) + undo;
    journal_format::replay_result r = journal_format::replay(bytes.data(), bytes.size());
    ASSERT_EQ(r.status, journal_format::replay_status::ok);
    EXPECT_EQ(r.text.joined(), "text!");
    ASSERT_EQ(r.history.size(), 2u);
    EXPECT_EQ(r.history[0], step);
    EXPECT_EQ(r.history[1], undo);
    EXPECT_FALSE(r.unread);
}

}  // namespace
