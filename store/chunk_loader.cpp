// Building a chunk table: from a file, cut at line ends with the line ends converted when the
// user agrees, or from a text in memory (the edit control's), by one cut loop; the messages of a
// load, shown in one place.
#include "store/chunk_table.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "platform/utf8.h"

namespace {

const char kTitle[] = "Message Dispatched";
const char kSeekNotLoaded[] = "A file seek problem occurred, data not loaded";
const char kSeekLost[] = "A file seek problem occurred, data may have been lost";
const char kAllocLost[] = "A problem occurred allocating global memory, data may have been lost";
const char kConvert[] = "Problem converting file, aborting load";
const char kCantOpen[] = "Existing file can't be opened for reading";
const char kAllocNew[] = "A problem occurred allocating global memory for the new file";
const char kNoLock[] = "Unable to obtain lock on local buffer";
const char kAskConvert[] = "This may not be a pure DOS text file, attempt conversion?";
const char kTooLarge[] = "The file is too large: it needs more than %d memory chunks, data not loaded";
const char kReadError[] = "A problem occurred reading the file, data not loaded";
const char kZeroBytes[] =
    "The file holds %ld zero bytes; they were removed from the text and a save will write it without them.";

const int kDetectBytes = 1000;
const long kMaxBlock = 32767;  // block sizes are 16-bit values
const char CR = 13, LF = 10;

// Test hooks.
struct SeekPlan {
    long countdown = 0;
    bool sticky = false;
    bool failing = false;
} seekPlan;
long readFailOffset = -1;
std::atomic<bool> backgroundHeld{false};

bool seekTo(FILE* f, long pos) {
    if (seekPlan.failing) return false;
    if (seekPlan.countdown > 0 && --seekPlan.countdown == 0) {
        if (seekPlan.sticky) seekPlan.failing = true;
        return false;
    }
    return std::fseek(f, pos, SEEK_SET) == 0;
}

// Reads up to n bytes; error is set on a read error (not at the end of the file).
std::size_t readBytes(FILE* f, char* buffer, std::size_t n, bool& error) {
    error = false;
    if (readFailOffset >= 0) {
        long pos = std::ftell(f);
        if (pos >= 0 && pos + static_cast<long>(n) > readFailOffset) {
            std::size_t room = pos < readFailOffset ? static_cast<std::size_t>(readFailOffset - pos) : 0;
            std::size_t got = room ? std::fread(buffer, 1, room, f) : 0;
            if (got == room) {
                int c = std::fgetc(f);  // is there a byte at the offset at all?
                if (c != EOF) {
                    error = true;
                    return got;
                }
            }
            error = std::ferror(f) != 0;
            return got;
        }
    }
    std::size_t got = n ? std::fread(buffer, 1, n, f) : 0;
    error = std::ferror(f) != 0;
    return got;
}

// The next position at or after from where one of up to three bytes stands, found with memchr
// for each byte and kept until passed, so that every byte of the range is looked at once.
class NextOf {
public:
    NextOf(const char* begin, const char* end, const char* bytes, int count)
        : end_(end), bytes_(bytes), count_(count) {
        for (int i = 0; i < count_; ++i) next_[i] = find(begin, bytes_[i]);
    }
    // The first such position at or after from, or end.
    const char* at(const char* from) {
        const char* best = end_;
        for (int i = 0; i < count_; ++i) {
            if (next_[i] < from) next_[i] = find(from, bytes_[i]);
            if (next_[i] < best) best = next_[i];
        }
        return best;
    }

private:
    const char* find(const char* from, char b) const {
        const void* p = from < end_ ? std::memchr(from, b, static_cast<std::size_t>(end_ - from)) : nullptr;
        return p ? static_cast<const char*>(p) : end_;
    }
    const char* end_;
    const char* bytes_;
    int count_;
    const char* next_[3];
};

// The kind of the head's first line end. lf_or_none: the first is a lone LF, or there is none.
line_end_kind first_line_end(const char* head, std::size_t n, bool& lf_or_none) {
    int s = 0;  // CRs just before: 0, 1, or 2 for two or more
    for (std::size_t i = 0; i < n; ++i) {
        char c = head[i];
        if (c == LF) {
            lf_or_none = s == 0;
            return s == 1 ? line_end_kind::crlf : (s >= 2 ? line_end_kind::cr_run_lf : line_end_kind::lone);
        }
        if (c == CR) {
            s = s == 0 ? 1 : 2;
        } else if (s >= 1) {
            lf_or_none = false;
            return line_end_kind::lone;
        }
    }
    lf_or_none = s == 0;
    return line_end_kind::crlf;
}

// How often b stands in [p, end): from its first place on (memchr finds none fast), eight
// bytes at a time, each byte equal to b made zero and the zero bytes of the word counted.
int count_byte(const char* p, const char* end, char b) {
    if (p >= end || !(p = static_cast<const char*>(std::memchr(p, b, static_cast<std::size_t>(end - p)))))
        return 0;
    const std::uint64_t ones = 0x0101010101010101ULL, low7 = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t pattern = ones * static_cast<unsigned char>(b);
    std::size_t n = 0;
    for (; end - p >= 8; p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        const std::uint64_t x = w ^ pattern;
        // 0x80 in each byte that was b; their sum lands in the top byte.
        const std::uint64_t hits = ~(((x & low7) + low7) | x | low7) >> 7;
        n += static_cast<std::size_t>((hits * ones) >> 56);
    }
    for (; p < end; ++p) n += *p == b;
    return static_cast<int>(n);
}

int count_cr(const char* p, const char* end) { return count_byte(p, end, CR); }

// Copies n bytes of in to out without their zero bytes; the bytes written. lines gets the CRs.
long copy_without_zeros(const char* in, std::size_t n, char* out, int& lines) {
    const char* end = in + n;
    char* o = out;
    for (const char* p = in; p < end;) {
        const char* z = static_cast<const char*>(std::memchr(p, 0, static_cast<std::size_t>(end - p)));
        const char* stop = z ? z : end;
        std::memcpy(o, p, static_cast<std::size_t>(stop - p));
        o += stop - p;
        p = z ? z + 1 : end;
    }
    lines = count_cr(out, o);
    return static_cast<long>(o - out);
}

// Where a piece ends in its probe window: after the first line end of the kind within the
// window's first size - 2 bytes (CR LF for crlf, CR or LF for lone, LF for cr_run_lf), or -1.
long cut_in_probe(const char* p, int size, line_end_kind kind) {
    if (size < 3) return -1;
    const std::size_t n = static_cast<std::size_t>(size - 2);
    const char* cr =
        kind == line_end_kind::cr_run_lf ? nullptr : static_cast<const char*>(std::memchr(p, CR, n));
    const char* lf = kind == line_end_kind::crlf ? nullptr : static_cast<const char*>(std::memchr(p, LF, n));
    if (kind == line_end_kind::crlf) return cr ? cr - p + 2 : -1;
    const char* first = !cr ? lf : !lf ? cr : (cr < lf ? cr : lf);
    return first ? first - p + 1 : -1;
}

// Converts n bytes of in to CR LF line ends into out, which holds room bytes, dropping zeros, as
// kind (lone or cr_run_lf) says; after_cr is carried across pieces. The bytes written, or -1
// when a byte other than a zero comes while the text already fills the block but its last two
// bytes.
long convert_piece(const char* in, std::size_t n, char* out, long room, line_end_kind kind, bool& after_cr,
                   int& lines) {
    static const char kSpecial[3] = {0, CR, LF};
    const char* end = in + n;
    NextOf next(in, end, kSpecial, 3);
    long written = 0;
    lines = 0;
    for (const char* p = in; p < end;) {
        const char* s = next.at(p);
        const long plain = static_cast<long>(s - p);
        if (plain > 0) {
            if (written + plain - 1 >= room - 2) return -1;
            std::memcpy(out + written, p, static_cast<std::size_t>(plain));
            written += plain;
            after_cr = false;
            p = s;
            if (p == end) break;
        }
        const char c = *p++;
        if (c == 0) continue;
        if (written >= room - 2) return -1;
        if (kind == line_end_kind::lone && c == LF && after_cr) {
            after_cr = false;
            continue;
        }
        if (kind == line_end_kind::cr_run_lf && c == CR) continue;
        out[written++] = CR;
        out[written++] = LF;
        ++lines;
        after_cr = c == CR;
    }
    return written;
}

// A cut inside a line (no line end near the tentative cut at probe[0]) moves past the
// continuation bytes there, so that no UTF-8 character is split between two chunks.
long cut_in_line(const char* probe, int n) {
    return Utf8ContinuationRun(reinterpret_cast<const unsigned char*>(probe), n);
}

}  // namespace

