// Printing: the text reader and line splitter (methods of medit), the page layout, the print
// job with its cancel dialog and abort procedure.
#pragma once

#include <ctime>

#include "platform/window.h"
#include "platform/wintypes.h"

class medit;

// The reader's place in the text to print. Program-wide: one job at a time.
extern char* h_buffer;  // staging buffer of H_BUFFER_SIZE bytes while a job runs, else null
extern short buf_pos;
extern short buf_len;
extern short print_chunk;
extern LONG text_pos;
extern short sel_start;
extern short sel_end;
enum { H_BUFFER_SIZE = 227, H_BUFFER_FILL = 127, H_BUFFER_ROOM = 226 };

// Set by the cancel dialog; the job stops before its next page.
extern short UserAbort;

// The page in the printer's logical units.
struct print_layout {
    int width;           // W
    int height;          // H
    int marg;            // width of "marg"
    int char_width;
    int chars_per_line;
    int line_height;
    int lines_per_page;
    int x0;              // left margin
    int line_chars;      // characters per printed line
    int columns;         // 1 or 2
    int column2_x;
    int two_columns_fit; // with small text: 65 or more characters fit in each of two columns
    int first_line;      // first body line
    int body_lines;      // body lines per column
    int footer_line;
    int upward;          // 1 when the mapping mode counts upward (lines at negative y)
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
    char* line;         // the line buffer
    int line_size;
};

// Lays out page number page: header, footer, the blank, then the body columns, drawn only when
// draw is set. Answers 1 when text remains after the page, 0 when the text ended on it.
int compose_print_page(medit& editor, HDC dc, const print_layout& layout, const print_page_texts& texts,
                       int header, int footer, int page, int draw, int selection);

// "month/day/yy  hh:mm" of the local time.
void format_print_date(char* out, int size);

// The cancel dialog: the job's title and the page being printed; any command cancels.
class printDlg : public TDialog {
public:
    printDlg(TWindowsObject* parent, const char* name, const char* title);
    ~printDlg() override;
    void SetupWindow() override;
    void WMCommand(TMessage& msg) override;
    const char* GetClassName() override { return "printDlg"; }

    TStatic* title_text;
    TStatic* page_text;
    char* title;
};

// The printer's abort procedure: handles the program's waiting messages without waiting for
// more, then answers 1 to go on or 0 when the user cancelled.
BOOL CHECKABORT(HDC dc, short code);

// 1 while a job runs.
int print_job_running();

// Test hooks: the time the header shows.
namespace mprint_test {
void setTime(std::time_t t);
void useRealTime();
}  // namespace mprint_test
