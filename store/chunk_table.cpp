// The chunk table: its blocks, kept in order, replaced, inserted and deleted, and written out.
#include "store/chunk_table.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/global_memory.h"
#include "platform/progress.h"
#include "store/line_end_writer.h"

namespace {

// Chunks read from the file are kept while their bytes stay under this, the least recently
// viewed going first (a chunk still viewed stays).
const std::size_t kCacheBytes = 256 * 1024;
// The name is looked up again at most this often (the open file's state, at every read).
const long long kNameCheckMs = 50;

long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The same file in the same state, as an open file sees it.
bool same_state(const file_identity& a, const file_identity& b) {
    return a.exists && b.exists && a.size == b.size && a.mtime_ns == b.mtime_ns && a.ctime_ns == b.ctime_ns;
}

}  // namespace

mchunk::mchunk(int size, HWND window, int most) {
    probe_size = 250;
    slack = 10;
    // A chunk must advance past the probe window, or cutting would never end.
    chunk_size = size > probe_size ? size : probe_size + 1;
    count = 0;
    max_chunks = most > 0 ? most : 0;
    converted = 0;
    line_ends = LINE_ENDS_CRLF;
    owner = window;
}

void mchunk::store(HANDLE block, int lines, int size, chunk_origin origin) {
    handles.push_back(block);
    origins.push_back(origin);
    ids.push_back(next_id_++);
    sizes.push_back(size);
    line_counts.push_back(lines);
    ++count;
}

void mchunk::free_all() {
    close_source();
    drop_chunks();
}

void mchunk::drop_chunks() {
    for (std::size_t i = 0; i < handles.size(); ++i)
        if (handles[i]) GlobalFree(handles[i]);
    handles.clear();
    origins.clear();
    ids.clear();
    sizes.clear();
    line_counts.clear();
    count = 0;
}

mchunk::~mchunk() { free_all(); }

int mchunk::replace_chunk(HANDLE block, int index, int lines, int size) {
    if (index < 0 || index >= count) return 0;
    if (handles[index] && handles[index] != block) GlobalFree(handles[index]);
    handles[index] = block;
    sizes[index] = size;
    line_counts[index] = lines;
    touch(index);
    return 1;
}

void mchunk::touch(int index) {
    if (index < 0 || index >= count) return;
    origins[static_cast<std::size_t>(index)] = chunk_origin();
    ids[static_cast<std::size_t>(index)] = next_id_++;
}

bool mchunk::chunk_bytes(int index, std::string& out) const {
    out.clear();
    if (index < 0 || index >= count) return false;
    const std::size_t i = static_cast<std::size_t>(index);
    if (!handles[i]) {
        chunk_view view(*this, index);
        if (!view.data()) return false;
        out.assign(view.data(), view.size());
        return true;
    }
    const char* p = GlobalPeek(handles[i]);
    if (!p) return false;
    std::size_t n = sizes[i] > 0 ? static_cast<std::size_t>(sizes[i]) : 0;
    const std::size_t have = GlobalSize(handles[i]);
    out.assign(p, n < have ? n : have);
    return true;
}

long long mchunk::copyable_run(int first, int& last, int line_ends, int tab_spaces) const {
    const int written_as = load_kind == line_end_kind::crlf ? LINE_ENDS_CRLF : LINE_ENDS_LF;
    if (!raw_is_written_ || tab_spaces > 0 || line_ends != written_as || !check_source()) return -1;
    long long end = -1, start = -1;
    last = first - 1;
    for (int i = first; i < count; ++i) {
        const chunk_origin& o = origins[static_cast<std::size_t>(i)];
        if (!o.from_file() || (end >= 0 && o.offset != end)) break;
        if (start < 0) start = o.offset;
        end = o.offset + o.length;
        last = i;
    }
    return last >= first ? end - start : -1;
}

long long mchunk::read_source(long long offset, char* buffer, std::size_t n) const {
    if (!check_source()) return -1;
    const long long got = read_at(fileno(source_), buffer, n, offset);
    return got >= 0 && check_source() ? got : -1;
}