namespace mchunk_test {
void failSeek(int n, bool all) {
    seekPlan.countdown = n > 0 ? n : 0;
    seekPlan.sticky = all;
    seekPlan.failing = false;
}
void failReadAt(long offset) { readFailOffset = offset; }
void holdBackground(bool held) { backgroundHeld = held; }
void reset() {
    failSeek(0, false);
    failReadAt(-1);
    holdBackground(false);
}
}  // namespace mchunk_test

// Where a load's bytes come from: a file, read piece by piece, or a text in memory.
class piece_source {
public:
    virtual ~piece_source() = default;
    // The bytes [pos, pos + n), fewer at the end: where they already are, or read into buffer
    // (which holds n). load_error::none, seek or read.
    virtual load_error fetch(long pos, std::size_t n, char* buffer, const char*& data, std::size_t& got) = 0;
    // The pieces are ranges of a file, which the chunks remember as their origins.
    virtual bool is_file() const { return false; }
    // Its chunks are read again from it when needed: they keep no block.
    virtual bool lazy() const { return false; }
};

namespace {

class file_source : public piece_source {
public:
    file_source(FILE* f, bool lazy) : f_(f), lazy_(lazy) {}
    load_error fetch(long pos, std::size_t n, char* buffer, const char*& data, std::size_t& got) override {
        if (lazy_) return from_window(pos, n, data, got);
        data = buffer;
        got = 0;
        if (!seekTo(f_, pos)) return load_error::seek;
        bool error;
        got = readBytes(f_, buffer, n, error);
        return error ? load_error::read : load_error::none;
    }
    bool is_file() const override { return true; }
    bool lazy() const override { return lazy_; }

private:
    // A file that is only measured is read in large reads, the pieces found where they are.
    load_error from_window(long pos, std::size_t n, const char*& data, std::size_t& got) {
        const long end = window_at_ + static_cast<long>(window_len_);
        if (pos < window_at_ || pos + static_cast<long>(n) > end) {
            const std::size_t size = n > kWindow ? n : kWindow;
            if (window_.size() < size) window_.resize(size);
            const long long r = read_at(fileno(f_), &window_[0], size, pos);
            if (r < 0) return load_error::read;
            window_at_ = pos;
            window_len_ = static_cast<std::size_t>(r);
        }
        data = window_.data() + (pos - window_at_);
        const std::size_t left = window_len_ - static_cast<std::size_t>(pos - window_at_);
        got = n < left ? n : left;
        if (readFailOffset >= 0 && pos + static_cast<long>(got) > readFailOffset) {
            got = pos < readFailOffset ? static_cast<std::size_t>(readFailOffset - pos) : 0;
            return load_error::read;
        }
        return load_error::none;
    }
    static const std::size_t kWindow = 1 << 20;
    FILE* f_;
    bool lazy_;
    std::string window_;
    long window_at_ = 0;
    std::size_t window_len_ = 0;
};

class memory_source : public piece_source {
public:
    memory_source(const char* text, long length) : text_(text), length_(length) {}
    load_error fetch(long pos, std::size_t n, char*, const char*& data, std::size_t& got) override {
        if (pos > length_) pos = length_;
        data = text_ + pos;
        const std::size_t left = static_cast<std::size_t>(length_ - pos);
        got = n < left ? n : left;
        return load_error::none;
    }

private:
    const char* text_;
    long length_;
};

}  // namespace

