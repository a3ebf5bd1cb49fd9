// The edit journal: its records and their checksums, replaying them, torn and bad journals, the
// writer's process alive or not, the journal kept while the editor edits, and recovery.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_identity.h"
#include "platform/temp_files.h"
#include "resources/command_ids.h"
#include "search/replace_dialog.h"
#include "store/chunk_table.h"
#include "store/journal.h"
#include "store/journal_folder.h"
#include "store/journal_format.h"
#include "support/chunk_blocks.h"
#include "support/chunked_text.h"
#include "support/editor_fixture.h"
#include "support/files.h"
#include "support/key_table.h"
#include "support/text_lines.h"

namespace jf = journal_format;
using jf::replay_status;

namespace {

// Every field names this very process, so writer_alive() says yes to this header as it stands.
// Tests that need a writer that has ended, a reused id or another boot change one or two fields of
// it. loaded keeps its default unless a test fills it in.
journal_header own_header(const std::string& path) {
    journal_header h;
    h.pid = journal_folder::own_pid();
    h.start_ticks = journal_folder::own_start_ticks();
    h.boot_id = journal_folder::own_boot_id();
    h.created = 1;
    h.path = path;
    return h;
}

// An unsplit text: one chunk, and both ends of the selection on the caret, so nothing is selected.
// chunked is left at its default, which replay has to give back as false.
journal_text single(const std::string& text, int caret = 0) {
    journal_text t;
    t.chunks = {text};
    t.lines = {0};
    t.sel_start = t.sel_end = caret;
    return t;
}

// A split text. The count of line ends kept beside each chunk comes from cr_count(), so the chunks
// must use \r\n for the counts to mean anything: {"b", "b\r\n"} gives {0, 1}.
journal_text table(const std::vector<std::string>& chunks, int current = 0) {
    journal_text t;
    t.chunked = true;
    t.chunks = chunks;
    for (const std::string& c : chunks) t.lines.push_back(cr_count(c));
    t.current = current;
    return t;
}

jf::replay_result replay(const std::string& bytes) { return jf::replay(bytes.data(), bytes.size()); }

// Reads the start time from /proc, to put into a header that stands for another live process. The
// process must still be there when this is called, or there is no line to take apart.
unsigned long long start_ticks_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The second field is the program's name in parentheses, and it may itself hold spaces and
    // parentheses. Cutting after the last ')' and the space behind it leaves only fields that can
    // be split at spaces.
    std::string rest = line.substr(line.rfind(')') + 2);
    std::vector<std::string> fields;
    size_t at = 0;
    while (at != std::string::npos) {
        size_t sp = rest.find(' ', at);
        // At the last field there is no further space: substr() with npos takes the rest, and at
        // becomes npos, which ends the loop.
        fields.push_back(rest.substr(at, sp == std::string::npos ? sp : sp - at));
        at = sp == std::string::npos ? sp : sp + 1;
    }
    // The split began at field 3, so field n is at index n - 3: 22 - 3 = 19.
    return std::strtoull(fields[19].c_str(), nullptr, 10);  // field 22 of the line
}