bool mchunk::source_searchable() const {
    return source_ && state_ != source_state::changed && zeros_ == 0 && load_kind != line_end_kind::cr_run_lf;
}

int mchunk::held_blocks() const {
    int n = static_cast<int>(cache_.size());
    for (int i = 0; i < count; ++i) n += handles[i] != nullptr;
    return n;
}

bool mchunk::take_source_news() {
    const bool news = news_;
    news_ = false;
    return news;
}

bool mchunk::readable() const {
    if (source_) check_source();
    if (state_ != source_state::changed) return true;
    for (int i = 0; i < count; ++i)
        if (!handles[i]) {
            bool cached = false;
            for (const cached_chunk& c : cache_) cached = cached || c.id == ids[i];
            if (!cached) return false;
        }
    return true;
}

bool mchunk::reads_from(const char* path) const {
    if (!source_ || !path) return false;
    const file_identity named = file_identity_of(path);
    return named.exists && named.device == source_id_.device && named.inode == source_id_.inode;
}

bool mchunk::hold_all() {
    if (cutting()) {
        finish_cut();
        if (cut_outcome_.error != load_error::none) return false;
    }
    for (int i = 0; i < count; ++i) {
        if (handles[i]) continue;
        HGLOBAL h = block_of_chunk(i);
        if (!h) return false;
        // The same bytes: the id and the origin stay.
        handles[i] = h;
    }
    close_source();
    return true;
}

HGLOBAL block_with_bytes(const char* bytes, std::size_t n, int slack) {
    HGLOBAL h =
        GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(n + static_cast<std::size_t>(slack)));
    char* p = h ? static_cast<char*>(GlobalLock(h)) : nullptr;
    if (!p) {
        if (h) GlobalFree(h);
        return nullptr;
    }
    if (n) std::memcpy(p, bytes, n);
    GlobalUnlock(h);
    return h;
}

HGLOBAL mchunk::block_of_chunk(int index) const {
    chunk_view view(*this, index);
    if (!view.data()) return nullptr;
    return block_with_bytes(view.data(), view.size(), slack);
}

void mchunk::source_saved() {
    if (!source_ || state_ == source_state::changed) return;
    const file_identity now = file_identity_of_fd(fileno(source_));
    // The save renamed it (a new status change time), and wrote none of its bytes.
    if (now.exists && now.size == source_id_.size && now.mtime_ns == source_id_.mtime_ns) {
        source_id_.ctime_ns = now.ctime_ns;
        source_id_.links = now.links;
    }
    // The name leads to the text saved, which is this text: a later rename is the save's to see.
    source_name_.clear();
    if (state_ == source_state::replaced) state_ = source_state::intact;
}

