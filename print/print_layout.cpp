// The text to print as a stream of characters (from the control, its selection or all chunks),
// cut into printed lines, and the pages they are laid out on.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "store/chunk_table.h"
#include "editor/editor.h"
#include "print/print_job.h"
#include "platform/drawing.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"

char* h_buffer = nullptr;
short buf_pos = 0;
short buf_len = 0;
short print_chunk = 0;
LONG text_pos = 0;
short sel_start = 0;
short sel_end = 0;

namespace {

const char kSystemMessage[] = "System Message";

// Set when a source could not be locked: the text ends there, and is not read again.
bool reader_stopped = false;

std::time_t fixed_time = static_cast<std::time_t>(-1);

bool from_table(medit& ed, int selection) { return selection == 0 && ed.global_storage && ed.chunks; }

// Adds one source byte to the staging buffer; a tab becomes tab_size blanks.
int stage(int n, char c, int tab_size) {
    if (c == '\t') {
        for (int k = 0; k < tab_size && n < H_BUFFER_ROOM; ++k) h_buffer[n++] = ' ';
    } else {
        h_buffer[n++] = c;
    }
    return n;
}

}  // namespace

namespace mprint_test {
void setTime(std::time_t t) { fixed_time = t; }
void useRealTime() { fixed_time = static_cast<std::time_t>(-1); }
}  // namespace mprint_test

// ---------------------------------------------------------------------------------------------
// The reader.
int medit::resetPrintLine(int selection) {
    buf_pos = 0;
    buf_len = 0;
    print_chunk = 0;
    text_pos = 0;
    reader_stopped = false;
    if (selection) {
        int start, end;
        GetSelection(start, end);
        if (start == end) {
            MessageBox(HWindow, "You checked the 'selection' box but nothing is\nhilited, aborting print job", kSystemMessage,
                       MB_OK);
            return 0;
        }
        sel_start = static_cast<short>(start < end ? start : end);
        sel_end = static_cast<short>(start < end ? end : start);
        text_pos = sel_start;
    }
    return 1;
}

int medit::read_h_buffer(int selection) {
    buf_pos = 0;
    buf_len = 0;
    if (!h_buffer || reader_stopped) return 0;
    int n = 0;
    if (from_table(*this, selection)) {
        if (print_chunk < 0 || print_chunk >= chunks->count) return 0;
        HGLOBAL block = chunks->handles[print_chunk];
        const char* text = block ? static_cast<const char*>(GlobalLock(block)) : nullptr;
        if (!text) {
            reader_stopped = true;
            MessageBox(HWindow, "Unable to obtain global memory lock", kSystemMessage, MB_OK);
            return 0;
        }
        LONG size = static_cast<LONG>(GlobalSize(block));
        while (n < H_BUFFER_FILL) {
            char c = text_pos < size ? text[text_pos] : 0;
            if (c != 0) {
                ++text_pos;
                n = stage(n, c, tab_size);
                continue;
            }
            // This chunk has ended; the table's text goes on in the next one.
            if (print_chunk >= chunks->count - 1) break;
            GlobalUnlock(block);
            ++print_chunk;
            text_pos = 0;
            block = chunks->handles[print_chunk];
            text = block ? static_cast<const char*>(GlobalLock(block)) : nullptr;
            if (!text) {
                reader_stopped = true;
                MessageBox(HWindow, "Unable to obtain global memory lock", kSystemMessage, MB_OK);
                break;
            }
            size = static_cast<LONG>(GlobalSize(block));
        }
        if (text) GlobalUnlock(block);
    } else {
        const char* text = LocalLock(text_handle);
        if (!text) {
            reader_stopped = true;
            MessageBox(HWindow, "Unable to obtain local memory lock", kSystemMessage, MB_OK);
            return 0;
        }
        LONG end = GetTextLen();
        if (selection && sel_end < end) end = sel_end;
        while (n < H_BUFFER_FILL && text_pos < end && text[text_pos] != 0) n = stage(n, text[text_pos++], tab_size);
        LocalUnlock(text_handle);
    }
    buf_len = static_cast<short>(n);
    return n > 0 ? 1 : 0;
}

int medit::getNextChar(int selection) {
    if (buf_pos >= buf_len && !read_h_buffer(selection)) return 0;
    return static_cast<unsigned char>(h_buffer[buf_pos++]);
}

