// The edit journal: the text compared with its recorded copy after every handled event, the
// difference appended as a record, the file written to the disk by a thread of its own at most
// once a second (sync_schedule), and rewritten as one snapshot when it has grown too long.
#include "store/journal.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "editor/editor.h"
#include "platform/edit_control.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "store/chunk_table.h"
#include "store/journal_folder.h"

namespace {

// One warning a run, whichever text could not be journalled.
bool warned_this_run = false;

bool write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// A record's pieces in order, in as few writes as the system takes.
bool write_all(int fd, const journal_format::gathered_record& r) {
    std::vector<iovec> v;
    v.reserve(2 * r.outside.size() + 1);
    auto add = [&v](const char* p, size_t n) {
        if (n > 0) v.push_back({const_cast<char*>(p), n});
    };
    size_t at = 0;
    for (const journal_format::gathered_record::piece& o : r.outside) {
        add(r.own.data() + at, o.at - at);
        add(o.data, o.size);
        at = o.at;
    }
    add(r.own.data() + at, r.own.size() - at);
    size_t i = 0;
    while (i < v.size()) {
        const int count = static_cast<int>(std::min<size_t>(v.size() - i, IOV_MAX));
        ssize_t w = ::writev(fd, &v[i], count);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        size_t done = static_cast<size_t>(w);
        while (i < v.size() && done >= v[i].iov_len) done -= v[i++].iov_len;
        if (done > 0) {
            v[i].iov_base = static_cast<char*>(v[i].iov_base) + done;
            v[i].iov_len -= done;
        }
    }
    return true;
}

void sync_folder(const std::string& folder) {
    int d = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    fsync(d);
    close(d);
}

// The bytes both texts share at their start.
size_t common_prefix(const char* a, const char* b, size_t n) {
    size_t i = 0;
    const size_t block = 64;
    while (i + block <= n && std::memcmp(a + i, b + i, block) == 0) i += block;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// The bytes both share at their end, at most n.
size_t common_suffix(const char* a, size_t na, const char* b, size_t nb, size_t n) {
    size_t i = 0;
    const size_t block = 64;
    while (i + block <= n && std::memcmp(a + na - i - block, b + nb - i - block, block) == 0) i += block;
    while (i < n && a[na - 1 - i] == b[nb - 1 - i]) ++i;
    return i;
}

// A text in two pieces, read in place: the control's, either side of the room it keeps for
// typing (so reading it moves nothing), or a chunk of the table (one piece).
struct two_pieces {
    const char* a = "";
    size_t na = 0;
    const char* b = "";
    size_t nb = 0;

    size_t size() const { return na + nb; }
    bool equals(const std::string& old) const {
        return size() == old.size() && std::memcmp(a, old.data(), na) == 0 &&
               std::memcmp(b, old.data() + na, nb) == 0;
    }
    // The bytes shared with old at the start.
    size_t prefix_with(const std::string& old) const {
        const size_t n = std::min(na, old.size());
        const size_t p = common_prefix(a, old.data(), n);
        if (p < na || p == old.size()) return p;
        return p + common_prefix(b, old.data() + na, std::min(nb, old.size() - na));
    }
    // The bytes shared with old at the end, at most room.
    size_t suffix_with(const std::string& old, size_t room) const {
        const size_t n = std::min(nb, room);
        const size_t s = common_suffix(b, nb, old.data(), old.size(), n);
        if (s < nb || s == room) return s;
        return s + common_suffix(a, na, old.data(), old.size() - s, std::min(na, room - s));
    }
    // The bytes [from, from + n).
    void copy(size_t from, size_t n, std::string& out) const {
        out.clear();
        if (from < na) out.append(a + from, std::min(n, na - from));
        if (out.size() < n) out.append(b + (from + out.size() - na), n - out.size());
    }
};

bool text_changed(medit* ed) {
    return ed->IsModified() || (ed->global_storage() == 1 && ed->chunks_changed() == 1);
}

bool chunked(medit* ed) { return ed->global_storage() == 1 && ed->chunks && ed->chunks->count > 0; }

// The loaded file's bytes not in the table yet, while it is still being measured.
chunk_origin measured_rest(const mchunk& table) {
    chunk_origin rest;
    if (!table.cutting()) return rest;
    rest.offset = table.cut_known();
    rest.length = table.cut_length() - rest.offset;
    return rest;
}

// The control's text, read without the test hooks of LocalLock.
struct control_text {
    explicit control_text(medit* ed) : model(ed->Model()) {
        char* p = model.lockBuffer();
        locked = p != nullptr;
        data = p ? p : "";
        size = p ? model.GetTextLength() : 0;
    }
    ~control_text() {
        if (locked) model.unlockBuffer();
    }
    control_text(const control_text&) = delete;
    control_text& operator=(const control_text&) = delete;
    EditControl& model;
    const char* data;
    int size;
    bool locked;
};

}  // namespace

edit_journal::edit_journal(medit* editor) : ed_(editor) {
    thread_ = std::thread([this] { flusher(); });
}

edit_journal::~edit_journal() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (fd_ >= 0) {
        fdatasync(fd_);
        close(fd_);
        fd_ = -1;
    }
}

