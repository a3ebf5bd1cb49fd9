// The text to print as a stream of characters (from the control, its selection or all chunks),
// cut into printed lines.
#include "print/print_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "editor/editor.h"
#include "platform/drawing.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "platform/utf8.h"
#include "store/chunk_table.h"

namespace {

const char kSystemMessage[] = "System Message";

bool from_table(medit& ed, int selection) { return selection == 0 && ed.global_storage() && ed.chunks; }

// Adds one source byte to the staging buffer; a tab becomes tab_size blanks.
int stage(char* h_buffer, int n, char c, int tab_size) {
    if (c == '\t') {
        for (int k = 0; k < tab_size && n < H_BUFFER_ROOM; ++k) h_buffer[n++] = ' ';
    } else {
        h_buffer[n++] = c;
    }
    return n;
}

// A full staging buffer still takes the rest of a UTF-8 sequence, so that a character is never
// split between two fillings (and can always be put back whole).
bool more_of_character(const medit& ed, int n, char next) {
    return ed.encoding == ENCODING_UTF8 && n < H_BUFFER_ROOM &&
           Utf8IsContinuation(static_cast<unsigned char>(next));
}

// The rest of the character whose first byte c was read: its bytes in bytes, their count
// answered (a byte that is no continuation goes back).
int rest_of_character(medit& ed, int c, unsigned char bytes[4], int selection) {
    bytes[0] = static_cast<unsigned char>(c);
    int n = 1;
    for (int want = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1; n < want; ++n) {
        int d = ed.getNextChar(selection);
        if (d == 0) break;
        if (!Utf8IsContinuation(static_cast<unsigned char>(d))) {
            ed.putBackChar();
            break;
        }
        bytes[n] = static_cast<unsigned char>(d);
    }
    return n;
}

// Columns of a character's n bytes: a byte that is no UTF-8 character takes one.
int columns_of(const unsigned char* bytes, int n) {
    unsigned cp = 0;
    return Utf8Decode(bytes, n, &cp) == n ? Utf8Columns(cp) : n;
}

// getNextPrintLine of a UTF-8 text.
int next_utf8_print_line(medit& ed, char* line, int max, int selection) {
    int i = 0, columns = 0;
    for (;;) {
        int c = ed.getNextChar(selection);
        if (c == 0) return i == 0 ? 0 : 1;
        if (c == '\r' || c == '\n') {
            int d = ed.getNextChar(selection);
            bool pair = (c == '\r' && d == '\n') || (c == '\n' && d == '\r');
            if (d != 0 && !pair) ed.putBackChar();
            return 1;
        }
        if (c == 12) {
            if (i == 0) return 2;
            ed.putBackChar();
            return 1;
        }
        unsigned char bytes[4];
        int n = rest_of_character(ed, c, bytes, selection);
        int w = columns_of(bytes, n);
        if (columns + w > max && i > 0 && ed.print_reader->buf_pos >= n) {
            // The character goes to the next line: its bytes are put back as the staging allows.
            for (int k = 0; k < n; ++k) ed.putBackChar();
            return 1;
        }
        for (int k = 0; k < n; ++k) line[i++] = static_cast<char>(bytes[k]);
        columns += w;
        if (columns < max) continue;
        // A full line keeps the marks over its last character, as far as the line holds them.
        for (;;) {
            int d = ed.getNextChar(selection);
            if (d == 0) return 1;
            n = rest_of_character(ed, d, bytes, selection);
            if (n < 2 || columns_of(bytes, n) != 0 || i + n > 4 * max) {
                for (int k = 0; k < n; ++k) ed.putBackChar();
                return 1;
            }
            for (int k = 0; k < n; ++k) line[i++] = static_cast<char>(bytes[k]);
        }
    }
}

}  // namespace

int medit::resetPrintLine(int selection) {
    if (!print_reader) return 0;
    PrintReader& r = *print_reader;
    r.buf_pos = 0;
    r.buf_len = 0;
    r.print_chunk = 0;
    r.text_pos = 0;
    r.reader_stopped = false;
    if (selection) {
        int start, end;
        GetSelection(start, end);
        if (start == end) {
            MessageBox(HWindow, "You checked the 'selection' box but nothing is\nhilited, aborting print job",
                       kSystemMessage, MB_OK);
            return 0;
        }
        r.sel_start = static_cast<short>(start < end ? start : end);
        r.sel_end = static_cast<short>(start < end ? end : start);
        r.text_pos = r.sel_start;
    }
    return 1;
}