// A process that runs until it is ended.
struct running_child {
    // The fork happens while the member is initialised, before the constructor's body. Both
    // processes then run that body, and pid == 0 tells the child apart.
    pid_t pid = fork();
    running_child() {
        if (pid == 0) {
            // The child must not get out of the constructor, or it would go on running the tests
            // as a second copy. It sleeps here, and should a signal wake it, _exit() ends it.
            pause();
            _exit(0);
        }
    }
    ~running_child() {
        // SIGKILL can't be caught or ignored, so the wait that follows is sure to end, and no
        // zombie is left for later tests.
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records

TEST(JournalFormat, Crc32OfTheCheckString) { EXPECT_EQ(jf::crc32("123456789", 9), 0xCBF43926u); }

// The fast CRC (16 bytes at a time where the processor can, else eight) gives the bytewise one's
// answer at every length around its block sizes, at odd starts, and when going on from a CRC.
TEST(JournalFormat, Crc32EqualsTheBytewiseOneOnRandomBuffers) {
    EXPECT_EQ(jf::crc32_bytewise("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(jf::crc32("", 0), 0u);
    EXPECT_EQ(jf::crc32(std::string(32, '\0').data(), 32), 0x190A55ADu);
    EXPECT_EQ(jf::crc32(std::string(32, '\xFF').data(), 32), 0xFF6CAB0Bu);
    std::mt19937 rng(12);
    std::string buf(70000, '\0');
    for (char& c : buf) c = static_cast<char>(rng());
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 300; ++n) sizes.push_back(n);
    for (std::size_t n : {1023u, 1024u, 1025u, 4096u + 17u, 65536u, 69990u}) sizes.push_back(n);
    for (std::size_t n : sizes) {
        for (std::size_t start : {0u, 1u, 7u}) {
            const char* p = buf.data() + start;
            const std::uint32_t want = jf::crc32_bytewise(p, n);
            EXPECT_EQ(jf::crc32(p, n), want) << n << " bytes from " << start;
            // In two parts, the second going on from the first.
            const std::size_t half = n / 3;
            EXPECT_EQ(jf::crc32(p + half, n - half, jf::crc32(p, half)), want) << n << " bytes in two";
        }
    }
}

// A table record whose large chunks stay outside its own bytes is, joined, the record encoded in
// one piece, byte for byte; it replays to the text.
TEST(JournalFormat, GatheredTableRecordIsTheOnePieceRecord) {
    const std::size_t big = jf::kGatheredBytes;
    journal_text before = table({"a\r\n", std::string(5000, 'b') + "\r\n", "c\r\n"});
    journal_text after =
        table({"", "x\r\n", std::string(big - 1, 'y'), std::string(big, 'z'),
               std::string(big + 1, 'w') + "\r\n", before.chunks[1], "c\r\n", std::string(3 * big, 'v')},
              3);
    after.sel_start = 4;
    after.sel_end = 9;
    const std::vector<int> from = {-1, -1, -1, -1, -1, 1, 2, -1};
    for (const std::vector<int>* refs : {static_cast<const std::vector<int>*>(nullptr), &from}) {
        std::string one;
        jf::encode_table(after, refs, one);
        jf::gathered_record gathered;
        jf::encode_table(after, refs, gathered);
        EXPECT_EQ(gathered.joined(), one);
        EXPECT_EQ(gathered.size(), one.size());
        // Left outside: the chunks of at least kGatheredBytes that are not the state before's.
        EXPECT_EQ(gathered.outside.size(), refs ? 3u : 4u);
        const std::string head = jf::encode_header(own_header(""));
        const std::string bytes = head + jf::encode_snapshot(before) + gathered.joined();
        jf::replay_result r = replay(bytes);
        ASSERT_EQ(r.status, replay_status::ok);
        EXPECT_EQ(r.records, 2u);
        EXPECT_TRUE(r.text.same_text(after));
        EXPECT_EQ(r.text.sel_end, 9);
    }
}

TEST(JournalFormat, HeaderReadsBackAsWritten) {
    journal_header h = own_header("/home/u/notes.txt");
    h.loaded.exists = true;
    h.loaded.device = 2049;
    h.loaded.inode = 1234567;
    h.loaded.size = 42;
    // A time with digits down to the nanosecond, far beyond 32 bits, so that a field stored too
    // narrow or rounded to seconds wouldn't read back the same.
    h.loaded.mtime_ns = 1700000000123456789LL;
    std::string bytes = jf::encode_header(h);
    jf::replay_result r = jf::read_header(bytes.data(), bytes.size());
    ASSERT_EQ(r.status, replay_status::ok);
    EXPECT_EQ(r.header.pid, h.pid);
    EXPECT_EQ(r.header.start_ticks, h.start_ticks);
    EXPECT_EQ(r.header.boot_id, h.boot_id);
    EXPECT_EQ(r.header.path, h.path);
    EXPECT_TRUE(same_file_state(r.header.loaded, h.loaded));
    // good_size is where the header ends and the first record begins. expectRecoveredSaveAsSaved()
    // relies on this to cut the records off and put another header before them.
    EXPECT_EQ(r.good_size, bytes.size());
}

TEST(JournalFormat, AKeystrokeIsASmallRecord) {
    // The arguments are the chunk, the place in it, how many bytes go, the bytes that come with
    // their length, and the selection afterwards. Here one byte is put in at 12000 of chunk 3 and
    // the caret ends up after it, at 12001.
    std::string rec = jf::encode_edit(3, 12000, 0, "x", 1, 12001, 12001);
    EXPECT_LT(rec.size(), 30u);
}

TEST(JournalFormat, ReplayGivesTheTextAfterEveryRecord) {
    journal_text a = single("hello", 5);
    std::string bytes = jf::encode_header(own_header("")) + jf::encode_snapshot(a);
    // Each edit applies to the text the record before it left. "hello" with 6 bytes put in at 5 is
    // "hello world"; then 1 byte goes at 0 and "J" comes, which gives "Jello world" with the caret
    // at 1.
    bytes += jf::encode_edit(0, 5, 0, " world", 6, 11, 11);
    bytes += jf::encode_edit(0, 0, 1, "J", 1, 1, 1);
    jf::replay_result r = replay(bytes);
    ASSERT_EQ(r.status, replay_status::ok);
    // The snapshot and the two edits count as records, the header doesn't.
    EXPECT_EQ(r.records, 3u);
    EXPECT_FALSE(r.torn);
    EXPECT_EQ(r.text.joined(), "Jello world");
    EXPECT_EQ(r.text.sel_start, 1);
    EXPECT_FALSE(r.text.chunked);
}

TEST(JournalFormat, TableRecordsNameTheUnchangedChunks) {
    journal_text before = table({"aa\r\n", "bb\r\n", "cc\r\n"});
    // The middle chunk split in two, the last one changed: the first stays a reference.
    journal_text after = table({"aa\r\n", "b", "b\r\n", "CC\r\n"}, 2);
    // A reference stands for a chunk of the table before it, so such a record can only be replayed
    // after the one that gave that table. A snapshot needs nothing before it, but has to carry all
    // the bytes.
    std::string with_refs = jf::encode_table(before, after);
    std::string whole = jf::encode_snapshot(after);
    EXPECT_LT(with_refs.size(), whole.size());
    std::string bytes = jf::encode_header(own_header("/f")) + jf::encode_snapshot(before) + with_refs;
    jf::replay_result r = replay(bytes);
    ASSERT_EQ(r.status, replay_status::ok);
    EXPECT_EQ(r.text.chunks, after.chunks);
    // The line counts must come back for the chunks that were only referred to as well: {1, 0, 1,
    // 1} here.
    EXPECT_EQ(r.text.lines, after.lines);
    EXPECT_EQ(r.text.current, 2);
    EXPECT_TRUE(r.text.chunked);
    // A removal: every chunk left is a reference.
    journal_text removed = table({"aa\r\n", "cc\r\n"});
    std::string rec = jf::encode_table(before, removed);
    // "cc" moves from index 2 to index 1 and is still a reference, so the record holds no text and
    // stays small however long the chunks are.
    EXPECT_LT(rec.size(), 30u);
    r = replay(jf::encode_header(own_header("/f")) + jf::encode_snapshot(before) + rec);
    ASSERT_EQ(r.status, replay_status::ok);
    EXPECT_EQ(r.text.chunks, removed.chunks);
}

// A table holds as many chunks as its text needs: so does its journal.
TEST(JournalFormat, ATextOfMoreThan99ChunksReplays) {
    std::vector<std::string> many;
    for (int i = 0; i < 150; ++i) many.push_back("line " + std::to_string(i) + "\r\n");
    journal_text before = table(many, 149);
    std::vector<std::string> edited = many;
    edited[149] = "last\r\n";
    journal_text after = table(edited, 149);
    jf::replay_result r = replay(jf::encode_header(own_header("/f")) + jf::encode_snapshot(before) +
                                 jf::encode_table(before, after));
    ASSERT_EQ(r.status, replay_status::ok);
    EXPECT_EQ(r.text.chunks, edited);
    EXPECT_EQ(r.text.current, 149);
}

namespace {

// The chunks of a loaded file, as a table loaded from it has them: for a journal that names them.
struct loaded_file : journal_source {
    journal_text text;  // every chunk's bytes, line count and origin
    size_t at(long long offset) const {
        size_t k = 0;
        while (k < text.chunks.size() && text.origins[k].offset < offset) ++k;
        return k;
    }
    bool expand(long long offset, long long length, int count, journal_text& out) override {
        long long end = offset;
        for (size_t k = at(offset); count > 0; ++k, --count) {
            if (k >= text.chunks.size() || text.origins[k].offset != end) return false;
            end += text.origins[k].length;
            out.chunks.emplace_back();
            out.lines.push_back(text.lines[k]);
            out.origins.push_back(text.origins[k]);
        }
        return end == offset + length;
    }
    bool bytes(const chunk_origin& o, std::string& out) override {
        const size_t k = at(o.offset);
        if (k >= text.chunks.size() || text.origins[k].offset != o.offset) return false;
        out = text.chunks[k];
        return true;
    }
};

// A file of n chunks "chunk K\r\n", loaded: each chunk named by its range.
loaded_file file_of(int n) {
    std::vector<std::string> chunks;
    for (int i = 0; i < n; ++i) chunks.push_back("chunk " + std::to_string(i) + "\r\n");
    loaded_file f;
    f.text = table(chunks);
    f.text.chunk_size = 100;
    long long offset = 0;
    for (const std::string& c : chunks) {
        chunk_origin o;
        o.offset = offset;
        o.length = static_cast<long long>(c.size());
        f.text.origins.push_back(o);
        offset += o.length;
    }
    return f;
}

// The text as the journal's writer holds it: the named chunks' bytes not held.
journal_text names_of(journal_text t) {
    for (size_t i = 0; i < t.chunks.size(); ++i)
        if (t.named(i)) t.chunks[i].clear();
    return t;
}

// Named chunks with their bytes read from the file.
std::string joined_on(loaded_file& f, journal_text t) {
    for (size_t i = 0; i < t.chunks.size(); ++i)
        if (t.named(i)) {
            EXPECT_TRUE(f.bytes(t.origins[i], t.chunks[i])) << i;
        }
    return t.joined();
}

}  // namespace

// A loaded text with one changed chunk: a snapshot of two runs of the file and the chunk, whatever
// the file's size; replayed on the file, every named chunk gets its place in it, and an edit of one
// its bytes. Without the file the chunks the journal holds are there, the named ones stay named and
// the edit of one is left out.
TEST(JournalFormat, UnchangedChunksAreNamedRunsOfTheLoadedFile) {
    loaded_file file = file_of(1000);
    journal_text t = names_of(file.text);
    t.chunks[500] = "changed\r\n";
    t.origins[500] = chunk_origin();
    std::string snap = jf::encode_snapshot(t);
    EXPECT_LT(snap.size(), 64u);
    std::string bytes = jf::encode_header(own_header("/f")) + snap + jf::encode_edit(0, 0, 0, "x", 1, 1, 1);
    jf::replay_result r = jf::replay(bytes.data(), bytes.size(), &file);
    ASSERT_EQ(r.status, replay_status::ok);
    EXPECT_EQ(r.records, 2u);
    ASSERT_EQ(r.text.chunks.size(), 1000u);
    EXPECT_FALSE(r.text.named(0));
    EXPECT_EQ(r.text.chunks[0], "xchunk 0\r\n");
    EXPECT_EQ(r.text.chunks[500], "changed\r\n");
    EXPECT_EQ(r.text.lines, file.text.lines);
    for (size_t i : {1u, 499u, 501u, 999u}) {
        ASSERT_TRUE(r.text.named(i)) << i;
        EXPECT_EQ(r.text.origins[i].offset, file.text.origins[i].offset) << i;
        EXPECT_EQ(r.text.origins[i].length, file.text.origins[i].length) << i;
    }
    std::string expected = file.text.joined();
    expected.insert(0, "x");
    expected.replace(expected.find("chunk 500\r\n"), 11, "changed\r\n");
    EXPECT_EQ(joined_on(file, r.text), expected);

    jf::replay_result alone = replay(bytes);
    ASSERT_EQ(alone.status, replay_status::ok);
    EXPECT_EQ(alone.records, 2u);
    EXPECT_TRUE(alone.edits_lost);
    ASSERT_EQ(alone.text.chunks.size(), 1000u);
    EXPECT_TRUE(alone.text.named(0));
    EXPECT_EQ(alone.text.chunks[500], "changed\r\n");
    EXPECT_EQ(alone.text.held_size(), 9);
}

// A table record gives a run of the chunks before as one entry: removing one chunk of a thousand, or
// giving the bytes of one, costs a few bytes beside them, not a few for each chunk.
TEST(JournalFormat, TableRecordsGiveRunsOfTheChunksBefore) {
    loaded_file file = file_of(1000);
    const journal_text before = names_of(file.text);
    journal_text removed = before;
    removed.chunks.erase(removed.chunks.begin() + 10);
    removed.lines.erase(removed.lines.begin() + 10);
    removed.origins.erase(removed.origins.begin() + 10);
    journal_text edited = before;
    edited.chunks[700] = "seven hundred\r\n";
    edited.origins[700] = chunk_origin();
    const std::string head = jf::encode_header(own_header("/f")) + jf::encode_snapshot(before);
    for (const journal_text* after : {&removed, &edited}) {
        std::string rec = jf::encode_table(before, *after);
        EXPECT_LT(rec.size(), 64u + after->held_size());
        jf::replay_result r = jf::replay((head + rec).data(), head.size() + rec.size(), &file);
        ASSERT_EQ(r.status, replay_status::ok);
        EXPECT_EQ(r.records, 2u);
        ASSERT_EQ(r.text.chunks.size(), after->chunks.size());
        EXPECT_EQ(r.text.lines, after->lines);
        for (size_t i = 0; i < after->chunks.size(); ++i) {
            ASSERT_EQ(r.text.named(i), after->named(i)) << i;
            if (after->named(i))
                EXPECT_EQ(r.text.origins[i].offset, after->origins[i].offset) << i;
            else
                EXPECT_EQ(r.text.chunks[i], after->chunks[i]) << i;
        }
    }
}

std::string flipped(std::string bytes, std::size_t at);

// Records that name what the file does not have, or that are damaged, stop the replay as damage
// does: the records before them are the text, or there is none.
TEST(JournalFormat, DamagedNamedRecordsAreRefusedAsDamage) {
    loaded_file file = file_of(20);
    const std::string header = jf::encode_header(own_header("/f"));
    const std::string snap = jf::encode_snapshot(names_of(file.text));
    auto naming = [&](long long offset, long long length) {
        journal_text t = names_of(file.text);
        t.origins[3].offset = offset;
        t.origins[3].length = length;
        for (size_t i = 4; i < t.chunks.size(); ++i) t.origins[i] = chunk_origin();
        return jf::encode_snapshot(t);
    };
    const std::string edit = jf::encode_edit(2, 0, 0, "a", 1, 1, 1);
    struct Case {
        const char* name;
        std::string bytes;
        replay_status status;
        size_t records;
        bool unread;
    } cases[] = {
        {"a run that starts inside a chunk", header + snap + naming(30, 9) + edit, replay_status::ok, 1,
         true},
        {"a run longer than its chunks", header + snap + naming(file.text.origins[3].offset, 90) + edit,
         replay_status::ok, 1, true},
        {"a run past the file's end", header + snap + naming(100000, 9), replay_status::ok, 1, true},
        {"an edit past a named chunk's bytes", header + snap + jf::encode_edit(2, 5, 40, "", 0, 0, 0) + edit,
         replay_status::ok, 1, true},
        {"a named snapshot with a flipped bit", header + flipped(snap, 12) + edit, replay_status::damaged, 0,
         true},
        {"a run as the first record, of nothing", header + naming(30, 9) + edit, replay_status::damaged, 0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jf::replay_result r = jf::replay(c.bytes.data(), c.bytes.size(), &file);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.records, c.records);
        EXPECT_EQ(r.unread, c.unread);
    }
}

// A journal of the format before names (version 1: table records of bytes and references, without
// the table's line-end kind and chunk size) is replayed as it was written.
TEST(JournalFormat, AVersion1JournalIsReplayed) {
    auto var = [](std::string& out, unsigned long long v) {
        while (v >= 0x80) {
            out.push_back(static_cast<char>((v & 0x7F) | 0x80));
            v >>= 7;
        }
        out.push_back(static_cast<char>(v));
    };
    auto u32 = [](std::string& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto record = [&](std::uint8_t type, const std::string& payload) {
        std::string r;
        u32(r, static_cast<std::uint32_t>(payload.size()));
        r.push_back(static_cast<char>(type));
        r += payload;
        u32(r, jf::crc32(r.data(), r.size()));
        return r;
    };
    std::string header = jf::encode_header(own_header("/f"));
    header[8] = 1;
    header.resize(header.size() - 4);
    u32(header, jf::crc32(header.data(), header.size()));
    // chunked, 2 chunks, current 1, selection 3-3, line ends, encoding; then the chunks
    std::string snap;
    for (unsigned v : {1u, 2u, 1u, 3u, 3u, 0u, 0u}) var(snap, v);
    for (const char* c : {"one\r\n", "two\r\n"}) {
        var(snap, 1);
        var(snap, 1);
        var(snap, 5);
        snap += c;
    }
    std::string refs;
    for (unsigned v : {1u, 2u, 0u, 0u, 0u, 0u, 0u, 0u, 1u, 1u}) var(refs, v);  // the second, then the first
    var(refs, 0);
    var(refs, 0);
    var(refs, 1);
    std::string bytes = header + record(jf::kTableRecord, snap) +
                        record(jf::kEditRecord, std::string("\x01\x00\x00\x01X\x01\x01", 7)) +
                        record(jf::kTableRecord, refs);
    jf::replay_result r = replay(bytes);
    ASSERT_EQ(r.status, replay_status::ok);
    EXPECT_EQ(r.version, 1u);
    EXPECT_EQ(r.records, 3u);
    EXPECT_EQ(r.text.chunks, (std::vector<std::string>{"Xtwo\r\n", "one\r\n"}));
    EXPECT_FALSE(r.text.any_named());
}

// The last record cut at every byte: the text as the record before it left it.
TEST(JournalFormat, ATornLastRecordIsLeftOutAtEveryCut) {
    std::string head = jf::encode_header(own_header("")) + jf::encode_snapshot(single("abc", 3)) +
                       jf::encode_edit(0, 3, 0, "d", 1, 4, 4);
    // Takes the "ab" of "abcd" away and puts "XYZ" in its place. A cut record that was applied in
    // part would therefore show in the text or in the caret.
    std::string last = jf::encode_edit(0, 0, 2, "XYZ", 3, 3, 3);
    for (size_t cut = 0; cut < last.size(); ++cut) {
        SCOPED_TRACE("cut after byte " + std::to_string(cut));
        jf::replay_result r = replay(head + last.substr(0, cut));
        ASSERT_EQ(r.status, replay_status::ok);
        EXPECT_EQ(r.text.joined(), "abcd");
        EXPECT_EQ(r.text.sel_start, 4);
        // With cut at 0 the journal ends exactly after a whole record, and that is not torn. One
        // byte more and it is.
        EXPECT_EQ(r.torn, cut > 0);
        // The good part ends after the last whole record, whatever follows it.
        EXPECT_EQ(r.good_size, head.size());
    }
    // Zeros where the record would be (the file grown, its data never written) are a torn tail.
    jf::replay_result r = replay(head + std::string(40, '\0'));
    EXPECT_EQ(r.status, replay_status::ok);
    EXPECT_EQ(r.text.joined(), "abcd");
    // The whole record is replayed.
    r = replay(head + last);
    EXPECT_EQ(r.text.joined(), "XYZcd");
}

// A whole journal file as bytes and the status replaying it must give. The name becomes part of
// the test's name, so it may hold only letters, digits and underscores, and must differ from the
// others.
struct BadCase {
    const char* name;
    std::string bytes;
    replay_status status;
};

// bytes with one bit of byte at flipped.
std::string flipped(std::string bytes, std::size_t at) {
    bytes[at] ^= 0x01;
    return bytes;
}

std::vector<BadCase> bad_cases() {
    const std::string header = jf::encode_header(own_header("/f"));
    const std::string snap = jf::encode_snapshot(single("text"));
    const std::string edit = jf::encode_edit(0, 0, 0, "a", 1, 1, 1);
    std::string flipped_header = header;
    flipped_header[20] ^= 0x40;
    std::string other_version = header;
    other_version[8] = static_cast<char>(jf::kVersion + 1);
    std::vector<BadCase> v = {
        {"not_a_journal", "hello, world, this is not a journal", replay_status::bad_header},
        {"empty_file", "", replay_status::bad_header},
        {"header_cut_short", header.substr(0, header.size() - 3), replay_status::bad_header},
        {"header_checksum", flipped_header + snap, replay_status::bad_header},
        {"other_version", other_version + snap, replay_status::other_version},
        {"header_only", header, replay_status::incomplete},
        {"first_record_torn", header + snap.substr(0, snap.size() - 1), replay_status::incomplete},
        {"edit_before_any_text", header + edit + snap, replay_status::damaged},
        {"damaged_only_record_with_more_after", header + flipped(snap, 7) + edit, replay_status::damaged},
        {"chunk_larger_than_the_control", header + jf::encode_snapshot(table({std::string(40000, 'x')})),
         replay_status::too_big},
    };
    return v;
}

class JournalBad : public ::testing::TestWithParam<BadCase> {};

// Damage after the first whole text: the records before it are replayed, the replay stops there
// and says that part of the changes could not be read; a torn last write is left out silently.
struct DamageCase {
    const char* name;
    std::string bytes;
    std::string text;  // as replayed
    bool unread;
    std::size_t records;
};

std::vector<DamageCase> damage_cases() {
    const std::string header = jf::encode_header(own_header("/f"));
    const std::string snap = jf::encode_snapshot(single("text"));
    const std::string a = jf::encode_edit(0, 0, 0, "a", 1, 1, 1);
    const std::string b = jf::encode_edit(0, 0, 0, "b", 1, 1, 1);
    std::string length_bit = a;
    length_bit[0] ^= 0x04;  // one bit of the length field: the record seems longer than it is
    std::string high_length_bit = a;
    high_length_bit[3] ^= 0x10;
    return {
        {"whole_journal", header + snap + a + b, "batext", false, 3},
        {"torn_last_record", header + snap + a + b.substr(0, b.size() - 2), "atext", false, 2},
        {"zeros_after_the_last_record", header + snap + a + std::string(64, '\0'), "atext", false, 2},
        {"payload_bit_with_records_after", header + snap + flipped(a, 6) + b, "text", true, 1},
        {"length_bit_with_records_after", header + snap + length_bit + b + a, "text", true, 1},
        {"high_length_bit_with_records_after", header + snap + high_length_bit + b, "text", true, 1},
        {"garbage_appended", header + snap + a + "garbage that is no record at all, and more of it", "atext",
         true, 2},
        {"edit_past_the_chunk", header + snap + jf::encode_edit(0, 3, 5, "", 0, 0, 0), "text", true, 1},
        {"edit_of_a_missing_chunk", header + snap + jf::encode_edit(1, 0, 0, "a", 1, 0, 0), "text", true, 1},
    };
}

class JournalDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(JournalDamage, WholeRecordsBeforeItAreRecovered) {
    const DamageCase& c = GetParam();
    jf::replay_result r = replay(c.bytes);
    ASSERT_EQ(r.status, replay_status::ok);
    EXPECT_EQ(r.text.joined(), c.text);
    EXPECT_EQ(r.unread, c.unread);
    EXPECT_EQ(r.records, c.records);
}

INSTANTIATE_TEST_SUITE_P(Journals, JournalDamage, ::testing::ValuesIn(damage_cases()),
                         [](const ::testing::TestParamInfo<DamageCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_P(JournalBad, IsRefusedWithItsReason) {
    const BadCase& c = GetParam();
    jf::replay_result r = replay(c.bytes);
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Journals, JournalBad, ::testing::ValuesIn(bad_cases()),
                         [](const ::testing::TestParamInfo<BadCase>& i) {
                             return std::string(i.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// When the journal goes to the disk

// The flusher's syncs for changes at the given milliseconds: it looks at the schedule when a
// change wakes it and when the time it was given comes; a sync takes no time.
std::vector<long> syncs_for(const std::vector<long>& changes) {
    using C = sync_schedule::clock;
    // Times are plain milliseconds from the clock's zero point, so the result doesn't depend on
    // when or how fast the test runs.
    auto at = [](long ms) { return C::time_point{} + std::chrono::milliseconds(ms); };
    auto ms_of = [](C::time_point t) {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(t - C::time_point{}).count());
    };
    sync_schedule s;
    std::vector<long> syncs;
    // The largest time means that there is nothing to wait for. due() puts the time of the next
    // look here each time it is asked.
    C::time_point next = C::time_point::max();
    auto look = [&](C::time_point now) {
        while (s.due(now, &next)) syncs.push_back(ms_of(now));
    };
    // The times that come before a change, or together with it, are dealt with first, so the
    // schedule sees its events in the order a waiting thread would. changed() says whether the
    // change has to wake the flusher now. After the last change the waiting goes on until no time
    // is left.
    for (long t : changes) {
        while (next <= at(t)) look(next);
        if (s.changed(at(t))) look(at(t));
    }
    while (next != C::time_point::max()) look(next);
    return syncs;
}

// The last value is included when the steps land on it: every(5000, 100, 5500) gives six values.
std::vector<long> every(long from, long step, long to) {
    std::vector<long> v;
    for (long t = from; t <= to; t += step) v.push_back(t);
    return v;
}

// A change is synced 3 ms after it if the last sync is then at least a second old. Otherwise it
// waits, at most until a second after the first change not yet synced. Typing every 300 ms: after
// 5003 the change at 5300 sets the limit 6300, but the one at 6200 may go at 6203, which takes the
// earlier ones along. The change at 7700 has none after it and goes at 8700.
TEST(JournalSync, JustAfterAChangeOnceASecondHasPassedElseASecondAfterIt) {
    struct Case {
        const char* what;
        std::vector<long> changes, syncs;
    } cases[] = {
        {"a first change", {5000}, {5003}},
        {"a second change within the second", {5000, 5300}, {5003, 6300}},
        {"typing every 100 ms", every(5000, 100, 7900), {5003, 6003, 7003, 8100}},
        {"typing every 300 ms", every(5000, 300, 7700), {5003, 6203, 7403, 8700}},
        {"typing every 100 ms, then a pause", every(5000, 100, 5500), {5003, 6100}},
    };
    for (const Case& c : cases) EXPECT_EQ(syncs_for(c.changes), c.syncs) << c.what;
}

TEST(JournalSync, NeverTwiceInASecondAndNoChangeWaitsLonger) {
    // A fixed seed: the generator's numbers are laid down by the C++ standard, so a failure comes
    // back on each run.
    std::mt19937 random(7);
    std::vector<long> changes;
    long t = 1000;
    for (int i = 0; i < 5000; ++i) {
        // Gaps well inside a second, just around it and well beyond it, since the rule turns on
        // whether a full second has passed.
        const long gaps[] = {1, 20, 150, 700, 999, 1000, 1001, 2500};
        t += gaps[random() % 8];
        changes.push_back(t);
    }
    std::vector<long> syncs = syncs_for(changes);
    ASSERT_FALSE(syncs.empty());
    for (size_t i = 1; i < syncs.size(); ++i) ASSERT_GE(syncs[i] - syncs[i - 1], 1000) << "at " << syncs[i];
    for (long c : changes) {
        // The syncs are in ascending order, so this finds the first one at or after the change.
        // That one must come within a second.
        auto first = std::lower_bound(syncs.begin(), syncs.end(), c);
        ASSERT_TRUE(first != syncs.end() && *first - c <= 1000) << "the change at " << c;
    }
}

// ---------------------------------------------------------------------------------------------
// The writer's process

TEST(JournalWriter, ThisProcessIsAlive) { EXPECT_TRUE(journal_folder::writer_alive(own_header(""))); }

TEST(JournalWriter, AnEndedProcessIsNot) {
    journal_header h = own_header("");
    h.pid = ended_pid();
    h.start_ticks = 0;
    EXPECT_FALSE(journal_folder::writer_alive(h));
}

TEST(JournalWriter, AReusedProcessIdIsAnotherProcess) {
    journal_header h = own_header("");
    // Same process id and same boot, but a start one tick later: the id alone must not be taken as
    // proof that the writer still runs.
    h.start_ticks += 1;
    EXPECT_FALSE(journal_folder::writer_alive(h));
}

TEST(JournalWriter, AProcessOfAnotherBootIsNot) {
    journal_header h = own_header("");
    // The id and the start time still fit this live process, so only the boot can make the answer
    // no. Start ticks count from the boot, and after a restart both could fit a stranger.
    h.boot_id = "00000000-0000-0000-0000-000000000000";
    EXPECT_FALSE(journal_folder::writer_alive(h));
}

TEST(JournalWriter, AnotherRunningProcessIs) {
    running_child child;
    journal_header h = own_header("");
    h.pid = static_cast<unsigned long>(child.pid);
    h.start_ticks = start_ticks_of(child.pid);
    EXPECT_TRUE(journal_folder::writer_alive(h));
}

// ---------------------------------------------------------------------------------------------
// The journal of the editor

namespace {

class Journal : public EditorFixture {
protected:
    // Keys as typed in the program: the journal is checked after each one.
    // Each key and menu command, then the checks the main window makes after every input event.
    void typeChecked(const std::string& k) {
        for (unsigned char c : k) {
            typeChar(c, c >= 'A' && c <= 'Z');
            afterEvent();
        }
    }
    void menuChecked(int id) {
        menu(id);
        afterEvent();
    }
    void afterEvent() {
        ed->journal->check();
        if (ed->insert_mode == MODE_COMMAND) ed->history_record();
    }
    std::string journalFile() { return ed->journal->file(); }
    // The journal replayed, the chunks it names read from the file they name.
    jf::replay_result replayed() {
        std::string bytes;
        EXPECT_TRUE(journal_folder::read_owned(journalFile(), bytes)) << journalFile();
        jf::replay_result r = jf::replay(bytes.data(), bytes.size());
        if (r.status == replay_status::ok && r.text.any_named()) {
            EXPECT_TRUE(replay_on_file(ed, bytes, r.header.path.c_str(), r, true));
        }
        return r;
    }
    // What a save writes now.
    std::string savedBytes(const std::string& name) {
        std::string path = tempPath(name);
        std::vector<char> n(path.begin(), path.end());
        n.push_back(0);
        EXPECT_EQ(ed->save_file(n.data(), 1), 1);
        return read_all(path);
    }
    std::string stateDir() { return dir + "/state/oxe/journal"; }
    // A journal of a text written by a process that has ended.
    std::string deadJournal(const std::string& path, const journal_text& t,
                            const file_identity& loaded = {}) {
        journal_header h = own_header(path);
        h.pid = ended_pid();
        h.start_ticks = 0;
        h.loaded = loaded;
        mkdir((dir + "/state").c_str(), 0700);
        mkdir((dir + "/state/oxe").c_str(), 0700);
        mkdir(stateDir().c_str(), 0700);
        std::string created;
        std::string reason;
        int fd = journal_folder::create(stateDir(), path, created, reason);
        EXPECT_GE(fd, 0) << reason;
        std::string bytes = jf::encode_header(h) + jf::encode_snapshot(t);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        return created;
    }
    // This run's journal as a run that ended would have left it.
    std::string orphanOfJournal() {
        std::string bytes;
        EXPECT_TRUE(journal_folder::read_owned(journalFile(), bytes));
        jf::replay_result head = jf::read_header(bytes.data(), bytes.size());
        EXPECT_EQ(head.status, replay_status::ok);
        head.header.pid = ended_pid();
        head.header.start_ticks = 0;
        return jf::encode_header(head.header) + bytes.substr(head.good_size);
    }
    // Puts an ended run's journal (orphan) in the folder; its path.
    std::string plant(const std::string& orphan) {
        jf::replay_result head = jf::read_header(orphan.data(), orphan.size());
        std::string file, reason;
        int fd = journal_folder::create(stateDir(), head.header.path, file, reason);
        EXPECT_GE(fd, 0) << reason;
        EXPECT_EQ(write(fd, orphan.data(), orphan.size()), static_cast<ssize_t>(orphan.size()));
        close(fd);
        return file;
    }
    // Replaying the journal gives the bytes a save writes: the journal, as a run that ended would
    // have left it, recovered into the editor (for name, or an unnamed text) and saved again.
    void expectRecoveredSaveAsSaved(const std::string& name) {
        std::string orphan = orphanOfJournal();
        std::string expected = savedBytes("expected.out");
        ed->journal->check();
        ASSERT_EQ(journalFile(), "");  // saved: gone
        plant(orphan);
        size_t boxes = ui->boxes.size();
        ui->answer(IDYES);
        if (name.empty())
            offer_unnamed_recovery(ed);
        else
            openFile(name);
        ASSERT_EQ(ui->boxes.size(), boxes + 1);
        EXPECT_EQ(ui->boxes[boxes].title, "Recovery");
        EXPECT_TRUE(ed->IsModified() || ed->chunks_changed());
        EXPECT_EQ(savedBytes("recovered.out"), expected);
    }
    // A file loaded into chunks of about chunk_size bytes.
    void load(const std::string& path, int chunk_size) {
        TMessage ro;
        ro.Receiver = ed->HWindow;
        ro.Message = EM_SETREADONLY;
        ro.WParam = 0;
        std::vector<char> n(path.begin(), path.end());
        n.push_back(0);
        std::string display = path.substr(path.rfind('/') + 1);
        std::vector<char> d(display.begin(), display.end());
        d.push_back(0);
        ASSERT_EQ(ed->do_load(0, 1, n.data(), d.data(), chunk_size, ro), 1);
    }
    void toChunk(int c) {
        ui->input(std::to_string(c));
        ed->dialog_chunk();
        ed->journal->check();
        ASSERT_EQ(ed->current_chunk(), c);
    }
    // Lines of a few MB with the line end given.
    static std::string manyLines(const char* eol) {
        std::string s;
        for (int i = 0; s.size() < 3000000; ++i)
            s += "line " + std::to_string(i) + " of a file of several megabytes, in many chunks" + eol;
        return s;
    }
    // Lines of several lengths in chunks 1 to 6 (a tab in chunk tab): chunks of lengths a load
    // would not cut.
    void lengthenFirstChunks(int tab = -1) {
        for (int c = 1; c <= 6; ++c) {
            toChunk(c);
            typeChecked("O" + std::string(static_cast<size_t>(c * 13), 'a') + (c == tab ? "\t" : "") +
                        "\x1b");
        }
    }
    void SetUp() override {
        EditorFixture::SetUp();
        journal_test::reset_warning();
    }
};

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// What another program does to a file after the run that journalled it ended.
struct FileChange {
    const char* name;
    void (*change)(const std::string& path);
};
const FileChange kFileChanges[] = {
    {"appended to",
     [](const std::string& p) {
         std::ofstream out(p, std::ios::binary | std::ios::app);
         out << "one more line\n";
     }},
    {"truncated", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 1000000), 0); }},
    {"written over in place",
     [](const std::string& p) {
         std::fstream out(p, std::ios::binary | std::ios::in | std::ios::out);
         out.seekp(1000000);
         out << "WRITTEN OVER";
     }},
    // Even with the same bytes.
    {"replaced by a rename",
     [](const std::string& p) {
         write_all(p + ".new", read_all(p));
         ASSERT_EQ(rename((p + ".new").c_str(), p.c_str()), 0);
     }},
};

}  // namespace

TEST_F(Journal, NoJournalWhileNothingIsUnsaved) {
    // Motions only: the caret moves but the text stays unchanged.
    typeChecked("jjkl");
    EXPECT_EQ(journalFile(), "");
}

TEST_F(Journal, TypingUndoAndRepeatReplayAsASaveWritesThem) {
    typeChecked("ihello world\rsecond line\x1b");
    ASSERT_NE(journalFile(), "");
    typeChecked("0dw");
    typeChecked("u");
    typeChecked("k.");
    typeChecked("A and more\x1bj.");
    jf::replay_result r = replayed();
    ASSERT_EQ(r.status, replay_status::ok);
    EXPECT_FALSE(r.torn);
    int s, e;
    ed->GetSelection(s, e);
    EXPECT_EQ(r.text.sel_end, e);
    EXPECT_EQ(r.text.joined(), text());
    // The text was typed without a file, so it has to come back through the offer for unnamed
    // texts.
    expectRecoveredSaveAsSaved("");
    EXPECT_EQ(caret(), e);
}

// Edits at the start, inside and at the end of a long text: the record of each names the right
// bytes, however much the old and new text share on either side.
TEST_F(Journal, EditsAnywhereInALongTextReplayAsTheText) {
    std::string lines;
    unsigned seed = 7;
    // Forty lines of 66 characters and \r\n, 2720 bytes. Every eleventh character is a space,
    // which makes six words of ten letters a line. The letters come from a fixed sequence, so the
    // text is the same in each run, and bytes put in the wrong place are unlikely to match by
    // chance.
    for (int i = 0; i < 40; ++i) {
        for (int k = 0; k < 66; ++k) {
            seed = seed * 1103515245u + 12345u;
            lines += static_cast<char>(k % 11 == 10 ? ' ' : 'a' + (seed >> 16) % 26);
        }
        lines += "\r\n";
    }
    openFile(writeFile("long.txt", lines));
    // Each entry is typed on top of the result of those before it. Pasting a copy of a line and
    // undoing that are among them: there the new and the old text have long stretches in common.
    const char* const keys[] = {"ix\x1b",      "x",    "20jiab\x1b", "10lx", "Gdd",
                                "GA tail\x1b", "ggdd", "5jyyP",      "u"};
    for (const char* k : keys) {
        typeChecked(k);
        jf::replay_result r = replayed();
        ASSERT_EQ(r.status, replay_status::ok) << k;
        EXPECT_EQ(r.text.joined(), text()) << "after " << k;
    }
}

// Moves between chunks without an edit write nothing, and an edit after one is an edit record; the
// edits between them, wherever they are made, replay as the text.
TEST_F(Journal, EditsBetweenMovesAcrossChunksReplayAsTheText) {
    std::string big;
    for (int i = 0; i < 900; ++i)
        big += "line " + std::to_string(i) + " of a text held in several chunks\r\n";
    std::string path = writeFile("moves.txt", big);
    openFile(path);
    ASSERT_GE(ed->chunks->count, 3);
    typeChecked("ifirst \x1b");
    auto whole = [&] {
        std::string t;
        for (int i = 0; i < ed->chunks->count; ++i)
            t += i == ed->current_chunk() ? text() : chunk_text(*ed->chunks, i);
        return t;
    };
    const struct {
        int menu;  // a move, or 0 for the keys
        const char* keys;
        // 0: nothing written; 1: edit records; 2: the first edit of a chunk the journal names, its
        // bytes once with the edit records; -1: a move that stores an edited chunk back
        int writes;
    } steps[] = {{CM_NEXT_CHUNK, "", -1},
                 {CM_NEXT_CHUNK, "", 0},
                 {0, "ithird \x1b", 2},
                 {0, "imore \x1b", 1},
                 {CM_PREV_CHUNK, "", -1},
                 {0, "G", 0},
                 {CM_PREV_CHUNK, "", 0},
                 {0, "G", 0},
                 {0, "kiend \x1b", 1},
                 {0, "1G", -1},
                 {0, "x", 1},
                 {CM_NEXT_CHUNK, "", -1},
                 {0, "G", 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.menu ? "menu " + std::to_string(step.menu) : std::string(step.keys));
        const long long before = ed->journal->bytes_written();
        const long long in_view = static_cast<long long>(text().size());
        if (step.menu)
            menuChecked(step.menu);
        else
            typeChecked(step.keys);
        const long long written = ed->journal->bytes_written() - before;
        if (step.writes == 0) {
            EXPECT_EQ(written, 0);
        }
        // Edit records of tens of bytes, not the chunk again: the move made no copy to compare.
        if (step.writes == 1) {
            EXPECT_GT(written, 0);
            EXPECT_LT(written, 1000);
        }
        if (step.writes == 2) {
            EXPECT_GT(written, in_view);
            EXPECT_LT(written, in_view + 1000);
        }
        jf::replay_result r = replayed();
        ASSERT_EQ(r.status, replay_status::ok);
        EXPECT_EQ(r.text.joined(), whole());
    }
    expectRecoveredSaveAsSaved(path);
}

TEST_F(Journal, AKeystrokeAppendsTensOfBytes) {
    // The first change makes the journal and writes the text it starts from. Measuring after it
    // leaves just the ten keystrokes.
    typeChecked("ia");
    long long before = ed->journal->bytes_written();
    typeChecked("bcdefghijk");
    long long per_key = (ed->journal->bytes_written() - before) / 10;
    EXPECT_GT(per_key, 0);
    EXPECT_LT(per_key, 40);
}

TEST_F(Journal, ChunksSplitAndReplacedAllReplayAsASaveWritesThem) {
    std::string big;
    for (int i = 0; i < 500; ++i) big += "line " + std::to_string(i) + " with the word common in it\r\n";
    std::string path = writeFile("big.txt", big);
    openFile(path);
    ASSERT_TRUE(ed->is_split());
    typeChecked("ifirst \x1b");
    ASSERT_NE(journalFile(), "");
    menuChecked(CM_NEXT_CHUNK);
    typeChecked("isecond \x1b");
    menuChecked(CM_SPLIT_CHUNK);
    typeChecked("ithird \x1b");
    menuChecked(CM_PREV_CHUNK);
    typeChecked("x");
    // Replace all, across the chunks, without confirmation.
    HWND d = openReplaceAll("common", "frequent");
    ASSERT_NE(d, nullptr);
    beginReplace(d);
    PumpMessages();
    for (auto& b : ui->boxes) ADD_FAILURE() << b.title << ": " << b.text;
    ed->journal->check();
    ClickDlgButton(d, ID_SR_CANCEL);
    PumpMessages();
    typeChecked("ilast \x1b");
    jf::replay_result r = replayed();
    ASSERT_EQ(r.status, replay_status::ok);
    EXPECT_TRUE(r.text.chunked);
    EXPECT_EQ(static_cast<int>(r.text.chunks.size()), ed->chunks->count);
    EXPECT_EQ(r.text.current, ed->current_chunk());
    EXPECT_EQ(r.text.joined().find("common"), std::string::npos);
    int chunk = ed->current_chunk();
    expectRecoveredSaveAsSaved(path);
    EXPECT_EQ(ed->current_chunk(), chunk);
}

TEST_F(Journal, AFileWithLfLineEndsIsRecoveredWithThem) {
    std::string path = writeFile("lf.txt", "one\ntwo\nthree\n");
    openFile(path);
    // Down to "two", "inserted " put before it, then down again and "three" deleted. The expected
    // file shows that the \n line ends come through the recovery.
    typeChecked("jiinserted \x1bjdd");
    expectRecoveredSaveAsSaved(path);
    EXPECT_EQ(read_all(tempPath("recovered.out")), "one\ninserted two\n");
}

TEST_F(Journal, RemovedWhenSavedAndWhenDiscarded) {
    typeChecked("ione\x1b");
    std::string first = journalFile();
    ASSERT_TRUE(exists(first));
    savedBytes("a.txt");
    // The save didn't go through typeChecked() or menuChecked(), and the journal is removed by a
    // check, not by the save itself.
    ed->journal->check();
    EXPECT_FALSE(exists(first));
    EXPECT_EQ(journalFile(), "");
    typeChecked("itwo\x1b");
    std::string second = journalFile();
    ASSERT_TRUE(exists(second));
    ui->answer(IDNO);  // not saved before the new text
    menuChecked(CM_NEW);
    EXPECT_FALSE(exists(second));
    typeChecked("ithree\x1b");
    std::string third = journalFile();
    ASSERT_TRUE(exists(third));
    delete app;  // a clean exit
    // No pointer to the deleted object may be left for the fixture's teardown.
    app = nullptr;
    EXPECT_FALSE(exists(third));
}

TEST_F(Journal, PrivateFileInAPrivateFolder) {
    typeChecked("isecret\x1b");
    struct stat st;
    ASSERT_EQ(stat(journalFile().c_str(), &st), 0);
    // The mask leaves just the permission bits: reading and writing for the owner, nothing for the
    // group and others. The folder has the search bit as well.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(stateDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Journal, AFolderThatCannotBeMadeWarnsOnceAndEditingGoesOn) {
    writeFile("blocker", "a file where a folder should be");
    // The folder's parent is a plain file, so making it fails for root too, whom mere permissions
    // wouldn't stop.
    setenv("XDG_STATE_HOME", (dir + "/blocker/state").c_str(), 1);
    typeChecked("iab\x1b");
    ASSERT_EQ(ui->boxes.size(), 1u);
    // Only the start is compared; the system's reason follows it. The single box shows that the
    // checks after the next keys stayed quiet.
    EXPECT_EQ(ui->boxes[0].text.rfind("Changes can't be journalled: ", 0), 0u) << ui->boxes[0].text;
    EXPECT_EQ(ui->boxes[0].title, "Warning");
    typeChecked("icd\x1b");
    ui->answer(IDNO);
    menuChecked(CM_NEW);
    typeChecked("ief\x1b");
    EXPECT_EQ(ui->boxes.size(), 2u);  // the question before the new text; no second warning
    EXPECT_EQ(text(), "ef");
}

TEST_F(Journal, ALargeJournalIsRewrittenAsOneSnapshot) {
    typeChecked("i");
    // 40,000 keystrokes that leave the text empty. Even at ten bytes a record they would add up to
    // 400,000 bytes, well over the limit of 262,244 checked below, so the journal must have been
    // started afresh on the way.
    for (int i = 0; i < 500; ++i) {
        typeChecked(std::string(40, 'a'));
        typeChecked(std::string(40, '\b'));
    }
    EXPECT_LT(ed->journal->bytes_written(), 4 * 65536 + 100);
    typeChecked("end\x1b");
    jf::replay_result r = replayed();
    ASSERT_EQ(r.status, replay_status::ok);
    EXPECT_EQ(r.text.joined(), "end");
}

// A file of a few MB edited in its first and its last chunk: the journal names the loaded file's
// chunks and holds only the edited ones, a few KB, also once compacted; recovered on the file as it
// is on disk, the text is byte for byte the edited one.
TEST_F(Journal, ALargeFileIsJournalledByItsChangesAlone) {
    for (const char* eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol[0] == '\n' ? "LF" : "CR LF");
        ed->do_new();
        std::string path = writeFile("large.txt", manyLines(eol));
        load(path, 2000);
        const int last = ed->chunks->count - 1;
        ASSERT_GT(last, 1000);
        typeChecked("ifirst \x1b");
        ASSERT_NE(journalFile(), "");
        toChunk(last);
        typeChecked("Goend\x1b");
        toChunk(0);  // the last chunk stored back: its bytes in the journal
        typeChecked("x");
        EXPECT_LT(ed->journal->bytes_written(), 8000);
        jf::replay_result r = replayed();
        ASSERT_EQ(r.status, replay_status::ok);
        EXPECT_EQ(r.text.joined(),
                  all_text(*ed->chunks).replace(0, chunk_text(*ed->chunks, 0).size(), text()));
        // Compacted (else it would have grown past the bound), with the names again, not the text.
        for (int i = 0; i < 300; ++i) typeChecked(i % 2 ? "x" : "P");
        EXPECT_LT(ed->journal->bytes_written(), 4 * 65536 + 100);
        typeChecked("i");
        for (int i = 0; i < 500; ++i) typeChecked(std::string(40, 'a') + std::string(40, '\b'));
        typeChecked("\x1b");
        EXPECT_LT(ed->journal->bytes_written(), 4 * 65536 + 100);
        r = replayed();
        ASSERT_EQ(r.status, replay_status::ok);
        EXPECT_EQ(r.text.joined(),
                  all_text(*ed->chunks).replace(0, chunk_text(*ed->chunks, 0).size(), text()));
        expectRecoveredSaveAsSaved(path);
        ed->journal->remove();
    }
}

// After a save the table's origins are ranges of the file as it was loaded, not of the one saved: the
// next journal names none of them, and its text is the edited one.
TEST_F(Journal, AfterASaveTheJournalNamesNothingOfTheOldFile) {
    std::string lines;
    for (int i = 0; i < 900; ++i) lines += "line " + std::to_string(i) + " of a file saved while edited\r\n";
    std::string path = writeFile("saved.txt", lines);
    openFile(path);
    ASSERT_GE(ed->chunks->count, 3);
    typeChecked("ifirst \x1b");
    ASSERT_NE(journalFile(), "");
    EXPECT_EQ(savedBytes("saved.txt"), "first " + lines);
    ed->journal->check();
    ASSERT_EQ(journalFile(), "");
    menuChecked(CM_NEXT_CHUNK);
    typeChecked("isecond \x1b");
    jf::replay_result r = replayed();
    ASSERT_EQ(r.status, replay_status::ok);
    EXPECT_FALSE(r.text.any_named());
    std::string now;
    for (int i = 0; i < ed->chunks->count; ++i)
        now += i == ed->current_chunk() ? text() : chunk_text(*ed->chunks, i);
    EXPECT_EQ(r.text.joined(), now);
    expectRecoveredSaveAsSaved(path);
}

// After a save a large file's table reads its unchanged chunks from the file saved: the next
// journal names that file's ranges (also of chunks a load of it would cut otherwise), holds only
// what changed since, and recovers the text byte for byte.
TEST_F(Journal, AfterASaveOfALargeFileTheJournalNamesTheSavedFile) {
    const struct {
        const char* name;
        const char* eol;
        bool tabs;  // expanded on save: the chunk with a tab keeps its block and no origin
    } kCases[] = {{"LF", "\n", false}, {"CR LF", "\r\n", false}, {"LF, tabs expanded", "\n", true}};
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        ed->do_new();
        ed->config.expand_tabs = row.tabs ? 1 : 0;
        ed->config.tab_size = 4;
        std::string path = writeFile("large.txt", manyLines(row.eol));
        load(path, 15000);
        const int last = ed->chunks->count - 1;
        ASSERT_GT(last, 150);
        lengthenFirstChunks(3);
        ASSERT_NE(journalFile(), "");
        const std::string saved = savedBytes("large.txt");
        ed->journal->check();
        ASSERT_EQ(journalFile(), "");
        const mchunk& t = *ed->chunks;
        EXPECT_TRUE(t.reads_from(path.c_str()));
        EXPECT_LE(t.held_blocks(), 30);
        int cut_otherwise = 0;
        for (int i = 0; i < t.count; ++i) {
            ASSERT_EQ(t.origins[i].from_file(), !(row.tabs && i == 3)) << i;
            EXPECT_EQ(t.handles[i] != nullptr, (row.tabs && i == 3) || i == ed->current_chunk()) << i;
            cut_otherwise += t.origins[i].from_file() && !t.origins[i].cut;
        }
        EXPECT_GT(cut_otherwise, 0);
        toChunk(last);
        typeChecked("Goend\x1b");
        // The chunk edited (and the one held) and a few records: as small as the same key's journal
        // after a load.
        const long long held = row.tabs ? t.sizes[3] : 0;
        EXPECT_LT(ed->journal->bytes_written(), 4000 + held + static_cast<long long>(text().size()));
        jf::replay_result r = replayed();
        ASSERT_EQ(r.status, replay_status::ok);
        EXPECT_TRUE(r.text.any_named());
        std::string now;
        for (int i = 0; i < t.count; ++i)
            now += i == ed->current_chunk() ? text() : chunk_text(*ed->chunks, i);
        EXPECT_TRUE(r.text.joined() == now);
        expectRecoveredSaveAsSaved(path);
        ed->journal->remove();
    }
}

// A chunk of the saved file removed and brought back by undo is that range of the file again, as
// a load would cut it or not: the journal names it so, and recovers the text byte for byte.
TEST_F(Journal, AChunkOfTheSavedFileBroughtBackByUndoIsNamedAsBefore) {
    std::string path = writeFile("large.txt", manyLines("\n"));
    load(path, 15000);
    lengthenFirstChunks();
    savedBytes("large.txt");
    const mchunk& t = *ed->chunks;
    int k = -1;
    for (int i = 1; i < t.count - 1 && k < 0; ++i)
        if (t.origins[i].from_file() && !t.origins[i].cut) k = i;
    ASSERT_GT(k, 0);
    const chunk_origin was = t.origins[k];
    toChunk(k);
    ui->answer(IDYES);
    menuChecked(CM_REMOVE_CHUNK);
    ASSERT_NE(t.origins[k].offset, was.offset);
    typeChecked("u");
    ASSERT_TRUE(t.origins[k].from_file());
    EXPECT_EQ(t.origins[k].offset, was.offset);
    EXPECT_EQ(t.origins[k].length, was.length);
    EXPECT_EQ(t.origins[k].cut, was.cut);
    toChunk(t.count - 1);
    typeChecked("Goend\x1b");
    expectRecoveredSaveAsSaved(path);
    ed->journal->remove();
}

// Undo goes back past a save of a large file: the steps took their bytes before the file they
// named became the backup.
TEST_F(Journal, UndoPastASaveOfALargeFileGivesTheTextBeforeIt) {
    const std::string lines = manyLines("\n");
    std::string path = writeFile("large.txt", lines);
    load(path, 15000);
    const int last = ed->chunks->count - 1;
    typeChecked("ifirst \x1b");
    toChunk(last);
    typeChecked("Goend\x1b");
    const std::string saved = "first " + lines + "\nend";
    EXPECT_TRUE(savedBytes("large.txt") == saved);
    typeChecked("1Gx");
    for (int i = 0; i < 10; ++i) typeChecked("u");
    EXPECT_TRUE(savedBytes("undone.txt") == lines);
    for (int i = 0; i < 10; ++i) typeChecked("\x12");  // Ctrl+R
    EXPECT_TRUE(savedBytes("redone.txt") == saved.substr(1));
    EXPECT_TRUE(read_all(path) == saved);
}

// A copy saved under another name leaves the text on its own file: a journal after it still
// names that file and recovers the text byte for byte.
TEST_F(Journal, ACopyUnderAnotherNameThenAKeyRecoversByteForByte) {
    std::string path = writeFile("large.txt", manyLines("\r\n"));
    load(path, 15000);
    typeChecked("ifirst \x1b");
    ui->chooseFile(tempPath("copy.txt"));
    menuChecked(CM_SAVE_AS);
    EXPECT_TRUE(ed->chunks_changed() || ed->IsModified());
    toChunk(ed->chunks->count - 1);
    typeChecked("Goend\x1b");
    ASSERT_NE(journalFile(), "");
    // The two chunks edited and a few records: the rest is named.
    EXPECT_LT(ed->journal->bytes_written(), 40000);
    expectRecoveredSaveAsSaved(path);
    ed->journal->remove();
}

// The original changed on disk after the run that ended (appended to, cut short, written over,
// replaced by a rename): the journal's named chunks can't be had from it, so only the
// chunks the journal holds are recovered, as a new unnamed text; the question says which ranges
// of the file it stood on, the journal is kept and the file is left as it is.
TEST_F(Journal, WhenTheOriginalChangedOnlyTheChangedChunksAreRecovered) {
    for (const FileChange& c : kFileChanges) {
        SCOPED_TRACE(c.name);
        ed->do_new();
        ui->boxes.clear();
        std::string path = writeFile("changed.txt", manyLines("\n"));
        load(path, 2000);
        const int last = ed->chunks->count - 1;
        typeChecked("ifirst \x1b");
        toChunk(last);
        typeChecked("Goend\x1b");
        toChunk(0);
        const std::string first = text(), end = chunk_text(*ed->chunks, last);
        const int count = ed->chunks->count;
        const long long from = ed->chunks->origins[1].offset;
        const long long to = static_cast<long long>(read_all(path).size());  // the runs named at the start
        std::string orphan = orphanOfJournal();
        ed->journal->remove();
        ed->do_new();
        std::string kept = plant(orphan);
        c.change(path);
        const std::string on_disk = read_all(path);
        ui->answer(IDYES);
        openFile(path);
        ASSERT_EQ(ui->boxes.size(), 1u);
        expectBox(0,
                  "Unsaved changes to " + path +
                      " from an earlier run were found. Recover them?\nThe file has changed on disk since "
                      "then.\nOnly the changed chunks (2 of " +
                      std::to_string(count) +
                      ") can be recovered, as a new text: the rest was within the file's bytes " +
                      std::to_string(from) + "-" + std::to_string(to - 1) +
                      " as it was then. The journal is kept as " + kept + ".bad.",
                  "Recovery", MB_YESNO | MB_ICONQUESTION);
        EXPECT_EQ(ui->boxes[0].title, "Recovery");
        EXPECT_EQ(caption(), "*[NoName]");
        EXPECT_EQ(std::string(ed->file_name), "");
        EXPECT_EQ(all_text(*ed->chunks).replace(0, chunk_text(*ed->chunks, 0).size(), text()), first + end);
        EXPECT_EQ(read_all(path), on_disk);
        EXPECT_TRUE(exists(kept + ".bad"));
        EXPECT_FALSE(exists(kept));
        ASSERT_EQ(unlink((kept + ".bad").c_str()), 0);
        ed->journal->remove();
    }
}

// A chunk of the file edited in view and never stored back: the journal holds its bytes from its
// first edit on, so that when the original changed it is recovered byte for byte with its edits,
// beside the chunk stored back.
TEST_F(Journal, WhenTheOriginalChangedTheEditedChunkInViewIsRecoveredToo) {
    for (const FileChange& c : kFileChanges) {
        SCOPED_TRACE(c.name);
        ed->do_new();
        ui->boxes.clear();
        std::string path = writeFile("in_view.txt", manyLines("\n"));
        load(path, 2000);
        const int middle = ed->chunks->count / 2;
        typeChecked("ifirst \x1b");
        toChunk(middle);  // chunk 0 stored back
        typeChecked("jjimiddle \x1bjjjiend \x1b");
        ASSERT_EQ(ed->current_chunk(), middle);
        ASSERT_TRUE(ed->IsModified());
        const std::string first = chunk_text(*ed->chunks, 0), in_view = text();
        const int count = ed->chunks->count;
        std::string orphan = orphanOfJournal();
        ed->journal->remove();
        ed->do_new();
        std::string kept = plant(orphan);
        c.change(path);
        ui->answer(IDYES);
        openFile(path);
        ASSERT_EQ(ui->boxes.size(), 1u);
        const std::string question = ui->boxes[0].text;
        EXPECT_NE(question.find("The file has changed on disk since then."), std::string::npos) << question;
        EXPECT_NE(question.find("Only the changed chunks (2 of " + std::to_string(count) + ")"),
                  std::string::npos)
            << question;
        EXPECT_EQ(question.find("they are lost"), std::string::npos) << question;
        EXPECT_EQ(std::string(ed->file_name), "");
        std::string recovered;
        for (int i = 0; i < ed->chunks->count; ++i)
            recovered += i == ed->current_chunk() ? text() : chunk_text(*ed->chunks, i);
        EXPECT_EQ(ed->chunks->count, 2);
        EXPECT_TRUE(recovered == first + in_view);
        ASSERT_EQ(unlink((kept + ".bad").c_str()), 0);
        ed->journal->remove();
    }
}

// ---------------------------------------------------------------------------------------------
// Recovery

TEST_F(Journal, YesRecoversTheJournalledTextModifiedWithTheCaret) {
    std::string path = writeFile("notes.txt", "on disk\r\n");
    std::string old = deadJournal(journal_folder::canonical(path.c_str()), table({"journalled\r\ntext"}),
                                  file_identity_of(path.c_str()));
    ui->answer(IDYES);
    openFile(path);
    ASSERT_EQ(ui->boxes.size(), 1u);
    expectBox(0, "Unsaved changes to " + path + " from an earlier run were found. Recover them?", "Recovery",
              MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(text(), "journalled\r\ntext");
    EXPECT_TRUE(ed->IsModified());
    EXPECT_EQ(std::string(ed->file_name), path);
    EXPECT_EQ(caption(), "*notes.txt");  // the recovered text is not saved
    EXPECT_EQ(read_all(path), "on disk\r\n");
    // The old journal went; this run has its own for the recovered text.
    EXPECT_FALSE(exists(old));
    ASSERT_NE(journalFile(), "");
    EXPECT_EQ(replayed().text.joined(), "journalled\r\ntext");
    EXPECT_EQ(savedBytes("notes.txt"), "journalled\r\ntext");
}

TEST_F(Journal, TheQuestionSaysWhenTheFileChangedOnDisk) {
    std::string path = writeFile("notes.txt", "old\r\n");
    journal_text t = single("new text", 3);
    // Set by hand because table() takes no caret, and this test wants one at 3.
    t.chunked = true;
    deadJournal(journal_folder::canonical(path.c_str()), t, file_identity_of(path.c_str()));
    // Written after the identity was taken. The new content is also longer, 15 bytes against 5, so
    // the two states differ even if the clock gave both the same time.
    writeFile("notes.txt", "changed since\r\n");
    ui->answer(IDYES);
    openFile(path);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Unsaved changes to " + path +
                                     " from an earlier run were found. Recover them?\n"
                                     "The file has changed on disk since then.");
    EXPECT_EQ(text(), "new text");
    EXPECT_EQ(caret(), 3);
}

TEST_F(Journal, NoDiscardsTheJournalAndLoadsTheFile) {
    std::string path = writeFile("notes.txt", "on disk\r\n");
    std::string old = deadJournal(journal_folder::canonical(path.c_str()), table({"journalled"}));
    ui->answer(IDNO);
    openFile(path);
    EXPECT_EQ(text(), "on disk\r\n");
    EXPECT_FALSE(ed->IsModified());
    EXPECT_FALSE(exists(old));
    // The text is now the file's own and unchanged, so no new journal is begun.
    EXPECT_EQ(journalFile(), "");
    EXPECT_EQ(read_all(path), "on disk\r\n");
}

TEST_F(Journal, AJournalOfARunningProcessOffersReadOnly) {
    std::string path = writeFile("shared.txt", "text\r\n");
    running_child other;
    journal_header h = own_header(journal_folder::canonical(path.c_str()));
    h.pid = static_cast<unsigned long>(other.pid);
    // The id and the start time must both be the child's, or its journal would look like one left
    // by an ended process and be offered for recovery.
    h.start_ticks = start_ticks_of(other.pid);
    mkdir((dir + "/state").c_str(), 0700);
    ASSERT_EQ(journal_folder::prepare(stateDir()), "");
    std::string file, reason;
    int fd = journal_folder::create(stateDir(), h.path, file, reason);
    ASSERT_GE(fd, 0);
    std::string bytes = jf::encode_header(h) + jf::encode_snapshot(table({"theirs"}));
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    ui->answer(IDYES);
    openFile(path);
    ASSERT_EQ(ui->boxes.size(), 1u);
    expectBox(0,
              path + " is being edited by another OXE Editor (process " + std::to_string(other.pid) +
                  "). Open it read-only?",
              "Warning", MB_YESNO | MB_ICONEXCLAMATION);
    EXPECT_EQ(ed->read_only, 1);
    EXPECT_EQ(text(), "text\r\n");
    EXPECT_TRUE(exists(file));  // theirs stays
    // No: opened for editing, with a journal of its own beside theirs.
    ui->answer(IDNO);
    openFile(path);
    EXPECT_EQ(ed->read_only, 0);
    typeChecked("imine\x1b");
    ASSERT_NE(journalFile(), "");
    EXPECT_NE(journalFile(), file);
    EXPECT_TRUE(exists(file));
}

TEST_F(Journal, AJournalOfAnotherUserIsIgnored) {
    if (getuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    std::string path = writeFile("notes.txt", "on disk\r\n");
    std::string old = deadJournal(journal_folder::canonical(path.c_str()), table({"journalled"}));
    // Giving a file away needs root, hence the skip above. The id only has to differ from that of
    // the user running the test.
    ASSERT_EQ(chown(old.c_str(), 12345, 12345), 0);
    openFile(path);
    EXPECT_EQ(ui->boxes.size(), 0u);
    EXPECT_EQ(text(), "on disk\r\n");
    EXPECT_TRUE(exists(old));
    // The list must pass over it just as opening the file does.
    EXPECT_EQ(list_recoverable(), "");
}

TEST_F(Journal, ABadJournalIsKeptAsideWithAMessage) {
    std::string path = writeFile("notes.txt", "on disk\r\n");
    std::string old = deadJournal(journal_folder::canonical(path.c_str()), table({"journalled"}));
    {
        std::ofstream out(old, std::ios::binary | std::ios::app);
        out << "garbage that is no record at all, and more of it";
    }
    std::string bytes = read_all(old);
    // The garbage is 48 bytes long, so 60 from the end is the twelfth byte from the end of the
    // snapshot.
    bytes[bytes.size() - 60] ^= 0x55;  // inside the snapshot: damaged with more after it
    write_all(old, bytes);
    openFile(path);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].title, "Recovery");
    EXPECT_EQ(ui->boxes[0].text, "The journal of " + path +
                                     " can't be recovered: it is damaged.\nIt is kept as " + old + ".bad.");
    EXPECT_FALSE(exists(old));
    EXPECT_TRUE(exists(old + ".bad"));
    EXPECT_EQ(text(), "on disk\r\n");
}

TEST_F(Journal, UnnamedTextsAreOfferedAtAStartWithoutAFile) {
    delete app;
    app = nullptr;
    win = nullptr;
    ed = nullptr;
    std::string old = deadJournal("", single("typed before the crash", 5));
    ui->answer(IDYES);
    start();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text,
              "Unsaved changes to an unnamed text from an earlier run were found. Recover them?");
    EXPECT_EQ(text(), "typed before the crash");
    EXPECT_EQ(caret(), 5);
    EXPECT_TRUE(ed->IsModified());
    EXPECT_EQ(caption(), "*[NoName]");
    EXPECT_FALSE(exists(old));
    EXPECT_NE(journalFile(), "");
}

TEST_F(Journal, TheListOfRecoverableJournals) {
    std::string path = writeFile("listed.txt", "x");
    deadJournal(journal_folder::canonical(path.c_str()), table({"12345"}));
    typeChecked("imine\x1b");  // this run's own is not listed
    std::string list = list_recoverable();
    // A line begins with the path and a tab, so finding that at 0 also shows that nothing comes
    // before this journal.
    EXPECT_EQ(list.find(journal_folder::canonical(path.c_str()) + "\t"), 0u) << list;
    // The size is that of the journalled "12345"; the file on the disk has 1 byte.
    EXPECT_NE(list.find("\t5 bytes\n"), std::string::npos) << list;
    // One line end means one entry, so the journal of the text typed above is not in the list.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 1);
}

// A journal damaged after its first records: the Recovery question says that part of the changes
// could not be read, the whole records before the damage are recovered, and the damaged journal
// is kept as .bad whatever the answer.
TEST_F(Journal, ADamagedJournalIsRecoveredUpToTheDamageAndKept) {
    const std::string a = jf::encode_edit(0, 0, 0, "a", 1, 1, 1);
    const std::string b = jf::encode_edit(0, 0, 0, "b", 1, 1, 1);
    std::string length_bit = a;
    length_bit[1] ^= 0x01;  // one bit of the length field
    struct Case {
        const char* name;
        std::string tail;  // after the snapshot of "journalled"
        std::string text;  // recovered
    } cases[] = {
        {"one flipped length bit", b + length_bit + b + a, "bjournalled"},
        {"garbage appended", b + a + "garbage that is no record at all, and more of it", "abjournalled"},
    };
    for (const Case& c : cases) {
        for (int answer : {IDYES, IDNO}) {
            SCOPED_TRACE(std::string(c.name) + (answer == IDYES ? ", Yes" : ", No"));
            ed->do_new();
            ui->boxes.clear();
            std::string path = writeFile("notes.txt", "on disk\r\n");
            std::string old = deadJournal(journal_folder::canonical(path.c_str()), table({"journalled"}),
                                          file_identity_of(path.c_str()));
            {
                std::ofstream out(old, std::ios::binary | std::ios::app);
                out << c.tail;
            }
            const std::string damaged = read_all(old);
            ui->answer(answer);
            openFile(path);
            ASSERT_EQ(ui->boxes.size(), 1u);
            expectBox(0,
                      "Unsaved changes to " + path +
                          " from an earlier run were found. Recover them?\nPart of the changes could not be "
                          "read: the journal is damaged. It is kept as " +
                          old + ".bad.",
                      "Recovery", MB_YESNO | MB_ICONQUESTION);
            EXPECT_EQ(text(), answer == IDYES ? c.text : "on disk\r\n");
            EXPECT_EQ(read_all(old + ".bad"), damaged);
            // The name is free for a journal of this run (written by this process, the test's journal
            // takes this process's name): the recovered text's own, after Yes.
            if (answer == IDYES)
                EXPECT_EQ(journalFile(), old);
            else
                EXPECT_FALSE(exists(old));
            ASSERT_EQ(unlink((old + ".bad").c_str()), 0);
            ed->journal->remove();
        }
    }
}

// A deleted original is said to be gone, not changed.
TEST_F(Journal, TheQuestionSaysWhenTheFileNoLongerExists) {
    std::string path = writeFile("gone.txt", "old\r\n");
    deadJournal(journal_folder::canonical(path.c_str()), table({"journalled"}),
                file_identity_of(path.c_str()));
    ASSERT_EQ(unlink(path.c_str()), 0);
    ui->answer(IDYES);
    openFile(path);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Unsaved changes to " + path +
                                     " from an earlier run were found. Recover them?\n" + path +
                                     " no longer exists.");
    EXPECT_EQ(text(), "journalled");
}