namespace {

struct cut_params {
    int chunk_size, probe_size, slack, max_chunks;
};

// The cut loop: from st on, piece by piece to the end of length bytes, each chunk given to sink
// (its block, or null for a lazy source, its lines, size and origin). Stops, as the arguments
// say, before a piece with a CR (met_cr), after a chunk that ends at pause_at or later (st.paused),
// or when stop turns true.
template <class Sink>
load_error cut_loop(piece_source& source, long length, line_end_kind kind, const cut_params& params,
                    cut_state& st, bool* met_cr, long pause_at, const std::atomic<bool>* stop, Sink&& sink) {
    // The chunks stored before a failure stay, for the caller to judge.
    std::unique_ptr<char[]> probe(new (std::nothrow) char[static_cast<std::size_t>(params.probe_size) + 1]);
    std::unique_ptr<char[]> piece(new (std::nothrow) char[static_cast<std::size_t>(params.chunk_size)]);
    if (!probe || !piece) return load_error::alloc;

    const int chunk_size = params.chunk_size, probe_size = params.probe_size;
    const bool converting = kind != line_end_kind::crlf;
    const bool lazy = source.lazy();
    std::string scratch;
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed)) return load_error::none;
        if (params.max_chunks > 0 && st.chunks >= params.max_chunks) return load_error::too_large;
        const long start = st.start;
        long end = start + chunk_size - probe_size;
        bool last = false;
        if (end >= length) {
            end = length;
            last = true;
        } else {
            const char* window = nullptr;
            std::size_t n = 0;
            load_error e = source.fetch(end, static_cast<std::size_t>(probe_size), probe.get(), window, n);
            if (e != load_error::none) return e;
            if (n < static_cast<std::size_t>(probe_size)) {
                end += static_cast<long>(n);
                last = true;
            } else {
                long at = cut_in_probe(window, probe_size, kind);
                end += at >= 0 ? at : cut_in_line(window, probe_size);
            }
        }

        const long want = end - start;
        chunk_origin origin;
        if (source.is_file()) {
            origin.offset = start;
            origin.length = want;
            origin.after_cr = st.after_cr;
        }
        const char* in = nullptr;
        std::size_t got = 0;
        load_error e = source.fetch(start, static_cast<std::size_t>(want), piece.get(), in, got);
        if (e != load_error::none) return e;
        const int zeros = count_byte(in, in + got, 0);
        const long crs = converting ? count_byte(in, in + got, CR) : 0;
        if (met_cr && crs > 0) {
            // st stays at this piece: a cut may go on from it.
            *met_cr = true;
            return load_error::none;
        }
        st.zeros += zeros;
        // A conversion makes each CR or LF at most a CR LF pair: the block has room for that.
        long room = converting ? crs + count_byte(in, in + got, LF) : 0;
        long blockSize = want + params.slack + room;
        if (blockSize > kMaxBlock) return load_error::alloc;
        // A chunk read from the file when needed is converted here only to be measured.
        HGLOBAL h = nullptr;
        char* out = nullptr;
        if (lazy) {
            if (scratch.size() < static_cast<std::size_t>(blockSize))
                scratch.resize(static_cast<std::size_t>(blockSize));
            out = &scratch[0];
        } else {
            h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(blockSize));
            out = h ? static_cast<char*>(GlobalLock(h)) : nullptr;
            if (!out) {
                if (h) GlobalFree(h);
                return load_error::alloc;
            }
        }
        int lines = 0;
        long written;
        if (lazy && zeros == 0 &&
            (!converting || (kind == line_end_kind::lone && crs == 0 && !st.after_cr))) {
            // Measured without a copy: with no zero byte and no CR (none just before either),
            // each LF becomes a CR LF.
            lines = converting ? static_cast<int>(room) : count_cr(in, in + got);
            written = static_cast<long>(got) + (converting ? room : 0);
            st.after_cr = false;
            if (st.scan.valid()) st.scan.feed(reinterpret_cast<const unsigned char*>(in), got);
        } else {
            written = converting ? convert_piece(in, got, out, blockSize, kind, st.after_cr, lines)
                                 : copy_without_zeros(in, got, out, lines);
            if (written >= 0 && st.scan.valid())
                st.scan.feed(reinterpret_cast<const unsigned char*>(out), static_cast<size_t>(written));
        }
        if (h) GlobalUnlock(h);
        if (written < 0) {
            if (h) GlobalFree(h);
            return load_error::convert;
        }
        if (origin.from_file()) origin.length = static_cast<long long>(got);
        sink(h, lines, static_cast<int>(written), origin);
        ++st.chunks;
        st.start = end;
        if (last) {
            st.finished = true;
            return load_error::none;
        }
        if (pause_at >= 0 && end >= pause_at) {
            st.paused = true;
            return load_error::none;
        }
    }
}

}  // namespace