bool edit_journal::names_valid() const { return names_ && same_file_state(names_file_, ed_->loaded_file); }

// The recorded bytes of a chunk the journal names, for the fast path of the chunk in view.
bool edit_journal::hold_bytes_of(int chunk) {
    const std::size_t c = static_cast<std::size_t>(chunk);
    if (!rec_.named(c) || !rec_.chunks[c].empty() || rec_.origins[c].length == 0) return true;
    return ed_->chunks->chunk_bytes(chunk, rec_.chunks[c]);
}

// The text now, with for each chunk the one of rec_ it is (from, -1 for none) and the table's id
// behind it. A chunk of rec_'s table whose id is unchanged is taken from rec_, without reading
// it; one the file's origin names is named, unread; only the others are read.
journal_text edit_journal::current_text(std::vector<unsigned long long>& ids, std::vector<int>& from,
                                        bool& consistent) {
    journal_text t;
    consistent = true;
    ids.clear();
    from.clear();
    ed_->GetSelection(t.sel_start, t.sel_end);
    t.line_ends = ed_->line_ends;
    t.encoding = ed_->encoding;
    if (!chunked(ed_)) {
        control_text c(ed_);
        t.chunks.emplace_back(c.data, static_cast<size_t>(c.size));
        t.lines.push_back(0);
        ids.push_back(0);
        from.push_back(!rec_.chunked && rec_.chunks.size() == 1 && rec_.chunks[0] == t.chunks[0] ? 0 : -1);
        return t;
    }
    const mchunk& table = *ed_->chunks;
    t.chunked = true;
    t.current = ed_->current_chunk();
    t.load_kind = table.load_kind;
    t.chunk_size = table.chunk_size;
    if (t.current < 0 || t.current >= table.count) {
        consistent = false;
        return t;
    }
    const bool modified = ed_->IsModified();
    const bool names = names_valid();
    const std::size_t n = static_cast<std::size_t>(table.count);
    const long before = rec_.chunked ? static_cast<long>(rec_.chunks.size()) : 0;
    const bool same_table =
        table_ == static_cast<const void*>(&table) && rec_.chunked && ids_.size() == rec_.chunks.size();
    if (names) t.rest = measured_rest(table);
    t.chunks.resize(n);
    t.lines.resize(n);
    t.origins.resize(n);
    ids.resize(n);
    from.assign(n, -1);
    std::vector<char> claimed(static_cast<std::size_t>(before), 0);
    std::unordered_map<unsigned long long, long> where;  // built only when a guess fails
    long delta = 0;                                      // where the last chunk found was, from i
    // rec_'s chunk with this id, if any: first where the chunks around were, then anywhere.
    auto find = [&](unsigned long long id, long i) -> long {
        if (!same_table || id == 0 || id > last_id_) return -1;
        for (long j : {i + delta, i + delta + 1, i + delta - 1})
            if (j >= 0 && j < before && ids_[static_cast<std::size_t>(j)] == id) return j;
        if (where.empty())
            for (long j = 0; j < before; ++j)
                if (ids_[static_cast<std::size_t>(j)] != 0) where[ids_[static_cast<std::size_t>(j)]] = j;
        auto it = where.find(id);
        return it == where.end() ? -1 : it->second;
    };
    // rec_'s unnamed chunk near i with these bytes, if any.
    auto same_bytes = [&](const std::string& bytes, long i) -> long {
        for (long j : {i + delta, i, i + delta + 1, i + delta - 1, i + 1, i - 1}) {
            const std::size_t k = static_cast<std::size_t>(j);
            if (j >= 0 && j < before && !claimed[k] && !rec_.named(k) && rec_.chunks[k] == bytes) return j;
        }
        return -1;
    };
    std::vector<char> take(n, 0);  // from rec_, moved once every chunk could be had
    for (std::size_t i = 0; i < n; ++i) {
        const long at = static_cast<long>(i);
        t.lines[i] = table.line_counts[i];
        ids[i] = table.ids[i];
        if (at == t.current && modified) {
            control_text c(ed_);
            t.chunks[i].assign(c.data, static_cast<size_t>(c.size));
            ids[i] = 0;
            const long j = same_bytes(t.chunks[i], at);
            if (j >= 0) {
                from[i] = static_cast<int>(j);
                claimed[static_cast<std::size_t>(j)] = 1;
                delta = j - at;
            }
            continue;
        }
        // An unchanged chunk stays as recorded, named or not (after a save drop_names gives its
        // bytes before a journal names it).
        long j = find(table.ids[i], at);
        if (j >= 0 && !claimed[static_cast<std::size_t>(j)]) {
            from[i] = static_cast<int>(j);
            claimed[static_cast<std::size_t>(j)] = 1;
            take[i] = 1;
            delta = j - at;
            continue;
        }
        if (names && table.origins[i].from_file()) {
            t.origins[i] = table.origins[i];
            continue;
        }
        if (!table.chunk_bytes(static_cast<int>(i), t.chunks[i])) {
            consistent = false;
            return t;
        }
        j = same_bytes(t.chunks[i], at);
        if (j >= 0) {
            from[i] = static_cast<int>(j);
            claimed[static_cast<std::size_t>(j)] = 1;
            delta = j - at;
        }
    }
    // The chunk in view's bytes are held: read before anything is taken from rec_, which stays as
    // it was when they cannot be had.
    const std::size_t cur = static_cast<std::size_t>(t.current);
    const chunk_origin& seen = take[cur] ? rec_.origins.size() > static_cast<std::size_t>(from[cur])
                                               ? rec_.origins[static_cast<std::size_t>(from[cur])]
                                               : chunk_origin()
                                         : t.origins[cur];
    const std::string& held = take[cur] ? rec_.chunks[static_cast<std::size_t>(from[cur])] : t.chunks[cur];
    std::string in_view;
    const bool read_view = seen.from_file() && seen.length > 0 && held.empty();
    if (read_view && !table.chunk_bytes(t.current, in_view)) {
        consistent = false;
        return t;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!take[i]) continue;
        const std::size_t j = static_cast<std::size_t>(from[i]);
        t.origins[i] = rec_.origins.size() > j ? rec_.origins[j] : chunk_origin();
        // A named chunk's bytes are held only while it is in view.
        if (!t.named(i) || i == cur) t.chunks[i] = std::move(rec_.chunks[j]);
    }
    if (read_view) t.chunks[cur] = std::move(in_view);
    return t;
}

