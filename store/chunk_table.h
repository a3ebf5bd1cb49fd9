// The chunk table: a text held as an ordered sequence of chunks, as many as it needs (or at most
// max_chunks), each in a movable, zero-filled global memory block and cut at a line end where
// one can be found.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <list>
#include <string>
#include <vector>

#include "editor/editor_codes.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/utf8.h"
#include "platform/wintypes.h"

class atomic_file;
class ByteSearch;
class progress_scope;
class piece_source;  // where a load's bytes come from (store/chunk_loader.cpp)

// A text's first line end, which says how its line ends are converted on a load: crlf (CR LF,
// or none found) loads the bytes as they are; lone (a lone LF or CR) makes every CR, LF and
// CR LF one CR LF; cr_run_lf (CRs before an LF) drops every CR and makes every LF a CR LF.
enum class line_end_kind { crlf, lone, cr_run_lf };

// Why a load stopped; report_load turns it into its message.
enum class load_error {
    none,
    not_regular,     // a pipe, socket, device or directory
    cannot_open,     // the file exists but cannot be opened for reading
    new_file_alloc,  // no block for the empty chunk of a new file
    read,            // a read failed
    too_large,       // more chunks than max_chunks
    seek_at_start,   // the seek back to the start after the detection failed
    seek,            // a seek while cutting failed
    alloc,           // a block could not be had
    convert,         // a converted piece outgrew its block
    no_lock,         // the control's text could not be locked
};

struct load_result {
    load_error error = load_error::none;
    bool reloaded = false;           // a cut that ended in the background cut the file anew
    bool converted_late = false;     // a CR came late: the cut went on converting, the rest with it
    bool unasked = false;            // ... without the question, the text being edited already
    bool partial = false;            // it failed on an edited text: the chunks known are kept
    FileKind kind = FILE_KIND_NONE;  // what the name leads to, for not_regular
    long zeros = 0;                  // zero bytes dropped from the text
    int max_chunks = 0;              // the table's ceiling, for too_large
};

// The conversion question; nonzero for Yes.
int ask_conversion(HWND owner);

// One column of the table, indexed by chunk: a vector with a gap at the place of the last insertion
// or removal, so that a run of them that moves through the table (a replace-all splitting chunk
// after chunk) moves each entry a few times in all rather than once each time.
template <class T>
class chunk_column {
public:
    std::size_t size() const { return items_.size() - gap_size_; }
    bool empty() const { return size() == 0; }
    T& operator[](std::size_t i) { return items_[i < gap_ ? i : i + gap_size_]; }
    const T& operator[](std::size_t i) const { return items_[i < gap_ ? i : i + gap_size_]; }
    void insert(std::size_t at, const T& value) {
        if (gap_size_ == 0) grow();
        move_gap(at);
        items_[gap_++] = value;
        --gap_size_;
    }
    void push_back(const T& value) { insert(size(), value); }
    void erase(std::size_t at) {
        move_gap(at + 1);
        --gap_;
        ++gap_size_;
    }
    void clear() {
        items_.clear();
        gap_ = gap_size_ = 0;
    }

private:
    // The gap to just before entry at.
    void move_gap(std::size_t at) {
        if (at < gap_)
            std::move_backward(items_.begin() + static_cast<std::ptrdiff_t>(at),
                               items_.begin() + static_cast<std::ptrdiff_t>(gap_),
                               items_.begin() + static_cast<std::ptrdiff_t>(gap_ + gap_size_));
        else if (at > gap_)
            std::move(items_.begin() + static_cast<std::ptrdiff_t>(gap_ + gap_size_),
                      items_.begin() + static_cast<std::ptrdiff_t>(at + gap_size_),
                      items_.begin() + static_cast<std::ptrdiff_t>(gap_));
        gap_ = at;
    }
    void grow() {
        const std::size_t n = size();
        const std::size_t room = n < 16 ? 16 : n;
        move_gap(n);
        items_.resize(n + room);
        gap_size_ = room;
    }
    std::vector<T> items_;
    std::size_t gap_ = 0;       // where the gap starts
    std::size_t gap_size_ = 0;  // its entries
};