int ask_conversion(HWND owner) {
    return MessageBox(owner, kAskConvert, "System Message", MB_YESNO | MB_ICONQUESTION) == IDYES ? 1 : 0;
}

load_result mchunk::load_file(const char* file_name, int native, int (*ask)(HWND)) {
    load_result result;
    line_ends = native;
    FileKind kind = FILE_KIND_NONE;
    FILE* f = file_name ? open_regular_file(file_name, kind) : nullptr;
    if (!f && kind != FILE_KIND_NONE) {
        // A pipe, socket, device or directory: reading it could wait forever or never end.
        count = -1;
        result.error = load_error::not_regular;
        result.kind = kind;
        return result;
    }
    if (!f) {
        if (file_name && access(file_name, 0) == 0) {
            count = -1;
            result.error = load_error::cannot_open;
            return result;
        }
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 1);
        if (!h) {
            result.error = load_error::new_file_alloc;
            return result;
        }
        store(h, 0, 0);
        return result;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> closer(f, std::fclose);

    long L = filelength(fileno(f));
    if (L < 0) {
        result.error = load_error::read;
        return result;
    }
    // Every piece but the last holds at most chunk_size - 1 bytes of the file.
    if (max_chunks > 0 && L > static_cast<long>(max_chunks) * (chunk_size - 1)) {
        result.error = load_error::too_large;
        result.max_chunks = max_chunks;
        return result;
    }

    // Line-end detection: the first line end within the first bytes decides. Where LF is the
    // native style, a file whose line ends are all LF (or that has none) needs no question: such
    // a file is cut at once as one, and only a CR met on the way sends it back to the question.
    line_end_kind m = line_end_kind::crlf;
    bool lf_only = false;
    {
        char head[kDetectBytes];
        bool error;
        std::size_t n = readBytes(f, head, sizeof head, error);
        if (error) {
            result.error = load_error::read;
            return result;
        }
        bool lf_or_none = false;
        m = first_line_end(head, n, lf_or_none);
        lf_only = native == LINE_ENDS_LF && lf_or_none && !std::memchr(head, CR, n);
    }
    if (!seekTo(f, 0)) {
        result.error = load_error::seek_at_start;
        return result;
    }
    // A large file's chunks are not held: they are read from it, kept open, when needed.
    const bool lazy = lazy_from >= 0 && L >= lazy_from && L > 0;
    if (lazy) source_id_ = file_identity_of_fd(fileno(f));
    auto keep_source = [&](std::unique_ptr<FILE, int (*)(FILE*)>& file) {
        // Read while it changed: the chunks may mix two versions.
        if (!same_file_state(file_identity_of_fd(fileno(file.get())), source_id_)) {
            free_all();
            result = load_result();
            result.error = load_error::read;
            return;
        }
        source_ = file.release();
        source_name_ = file_name;
        state_ = source_state::intact;
        name_checked_ms_ = -1000;
    };
    file_source source(f, lazy);
    const long pause_at = lazy && cut_in_background ? first_cut : -1;
    bool met_cr = false;
    if (lf_only) {
        // Each LF becomes a CR LF, which is what the file's line ends are written back as.
        line_ends = native;
        result = cut(source, L, line_end_kind::lone, &met_cr, pause_at);
        if (!met_cr) {
            if (result.error != load_error::none) free_all();
            raw_is_written_ = result.zeros == 0;
            zeros_ = result.zeros;
        } else {
            free_all();
            result = load_result();
        }
    }
    if (!lf_only || met_cr) result = load_converted(source, L, m, native, ask, pause_at);
    if (result.error == load_error::none && lazy) keep_source(closer);
    raw_is_written_ = raw_is_written_ && source_;
    if (result.error == load_error::none && paused_.paused) {
        start_cut(L, load_kind, m, lf_only && !met_cr, native, ask);
        // The zero bytes are told of once all are counted.
        result.zeros = 0;
    }
    return result;
}