// Nothing but the chunk in view can have changed since the last check: the same table, none of
// whose chunks was stored, replaced, inserted or removed (its count and last id as they were),
// with the same chunk in view, or another one shown unedited while the one left holds what was
// recorded of it (a move that changed no text, which in a large text must not cost a copy of it).
bool edit_journal::fast_path_applies() {
    const bool c = chunked(ed_);
    if (c != rec_.chunked || rec_.chunks.empty() || ed_->line_ends != rec_.line_ends ||
        ed_->encoding != rec_.encoding)
        return false;
    if (!c) return true;
    const mchunk& table = *ed_->chunks;
    const int cur = ed_->current_chunk();
    // A rest of the file named while the table was measured, and the measuring over: compared anew.
    if (rec_.rest.length > 0 && !table.cutting()) return false;
    if (table_ != static_cast<const void*>(&table) || table.count != static_cast<int>(rec_.chunks.size()) ||
        ids_.size() != rec_.chunks.size() || table.last_id() != last_id_ || cur < 0 || cur >= table.count)
        return false;
    if (cur == rec_.current) return true;
    if (ed_->IsModified()) return false;
    const std::size_t left = static_cast<std::size_t>(rec_.current);
    if (ids_[left] != table.ids[left]) {
        std::string bytes;
        if (rec_.named(left) || !table.chunk_bytes(rec_.current, bytes) || bytes != rec_.chunks[left])
            return false;
        ids_[left] = table.ids[left];
    }
    if (!hold_bytes_of(cur)) return false;
    if (rec_.named(left)) std::string().swap(rec_.chunks[left]);
    rec_.current = cur;
    return true;
}