bool mchunk::rest_on_saved(std::FILE* file, const char* name, int line_ends, int keep) {
    if (!(source_ || rests_on_file_) || !file || !name || state_ == source_state::changed ||
        written_.size() != static_cast<std::size_t>(count))
        return false;
    // The file written, whole, and large enough to be read when needed (a smaller one stays as
    // the table holds it).
    const file_identity saved = file_identity_of_fd(fileno(file));
    if (!saved.exists || saved.size != written_size_ || lazy_from < 0 || saved.size < lazy_from) return false;
    const line_end_kind kind = line_ends == LINE_ENDS_LF ? line_end_kind::lone : line_end_kind::crlf;
    // Each plain chunk's range, and whether a cut of the saved file from its start ends where it
    // does (the journal names a run of those by the run's range alone).
    std::vector<chunk_origin> next(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const written_chunk& w = written_[static_cast<std::size_t>(i)];
        if (!w.plain) continue;
        chunk_origin& o = next[static_cast<std::size_t>(i)];
        o.offset = w.offset;
        o.length = w.length;
        if (w.cut_at_line_end && w.offset + chunk_size <= saved.size) continue;
        const long long end = cut_end_at(fileno(file), w.offset, saved.size, kind, chunk_size, probe_size);
        if (end < 0) return false;
        o.cut = end == w.offset + w.length;
    }
    // A chunk without a range in the saved file is held: one read from the loaded file gets a
    // block first (all or none, so that a failure leaves the table as it was).
    std::vector<std::pair<int, HGLOBAL>> made;
    auto undo = [&]() {
        for (auto& m : made) GlobalFree(m.second);
        return false;
    };
    for (int i = 0; i < count; ++i) {
        if (next[static_cast<std::size_t>(i)].from_file() || handles[i]) continue;
        HGLOBAL h = block_of_chunk(i);
        if (!h) return undo();
        made.emplace_back(i, h);
    }
    for (auto& m : made) handles[m.first] = m.second;
    // The same bytes: the ids stay, and so do the chunks cached by them.
    for (int i = 0; i < count; ++i) {
        const std::size_t k = static_cast<std::size_t>(i);
        origins[k] = next[k];
        if (origins[k].from_file() && handles[i] && i != keep) {
            GlobalFree(handles[i]);
            handles[i] = nullptr;
        }
    }
    if (source_) std::fclose(source_);
    source_ = file;
    rests_on_file_ = true;
    source_name_ = name;
    source_id_ = saved;
    state_ = source_state::intact;
    news_ = false;
    name_checked_ms_ = -1000;
    load_kind = kind;
    converted = 0;
    zeros_ = 0;
    raw_is_written_ = true;
    std::vector<written_chunk>().swap(written_);
    return true;
}

void mchunk::close_source() {
    stop_cut();  // its thread reads the file
    if (source_) std::fclose(source_);
    source_ = nullptr;
    source_name_.clear();
    state_ = source_state::none;
    news_ = false;
    cache_.clear();
    cache_bytes_ = 0;
}

bool mchunk::check_source() const {
    if (!source_ || state_ == source_state::changed) return false;
    const file_identity now = file_identity_of_fd(fileno(source_));
    auto moved = [&]() {
        const file_identity named = file_identity_of(source_name_.c_str());
        return !source_name_.empty() &&
               (!named.exists || named.device != source_id_.device || named.inode != source_id_.inode);
    };
    bool replaced = false;
    if (!same_state(now, source_id_)) {
        // Only its status changed: when it lost or gained a name (a rename over it, a backup
        // made by renaming it), its bytes are the ones loaded; else they may have been written
        // with their times put back.
        const bool status_only =
            now.exists && now.size == source_id_.size && now.mtime_ns == source_id_.mtime_ns;
        replaced = status_only && moved();
        if (!replaced && !(status_only && now.links != source_id_.links)) {
            state_ = source_state::changed;
            news_ = true;
            return false;
        }
        source_id_.ctime_ns = now.ctime_ns;
        source_id_.links = now.links;
    }
    if (state_ == source_state::intact && !source_name_.empty()) {
        const long long ms = now_ms();
        if (!replaced && ms - name_checked_ms_ >= kNameCheckMs) {
            name_checked_ms_ = ms;
            replaced = moved();
        }
        if (replaced) {
            state_ = source_state::replaced;
            news_ = true;
        }
    }
    return true;
}

const char* mchunk::view_cached(int index) const {
    const std::size_t i = static_cast<std::size_t>(index);
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if (it->id == ids[i]) {
            cache_.splice(cache_.begin(), cache_, it);
            ++cache_.front().views;
            return cache_.front().bytes.c_str();
        }
    const chunk_origin& o = origins[i];
    if (!o.from_file() || !check_source()) return nullptr;
    std::string raw(static_cast<std::size_t>(o.length), '\0');
    const long long got = read_at(fileno(source_), &raw[0], raw.size(), o.offset);
    // The file must still be the one loaded once its bytes are read, or they may be new ones.
    if (got != o.length || !check_source()) return nullptr;
    std::string bytes = convert_origin(raw.data(), raw.size(), load_kind, o.after_cr);
    if (bytes.size() != static_cast<std::size_t>(sizes[i] > 0 ? sizes[i] : 0)) {
        state_ = source_state::changed;
        news_ = true;
        return nullptr;
    }
    cache_bytes_ += bytes.size();
    cache_.push_front(cached_chunk{ids[i], std::move(bytes), 1});
    // The least recently viewed go while the cache is over its size (the new one is viewed).
    auto it = cache_.end();
    while (cache_bytes_ > kCacheBytes && it != cache_.begin()) {
        --it;
        if (it->views == 0) {
            cache_bytes_ -= it->bytes.size();
            it = cache_.erase(it);
        }
    }
    return cache_.front().bytes.c_str();
}

