// The line ends of a text as it is written to its file.
#include "store/line_end_writer.h"

#include <cstring>

#include "editor/editor_codes.h"
#include "platform/atomic_file.h"

namespace {
// Passes a text's bytes to an atomic_file, turning CR LF into LF when asked. A CR is held back in
// held_cr_ until the next byte decides its fate, so finish must follow the last piece.
const char CR = 13, LF = 10;
}

line_end_writer::line_end_writer(atomic_file& file, int line_ends)
    : file_(file), to_lf_(line_ends == LINE_ENDS_LF) {}

bool line_end_writer::write(const char* p, std::size_t n) { return put_bytes(p, n, false); }

bool line_end_writer::write_kept(const char* p, std::size_t n) { return put_bytes(p, n, true); }

bool line_end_writer::emit(const char* p, std::size_t n, bool kept) {
    return kept ? file_.write_kept(p, n) : file_.write(p, n);
}

bool line_end_writer::put_bytes(const char* p, std::size_t n, bool kept) {
    if (!to_lf_) return n == 0 || emit(p, n, kept);
    const char* end = p + n;
    while (p < end) {
        if (held_cr_) {
            held_cr_ = false;
            if (*p != LF && !emit(&CR, 1, true)) return false;
        }
        // In "a CR LF b" the first pass writes "a" and holds the CR; the second sees the LF, drops
        // the CR and writes "LF b". For CR CR LF the first CR is written and the second dropped.
        const char* cr = static_cast<const char*>(std::memchr(p, CR, static_cast<std::size_t>(end - p)));
        const char* stop = cr ? cr : end;
        std::size_t run = static_cast<std::size_t>(stop - p);
        if (run > 0 && !emit(p, run, kept)) return false;
        if (!cr) break;
        held_cr_ = true;
        p = cr + 1;
    }
    return true;
}

bool line_end_writer::finish() {
    if (!held_cr_) return true;
    held_cr_ = false;
    return file_.write(&CR, 1);
}