// Whatever waits at the compaction's temporary name (or at its old fixed name), a hard link to
// another file or a symbolic link, is neither written through nor in the way: the victim stays,
// the journal is compacted.
TEST_F(Journal, CompactionNeverWritesThroughAPlantedName) {
    for (bool hard : {true, false}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        ed->do_new();
        std::string victim =
            writeFile(hard ? "victim_hard.txt" : "victim_sym.txt", "the victim's own text\n");
        typeChecked("ix");
        ASSERT_NE(journalFile(), "");
        const std::string base = journalFile().substr(journalFile().rfind('/') + 1);
        temp_files_test::queue_suffix("Plant1");
        std::vector<std::string> planted = {journalFile() + ".tmp",
                                            temp_file_name(stateDir(), base + ".tmp")};
        for (const std::string& p : planted) {
            if (hard)
                ASSERT_EQ(link(victim.c_str(), p.c_str()), 0) << p;
            else
                ASSERT_EQ(symlink(victim.c_str(), p.c_str()), 0) << p;
        }
        temp_files_test::queue_suffix("Plant1");  // the compaction's first try
        for (int i = 0; i < 500; ++i) {
            typeChecked(std::string(40, 'a'));
            typeChecked(std::string(40, '\b'));
        }
        EXPECT_LT(ed->journal->bytes_written(), 4 * 65536 + 100);
        typeChecked("end\x1b");
        EXPECT_EQ(replayed().text.joined(), "xend");
        EXPECT_EQ(read_all(victim), "the victim's own text\n");
        for (const std::string& p : planted) {
            struct stat st;
            ASSERT_EQ(lstat(p.c_str(), &st), 0) << p;
            EXPECT_EQ(S_ISLNK(st.st_mode), !hard) << p;
            unlink(p.c_str());
        }
        // No temporary file of this run is left.
        DIR* d = opendir(stateDir().c_str());
        ASSERT_NE(d, nullptr);
        while (dirent* e = readdir(d)) EXPECT_FALSE(is_temp_file_name(e->d_name)) << e->d_name;
        closedir(d);
        ed->journal->remove();
    }
}

