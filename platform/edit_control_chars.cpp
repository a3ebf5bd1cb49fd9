// The edit control's characters: where a character starts and ends, and how wide it is, in a
// Windows-1252 text (a byte each) and in a UTF-8 text (platform/utf8.h).
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/clipboard.h"
#include "platform/edit_control.h"
#include "platform/edit_control_impl.h"
#include "platform/interaction.h"
#include "platform/utf8.h"

using namespace edit_control_impl;

namespace {
// Finds where characters begin and end in the gap buffer and measures them in pixels. Boundary
// searches copy a few bytes through byteAt, so a sequence split by the gap reads like any other,
// and leave the UTF-8 rules to the Utf8 helpers. Widths are looked up on first use and cached by
// code point in widthPages_, with a copy by byte pair in twoByteWidths_ for the measuring loop.
// forgetCharWidths must run when the source of the widths changes, or layout goes on using the old
// ones.
const unsigned kWidthPages = 0x110000 / 256;
}  // namespace

// The bytes stay as they are and are merely read differently, so widths are recomputed before
// select uses them. Switching to UTF-8 can leave the anchor or caret inside a sequence, hence the
// step back to its start.
void EditControl::SetUtf8(bool utf8) {
    if (utf8 == utf8_) return;
    utf8_ = utf8;
    recomputeMaxWidth();
    if (utf8_) select(CharStartAt(anchor_), CharStartAt(caret_));
    changed(-1, -1);
    caretMoved();
}