void mchunk::release(unsigned long long id) const {
    for (cached_chunk& c : cache_)
        if (c.id == id) {
            if (c.views > 0) --c.views;
            return;
        }
}

chunk_view::chunk_view(const mchunk& table, int index) : table_(table) {
    if (index < 0 || index >= table.count) return;
    const std::size_t i = static_cast<std::size_t>(index);
    const std::size_t n = table.sizes[i] > 0 ? static_cast<std::size_t>(table.sizes[i]) : 0;
    if (HGLOBAL h = table.handles[i]) {
        data_ = static_cast<const char*>(GlobalLock(h));
        if (!data_) return;
        locked_ = h;
        const std::size_t have = GlobalSize(h);
        size_ = n < have ? n : have;
        return;
    }
    data_ = table.view_cached(index);
    if (!data_) return;
    cached_ = table.ids[i];
    size_ = n;
}

chunk_view::~chunk_view() {
    if (locked_) GlobalUnlock(locked_);
    if (cached_) table_.release(cached_);
}

int mchunk::add_chunk_after(HANDLE block, int after, int lines, int size) {
    if ((max_chunks > 0 && count >= max_chunks) || after < -1 || after >= count) return 0;
    const std::size_t at = static_cast<std::size_t>(after + 1);
    handles.insert(at, block);
    origins.insert(at, chunk_origin());
    ids.insert(at, next_id_++);
    sizes.insert(at, size);
    line_counts.insert(at, lines);
    ++count;
    return 1;
}

int mchunk::delete_chunk(int index) {
    if (index < 0 || index >= count) return 0;
    if (handles[index]) GlobalFree(handles[index]);
    handles.erase(static_cast<std::size_t>(index));
    origins.erase(static_cast<std::size_t>(index));
    ids.erase(static_cast<std::size_t>(index));
    sizes.erase(static_cast<std::size_t>(index));
    line_counts.erase(static_cast<std::size_t>(index));
    --count;
    return 1;
}

int mchunk::write_to_file(const char* file_name, int tab_spaces, int line_ends) {
    if (!file_name) return 0;
    atomic_file out(file_name);
    return out.open() && write_to(out, tab_spaces, line_ends) && out.commit() ? 1 : 0;
}

namespace {

const char kCR = 13, kLF = 10;

// Whether bytes[0, n) written with LF line ends convert back to themselves: every CR is the
// first of a CR LF pair and every LF the second.
bool pairs_only(const char* p, std::size_t n) {
    std::size_t crs = 0, lfs = 0;
    for (const char* q = p;
         (q = static_cast<const char*>(std::memchr(q, kCR, n - static_cast<std::size_t>(q - p)))); ++q, ++crs)
        if (static_cast<std::size_t>(q + 1 - p) >= n || q[1] != kLF) return false;
    for (const char* q = p;
         (q = static_cast<const char*>(std::memchr(q, kLF, n - static_cast<std::size_t>(q - p)))); ++q)
        ++lfs;
    return crs == lfs;
}

// A write's progress is told at least every this many bytes copied from the file.
const long long kCopyStep = 1LL << 20;

}  // namespace