// A folder that others could write is made the user's alone at start, and the files that other
// users put there are named and never read.
TEST_F(Journal, ForeignFilesInALooseFolderAreNamedAndNeverRead) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
    std::string path = writeFile("notes.txt", "on disk\r\n");
    std::string theirs = deadJournal(journal_folder::canonical(path.c_str()), table({"planted"}));
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(stateDir().c_str(), 0777), 0);
    std::vector<std::string> foreign = journal_folder::tidy(stateDir());
    ASSERT_EQ(foreign.size(), 1u);
    EXPECT_EQ(stateDir() + "/" + foreign[0], theirs);
    struct stat st;
    ASSERT_EQ(lstat(stateDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(journal_folder::tidy(stateDir()).empty());  // once
    openFile(path);
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(text(), "on disk\r\n");
    EXPECT_TRUE(exists(theirs));

    // Loosened while the editor runs: the journal's first write makes it private again, and says so.
    ASSERT_EQ(chmod(stateDir().c_str(), 0777), 0);
    typeChecked("ix");
    ASSERT_EQ(ui->boxes.size(), 1u);
    expectBox(0,
              "The journal folder " + stateDir() +
                  " was open to other users. These files in it belong to another user and are not used:\n" +
                  foreign[0],
              "Warning", MB_OK | MB_ICONEXCLAMATION);
    ASSERT_EQ(lstat(stateDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    typeChecked("y");
    EXPECT_EQ(ui->boxes.size(), 1u);
    EXPECT_NE(journalFile(), theirs);
    EXPECT_EQ(replayed().text.joined(), "xyon disk\r\n");
}

// The journal of a text whose save failed stays at exit; a save that succeeds lets it go.
TEST_F(Journal, AFailedSaveKeepsTheJournalAtExit) {
    std::string path = writeFile("kept.txt", "old\r\n");
    openFile(path);
    typeChecked("inew \x1b");
    ASSERT_NE(journalFile(), "");
    EXPECT_FALSE(ed->journal->kept_at_exit());
    atomic_file_test::failNamed("fsync", 1, true);
    ui->answer(IDOK);  // "Failed to save the file, quit anyway?"
    std::vector<char> n(path.begin(), path.end());
    n.push_back(0);
    ed->save_file(n.data(), 1);
    atomic_file_test::reset();
    EXPECT_TRUE(ed->journal->kept_at_exit());
    EXPECT_EQ(read_all(path), "old\r\n");
    EXPECT_EQ(ed->save_file(n.data(), 1), 1);
    EXPECT_FALSE(ed->journal->kept_at_exit());
}

// A journal set aside never takes the place of one set aside before under the same name.
TEST(JournalFolder, SetAsideKeepsAnOlderBadJournal) {
    TempDir dir;
    std::string file = dir.write("notes.journal", "second");
    dir.write("notes.journal.bad", "first");
    EXPECT_EQ(journal_folder::set_aside(file), file + ".bad-1");
    EXPECT_EQ(read_all(file + ".bad"), "first");
    EXPECT_EQ(read_all(file + ".bad-1"), "second");
    EXPECT_FALSE(exists(file));
}
