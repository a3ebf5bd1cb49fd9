// The page: its geometry in the printer's units, and the header, footer and text columns of one
// page.
#include "print/print_layout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/editor.h"
#include "platform/drawing.h"
#include "print/print_reader.h"

namespace {

// Works out the page geometry from a printer's device context and composes single pages with it.
// compute_print_layout runs once per job, after font and mapping mode are set; compose_print_page
// then uses its figures for each page. The text comes from the editor's line reader, whose
// position carries over from one call to the next. The time below replaces the clock in the
// header's date unless it is -1.
std::time_t fixed_time = static_cast<std::time_t>(-1);

}  // namespace

namespace mprint_test {
void setTime(std::time_t t) { fixed_time = t; }
void useRealTime() { fixed_time = static_cast<std::time_t>(-1); }
}  // namespace mprint_test

void compute_print_layout(HDC dc, int margin, int header, int footer, int small, print_layout* L) {
    int W = GetDeviceCaps(dc, HORZRES);
    int H = GetDeviceCaps(dc, VERTRES);
    L->upward = GetMapMode(dc) == MM_TWIPS ? 1 : 0;
    if (L->upward) {
        POINT corner{W - 1, H - 1};
        // Twips count upward from the top edge, so the bottom corner has a negative y. The last
        // pixel is converted, then 1 is added to turn a position back into a size.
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
    // Takes the wider of two estimates, so a line is more likely too short than too long; at least
    // 1, as it is divided by.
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
        // With cw 96 and m 384, a width of 15840 and margins give 14304 / 192 = 74 characters,
        // enough for two columns; 12240 gives 55, so one.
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

int compose_print_page(medit& ed, HDC dc, const print_layout& L, const print_page_texts& t, int header,
                       int footer, int page, int draw, int selection) {
    auto y = [&L](int line) { return (L.upward ? -line : line) * L.line_height; };
    auto text_width = [dc](const char* s) {
        return static_cast<int>(LOWORD(GetTextExtent(dc, s, static_cast<int>(std::strlen(s)))));
    };
    if (draw) {
        if (header) {
            TextOut(dc, L.x0, y(1), t.title, static_cast<int>(std::strlen(t.title)));
            TextOut(dc, L.width - 2 * L.x0 - text_width(t.date), y(1), t.date,
                    static_cast<int>(std::strlen(t.date)));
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
            // 2 ends the page early, skipping a second column too, with more text to come; 0 means
            // the text is finished.
            if (r == 2) return 1;
            if (draw) TextOut(dc, x, y(L.first_line + n), t.line, static_cast<int>(std::strlen(t.line)));
        }
    }
    // A full page answers 1 even if the text ended exactly here; PrintText asks hasNextPrintLine
    // before it counts another page.
    return 1;
}