// The chunk in view compared with its recorded copy: one edit record for what changed, or, at
// the first edit of a chunk the journal names, a table record with its bytes.
bool edit_journal::edit_in_view(std::string& record) {
    const int cur = rec_.current;
    const std::size_t c = static_cast<std::size_t>(cur);
    std::string& old = rec_.chunks[c];
    two_pieces now;
    std::string stored;
    if (rec_.chunked && !ed_->IsModified()) {
        // The control shows the chunk as the table holds it: equal ids, equal bytes.
        if (ids_[c] != 0 && ids_[c] == ed_->chunks->ids[c]) return false;
        if (!ed_->chunks->chunk_bytes(cur, stored)) return false;
        now.a = stored.data();
        now.na = stored.size();
    } else {
        int na = 0, nb = 0;
        ed_->Model().GetPieces(now.a, na, now.b, nb);
        now.na = static_cast<size_t>(na);
        now.nb = static_cast<size_t>(nb);
    }
    if (now.equals(old)) return false;
    int sel_start = 0, sel_end = 0;
    ed_->GetSelection(sel_start, sel_end);
    rec_.sel_start = sel_start;
    rec_.sel_end = sel_end;
    if (rec_.chunked) ids_[c] = 0;
    if (rec_.named(c)) {
        // The first edit of a chunk the journal names: its bytes go first, once, so that its edits
        // rest on them and not on the file, which may change before a recovery.
        rec_.origins[c] = chunk_origin();
        own_bytes_ += static_cast<long long>(old.size());
        if (fd_ >= 0) {
            std::vector<int> from(rec_.chunks.size());
            for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<int>(i);
            from[c] = -1;
            journal_format::encode_table(rec_, &from, record);
        }
    }
    const size_t n = now.size();
    size_t p = now.prefix_with(old);
    size_t room = (n < old.size() ? n : old.size()) - p;
    size_t s = now.suffix_with(old, room);
    const int removed = static_cast<int>(old.size() - p - s);
    const int inserted = static_cast<int>(n - p - s);
    now.copy(p, static_cast<size_t>(inserted), inserted_);
    if (fd_ >= 0)
        record += journal_format::encode_edit(cur, static_cast<int>(p), removed, inserted_.data(), inserted,
                                              sel_start, sel_end);
    old.replace(p, static_cast<size_t>(removed), inserted_);
    own_bytes_ += inserted - removed;
    return true;
}

// Any other difference: the table record of the text now; false when the text cannot be had.
bool edit_journal::check_table(bool unsaved, bool& any_change) {
    std::vector<unsigned long long> ids;
    std::vector<int> from;
    bool consistent = true;
    journal_text t = current_text(ids, from, consistent);
    if (!consistent) return false;
    // A saved text's chunk stored back with its line count anew is no change to keep a journal for.
    bool changed = t.chunked != rec_.chunked || t.chunks.size() != rec_.chunks.size() ||
                   (unsaved && t.lines != rec_.lines) || t.line_ends != rec_.line_ends ||
                   t.encoding != rec_.encoding;
    for (std::size_t i = 0; i < from.size() && !changed; ++i) changed = from[i] != static_cast<int>(i);
    if (changed) {
        // Written from t's chunks, which become rec_'s as they are.
        if (fd_ >= 0) journal_format::encode_table(t, &from, table_record_);
        any_change = changed;
    }
    if (!changed) {
        // The view moved (another chunk, blocks stored back): the recorded selection stays.
        t.sel_start = rec_.sel_start;
        t.sel_end = rec_.sel_end;
    }
    rec_ = std::move(t);
    ids_ = std::move(ids);
    table_ = chunked(ed_) ? static_cast<const void*>(ed_->chunks) : nullptr;
    last_id_ = table_ ? ed_->chunks->last_id() : 0;
    own_bytes_ = rec_.held_size();
    return true;
}