load_result mchunk::load_converted(piece_source& source, long length, line_end_kind m, int native,
                                   int (*ask)(HWND), long pause_at) {
    const bool asked = m != line_end_kind::crlf;
    if (asked && !(ask && ask(owner))) m = line_end_kind::crlf;
    // A converted text is written in the native style, one loaded byte for byte as it was.
    line_ends = m != line_end_kind::crlf ? native : LINE_ENDS_CRLF;

    load_result result = cut(source, length, m, nullptr, pause_at);
    // A part of a file is no text to keep: saved under the file's name, it would put the part
    // in place of the whole.
    if (result.error != load_error::none) free_all();
    raw_is_written_ = result.zeros == 0 && m == line_end_kind::crlf;
    zeros_ = result.zeros;
    if (result.error == load_error::none && asked && m != line_end_kind::crlf) converted = 1;
    return result;
}

#ifdef OXE_TEST_HOOKS
// OXE_TEST_SLOW_CUT=MS makes the background cut wait that long after each batch it hands over,
// for the real-window tests.
static int slow_cut_ms() {
    static const int ms = [] {
        const char* v = std::getenv("OXE_TEST_SLOW_CUT");
        return v ? std::atoi(v) : 0;
    }();
    return ms;
}
#endif

// The background cut: the worker measures the chunks after the first ones, as the cut loop does
// on the open, and hands them over in batches; only the thread that owns the table appends them.
struct mchunk::background_cut {
    struct entry {
        int lines;
        int size;
        chunk_origin origin;
    };
    std::thread worker;
    std::mutex m;
    std::condition_variable news;
    std::vector<entry> ready;  // measured, not taken yet
    bool done = false;
    load_error error = load_error::none;
    bool met_cr = false;
    cut_state state;  // the worker's, while it runs; its end once done
    std::atomic<bool> stop{false};
    std::atomic<long long> measured{0};
    long length = 0;
    line_end_kind kind = line_end_kind::crlf;      // the cut's
    line_end_kind detected = line_end_kind::crlf;  // the head's first line end
    bool lf_only = false;                          // a CR ends the cut: the file asks after all
    int native = LINE_ENDS_CRLF;
    int (*ask)(HWND) = nullptr;
    void (*wake)() = nullptr;