void medit::putBackChar() {
    if (buf_pos > 0) --buf_pos;
}

int medit::hasNextPrintLine(int selection) {
    if (getNextChar(selection) == 0) return 0;
    putBackChar();
    return 1;
}

// max must be 1 or more.
int medit::getNextPrintLine(char* line, int max, int selection) {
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

// ---------------------------------------------------------------------------------------------
// The page.
void compute_print_layout(HDC dc, int margin, int header, int footer, int small, print_layout* L) {
    int W = GetDeviceCaps(dc, HORZRES);
    int H = GetDeviceCaps(dc, VERTRES);
    L->upward = GetMapMode(dc) == MM_TWIPS ? 1 : 0;
    if (L->upward) {
        POINT corner{W - 1, H - 1};
        DPtoLP(dc, &corner, 1);
        W = corner.x + 1;
        H = std::abs(corner.y) + 1;
    }
    L->width = W;
    L->height = H;

    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    int m = LOWORD(GetTextExtent(dc, "marg", 4));
    L->marg = m;
    int cw = m / 4 > tm.tmAveCharWidth ? m / 4 : tm.tmAveCharWidth;
    if (cw < 1) cw = 1;
    L->char_width = cw;
    L->chars_per_line = W / cw;
    int lh = tm.tmHeight + tm.tmExternalLeading;
    if (lh < 1) lh = 1;
    L->line_height = lh;
    L->lines_per_page = H / lh;

    L->x0 = margin ? m : 0;
    L->line_chars = margin ? (W - 2 * L->x0) / cw : L->chars_per_line;
    L->columns = 1;
    L->column2_x = 0;
    L->two_columns_fit = 0;
    if (small) {
        int per_column = (W - 2 * L->x0 - 2 * m) / (2 * cw);
        if (per_column >= 65) {
            L->two_columns_fit = 1;
            L->columns = 2;
            L->line_chars = per_column;
            L->column2_x = W / 2 + m;
        }
    }
    L->first_line = header ? 5 : 1;
    L->body_lines = L->lines_per_page - 3 - (header ? 4 : 0) - (footer ? 4 : 0);
    L->footer_line = L->lines_per_page - 3;
}

void format_print_date(char* out, int size) {
    std::time_t now = fixed_time != static_cast<std::time_t>(-1) ? fixed_time : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::snprintf(out, static_cast<size_t>(size), "%d/%02d/%02d  %02d:%02d", local.tm_mon + 1, local.tm_mday,
                  local.tm_year % 100, local.tm_hour, local.tm_min);
}

int compose_print_page(medit& ed, HDC dc, const print_layout& L, const print_page_texts& t, int header, int footer,
                       int page, int draw, int selection) {
    auto y = [&L](int line) { return (L.upward ? -line : line) * L.line_height; };
    auto text_width = [dc](const char* s) { return static_cast<int>(LOWORD(GetTextExtent(dc, s, static_cast<int>(std::strlen(s))))); };
    if (draw) {
        if (header) {
            TextOut(dc, L.x0, y(1), t.title, static_cast<int>(std::strlen(t.title)));
            TextOut(dc, L.width - 2 * L.x0 - text_width(t.date), y(1), t.date, static_cast<int>(std::strlen(t.date)));
        }
        if (footer) {
            std::snprintf(t.footer, static_cast<size_t>(t.footer_size), "page %d", page);
            TextOut(dc, (L.width - text_width(t.footer)) / 2, y(L.footer_line), t.footer,
                    static_cast<int>(std::strlen(t.footer)));
        }
        TextOut(dc, 0, y(L.lines_per_page - 1), t.blank, static_cast<int>(std::strlen(t.blank)));
    }
    for (int column = 0; column < L.columns; ++column) {
        int x = column == 0 ? L.x0 : L.column2_x;
        for (int n = 0; n < L.body_lines; ++n) {
            std::memset(t.line, 0, static_cast<size_t>(t.line_size));
            if (!ed.hasNextPrintLine(selection)) return 0;
            int r = ed.getNextPrintLine(t.line, L.line_chars, selection);
            if (r == 0) return 0;
            if (r == 2) return 1;
            if (draw) TextOut(dc, x, y(L.first_line + n), t.line, static_cast<int>(std::strlen(t.line)));
        }
    }
    return 1;
}