// Where an unchanged chunk's bytes are in the file the table was loaded from: the bytes [offset,
// offset + length), made the table's bytes as the table's load_kind says. Each range converts on
// its own: after_cr says that the byte before it was a CR, so that a leading LF of a lone-kind
// conversion is the second half of that CR's pair. offset -1: the chunk was changed, or its bytes
// did not come from a file. cut: a cut of the file from offset (as a load cuts it) ends where the
// range ends, so that a run of such chunks is found again by cutting from the run's start; true
// for every chunk a load cut, false for a range of a saved file that a load would cut otherwise.
struct chunk_origin {
    long long offset = -1;
    long long length = 0;
    bool after_cr = false;
    bool cut = true;
    bool from_file() const { return offset >= 0; }
};

// Where a cut of a text into chunks stands: the next piece's start, whether the byte before it
// was a CR, the UTF-8 scan and the zero bytes so far, the chunks cut.
struct cut_state {
    long start = 0;
    bool after_cr = false;
    Utf8Scan scan;
    long zeros = 0;
    int chunks = 0;
    bool paused = false;    // stopped at a chunk's end, to go on later
    bool finished = false;  // the last chunk is cut
};

// How the file that a table's unread chunks come from stands, as the table last looked.
enum class source_state {
    none,      // no such file: every chunk is held
    intact,    // the file the table was loaded from, unchanged
    replaced,  // its name now leads to another file; the opened one is read on, unchanged
    changed,   // written to, appended to or cut short: what was not read cannot be read
};

// A new movable block holding n bytes followed by slack zero bytes; null when memory is short.
HGLOBAL block_with_bytes(const char* bytes, std::size_t n, int slack);

class mchunk {
public:
    int chunk_size;  // nominal chunk size in bytes
    int probe_size;  // 250: window read at the tentative cut point
    int slack;       // 10: bytes allocated with every block beyond its text
    int count;       // chunks in use; -1: the file exists but cannot be read
    int max_chunks;  // the most chunks the table takes; 0: as many as the text needs
    int converted;   // 1 when the file's line ends were converted on load after the question
    int line_ends;   // how the loaded text is written back: LINE_ENDS_CRLF (as held) or LINE_ENDS_LF
    // Parallel, one entry a chunk in use (count of them).
    chunk_column<int> line_counts;
    chunk_column<int> sizes;
    // A chunk's block, or null for an unchanged chunk of a file read when needed (its origin
    // says where its bytes are): read them through chunk_view or chunk_bytes.
    chunk_column<HANDLE> handles;
    chunk_column<chunk_origin> origins;
    // The identity of a chunk's bytes: a new one whenever they may have changed (a store, a
    // replacement, an insertion, touch), so two equal ids are the same bytes. Ids are never
    // reused within a table.
    chunk_column<unsigned long long> ids;
    // The last id given: a table whose count and last_id are as they were holds the same chunks.
    unsigned long long last_id() const { return next_id_ - 1; }
    line_end_kind load_kind = line_end_kind::crlf;  // how the origins' bytes were converted
    HWND owner;  // owner of the message boxes of the table's own operations
    // A file of at least this many bytes is not held: its chunks are read from it when needed
    // (0: every file; -1: none). A smaller one is held whole, as it needs no file kept open.
    long long lazy_from = 1LL << 20;
    // Such a file's load cuts its first megabyte and measures the rest on a thread of its own
    // (the background cut): take_cut appends what it measured. Off: the load cuts it all.
    bool cut_in_background = false;
    long first_cut = 1L << 20;  // the bytes cut at once, to a chunk's end
    // Called from the background cut's thread when it has news for take_cut (null: none).
    void (*cut_news)() = nullptr;

    enum { classic_max_chunks = 99 };

    // An empty table, to be loaded or filled with add_chunk_after.
    explicit mchunk(int chunk_size, HWND owner = nullptr, int max_chunks = 0);
    ~mchunk();
    mchunk(const mchunk&) = delete;
    mchunk& operator=(const mchunk&) = delete;