// Returns 0 without touching cp when no bytes are left, so callers must test the length before
// reading cp.
int EditControl::decodeAt(int pos, int end, unsigned* cp) const {
    unsigned char b[4];
    int n = std::min(4, std::min(end, len_) - pos);
    if (n <= 0) return 0;
    for (int i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(byteAt(pos + i));
    return Utf8Decode(b, n, cp);
}

// Four bytes back are enough, the longest UTF-8 sequence. PrevCharPos calls this with pos above 0.
int EditControl::sequenceStartBefore(int pos) const {
    unsigned char b[4];
    int k = std::min(4, pos);
    for (int i = 0; i < k; ++i) b[i] = static_cast<unsigned char>(byteAt(pos - k + i));
    return pos - k + Utf8StartBefore(b, k);
}

bool EditControl::combiningAt(int pos, int end, int* length) const {
    unsigned cp;
    int n = decodeAt(pos, end, &cp);
    // A length below 2 means ASCII or a failed decode; testing it first keeps an unset cp from
    // being read.
    if (n < 2 || !Utf8IsCombining(cp)) return false;
    *length = n;
    return true;
}

int EditControl::NextCharPos(int pos) const {
    pos = clampPos(pos);
    if (pos >= len_) return len_;
    if (isCrLf(pos)) return pos + 2;
    if (!utf8_) return pos + 1;
    unsigned cp;
    // A malformed byte decodes to 0 and counts as one, so the position still advances. For "e"
    // followed by the mark CC 81, q goes from 1 to 3.
    int n = std::max(1, decodeAt(pos, len_, &cp));
    int q = pos + n;
    int m;
    while (q < len_ && combiningAt(q, len_, &m)) q += m;
    return q;
}

int EditControl::PrevCharPos(int pos) const {
    pos = clampPos(pos);
    if (pos <= 0) return 0;
    if (pos >= 2 && isCrLf(pos - 2)) return pos - 2;
    if (!utf8_) return pos - 1;
    int p = sequenceStartBefore(pos);
    int m;
    // Marks belong to the character before them; a mark at the start of a line stands alone.
    while (p > 0 && combiningAt(p, len_, &m)) {
        int q = sequenceStartBefore(p);
        // q is the LF when the mark opens a line, so the CR is at q - 1. With CR LF CC 81 and pos
        // 4, p is 2 and q is 1, and the answer stays 2.
        if (isCrLf(q - 1)) break;
        p = q;
    }
    return p;
}

int EditControl::CharStartAt(int pos) const {
    pos = clampPos(pos);
    if (!utf8_ || pos == 0 || pos >= len_ || !Utf8IsContinuation(static_cast<unsigned char>(byteAt(pos))))
        return pos;
    // Seven bytes at most: three before pos, where a four-byte sequence may have begun, pos itself
    // and three after it to complete the sequence.
    const int base = std::max(0, pos - 3);
    const int end = std::min(len_, pos + 4);
    unsigned char b[7];
    for (int i = base; i < end; ++i) b[i - base] = static_cast<unsigned char>(byteAt(i));
    return base + Utf8StartAt(b, end - base, pos - base);
}

void EditControl::forgetCharWidths() {
    // Both caches go together, since twoByteWidths_ holds values taken from CharWidth.
    widthPages_.clear();
    std::fill(std::begin(twoByteWidths_), std::end(twoByteWidths_), static_cast<short>(-1));
}

int EditControl::CharWidth(unsigned cp) const {
    // A larger value would index past the page table.
    if (cp >= 0x110000) return aveWidth_;
    if (widthPages_.empty()) widthPages_.resize(kWidthPages);
    // U+20AC is slot 0xAC of page 0x20; a page is allocated when one of its characters is first
    // measured.
    std::unique_ptr<short[]>& page = widthPages_[cp >> 8];
    if (!page) {
        page.reset(new short[256]);
        std::fill(page.get(), page.get() + 256, static_cast<short>(-1));
    }
    short& w = page[cp & 0xFF];
    if (w < 0) {
        int v = view_ ? view_->editCharWidth(cp) : -1;
        if (v < 0) v = Utf8Columns(cp) * aveWidth_;
        // The cap keeps the value within a short; a wrapped negative would read as not yet known.
        w = static_cast<short>(std::min(v, 4096));
    }
    return w;
}

int EditControl::charAdvance(int p, int end, int x, int* length) const {
    const int b = byteAt(p);
    *length = 1;
    if (b == '\t') {
        int tw = GetTabWidth();
        // With stops 64 pixels apart, a tab at x 70 is 58 wide; one exactly on a stop is a full
        // 64.
        return tw - x % tw;
    }
    if (b < 0x80 || !utf8_) return byteWidth(b);
    unsigned cp;
    int n = decodeAt(p, end, &cp);
    if (n == 0) return aveWidth_;  // a byte that is no UTF-8 character: shown as a mark
    *length = n;
    return CharWidth(cp);
}

// As widthBetween, a run of the buffer at a time (the bytes before the gap, then those after
// it); a sequence that the gap cuts is read byte by byte.
int EditControl::utf8WidthBetween(int start, int end) const {
    const int tw = GetTabWidth();
    const int gap = gapEnd_ - gapStart_;
    const unsigned char* buf = reinterpret_cast<const unsigned char*>(buf_.data());
    long long x = 0;  // as in widthBetween
    for (int p = start; p < end;) {
        const bool before = p < gapStart_;
        const int runEnd = before ? std::min(end, gapStart_) : end;
        const unsigned char* b = buf + (before ? p : p + gap);
        const int n = runEnd - p;
        int i = 0;
        while (i < n) {
            const unsigned char c = b[i];
            if (c < 0x80) {
                // After an open width x is no real position, but the sum is then thrown away and
                // taken again at the end.
                x += c == '\t' ? tw - static_cast<int>(x % tw) : widths_[c];
                ++i;
                continue;
            }
            unsigned cp;
            int k = 0;
            // Two- and three-byte sequences decoded here; the rest by Utf8Decode.
            if (c >= 0xC2 && c < 0xE0 && i + 1 < n && Utf8IsContinuation(b[i + 1])) {
                // C3 A9 (U+00E9) is entry 1 * 64 + 41 = 105.
                short& w = twoByteWidths_[(c - 0xC2) * 64 + (b[i + 1] - 0x80)];
                if (w < 0) w = static_cast<short>(CharWidth(((c & 0x1Fu) << 6) | (b[i + 1] & 0x3Fu)));
                x += w;
                i += 2;
                continue;
            }
            // E0 and ED restrict their second byte further, so Utf8Decode judges them.
            if (c >= 0xE1 && c < 0xF0 && c != 0xED && i + 2 < n && Utf8IsContinuation(b[i + 1]) &&
                Utf8IsContinuation(b[i + 2])) {
                cp = ((c & 0x0Fu) << 12) | ((b[i + 1] & 0x3Fu) << 6) | (b[i + 2] & 0x3Fu);
                k = 3;
            } else {
                k = Utf8Decode(b + i, n - i, &cp);
            }
            if (k == 0 && runEnd < end && n - i < 4) break;  // cut by the gap: read across it below
            if (k == 0) {
                x += aveWidth_;
                ++i;
                continue;
            }
            const short* page = cp < 0x110000 && !widthPages_.empty() ? widthPages_[cp >> 8].get() : nullptr;
            x += page && page[cp & 0xFF] >= 0 ? page[cp & 0xFF] : CharWidth(cp);
            i += k;
        }
        p += i;
        if (i < n) {
            int k;
            // charAdvance reads through byteAt, across the gap. The byte here is 0x80 or above,
            // never a tab, so x does not affect the result.
            x += charAdvance(p, end, x, &k);
            p += k;
        }
    }
    // The second pass finds no open widths left to measure, so this recurses once at most.
    if (x >= kOpenWidth && measureBytes(start, end)) return utf8WidthBetween(start, end);
    return static_cast<int>(x);
}

void EditControl::refusePaste(unsigned cp, const char* source, const char* verb) {
    // Four bytes at most are encoded; the zero fill supplies the NUL.
    char ch[5] = {};
    Utf8Encode(cp, ch);
    char text[200];
    std::snprintf(text, sizeof text,
                  "Nothing was %s: %s holds \"%s\" (U+%04X), a character that has no byte in "
                  "Windows-1252, the character set of this text.",
                  verb, source, ch, cp);
    MessageBox(nullptr, text, "System Message", MB_OK | MB_ICONEXCLAMATION);
}