void edit_journal::check(bool may_show) {
    if (busy_ || held_ > 0 || !ed_ || !ed_->text_handle) return;
    busy_ = true;
    const bool changed = text_changed(ed_);
    std::string record;
    bool any_change = false;
    if (fast_path_applies()) {
        any_change = edit_in_view(record);
    } else if (!check_table(changed, any_change)) {
        busy_ = false;
        return;
    }

    if (fd_ >= 0) {
        std::string reason;
        if (!record.empty())
            reason = append(record);
        else if (!table_record_.empty())
            reason = append(table_record_);
        if (!reason.empty()) fail(reason, may_show);
    }
    table_record_.clear();
    if (!file_.empty()) {
        if (!changed && !any_change) close_journal(true);  // saved, or nothing unsaved
    } else if (changed && !broken_) {
        open_journal();  // its snapshot holds the whole text
    }
    if (was_changed_ && !changed) {
        // Saved: the file on disk is the new starting point.
        name_ = ed_->file_name;
        path_ = journal_folder::canonical(ed_->file_name);
        broken_ = false;
    }
    was_changed_ = changed;
    if (!foreign_notice_.empty() && may_show) {
        std::string text;
        text.swap(foreign_notice_);
        MessageBox(ed_->HWindow, text.c_str(), "Warning", MB_OK | MB_ICONEXCLAMATION);
    }
    if (pending_warning_ && may_show) {
        // Still busy: the box's own events check nothing.
        pending_warning_ = false;
        std::string text = "Changes can't be journalled: " + warning_reason_;
        MessageBox(ed_->HWindow, text.c_str(), "Warning", MB_OK | MB_ICONEXCLAMATION);
    }
    busy_ = false;
}

// This process, now, and the text as the journal names it.
journal_header edit_journal::header() const {
    journal_header h;
    h.pid = journal_folder::own_pid();
    h.start_ticks = journal_folder::own_start_ticks();
    h.boot_id = journal_folder::own_boot_id();
    h.created = static_cast<long long>(std::time(nullptr));
    h.loaded = ed_->loaded_file;
    h.path = path_;
    return h;
}

bool edit_journal::open_journal() {
    if (name_ != ed_->file_name) {
        name_ = ed_->file_name;
        path_ = journal_folder::canonical(ed_->file_name);
    }
    std::string folder = journal_folder::path();
    std::vector<std::string> foreign;
    std::string reason = journal_folder::prepare(folder, &foreign);
    if (!foreign.empty()) foreign_notice_ = journal_folder::foreign_notice(folder, foreign);
    if (!reason.empty()) {
        fail(reason, false);
        return false;
    }
    std::string file;
    int fd = journal_folder::create(folder, path_, file, reason);
    if (fd < 0) {
        fail(reason, false);
        return false;
    }
    if (!drop_names()) {
        close(fd);
        unlink(file.c_str());
        fail(file + ": the text could not be read", false);
        return false;
    }
    std::string head = journal_format::encode_header(header());
    journal_format::encode_snapshot(rec_, scratch_);
    const std::string history = ed_->history_journal();  // the undo history's records after it
    history_bytes_ = static_cast<long long>(history.size());
    scratch_ += history;
    bool written = write_all(fd, head.data(), head.size()) && write_all(fd, scratch_.data(), scratch_.size());
    const long long size = static_cast<long long>(head.size() + scratch_.size());
    scratch_.clear();
    if (!written) {
        int e = errno;
        close(fd);
        unlink(file.c_str());
        fail(file + ": " + std::strerror(e), false);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fd_ = fd;
        folder_ = folder;
        folder_dirty_ = true;
        schedule_.changed(sync_schedule::clock::now());
    }
    wake_.notify_all();
    file_ = file;
    written_ = size;
    return true;
}

std::string edit_journal::append(const std::string& bytes) {
    return appended(write_all(fd_, bytes.data(), bytes.size()), bytes.size());
}

std::string edit_journal::append(const journal_format::gathered_record& record) {
    return appended(write_all(fd_, record), record.size());
}