    // Loads an empty table from a file; line ends are made CR LF, asking first (ask, with owner)
    // when it is not pure DOS text. With native LINE_ENDS_LF a file of LF line ends is converted
    // without asking and written back with LF, as is a file converted after the question; with
    // LINE_ENDS_CRLF every LF file asks. A file that does not exist gives one empty chunk. Shows
    // no message but the question: report_load shows the result's.
    load_result load_file(const char* file_name, int native = LINE_ENDS_CRLF,
                          int (*ask)(HWND) = ask_conversion);
    // From an edit control's text handle (a local buffer) holding length bytes; no conversion.
    load_result load_control(HANDLE text, int length);
    // From length bytes in memory; no conversion.
    load_result load_text(const char* text, long length);

    // The background cut goes on: the table holds the chunks measured so far (count), more come.
    bool cutting() const { return bg_ != nullptr; }
    // The bytes of the loaded file the cut has measured, of cut_length.
    long long cut_done() const;
    long long cut_length() const;
    // Appends the chunks the background cut measured since the last call, waiting up to wait_ms
    // for news when there is none. True once the cut is over (also when none ran): then the last
    // cut's outcome says how it ended (an error leaves an empty table; reloaded, the file was
    // cut anew after the conversion question, as a CR came late in a file taken for LF-only).
    // With end false, the cut's end is left for a later call (which may ask a question). An
    // edited text (edited) is never cut anew nor dropped at the end: a late CR converts the rest
    // unasked, and a failure keeps the chunks known with the file taken as changed.
    bool take_cut(int wait_ms = 0, bool end = true, bool edited = false);
    // The bytes of the loaded file that the chunks appended so far cover, from its start.
    long long cut_known() const;
    // take_cut until the cut is over.
    void finish_cut();
    const load_result& cut_outcome() const { return cut_outcome_; }

    int replace_chunk(HANDLE block, int index, int lines, int size);
    int add_chunk_after(HANDLE block, int after, int lines, int size);
    int delete_chunk(int index);
    // Chunk index's bytes were changed where they are: a new id, and no origin in the file.
    void touch(int index);
    // Chunk index's bytes as the table holds them; false when they cannot be had.
    bool chunk_bytes(int index, std::string& out) const;
    // The blocks held: those of the table and the chunks read from the file and kept a while.
    int held_blocks() const;
    // How the loaded file stands; news says once that it changed since the last call.
    source_state source() const { return state_; }
    bool take_source_news();
    // False when a chunk can no longer be read (its file was changed): the text is not whole.
    bool readable() const;
    // The scan of the loaded text for UTF-8, made while it was cut; null when it was not.
    const Utf8Scan* load_scan() const { return scanned_ ? &scan_ : nullptr; }
    // Reads every chunk not held into a block of its own, so that the file is no longer needed
    // (before a save writes into that file itself); false when one cannot be read.
    bool hold_all();
    // After this program wrote a file in place of the loaded one (which kept its bytes under
    // another name): the loaded file's new status is its own doing, and the name leads to the
    // text saved.
    void source_saved();
    // The loaded file's bytes [offset, offset + n) into buffer, while it is the one loaded: the
    // bytes read, or -1.
    long long read_source(long long offset, char* buffer, std::size_t n) const;
    // The file's bytes are the text's bytes of its unchanged chunks, line ends aside (no zero
    // byte dropped, no CR): a pattern without CR or LF stands in the one where it stands in the
    // other.
    bool source_searchable() const;
    // The first chunk from chunk on where finder (for pattern) may stand, the chunks read from the
    // file passed over by a scan of its bytes (search/search.cpp); count when it stands nowhere.
    // A scan stops after 16 MB at the chunk it reached, so that the caller can show its progress.
    int next_possible_chunk(int chunk, const char* pattern, const ByteSearch& finder) const;
    // True when path leads to the file the table reads its chunks from.
    bool reads_from(const char* path) const;
    // Every chunk in order, tabs as tab_spaces spaces when > 0, with the line ends asked for: into
    // a file that is replaced as a whole (1 when it was), or into one being written (0 when a
    // block or a write failed).
    int write_to_file(const char* file_name, int tab_spaces, int line_ends = LINE_ENDS_CRLF);
    // progress, when given, is stepped with the bytes written (of the table's bytes) and stops the
    // write (0) once cancelled. Each chunk's place in the file is kept for rest_on_saved.
    int write_to(atomic_file& file, int tab_spaces, int line_ends = LINE_ENDS_CRLF,
                 progress_scope* progress = nullptr);
    // After write_to wrote this table's text into the file that saved (open as file, named name,
    // its line ends line_ends): the table's chunks are read from it instead of the loaded file.
    // Each chunk whose bytes there convert back to its own gets that range as its origin and
    // gives up its block (but chunk keep, the one in view); the others keep (or get) a block and
    // no origin. Takes file (closed with the table) and answers true; false, with nothing
    // changed and file not taken, when this table reads no file or a chunk cannot be read.
    bool rest_on_saved(std::FILE* file, const char* name, int line_ends, int keep);
    // The count chunks a cut of the loaded file from offset gives over [offset, offset + length),
    // appended to out (their origins, line counts and sizes); false when the cut gives others or
    // the file cannot be read.
    struct measured {
        chunk_origin origin;
        int lines = 0;
        int size = 0;
    };
    bool measure_range(long long offset, long long length, int count, std::vector<measured>& out) const;