int medit::read_h_buffer(int selection) {
    if (!print_reader) return 0;
    PrintReader& r = *print_reader;
    r.buf_pos = 0;
    r.buf_len = 0;
    if (r.reader_stopped) return 0;
    int n = 0;
    if (from_table(*this, selection)) {
        if (r.print_chunk < 0 || r.print_chunk >= chunks->count) return 0;
        std::optional<chunk_view> view;
        view.emplace(*chunks, r.print_chunk);
        const char* text = view->data();
        if (!text) {
            r.reader_stopped = true;
            MessageBox(HWindow, "Unable to obtain global memory lock", kSystemMessage, MB_OK);
            return 0;
        }
        LONG size = static_cast<LONG>(view->size());
        while (n < H_BUFFER_FILL || (r.text_pos < size && more_of_character(*this, n, text[r.text_pos]))) {
            char c = r.text_pos < size ? text[r.text_pos] : 0;
            if (c != 0) {
                ++r.text_pos;
                n = stage(r.h_buffer, n, c, config.tab_size);
                continue;
            }
            // This chunk has ended; the table's text goes on in the next one.
            if (r.print_chunk >= chunks->count - 1) break;
            ++r.print_chunk;
            r.text_pos = 0;
            view.reset();
            view.emplace(*chunks, r.print_chunk);
            text = view->data();
            if (!text) {
                r.reader_stopped = true;
                MessageBox(HWindow, "Unable to obtain global memory lock", kSystemMessage, MB_OK);
                break;
            }
            size = static_cast<LONG>(view->size());
        }
    } else {
        const char* text = LocalLock(text_handle);
        if (!text) {
            r.reader_stopped = true;
            MessageBox(HWindow, "Unable to obtain local memory lock", kSystemMessage, MB_OK);
            return 0;
        }
        LONG end = GetTextLen();
        if (selection && r.sel_end < end) end = r.sel_end;
        while (r.text_pos < end && text[r.text_pos] != 0 &&
               (n < H_BUFFER_FILL || more_of_character(*this, n, text[r.text_pos])))
            n = stage(r.h_buffer, n, text[r.text_pos++], config.tab_size);
        LocalUnlock(text_handle);
    }
    r.buf_len = static_cast<short>(n);
    return n > 0 ? 1 : 0;
}

int medit::getNextChar(int selection) {
    if (!print_reader) return 0;
    PrintReader& r = *print_reader;
    if (r.buf_pos >= r.buf_len && !read_h_buffer(selection)) return 0;
    return static_cast<unsigned char>(r.h_buffer[r.buf_pos++]);
}

void medit::putBackChar() {
    if (print_reader && print_reader->buf_pos > 0) --print_reader->buf_pos;
}

int medit::hasNextPrintLine(int selection) {
    if (getNextChar(selection) == 0) return 0;
    putBackChar();
    return 1;
}

// max must be 1 or more. In a UTF-8 text max counts columns (a wide character takes two, a
// combining mark none) and line must hold 4 * max + 1 bytes; a character is never cut.
int medit::getNextPrintLine(char* line, int max, int selection) {
    if (encoding == ENCODING_UTF8) return next_utf8_print_line(*this, line, max, selection);
    int i = 0;
    for (;;) {
        int c = getNextChar(selection);
        if (c == 0) return i == 0 ? 0 : 1;
        if (c == '\r' || c == '\n') {
            int d = getNextChar(selection);
            bool pair = (c == '\r' && d == '\n') || (c == '\n' && d == '\r');
            if (d != 0 && !pair) putBackChar();
            return 1;
        }
        if (c == 12) {
            if (i == 0) return 2;
            putBackChar();
            return 1;
        }
        line[i++] = static_cast<char>(c);
        if (i >= max) return 1;
    }
}