std::string edit_journal::appended(bool written, size_t size) {
    if (!written) {
        // What reached the file is a whole journal up to a torn record; nothing more is added.
        std::string reason = file_ + ": " + std::strerror(errno ? errno : EIO);
        int fd;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fd = fd_;
            fd_ = -1;
            schedule_.forget();
        }
        close(fd);  // file_ stays, to be removed when the text is saved or discarded
        return reason;
    }
    written_ += static_cast<long long>(size);
    note_written();
    // What the journal holds of its own, not the text's size: a large file's named chunks cost
    // it nothing.
    const long long own = own_bytes_ + history_bytes_;
    if (written_ > kCompactFactor * (own > 65536 ? own : 65536)) compact();
    return "";
}

// A journal names chunks of the file its header names: after a save, the table's origins are
// ranges of a file the header no longer names, and the chunks are held as bytes.
bool edit_journal::drop_names() {
    if (names_valid() || !rec_.any_named()) return true;
    if (!chunked(ed_) || ed_->chunks->count != static_cast<int>(rec_.chunks.size())) return false;
    for (std::size_t i = 0; i < rec_.chunks.size(); ++i) {
        if (!rec_.named(i)) continue;
        if (!ed_->chunks->chunk_bytes(static_cast<int>(i), rec_.chunks[i])) return false;
        rec_.origins[i] = chunk_origin();
    }
    names_ = false;
    own_bytes_ = rec_.held_size();
    return true;
}

void edit_journal::compact() {
    // A fresh file under a name of its own, never one that is already there, renamed over the
    // journal once it holds the whole text.
    std::string tmp;
    size_t slash = file_.rfind('/');
    int fd = journal_folder::create_temporary(folder_, file_.substr(slash + 1) + ".tmp", tmp);
    if (fd < 0) return;
    std::string bytes = journal_format::encode_header(header()) + journal_format::encode_snapshot(rec_);
    const std::string history = ed_->history_journal();  // the undo history's records are kept
    history_bytes_ = static_cast<long long>(history.size());
    bytes += history;
    const long long size = static_cast<long long>(bytes.size());
    if (!write_all(fd, bytes.data(), bytes.size()) || fsync(fd) != 0 ||
        rename(tmp.c_str(), file_.c_str()) != 0) {
        close(fd);
        unlink(tmp.c_str());
        return;
    }
    int old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old = fd_;
        fd_ = fd;
        folder_dirty_ = true;
        schedule_.changed(sync_schedule::clock::now());
    }
    wake_.notify_all();
    close(old);
    written_ = size;
    sync_folder(folder_);
}

void edit_journal::close_journal(bool remove_file) {
    int fd;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fd = fd_;
        fd_ = -1;
        schedule_.forget();
    }
    if (fd >= 0) close(fd);
    if (remove_file && !file_.empty()) unlink(file_.c_str());
    file_.clear();
    written_ = 0;
}

void edit_journal::fail(const std::string& reason, bool may_show) {
    broken_ = true;
    if (warned_this_run) return;
    warned_this_run = true;
    warning_reason_ = reason;
    pending_warning_ = true;
    (void)may_show;  // shown by the check, once the journal is in a consistent state
}

void edit_journal::note_written() {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wake = schedule_.changed(sync_schedule::clock::now());
    }
    // A flusher that already waits for its turn needs no wake-up for every keystroke.
    if (wake) wake_.notify_all();
}

void edit_journal::sync_now() {
    int fd = -1;
    bool folder = false;
    std::string dir;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fd_ >= 0) fd = dup(fd_);
        schedule_.synced(sync_schedule::clock::now());
        folder = folder_dirty_;
        folder_dirty_ = false;
        dir = folder_;
    }
    if (fd >= 0) {
        fdatasync(fd);
        close(fd);
    }
    if (folder) sync_folder(dir);
}

void edit_journal::flusher() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        sync_schedule::clock::time_point next;
        if (!schedule_.due(sync_schedule::clock::now(), &next)) {
            if (next == sync_schedule::clock::time_point::max())
                wake_.wait(lock);
            else
                wake_.wait_until(lock, next);
            continue;
        }
        int fd = fd_ >= 0 ? dup(fd_) : -1;
        bool folder = folder_dirty_;
        folder_dirty_ = false;
        std::string dir = folder_;
        lock.unlock();
        if (fd >= 0) {
            fdatasync(fd);
            close(fd);
        }
        if (folder) sync_folder(dir);
        lock.lock();
    }
}

// ---------------------------------------------------------------------------------------------
// The schedule of syncs.