int mchunk::write_to(atomic_file& file, int tab_spaces, int line_ends, progress_scope* progress) {
    written_.clear();
    if (cutting()) {
        finish_cut();  // the whole text, never the part measured so far
        if (cut_outcome_.error != load_error::none) return 0;
    }
    // Every held chunk stays locked until the file has taken its bytes: they are written from
    // where they are, several chunks a write. A chunk read from the file is copied as it goes.
    std::vector<HGLOBAL> locked;
    locked.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    struct Unlock {
        std::vector<HGLOBAL>& handles;
        ~Unlock() {
            for (HGLOBAL h : handles) GlobalUnlock(h);
        }
    } unlock{locked};
    line_end_writer out(file, line_ends);
    const bool to_lf = line_ends == LINE_ENDS_LF;
    std::vector<written_chunk> where(static_cast<std::size_t>(count > 0 ? count : 0));
    long long copied = 0;   // bytes copied from the file, beside the writer's
    long long done = 0;     // of the table's bytes, for the progress
    bool after_cr = false;  // the last chunk written ended with a CR
    std::string expanded;
    for (int i = 0; i < count; ++i) {
        // A run of unchanged chunks whose file bytes are the bytes written: copied from the file.
        int last = i;
        const long long run = copyable_run(i, last, line_ends, tab_spaces);
        if (run >= 0) {
            const long long offset = origins[static_cast<std::size_t>(i)].offset;
            if (!out.finish()) return 0;
            const long long at = out.bytes() + copied;
            // Copied in pieces, so that the progress moves and can stop it.
            for (long long from = 0; from < run;) {
                const long long n = progress && run - from > kCopyStep ? kCopyStep : run - from;
                if (!file.copy_range(fileno(source_), offset + from, n)) return 0;
                from += n;
                if (progress && !progress->step(done + from)) return 0;
            }
            // The file must be unchanged before and after: else its bytes are not the text's.
            if (!check_source()) return 0;
            copied += run;
            for (int k = i; k <= last; ++k) {
                const chunk_origin& o = origins[static_cast<std::size_t>(k)];
                // Past a cut inside a line (at most three bytes past the probe's start), with a
                // whole probe read: the cut ended at the first line end of the chunk's own bytes.
                const bool own_end = o.cut && o.length >= chunk_size - probe_size + 4 &&
                                     o.offset + chunk_size <= source_id_.size;
                where[static_cast<std::size_t>(k)] =
                    written_chunk{at + o.offset - offset, o.length, true, own_end};
                done += sizes[static_cast<std::size_t>(k)];
            }
            after_cr = false;
            i = last;
            continue;
        }
        std::optional<chunk_view> view;
        const char* p = nullptr;
        std::size_t n = 0;
        if (handles[i]) {
            p = static_cast<const char*>(GlobalLock(handles[i]));
            if (!p) return 0;
            locked.push_back(handles[i]);
            n = sizes[i] > 0 ? static_cast<std::size_t>(sizes[i]) : 0;
            std::size_t have = GlobalSize(handles[i]);
            if (n > have) n = have;
        } else {
            view.emplace(*this, i);
            p = view->data();
            if (!p) return 0;
            n = view->size();
        }
        const long long at = out.bytes() + copied;
        bool ok;
        const bool tabs = tab_spaces > 0 && std::memchr(p, 9, n);
        if (tabs) {
            expanded.clear();
            for (std::size_t k = 0; k < n; ++k) {
                if (p[k] == 9)
                    expanded.append(static_cast<std::size_t>(tab_spaces), ' ');
                else
                    expanded.push_back(p[k]);
            }
            ok = out.write(expanded.data(), expanded.size());
        } else {
            ok = view ? out.write(p, n) : out.write_kept(p, n);
        }
        if (!ok) return 0;
        // Its bytes in the file convert back to its own when nothing but the line ends changed,
        // and those only as the conversion undoes.
        written_chunk& w = where[static_cast<std::size_t>(i)];
        w.offset = at;
        w.length = out.bytes() + copied - at;
        w.plain = !tabs && !std::memchr(p, 0, n) && (!to_lf || (!after_cr && pairs_only(p, n)));
        after_cr = n > 0 && p[n - 1] == kCR;
        done += static_cast<long long>(n);
        if (progress && !progress->step(done)) return 0;
    }
    if (!out.finish() || !file.flush()) return 0;
    written_ = std::move(where);
    written_size_ = out.bytes() + copied;
    return 1;
}