    // Replacing every occurrence within one chunk's block (search/replace_in_chunk.cpp).
    // chunk_replace_strings answers 0 (refused or failed, chunk unchanged), k + 1 (rebuilt in place, k
    // replacements) or -m (replaced by m new chunks at the same index).
    int chunk_replace_strings(const char* str, const char* repl, int chunk, int start, int case_sensitive);
    int replace_strings_in_chunk(const char* str, const char* repl, int chunk, int start, int case_sensitive);
    int num_matches(const char* str, int chunk, int start, int case_sensitive);
    int add_replacement_chunks(const char* str, const char* repl, int chunk, int start, int target,
                               int pieces, int case_sensitive);

private:
    friend class chunk_view;
    // A chunk read from the file, kept while it is viewed and a while after.
    struct cached_chunk {
        unsigned long long id;
        std::string bytes;
        int views;
    };
    // The bytes of unheld chunk index, read when not cached, counted as viewed; null when they
    // cannot be read. release ends a view by the id it was taken with.
    const char* view_cached(int index) const;
    void release(unsigned long long id) const;
    // False when the file is no longer the one loaded (the state and the news say so).
    bool check_source() const;
    void close_source();
    // A new block holding chunk index's bytes; null when they cannot be had.
    HGLOBAL block_of_chunk(int index) const;
    struct background_cut;
    background_cut* bg_ = nullptr;
    cut_state paused_;  // where the last cut paused, when it did
    load_result cut_outcome_;
    // Starts the background cut from paused_; stop_cut ends it, its news dropped.
    void start_cut(long length, line_end_kind kind, line_end_kind detected, bool lf_only, int native,
                   int (*ask)(HWND));
    void stop_cut();
    // The cut's end, on this thread: the worker's outcome taken in.
    void end_cut(bool edited);
    long long known_ = 0;  // cut_known while the cut goes on
    unsigned long long next_id_ = 1;
    std::FILE* source_ = nullptr;  // the loaded file, kept open while chunks are read from it
    std::string source_name_;
    mutable file_identity source_id_;  // the open file's state at the load
    mutable source_state state_ = source_state::none;
    mutable bool news_ = false;
    mutable long long name_checked_ms_ = -1000;  // when the name was last looked up
    mutable std::list<cached_chunk> cache_;      // most recent first
    mutable std::size_t cache_bytes_ = 0;
    Utf8Scan scan_;
    bool scanned_ = false;
    // The loaded file held no zero byte and, read as LF-only, no CR: its bytes are what the
    // table's chunks are written as with the line ends it was loaded with.
    bool raw_is_written_ = false;
    long zeros_ = 0;  // dropped from the loaded file
    // Where write_to put each chunk's bytes: its range of the file and whether they convert back
    // to the chunk's (load_kind of the line ends written, no zero byte, no tab expanded, no lone
    // CR or LF written as LF); empty when the last write did not end.
    struct written_chunk {
        long long offset = 0;
        long long length = 0;
        bool plain = false;
        // Copied from a range a cut ended at a line end of its own: a cut from its start in any
        // file that holds a probe's bytes past it ends there too.
        bool cut_at_line_end = false;
    };
    std::vector<written_chunk> written_;
    long long written_size_ = 0;  // the bytes of that write
    // The table's unchanged chunks are read from a file (also while hold_all holds them all).
    bool rests_on_file_ = false;
    // The bytes of chunks first..last are a range of the loaded file, unchanged, that is written
    // as it is: its length, or -1.
    long long copyable_run(int first, int& last, int line_ends, int tab_spaces) const;
    void store(HANDLE block, int lines, int size, chunk_origin origin = chunk_origin());
    void free_all();
    // free_all but the loaded file, which stays open.
    void drop_chunks();
    // Cuts length bytes from source into chunks, converting their line ends as kind says; with
    // met_cr, stops at the first piece that holds a CR and says so there; with pause_at >= 0,
    // stops after the first chunk that ends there or later, its state kept in paused_.
    load_result cut(piece_source& source, long length, line_end_kind kind, bool* met_cr = nullptr,
                    long pause_at = -1);
    // The load of a file whose head's first line end is m: the question when m asks it, then the
    // cut with the line ends converted as answered.
    load_result load_converted(piece_source& source, long length, line_end_kind m, int native,
                               int (*ask)(HWND), long pause_at);
    // replace_strings_in_chunk with the occurrences of its scan found already (hits), or not (null).
    int replace_found(const char* str, const char* repl, int chunk, int start, int case_sensitive,
                      const std::vector<int>* hits);
    // The occurrences replace_strings_in_chunk's scan finds: 1 when they are also the ones
    // num_matches counts, 0 when they may not be; -1 (and none) when the block cannot be locked,
    // which num_matches reports as it does.
    int replacement_hits(const char* str, int chunk, int start, int case_sensitive, std::vector<int>& hits);
};