bool sync_schedule::changed(clock::time_point now) {
    bool wake = !dirty_;  // while nothing is unsynced the flusher waits with no time set
    if (!dirty_) {
        dirty_ = true;
        dirty_since_ = now;
    }
    // The sync it calls for starts kAfterChange later, a second after the last at the soonest.
    if (now + kAfterChange - synced_ >= kEvery && !kicked_) {
        kicked_ = true;
        kicked_at_ = now;
        wake = true;
    }
    return wake;
}

bool sync_schedule::due(clock::time_point now, clock::time_point* next) {
    *next = clock::time_point::max();
    if (!dirty_) return false;
    clock::time_point at = dirty_since_ + kEvery;
    if (kicked_) at = std::min(at, kicked_at_ + kAfterChange);
    if (now < at) {
        *next = at;
        return false;
    }
    synced(now);
    return true;
}

void sync_schedule::synced(clock::time_point now) {
    forget();
    synced_ = now;
}

void sync_schedule::forget() {
    dirty_ = false;
    kicked_ = false;
}

void edit_journal::text_replaced(const char* name) {
    close_journal(true);
    broken_ = false;
    std::string().swap(scratch_);  // the memory of the last text's large records goes too
    // The chunks the table has from its file are named, never copied.
    names_file_ = ed_->loaded_file;
    names_ = chunked(ed_) && names_file_.exists;
    rec_ = journal_text();
    ids_.clear();
    table_ = nullptr;
    std::vector<int> from;
    bool consistent = true;
    rec_ = current_text(ids_, from, consistent);
    table_ = chunked(ed_) ? static_cast<const void*>(ed_->chunks) : nullptr;
    last_id_ = table_ ? ed_->chunks->last_id() : 0;
    own_bytes_ = rec_.held_size();
    name_ = name ? name : "";
    path_ = journal_folder::canonical(name);
    was_changed_ = false;
}

void edit_journal::text_recovered(const char* name) {
    text_replaced(name);
    // A journal of its own at once, before the old one goes: a crash now still finds the text.
    int held = held_;
    held_ = 0;
    check(true);
    held_ = held;
    sync_now();
}

void edit_journal::remove() { close_journal(true); }

void edit_journal::loaded_more(int first, int n) {
    // The chunks come as the rest the records named: the recorded text grows by their names,
    // with no edit record. Anything else is left to the next check, which compares it all.
    const std::size_t at = static_cast<std::size_t>(first);
    if (!chunked(ed_) || table_ != static_cast<const void*>(ed_->chunks) || !rec_.chunked ||
        rec_.chunks.size() != at || ids_.size() != at || rec_.origins.size() != at || !names_valid() ||
        rec_.rest.offset != ed_->chunks->origins[at].offset)
        return;
    const mchunk& table = *ed_->chunks;
    const std::size_t end = at + static_cast<std::size_t>(n);
    for (std::size_t i = at; i < end; ++i)
        if (!table.origins[i].from_file()) return;
    for (std::size_t i = at; i < end; ++i) {
        rec_.chunks.emplace_back();
        rec_.lines.push_back(table.line_counts[i]);
        rec_.origins.push_back(table.origins[i]);
        ids_.push_back(table.ids[i]);
    }
    last_id_ = table.last_id();
    rec_.rest = measured_rest(table);
    if (fd_ < 0) return;  // a journal opened later holds them in its snapshot
    // A replay without the file learns how many chunks the records after this one refer to.
    std::vector<int> from(rec_.chunks.size(), -1);
    for (std::size_t i = 0; i < at; ++i) from[i] = static_cast<int>(i);
    journal_format::encode_table(rec_, &from, scratch_);
    const std::string reason = append(scratch_);
    scratch_.clear();
    if (!reason.empty()) fail(reason, false);
}

void edit_journal::append_history(const std::string& record) {
    if (fd_ < 0) return;  // a journal opened later writes the whole history
    const std::string reason = append(record);
    if (!reason.empty()) fail(reason, false);
}

void edit_journal::append_history(const journal_format::gathered_record& record) {
    if (fd_ < 0) return;
    const std::string reason = append(record);
    if (!reason.empty()) fail(reason, false);
}

namespace journal_test {
void reset_warning() { warned_this_run = false; }
}  // namespace journal_test
