// The line ends of a text as it is written to its file. Converted bytes are copied run by run
// (from one CR to the next) into a buffer that goes to the file in large writes: a text of short
// lines would otherwise give the file one piece a line.
#include "store/line_end_writer.h"

#include <cstring>
#include <new>

#include "editor/editor_codes.h"
#include "platform/atomic_file.h"

namespace {
const char CR = 13, LF = 10;
const std::size_t kOut = 256 * 1024;  // as large as the file's own writes
}  // namespace

line_end_writer::line_end_writer(atomic_file& file, int line_ends)
    : file_(file), to_lf_(line_ends == LINE_ENDS_LF) {
    if (to_lf_) out_.reset(new (std::nothrow) char[kOut]);
}

bool line_end_writer::write(const char* p, std::size_t n) { return emit(p, n, false); }

bool line_end_writer::write_kept(const char* p, std::size_t n) { return emit(p, n, true); }

bool line_end_writer::emit(const char* p, std::size_t n, bool kept) {
    if (failed_) return false;
    if (n == 0) return true;
    if (to_lf_) return convert(p, n);
    bytes_ += static_cast<long long>(n);
    return kept ? file_.write_kept(p, n) : file_.write(p, n);
}

bool line_end_writer::keep(const char* p, std::size_t n) {
    bytes_ += static_cast<long long>(n);
    if (!out_) {
        // Without the buffer the runs go to the file as they are, each a piece of its own.
        failed_ = !file_.write(p, n);
        return !failed_;
    }
    while (n > 0) {
        std::size_t room = kOut - used_;
        std::size_t take = n < room ? n : room;
        std::memcpy(out_.get() + used_, p, take);
        used_ += take;
        p += take;
        n -= take;
        if (used_ == kOut && !flush()) return false;
    }
    return true;
}

bool line_end_writer::convert(const char* p, std::size_t n) {
    const char* end = p + n;
    if (held_cr_) {
        held_cr_ = false;
        if (*p != LF && !keep(&CR, 1)) return false;
    }
    while (p < end) {
        const char* cr = static_cast<const char*>(std::memchr(p, CR, static_cast<std::size_t>(end - p)));
        const char* stop = cr ? cr : end;
        if (!keep(p, static_cast<std::size_t>(stop - p))) return false;
        if (!cr) break;
        p = cr + 1;
        if (p == end) {
            held_cr_ = true;
        } else if (*p != LF && !keep(&CR, 1)) {
            return false;  // a lone CR stays
        }
    }
    return true;
}

bool line_end_writer::flush() {
    if (failed_) return false;
    if (used_ == 0) return true;
    std::size_t n = used_;
    used_ = 0;
    failed_ = !file_.write(out_.get(), n);
    return !failed_;
}

bool line_end_writer::finish() {
    if (held_cr_) {
        held_cr_ = false;  // only ever held with LF line ends
        if (!keep(&CR, 1)) return false;
    }
    return flush();
}