    void run(FILE* f, cut_params params) {
        while (backgroundHeld && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        file_source source(f, true);
        cut_state st = state;
        std::vector<entry> batch;
        auto publish = [&] {
            bool first;
            {
                std::lock_guard<std::mutex> lock(m);
                first = ready.empty();
                ready.insert(ready.end(), batch.begin(), batch.end());
            }
            batch.clear();
            news.notify_all();
            if (first && wake) wake();
#ifdef OXE_TEST_HOOKS
            for (int ms = slow_cut_ms(); ms > 0 && !stop; ms -= 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
#endif
        };
        bool cr = false;
        const load_error e =
            cut_loop(source, length, kind, params, st, lf_only ? &cr : nullptr, -1, &stop,
                     [&](HANDLE, int lines, int size, const chunk_origin& origin) {
                         batch.push_back({lines, size, origin});
                         measured.store(origin.offset + origin.length, std::memory_order_relaxed);
                         if (batch.size() >= 256) publish();
                     });
        {
            std::lock_guard<std::mutex> lock(m);
            ready.insert(ready.end(), batch.begin(), batch.end());
            done = true;
            error = e;
            met_cr = cr;
            state = st;
        }
        news.notify_all();
        if (wake) wake();
    }
};

void mchunk::start_cut(long length, line_end_kind kind, line_end_kind detected, bool lf_only, int native,
                       int (*ask)(HWND)) {
    bg_ = new background_cut;
    bg_->state = paused_;
    bg_->state.paused = false;
    paused_ = cut_state();
    bg_->measured = bg_->state.start;
    known_ = bg_->state.start;
    bg_->length = length;
    bg_->kind = kind;
    bg_->detected = detected;
    bg_->lf_only = lf_only;
    bg_->native = native;
    bg_->ask = ask;
    bg_->wake = cut_news;
    bg_->worker = std::thread(&background_cut::run, bg_, source_,
                              cut_params{chunk_size, probe_size, slack, max_chunks});
}

void mchunk::stop_cut() {
    if (!bg_) return;
    bg_->stop = true;
    bg_->worker.join();
    delete bg_;
    bg_ = nullptr;
}

long long mchunk::cut_done() const { return bg_ ? bg_->measured.load(std::memory_order_relaxed) : 0; }

long long mchunk::cut_length() const { return bg_ ? bg_->length : 0; }

bool mchunk::take_cut(int wait_ms, bool end, bool edited) {
    if (!bg_) return true;
    std::vector<background_cut::entry> got;
    bool done;
    {
        std::unique_lock<std::mutex> lock(bg_->m);
        if (wait_ms > 0 && bg_->ready.empty() && !bg_->done)
            bg_->news.wait_for(lock, std::chrono::milliseconds(wait_ms));
        got.swap(bg_->ready);
        done = bg_->done;
    }
    for (const auto& e : got) {
        store(nullptr, e.lines, e.size, e.origin);
        known_ = e.origin.offset + e.origin.length;
    }
    if (done && end) end_cut(edited);
    return done;
}

void mchunk::finish_cut() {
    while (!take_cut(50)) {
    }
}

long long mchunk::cut_known() const { return bg_ ? known_ : 0; }

void mchunk::end_cut(bool edited) {
    bg_->worker.join();
    std::unique_ptr<background_cut> bg(bg_);
    bg_ = nullptr;
    load_result& r = cut_outcome_;
    r = load_result();
    if (bg->met_cr) {
        // A CR after all: the file asks as one whose head had it. Converted, the chunks cut are
        // the ones a converting cut gives, and the cut goes on from the piece with the CR; else
        // the file is cut anew as it is. A text already edited stays converted, unasked.
        const bool asks = bg->detected != line_end_kind::crlf;
        if (edited || (asks && bg->ask && bg->ask(owner))) {
            file_source source(source_, true);
            cut_state st = bg->state;
            r.error = cut_loop(source, bg->length, bg->kind,
                               cut_params{chunk_size, probe_size, slack, max_chunks}, st, nullptr, -1,
                               nullptr, [this](HANDLE h, int lines, int size, const chunk_origin& origin) {
                                   store(h, lines, size, origin);
                               });
            r.zeros = st.zeros;
            r.converted_late = true;
            r.unasked = edited;
            if (r.error == load_error::too_large) r.max_chunks = max_chunks;
            scan_ = st.scan;
            zeros_ = r.zeros;
            raw_is_written_ = false;
            converted = 1;
        } else {
            drop_chunks();
            file_source source(source_, true);
            r = load_converted(source, bg->length, line_end_kind::crlf, bg->native, nullptr, -1);
            r.reloaded = true;
        }
    } else {
        r.error = bg->error;
        r.zeros = bg->state.zeros;
        if (r.error == load_error::too_large) r.max_chunks = max_chunks;
        scan_ = bg->state.scan;
        zeros_ = r.zeros;
        raw_is_written_ = r.zeros == 0 && (bg->lf_only || bg->kind == line_end_kind::crlf);
    }
    // Read while it changed: the chunks may mix two versions.
    if (r.error == load_error::none && source_ &&
        !same_file_state(file_identity_of_fd(fileno(source_)), source_id_))
        r.error = load_error::read;
    if (r.error != load_error::none && edited && !r.reloaded) {
        // The edits stay, with the chunks known: what is not is never read, and the text is
        // never saved as if it were whole.
        state_ = source_state::changed;
        news_ = true;
        r = load_result();
        r.partial = true;
        return;
    }
    if (r.error != load_error::none) {
        free_all();
        r.zeros = 0;
        r.reloaded = false;
        r.converted_late = false;
    }
}

load_result mchunk::load_control(HANDLE text, int length) {
    const char* p = LocalLock(text);
    if (!p) {
        load_result result;
        result.error = load_error::no_lock;
        return result;
    }
    load_result result = load_text(p, length > 0 ? length : 0);
    LocalUnlock(text);
    return result;
}

load_result mchunk::load_text(const char* text, long length) {
    memory_source source(text, length);
    return cut(source, length, line_end_kind::crlf);
}

load_result mchunk::cut(piece_source& source, long length, line_end_kind kind, bool* met_cr, long pause_at) {
    load_kind = kind;
    scanned_ = true;
    paused_ = cut_state();
    cut_state state;
    state.chunks = count;
    const cut_params params{chunk_size, probe_size, slack, max_chunks};
    load_result result;
    result.error = cut_loop(
        source, length, kind, params, state, met_cr, pause_at, nullptr,
        [this](HANDLE h, int lines, int size, const chunk_origin& origin) { store(h, lines, size, origin); });
    scan_ = state.scan;
    result.zeros = state.zeros;
    if (result.error == load_error::too_large) {
        free_all();
        result.max_chunks = max_chunks;
    }
    if (state.paused) paused_ = state;
    return result;
}

std::string convert_origin(const char* raw, std::size_t n, line_end_kind kind, bool after_cr) {
    std::string out;
    int lines = 0;
    if (kind == line_end_kind::crlf) {
        out.resize(n);
        out.resize(static_cast<std::size_t>(copy_without_zeros(raw, n, &out[0], lines)));
        return out;
    }
    // Each CR or LF becomes at most a pair, and convert_piece keeps two bytes spare.
    const long room = static_cast<long>(n + static_cast<std::size_t>(count_byte(raw, raw + n, CR)) +
                                        static_cast<std::size_t>(count_byte(raw, raw + n, LF))) +
                      2;
    out.resize(static_cast<std::size_t>(room));
    long written = convert_piece(raw, n, &out[0], room, kind, after_cr, lines);
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

void report_load(HWND owner, const char* file_name, const load_result& result) {
    const UINT stop = MB_OK | MB_ICONHAND;
    switch (result.error) {
        case load_error::none:
            // A control's text is cut without a word.
            if (file_name && result.zeros > 0) {
                // The control cannot hold them: the user hears of it before a save drops them.
                std::string text(sizeof kZeroBytes + 24, '\0');
                text.resize(
                    static_cast<std::size_t>(std::snprintf(&text[0], text.size(), kZeroBytes, result.zeros)));
                MessageBox(owner, text.c_str(), "System Message", MB_OK | MB_ICONEXCLAMATION);
            }
            return;
        case load_error::not_regular: {
            std::string text = std::string(file_name ? file_name : "") + " is " +
                               file_kind_words(result.kind) +
                               ", not a regular file: it cannot be opened as a text, data not loaded";
            MessageBox(owner, text.c_str(), kTitle, stop);
            return;
        }
        case load_error::too_large: {
            char text[sizeof kTooLarge + 16];
            std::snprintf(text, sizeof text, kTooLarge, result.max_chunks);
            MessageBox(owner, text, kTitle, stop);
            return;
        }
        default:
            break;
    }
    static const struct {
        load_error error;
        const char* text;
        UINT style;
    } kMessages[] = {
        {load_error::cannot_open, kCantOpen, MB_OK}, {load_error::seek_at_start, kSeekNotLoaded, MB_OK},
        {load_error::seek, kSeekLost, MB_OK},        {load_error::new_file_alloc, kAllocNew, stop},
        {load_error::read, kReadError, stop},        {load_error::alloc, kAllocLost, stop},
        {load_error::convert, kConvert, stop},       {load_error::no_lock, kNoLock, stop},
    };
    for (const auto& m : kMessages)
        if (m.error == result.error) MessageBox(owner, m.text, kTitle, m.style);
}