// A chunk's bytes, readable while the view lasts (also across changes of the table): a held
// block locked, or the chunk read from its file. data() is null when they cannot be had.
class chunk_view {
public:
    chunk_view(const mchunk& table, int index);
    ~chunk_view();
    chunk_view(const chunk_view&) = delete;
    chunk_view& operator=(const chunk_view&) = delete;
    const char* data() const { return data_; }
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(data_); }
    std::size_t size() const { return size_; }

private:
    const mchunk& table_;
    HGLOBAL locked_ = nullptr;
    unsigned long long cached_ = 0;  // the id of the cached chunk viewed
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

// The table's bytes of a chunk whose origin's bytes in the file are raw[0, n), converted as kind
// says (after_cr as the origin has it).
std::string convert_origin(const char* raw, std::size_t n, line_end_kind kind, bool after_cr);

// Where a load of the file open as fd, length bytes long, cuts the piece that starts at start
// (chunk_size and probe_size as the table has them); -1 when the file cannot be read.
long long cut_end_at(int fd, long long start, long long length, line_end_kind kind, int chunk_size,
                     int probe_size);

// The message of a load that failed, or the notice of the zero bytes it dropped, shown once with
// owner; nothing for a load without either. file_name is the name given to load_file, if any.
void report_load(HWND owner, const char* file_name, const load_result& result);

// Test hooks for the file reads of the constructor. Seek n counts from the call (1 = the next
// one); a read that reaches the byte at offset (or any later one) fails with a read error there.
namespace mchunk_test {
void failSeek(int n, bool andAllAfter = false);
void failReadAt(long offset);  // -1 = never
// While held, a background cut waits before its first read.
void holdBackground(bool held);
void reset();
}  // namespace mchunk_test
