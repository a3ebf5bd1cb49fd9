// The page layout of a print job.
#pragma once

#include <ctime>

#include "platform/wintypes.h"

class medit;

// The page in the printer's logical units.
struct print_layout {
    int width;   // W
    int height;  // H
    int marg;    // width of "marg"
    int char_width;
    int chars_per_line;
    int line_height;
    int lines_per_page;
    int x0;          // left margin
    int line_chars;  // characters per printed line
    int columns;     // 1 or 2
    int column2_x;
    int two_columns_fit;  // with small text: 65 or more characters fit in each of two columns
    int first_line;       // first body line
    int body_lines;       // body lines per column
    int footer_line;
    int upward;  // 1 when the mapping mode counts upward (lines at negative y)
};

// From the device context's current font, page and mapping mode.
void compute_print_layout(HDC dc, int margin, int header, int footer, int small, print_layout* layout);

// The fixed texts of one job's pages.
struct print_page_texts {
    const char* title;  // the header's left part
    const char* date;   // the header's right part
    const char* blank;  // drawn on the last line
    char* footer;       // receives "page %d"
    int footer_size;
    char* line;  // the line buffer
    int line_size;
};

// Lays out page number page: header, footer, the blank, then the body columns, drawn only when
// draw is set. Answers 1 when text remains after the page, 0 when the text ended on it.
int compose_print_page(medit& editor, HDC dc, const print_layout& layout, const print_page_texts& texts,
                       int header, int footer, int page, int draw, int selection);

// "month/day/yy  hh:mm" of the local time.
void format_print_date(char* out, int size);

// Test hooks: the time the header shows.
namespace mprint_test {
void setTime(std::time_t t);
void useRealTime();
}  // namespace mprint_test
