// Printing: the text read from the control, its selection or all chunks, cut into lines and laid
// out on pages (columns, margin, header, footer, small text) on a recording printer; the job's
// escapes, its cancel dialog and abort procedure, its failures; once through a PDF file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "editor/editor.h"
#include "platform/drawing.h"
#include "platform/global_memory.h"
#include "platform/help.h"
#include "platform/menu.h"
#include "platform/print.h"
#include "platform/printer_module.h"
#include "platform/qt_interaction.h"
#include "platform/window.h"
#include "platform/window_handle.h"
#include "print/print_job.h"
#include "print/print_layout.h"
#include "print/print_reader.h"
#include "store/chunk_table.h"
#include "support/chunked_text.h"
#include "support/files.h"
#include "support/key_table.h"
#include "support/main_fixture.h"

namespace {

// Title of the message boxes the print job puts up itself; the tests compare it together with the
// text, so a box from another source would not pass for one of these.
const char kSystemMessage[] = "System Message";
const char kAborted[] = "The print job has been aborted";
const char kNothingSelected[] = "You checked the 'selection' box but nothing is\nhilited, aborting print job";
const char kTwoColumns[] =
    "Unable to fit 2 columns on a page, you may not have\nselected landscape mode under the print 'setup' "
    "button.\n"
    "Continue the job?";
// How the header shows the time set in SetUp: no leading zero on the month and two blanks before
// the hour. It is 14 characters long, and the header tests count on that when they work out where
// the date starts (14 * kCw = 840).
const char kDate[] = "3/07/26  09:05";

// The recording printer's page with its own font: characters 60 wide, lines 112 high
// (100 + 12 leading), 85 characters and 58 lines to a portrait page.
const int kCw = 60, kLh = 112;

// "x,y text" for every text on the page, in the order drawn.
std::vector<std::string> drawn(const PrintRecording::Page& page) {
    // The drawing order is kept, so a comparison with this list also checks that header, footer
    // and the blank on the last line come before the body.
    std::vector<std::string> v;
    for (const auto& t : page.texts)
        v.push_back(std::to_string(t.x) + "," + std::to_string(t.y) + " " + t.text);
    return v;
}

// Must build the same format as drawn(), since the tests compare the two as plain strings.
std::string at(int x, int y, const std::string& text) {
    return std::to_string(x) + "," + std::to_string(y) + " " + text;
}

// The body of a page in the printer's own font, one column from x = 0: (line, text) pairs after
// the blank on the last line.
std::vector<std::string> plainPage(int lines_per_page, const std::vector<std::pair<int, std::string>>& body) {
    std::vector<std::string> v{at(0, (lines_per_page - 1) * kLh, " ")};
    for (const auto& b : body) v.push_back(at(0, b.first * kLh, b.second));
    return v;
}

// Turns the literals into strings, so that a comparison with the recorded calls compares text and
// not pointers, and a mismatch is shown readably.
std::vector<std::string> calls(std::initializer_list<const char*> l) {
    return std::vector<std::string>(l.begin(), l.end());
}

// Fixture of the printing tests: a started application with a fixed clock, a recording printer and
// helpers that print through the menu as a user would. A test sets up rec and the editor's config
// first, prints, then reads rec.
class Print : public MainWindowFixture {
protected:
    // The order matters: the editor exists only after start(), and the block count is taken last,
    // so that what the application holds by then is not counted against a print job.
    void SetUp() override {
        MainWindowFixture::SetUp();
        start();
        std::tm t{};
        // struct tm counts years from 1900 and months from 0, so 126 and 2 mean March 2026.
        t.tm_year = 126;
        t.tm_mon = 2;
        t.tm_mday = 7;
        t.tm_hour = 9;
        t.tm_min = 5;
        // A negative value lets mktime find out whether daylight saving time applies, so the local
        // time reads 09:05 in whatever zone the test runs.
        t.tm_isdst = -1;
        mprint_test::setTime(std::mktime(&t));
        // Baseline for expectReleased(). A test that allocates global memory of its own
        // afterwards, such as a split file, has to take it again before it calls that check.
        blocks_ = global_memory_test::liveBlocks();
    }
    // Lock failures and the fixed clock are global, so both are undone before the base class
    // closes the application and before the next test starts.
    void TearDown() override {
        global_memory_test::reset();
        mprint_test::useRealTime();
        MainWindowFixture::TearDown();
    }

    // The answer holds only a pointer to rec. Settings made on rec up to the print therefore
    // count, and rec has to outlive the job.
    ScriptedInteraction::PrintAnswer answer() {
        ScriptedInteraction::PrintAnswer a;
        a.recording = &rec;
        return a;
    }
    // Prints from the File menu with the recording printer.
    void print(ScriptedInteraction::PrintAnswer a) {
        // The answer is queued before the command is chosen, because the menu command runs the
        // whole job, dialog included, before it returns.
        ui->print(a);
        menu(CM_PRINT);
    }
    void print() { print(answer()); }
    // Replaces the whole text of the editor, so the job reads from the control and not from any
    // chunks.
    void printText(const std::string& text) {
        ed->SetText(text.c_str());
        print();
    }

    // Finds the dialog among the editor's children by its type and gives null when no job has one
    // up. It is static so that the onText callbacks can call it with just a captured editor
    // pointer.
    static printDlg* cancelDialog(medit* e) {
        for (TWindowsObject* o : e->Children())
            if (auto* d = dynamic_cast<printDlg*>(o)) return d;
        return nullptr;
    }
    std::string itemText(HWND dlg, int id) {
        char buf[64];
        GetDlgItemText(dlg, id, buf, sizeof buf);
        return buf;
    }
    // The caption as a title of the job: its first 30 characters.
    std::string jobTitle() { return caption().substr(0, 30); }
    // Asks the toolkit's widget itself, since the job disables the editor while it runs and has to
    // enable it again at the end.
    bool editorEnabled() { return platform::widgetOf(ed->HWindow)->isEnabled(); }
    // Everything the job took is given back.
    void expectReleased() {
        EXPECT_TRUE(rec.deleted);
        EXPECT_EQ(ed->print_reader, nullptr);
        EXPECT_EQ(cancelDialog(ed), nullptr);
        EXPECT_TRUE(editorEnabled());
        EXPECT_EQ(print_job_running(), 0);
        // Compares with the count taken before the job, so a block the job left allocated or freed
        // once too often shows up here.
        EXPECT_EQ(global_memory_test::liveBlocks(), blocks_);
        EXPECT_EQ(ui->unscripted, 0);
    }

    // Recording used by answer(). It collects the pages, the calls in order and the document name,
    // and its fields also steer the printer: page size, refusals and a callback for each text
    // drawn.
    PrintRecording rec;
    long blocks_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Line breaking, on a page ten characters wide.

struct BreakCase {
    // Says in words which rule the row stands for.
    const char* name;
    const char* text;
    int tab_size;
    // Lines count from 1. A line number left out means an empty line, for which nothing is drawn,
    // and an empty inner list means a page that holds only the blank on its last line.
    std::vector<std::vector<std::pair<int, std::string>>> pages;  // per page: (line, text)
};

const BreakCase kBreakCases[] = {
    {"line ends pair up", "abc\r\ndef", 8, {{{1, "abc"}, {2, "def"}}}},
    {"exactly line_chars then CR LF gives an empty line",
     "0123456789\r\nab",
     8,
     {{{1, "0123456789"}, {3, "ab"}}}},
    {"2 line_chars + 1 gives three lines",
     "abcdefghijklmnopqrstu",
     8,
     {{{1, "abcdefghij"}, {2, "klmnopqrst"}, {3, "u"}}}},
    {"a tab is always tab_size blanks", "a\tb", 8, {{{1, "a        b"}}}},
    {"a tab in a word", "ab\tcd", 4, {{{1, "ab    cd"}}}},
    {"LF CR is one line end", "a\n\rb", 8, {{{1, "a"}, {2, "b"}}}},
    {"lone LF", "a\nb", 8, {{{1, "a"}, {2, "b"}}}},
    {"lone CR", "a\rb", 8, {{{1, "a"}, {2, "b"}}}},
    {"CR CR LF is a lone CR and a pair", "a\r\r\nb", 8, {{{1, "a"}, {3, "b"}}}},
    {"text ending without a line end", "x", 8, {{{1, "x"}}}},
    {"form feed at the start of a line", "a\r\n\fb", 8, {{{1, "a"}}, {{1, "b"}}}},
    {"form feed in a line ends it", "ab\fcd", 8, {{{1, "ab"}}, {{1, "cd"}}}},
    {"two form feeds give an empty page", "a\r\n\f\fb", 8, {{{1, "a"}}, {}, {{1, "b"}}}},
    {"a form feed at the end adds no page", "a\f", 8, {{{1, "a"}}}},
    {"blank lines keep their place", "a\r\n\r\n\r\nb", 8, {{{1, "a"}, {4, "b"}}}},
    // A UTF-8 text (a new text here): columns, not bytes; 漢 and 字 take two, a mark none.
    {"utf8 letters take a column each",
     "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
     8,
     {{{1, "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
       {2, "\xc3\xa9"}}}},
    {"wide characters take two columns",
     "\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97",
     8,
     {{{1, "\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2"}, {2, "\xe5\xad\x97"}}}},
    {"a wide character is never cut",
     "abcdefghi\xe6\xbc\xa2x",
     8,
     {{{1, "abcdefghi"}, {2, "\xe6\xbc\xa2x"}}}},
    {"marks stay with the last character of a full line",
     "abcdefghie\xcc\x81\xcc\x88x",
     8,
     {{{1, "abcdefghie\xcc\x81\xcc\x88"}, {2, "x"}}}},
};

// Joins the fixture with a row of the table; each row runs as a test of its own with a fresh
// editor and recording.
class Breaking : public Print, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(Breaking, PrintsTheLinesOnTheirPlaces) {
    const BreakCase& c = GetParam();
    // 600 units at 60 a character give the ten columns the table is written for.
    rec.pageWidth = 10 * kCw;
    ed->config.tab_size = c.tab_size;
    printText(c.text);
    // This has to stop the test on a mismatch, because the loop below indexes both page lists with
    // the same number.
    ASSERT_EQ(rec.pages.size(), c.pages.size());
    for (size_t p = 0; p < c.pages.size(); ++p)
        EXPECT_EQ(drawn(rec.pages[p]), plainPage(58, c.pages[p])) << "page " << p + 1;
    EXPECT_TRUE(ui->boxes.empty());
    expectReleased();
}

INSTANTIATE_TEST_SUITE_P(Print, Breaking, ::testing::ValuesIn(kBreakCases), RowName());

// The reader hands out the text across many refills of its staging buffer, tabs included.
TEST_F(Print, LongTextsComeThroughEveryRefill) {
    std::string text;
    // Each line is a tab, 0 to 12 letters and CR LF. That makes 354 characters in all, several
    // times the 127 of one refill, and the varying lengths let the refills end at different places
    // within a line.
    for (int i = 0; i < 40; ++i)
        text += "\t" + std::string(static_cast<size_t>(i % 13), static_cast<char>('a' + i % 26)) + "\r\n";
    ed->SetText(text.c_str());
    PrintReader reader;
    // The reader lives on this function's stack and the editor only borrows it, which is why the
    // pointer is cleared again once the text is read. A job normally sets and clears it.
    ed->print_reader = &reader;
    // Has to come before the first getNextChar(), as it puts the reader at the start of the text;
    // 1 means that worked.
    ASSERT_EQ(ed->resetPrintLine(0), 1);
    std::string got;
    // A zero marks the end of the text, so the loop needs no length.
    for (int c; (c = ed->getNextChar(0)) != 0;) got += static_cast<char>(c);
    ed->print_reader = nullptr;
    std::string expect;
    // Only tabs change on the way, each into 8 blanks here; CR and LF come through as they are and
    // are left for the line breaking. The 354 characters become 634, since 40 tabs add 7 each.
    for (char c : text) expect += c == '\t' ? std::string(8, ' ') : std::string(1, c);
    EXPECT_EQ(got, expect);
}

// ---------------------------------------------------------------------------------------------
// Pages, columns, margin, header and footer.

TEST_F(Print, OnePageWithTheJobsEscapesInOrder) {
    printText("abc\r\ndef");
    // The abort procedure is registered before the document starts, so that it is in place for the
    // first page. The device context is deleted last, after ENDDOC.
    EXPECT_EQ(rec.calls, calls({"SETABORTPROC", "STARTDOC", "NEWFRAME", "ENDDOC", "DeleteDC"}));
    EXPECT_EQ(rec.docName, jobTitle());
    ASSERT_EQ(rec.pages.size(), 1u);
    EXPECT_EQ(drawn(rec.pages[0]), plainPage(58, {{1, "abc"}, {2, "def"}}));
    // Text 0 is the blank on the last line, so text 1 is the first body line. At normal size the
    // job leaves mapping mode and font as the printer has them, hence the empty face name.
    EXPECT_EQ(rec.pages[0].texts[1].mapMode, MM_TEXT);
    EXPECT_EQ(rec.pages[0].texts[1].face, "");
    // The printer asks the abort procedure once for the page it takes.
    EXPECT_EQ(rec.abortChecks, 1);
    EXPECT_TRUE(ui->boxes.empty());
    expectReleased();
}

TEST_F(Print, ThePrintDialogIsAskedForADeviceContextAndPages1To100) {
    ed->SetText("x");
    print();
    ASSERT_EQ(ui->printRequests.size(), 1u);
    const PrintRequest& r = ui->printRequests[0];
    EXPECT_EQ(r.owner, ed->HWindow);
    EXPECT_EQ(r.minPage, 1);
    EXPECT_EQ(r.maxPage, 100);
    // The choice of printing the selection is offered even though nothing is selected here; the
    // job deals with that case only when it is chosen.
    EXPECT_TRUE(r.selectionEnabled);
}

TEST_F(Print, LinesFlowOntoFollowingPages) {
    // 58 lines a page, 55 of them body lines from line 1.
    printText(numbered_lines("Line ", 120));
    ASSERT_EQ(rec.pages.size(), 3u);
    // 58 - 3 = 55 body lines fit a page, so 120 lines split into 55, 55 and 10. The counter n
    // below runs on over the pages, which shows that no line is lost or printed twice at a page
    // break.
    const int counts[] = {55, 55, 10};
    int n = 0;
    for (int p = 0; p < 3; ++p) {
        std::vector<std::pair<int, std::string>> body;
        for (int i = 0; i < counts[p]; ++i, ++n) body.push_back({1 + i, "Line " + std::to_string(n)});
        EXPECT_EQ(drawn(rec.pages[p]), plainPage(58, body)) << "page " << p + 1;
    }
    EXPECT_EQ(rec.calls,
              calls({"SETABORTPROC", "STARTDOC", "NEWFRAME", "NEWFRAME", "NEWFRAME", "ENDDOC", "DeleteDC"}));
}

TEST_F(Print, HeaderAndFooterOnASixtyLinePage) {
    // 60 * 112 = 6720 units, two lines more than the usual page.
    rec.pageHeight = 60 * kLh;
    ed->config.print_header = 1;
    ed->config.print_footer = 1;
    printText(numbered_lines("L", 50));
    ASSERT_EQ(rec.pages.size(), 2u);
    const std::string title = jobTitle();
    // 60 - 3 - 4 - 4 = 49 body lines from line 5; the footer on line 57.
    for (int p = 0; p < 2; ++p) {
        const std::vector<std::string> d = drawn(rec.pages[p]);
        // Stops before the four fixed texts are indexed. They are drawn in the order title, date,
        // footer, blank.
        ASSERT_GE(d.size(), 4u);
        EXPECT_EQ(d[0], at(0, kLh, title));
        // The date ends at the right edge: 5100 - 14 * 60 = 4260.
        EXPECT_EQ(d[1], at(5100 - 14 * kCw, kLh, kDate));
        // "page 1" is centred by its six characters: (5100 - 360) / 2 = 2370.
        EXPECT_EQ(d[2], at((5100 - 6 * kCw) / 2, 57 * kLh, "page " + std::to_string(p + 1)));
        EXPECT_EQ(d[3], at(0, 59 * kLh, " "));
    }
    const std::vector<std::string> d1 = drawn(rec.pages[0]);
    ASSERT_EQ(d1.size(), 4u + 49u);
    EXPECT_EQ(d1[4], at(0, 5 * kLh, "L0"));
    EXPECT_EQ(d1.back(), at(0, 53 * kLh, "L48"));
    // The one line left over, L49, still gets a page with title, date, footer and blank of its
    // own.
    EXPECT_EQ(drawn(rec.pages[1]).size(), 5u);
    EXPECT_EQ(drawn(rec.pages[1])[4], at(0, 5 * kLh, "L49"));
}

TEST_F(Print, TheHeaderTitleIsTheCaptionCutAtThirtyCharacters) {
    win->SetCaption("A caption that is far longer than thirty characters");
    ed->config.print_header = 1;
    printText("x");
    ASSERT_EQ(rec.pages.size(), 1u);
    EXPECT_EQ(rec.pages[0].texts[0].text, "A caption that is far longer t");
    // The document name and the header title are cut alike, so the queue and the paper show the
    // same name.
    EXPECT_EQ(rec.docName, "A caption that is far longer t");
}

TEST_F(Print, FooterOnlyLeavesTheBodyAtLineOne) {
    ed->config.print_footer = 1;
    printText(numbered_lines("L", 52));
    // 58 - 3 - 4 = 51 body lines; the footer on line 55.
    ASSERT_EQ(rec.pages.size(), 2u);
    const std::vector<std::string> d = drawn(rec.pages[0]);
    // Without a header the footer is the first text drawn. It stays three lines above the page's
    // end: 58 - 3 = 55.
    EXPECT_EQ(d[0], at((5100 - 6 * kCw) / 2, 55 * kLh, "page 1"));
    EXPECT_EQ(d[1], at(0, 57 * kLh, " "));
    EXPECT_EQ(d[2], at(0, kLh, "L0"));
    EXPECT_EQ(d.size(), 2u + 51u);
    EXPECT_EQ(drawn(rec.pages[1])[2], at(0, kLh, "L51"));
}

TEST_F(Print, MarginIndentsTheBodyAndShortensTheLines) {
    ed->config.print_margin = 1;
    ed->config.print_header = 1;
    // "marg" is 240 wide: the body starts there and takes (5100 - 480) / 60 = 77 characters.
    printText(std::string(80, 'x'));
    ASSERT_EQ(rec.pages.size(), 1u);
    const std::vector<std::string> d = drawn(rec.pages[0]);
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[0], at(240, kLh, jobTitle()));
    // The date is placed from the body width, not from the page width: 4620 - 840 = 3780.
    EXPECT_EQ(d[1], at(5100 - 480 - 14 * kCw, kLh, kDate));
    // The blank on the last line stays at x = 0; the margin moves only title and body.
    EXPECT_EQ(d[2], at(0, 57 * kLh, " "));
    EXPECT_EQ(d[3], at(240, 5 * kLh, std::string(77, 'x')));
    // 80 characters break into 77 and 3, and the second piece starts at the margin too.
    EXPECT_EQ(d[4], at(240, 6 * kLh, "xxx"));
}

TEST_F(Print, WithoutMarginALineTakesTheWholeWidth) {
    // One character more than the 5100 / 60 = 85 that fit, so the last one wraps.
    printText(std::string(86, 'y'));
    ASSERT_EQ(rec.pages.size(), 1u);
    EXPECT_EQ(drawn(rec.pages[0]), plainPage(58, {{1, std::string(85, 'y')}, {2, "y"}}));
}

TEST_F(Print, CharacterWidthIsTheLargerOfAQuarterOfMargAndTheAverage) {
    // Narrow average width (40): the characters still count 60 wide, a quarter of "marg".
    rec.averagePercent = 40;
    rec.pageWidth = 10 * kCw;
    printText("abcdefghijkl");
    ASSERT_EQ(rec.pages.size(), 1u);
    EXPECT_EQ(drawn(rec.pages[0]), plainPage(58, {{1, "abcdefghij"}, {2, "kl"}}));
    // Wide average width (80): it counts.
    PrintRecording wide;
    // 600 / 80 is 7.5, and only whole characters count, so the first line holds seven. The text is
    // still the one set above.
    wide.averagePercent = 80;
    wide.pageWidth = 10 * kCw;
    ScriptedInteraction::PrintAnswer a;
    a.recording = &wide;
    // A second recording is needed, because rec already holds the pages and calls of the first
    // job.
    print(a);
    ASSERT_EQ(wide.pages.size(), 1u);
    EXPECT_EQ(wide.pages[0].texts[1].text, "abcdefg");
}

// Small text: Courier New in twentieths of a point on a landscape page, two columns.
TEST_F(Print, SmallTextPrintsTwoColumnsOnALandscapePage) {
    ed->config.print_small = 1;
    printText(numbered_lines("L", 150));
    // The change to landscape comes before the document starts and is taken back only after
    // ENDDOC, so every page of the job has the same orientation.
    EXPECT_EQ(rec.calls, calls({"ResetDC landscape", "SETABORTPROC", "STARTDOC", "NEWFRAME", "NEWFRAME",
                                "ENDDOC", "ResetDC portrait", "DeleteDC"}));
    EXPECT_FALSE(rec.landscape);
    ASSERT_EQ(rec.pages.size(), 2u);
    // Landscape 6600 x 5100 device units at 600 dpi: 15838 x 12238 twips. The font is 144 twips
    // high with 17 of leading (161 a line, 76 lines), 86 wide; "marg" is 346 wide. Two columns of
    // (15838 - 692) / 172 = 88 characters; the second at 15838 / 2 + 346 = 8265.
    const PrintRecording::Page& p1 = rec.pages[0];
    // 76 lines less 3 leave 73 body lines for each column; with the blank that makes 147 texts.
    ASSERT_EQ(p1.texts.size(), 1u + 73u + 73u);
    // In MM_TWIPS y grows upwards, so every line below the top edge has a negative y. The last
    // line, 75, is at -12075.
    EXPECT_EQ(at(p1.texts[0].x, p1.texts[0].y, p1.texts[0].text), at(0, -75 * 161, " "));
    EXPECT_EQ(at(p1.texts[1].x, p1.texts[1].y, p1.texts[1].text), at(0, -161, "L0"));
    EXPECT_EQ(at(p1.texts[73].x, p1.texts[73].y, p1.texts[73].text), at(0, -73 * 161, "L72"));
    EXPECT_EQ(at(p1.texts[74].x, p1.texts[74].y, p1.texts[74].text), at(8265, -161, "L73"));
    EXPECT_EQ(at(p1.texts[146].x, p1.texts[146].y, p1.texts[146].text), at(8265, -73 * 161, "L145"));
    // The device context loses font and mapping mode at a new page; the job sets them again.
    for (const auto& page : rec.pages)
        for (const auto& t : page.texts) {
            EXPECT_EQ(t.mapMode, MM_TWIPS);
            EXPECT_EQ(t.face, "Courier New");
            EXPECT_EQ(t.fontHeight, 60);  // 144 twips at 600 dpi
        }
    // The first page took 2 * 73 = 146 lines, so four are left, in the first column.
    EXPECT_EQ(rec.pages[1].texts.size(), 1u + 4u);
    EXPECT_EQ(at(rec.pages[1].texts[1].x, rec.pages[1].texts[1].y, rec.pages[1].texts[1].text),
              at(0, -161, "L146"));
    EXPECT_TRUE(ui->boxes.empty());
    expectReleased();
}

TEST_F(Print, SmallTextColumnsAreLongEnoughForTheWholeLine) {
    ed->config.print_small = 1;
    printText(std::string(90, 'z'));
    ASSERT_EQ(rec.pages.size(), 1u);
    // The blank and the two pieces of the line. 90 characters against 88 to a column make the
    // second piece "zz".
    ASSERT_EQ(rec.pages[0].texts.size(), 3u);
    EXPECT_EQ(rec.pages[0].texts[1].text, std::string(88, 'z'));
    EXPECT_EQ(rec.pages[0].texts[2].text, "zz");
}

TEST_F(Print, SmallTextOnAPrinterThatStaysPortraitBeeps) {
    // The printer keeps its orientation although the job asks for landscape.
    rec.refuseReset = true;
    ed->config.print_small = 1;
    printText(numbered_lines("L", 120));
    EXPECT_EQ(ui->beeps, 1);
    // The request for landscape failed, so there is nothing to turn back and no reset to portrait
    // follows. The job goes on all the same and the beep is the only sign.
    EXPECT_EQ(rec.calls,
              calls({"ResetDC landscape", "SETABORTPROC", "STARTDOC", "NEWFRAME", "ENDDOC", "DeleteDC"}));
    // Portrait 12238 x 15838 twips: (12238 - 692) / 172 = 67 characters in two columns, the
    // second at 6119 + 346; 15838 / 161 = 98 lines, 95 of them body lines.
    ASSERT_EQ(rec.pages.size(), 1u);
    const auto& t = rec.pages[0].texts;
    // All 120 lines fit one page, 95 in the first column and 25 in the second.
    ASSERT_EQ(t.size(), 121u);
    EXPECT_EQ(t[0].y, -97 * 161);
    EXPECT_EQ(t[95].x, 0);
    EXPECT_EQ(t[95].y, -95 * 161);
    // The texts count from 0 with the blank first, so text 95 is the last line of column one and
    // text 96, which is L95, opens column two at 6119 + 346 = 6465.
    EXPECT_EQ(t[96].x, 6465);
    EXPECT_EQ(t[96].y, -161);
    EXPECT_EQ(t[96].text, "L95");
}

TEST_F(Print, SmallTextOnALandscapePrinterLeavesItsOrientation) {
    rec.landscape = true;
    ed->config.print_small = 1;
    printText("abc");
    // No reset in either direction: the job only takes back an orientation it has set itself, and
    // a printer the user had set to landscape stays that way.
    EXPECT_EQ(rec.calls, calls({"SETABORTPROC", "STARTDOC", "NEWFRAME", "ENDDOC", "DeleteDC"}));
    EXPECT_TRUE(rec.landscape);
    ASSERT_EQ(rec.pages.size(), 1u);
    EXPECT_EQ(at(rec.pages[0].texts[1].x, rec.pages[0].texts[1].y, rec.pages[0].texts[1].text),
              at(0, -161, "abc"));
}

TEST_F(Print, SmallTextTooNarrowForTwoColumnsAsksFirst) {
    // A square page is no wider after the turn to landscape, so small text gets only 7198 twips.
    rec.pageWidth = rec.pageHeight = 3000;
    ed->config.print_small = 1;
    ed->SetText("abc");
    // Answers are queued ahead, since the box comes up in the middle of the job.
    ui->answer(IDNO);
    print();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, kTwoColumns);
    EXPECT_EQ(ui->boxes[0].title, kSystemMessage);
    EXPECT_EQ(ui->boxes[0].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    // The question comes after the turn to landscape but before the abort procedure and the
    // document. A No therefore still has to undo the turn and delete the device context.
    EXPECT_EQ(rec.calls, calls({"ResetDC landscape", "ResetDC portrait", "DeleteDC"}));
    EXPECT_TRUE(rec.pages.empty());
    expectReleased();

    // Yes: one column as wide as the page, 7198 / 86 = 83 characters.
    PrintRecording again;
    again.pageWidth = again.pageHeight = 3000;
    ScriptedInteraction::PrintAnswer a;
    a.recording = &again;
    ui->answer(IDYES);
    // One character more than the single column holds, so the break shows its width.
    ed->SetText(std::string(84, 'q').c_str());
    print(a);
    ASSERT_EQ(again.pages.size(), 1u);
    ASSERT_EQ(again.pages[0].texts.size(), 3u);
    EXPECT_EQ(again.pages[0].texts[1].text, std::string(83, 'q'));
    // The single column starts at the left edge and uses the full width, with nothing taken off
    // for margins.
    EXPECT_EQ(again.pages[0].texts[1].x, 0);
    EXPECT_EQ(again.pages[0].texts[2].text, "q");
}

TEST_F(Print, AFontTooLargeForALineIsRefused) {
    ed->config.print_small = 1;
    // So large a font leaves no room for a line. The job must notice this before it divides up the
    // page and starts a document.
    ed->config.print_height_small = -20000;
    ed->SetText("abc");
    print();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].title, kSystemMessage);
    // callIndex() gives -1 for a call that was not recorded.
    EXPECT_EQ(rec.callIndex("STARTDOC"), -1);
    EXPECT_TRUE(rec.pages.empty());
    expectReleased();
}

// ---------------------------------------------------------------------------------------------
// What is printed: the selection, all chunks.

TEST_F(Print, TheSelectionOnly) {
    // The brackets mark the selection, here from "two" to "th".
    setText("one\r\n[two\r\nth]ree");
    ScriptedInteraction::PrintAnswer a = answer();
    a.selection = true;
    print(a);
    ASSERT_EQ(rec.pages.size(), 1u);
    EXPECT_EQ(drawn(rec.pages[0]), plainPage(58, {{1, "two"}, {2, "th"}}));
    expectReleased();
}

TEST_F(Print, TheSelectionWithNothingSelectedPrintsNothing) {
    // The bar stands for the caret, with nothing selected.
    setText("one|two");
    ScriptedInteraction::PrintAnswer a = answer();
    a.selection = true;
    print(a);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, kNothingSelected);
    EXPECT_EQ(ui->boxes[0].title, kSystemMessage);
    EXPECT_EQ(ui->boxes[0].style, static_cast<UINT>(MB_OK));
    // The selection is checked before the abort procedure is set, but the dialog has handed over a
    // device context by then, and that still has to be deleted.
    EXPECT_EQ(rec.calls, calls({"DeleteDC"}));
    expectReleased();
}

TEST_F(Print, ASplitFilePrintsAllChunksInOrder) {
    make_split_file(ed, {"a\r\nb\r\n", "c\r\nde", "f\r\n", "g"});
    // The split file holds global memory of its own, so the baseline is taken again; otherwise
    // expectReleased() would blame the job for those blocks.
    blocks_ = global_memory_test::liveBlocks();
    print();
    ASSERT_EQ(rec.pages.size(), 1u);
    // A chunk boundary is no line end.
    EXPECT_EQ(drawn(rec.pages[0]), plainPage(58, {{1, "a"}, {2, "b"}, {3, "c"}, {4, "def"}, {5, "g"}}));
    expectReleased();
}

TEST_F(Print, ASplitFileWithTheSelectionPrintsOnlyTheSelectionInTheControl) {
    make_split_file(ed, {"a\r\nbb\r\n", "c\r\n"});
    // In "a\r\nbb\r\n" the positions 3 to 5 cover "bb", as the CR LF takes two places. The second
    // chunk, with "c", stays unprinted.
    ed->SetSelection(3, 5);
    ScriptedInteraction::PrintAnswer a = answer();
    a.selection = true;
    print(a);
    ASSERT_EQ(rec.pages.size(), 1u);
    EXPECT_EQ(drawn(rec.pages[0]), plainPage(58, {{1, "bb"}}));
}

TEST_F(Print, EditsInTheControlGoBackIntoTheTableBeforeItIsPrinted) {
    make_split_file(ed, {"a\r\n", "b\r\n"});
    ed->SetSelection(0, 0);
    // This change is at first only in the control; the table still holds "a\r\n" for this chunk.
    ed->Insert("X");
    ASSERT_TRUE(ed->IsModified());
    print();
    ASSERT_EQ(rec.pages.size(), 1u);
    EXPECT_EQ(drawn(rec.pages[0]), plainPage(58, {{1, "Xa"}, {2, "b"}}));
    // The job reads the text from the table, so the control has to be stored there first. Without
    // that step the page would show the old "a".
    EXPECT_EQ(chunk_text(ed, 0), "Xa\r\n");
    EXPECT_EQ(ed->chunks_changed(), 1);
}

TEST_F(Print, AMissingChunkEndsTheTextWithAMessage) {
    make_split_file(ed, {"a\r\n", "b\r\n", "c\r\n"});
    // The handle is put back after the job, so that the table owns its block again and can free
    // it.
    HGLOBAL kept = ed->chunks->handles[1];
    ed->chunks->handles[1] = nullptr;
    print();
    ed->chunks->handles[1] = kept;
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Unable to obtain global memory lock");
    EXPECT_EQ(ui->boxes[0].title, kSystemMessage);
    ASSERT_EQ(rec.pages.size(), 1u);
    // The text ends at the chunk that cannot be locked. The third chunk is not printed either,
    // although its handle is good, so no gap goes unnoticed in the middle of a page.
    EXPECT_EQ(drawn(rec.pages[0]), plainPage(58, {{1, "a"}}));
    EXPECT_EQ(rec.calls.back(), "DeleteDC");
    // ENDDOC stands directly before DeleteDC: the page composed so far is printed and the document
    // closed in order, not aborted.
    EXPECT_EQ(rec.callIndex("ENDDOC"), static_cast<int>(rec.calls.size()) - 2);
}

TEST_F(Print, AFailedLockOfTheControlEndsTheTextOnce) {
    ed->SetText(numbered_lines("Line ", 100).c_str());
    bool armed = false;
    rec.onText = [&armed](PrintRecording&, const PrintRecording::Text&) {
        // Armed at the first text drawn, when the first refill has already been read, so that the
        // failure hits a later one.
        if (!armed) global_memory_test::failLock(1, true);
        armed = true;
    };
    print();
    // Cleared at once, so that no later lock in this test can fail.
    global_memory_test::reset();
    // One message only, even though the job may ask for characters again after the failure.
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Unable to obtain local memory lock");
    EXPECT_EQ(ui->boxes[0].title, kSystemMessage);
    // The first refill of 127 characters was printed, ending in the middle of "Line 15"; then
    // the text ended.
    ASSERT_EQ(rec.pages.size(), 1u);
    EXPECT_EQ(rec.pages[0].texts.size(), 1u + 16u);
    EXPECT_EQ(rec.pages[0].texts[15].text, "Line 14");
    EXPECT_EQ(rec.pages[0].texts.back().text, "Li");
    EXPECT_NE(rec.callIndex("ENDDOC"), -1);
}

TEST_F(Print, AnEmptyTextStartsAndEndsTheDocumentWithoutAPage) {
    printText("");
    // A page is begun only when there is text for it, so no NEWFRAME is sent, while ENDDOC still
    // closes the document.
    EXPECT_EQ(rec.calls, calls({"SETABORTPROC", "STARTDOC", "ENDDOC", "DeleteDC"}));
    EXPECT_TRUE(rec.pages.empty());
    EXPECT_TRUE(ui->boxes.empty());
    expectReleased();
}

// ---------------------------------------------------------------------------------------------
// Page ranges and the cancel dialog.

TEST_F(Print, PagesTwoToThreeOfFive) {
    ed->config.print_footer = 1;  // 51 body lines a page
    ed->SetText(numbered_lines("Line ", 5 * 51).c_str());
    std::vector<std::string> shown;
    medit* e = ed;
    rec.onText = [&shown, e](PrintRecording&, const PrintRecording::Text&) {
        // This runs while a page is drawn, so the dialog must exist; item 251 shows the number of
        // the page in work.
        printDlg* d = cancelDialog(e);
        char buf[16];
        GetDlgItemText(d->HWindow, 251, buf, sizeof buf);
        // The callback runs for each text on the page, so a number is kept only when it differs
        // from the last one.
        if (shown.empty() || shown.back() != buf) shown.push_back(buf);
    };
    ScriptedInteraction::PrintAnswer a = answer();
    a.pageRange = true;
    a.fromPage = 2;
    a.toPage = 3;
    print(a);
    ASSERT_EQ(rec.pages.size(), 2u);
    EXPECT_EQ(rec.pages[0].texts[0].text, "page 2");
    // Page 1 is not printed, but its 51 lines still have to be read and laid out, as only that
    // tells where page 2 begins. The footer also keeps the number of the page within the whole
    // text.
    EXPECT_EQ(rec.pages[0].texts[2].text, "Line 51");
    EXPECT_EQ(rec.pages[1].texts[0].text, "page 3");
    EXPECT_EQ(rec.pages[1].texts[2].text, "Line 102");
    EXPECT_EQ(rec.pages[1].texts.back().text, "Line 152");
    // The number is set before the first text of a page is drawn; otherwise the old one would show
    // up here first.
    EXPECT_EQ(shown, (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(rec.calls, calls({"SETABORTPROC", "STARTDOC", "NEWFRAME", "NEWFRAME", "ENDDOC", "DeleteDC"}));
    expectReleased();
}

TEST_F(Print, TheCancelDialogWhileTheJobRuns) {
    ed->SetText("a\r\nb");
    medit* e = ed;
    HWND main = win->HWindow;
    bool looked = false;
    rec.onText = [&, e, main](PrintRecording&, const PrintRecording::Text&) {
        // The flag is set before the checks, so they run once, at the first text, although the
        // callback is called for every text.
        if (looked) return;
        looked = true;
        printDlg* d = cancelDialog(e);
        ASSERT_NE(d, nullptr);
        char buf[64];
        GetWindowText(d->HWindow, buf, sizeof buf);
        EXPECT_STREQ(buf, "Print");
        EXPECT_EQ(itemText(d->HWindow, 250), jobTitle());
        EXPECT_EQ(itemText(d->HWindow, 251), "1");
        EXPECT_EQ(itemText(d->HWindow, IDCANCEL), "Cancel");
        // Close is grey: choosing it, or the frame's close, changes nothing.
        HMENU sys = GetSystemMenu(d->HWindow, FALSE);
        ASSERT_NE(sys, nullptr);
        EXPECT_TRUE(GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
        // Even when the command is sent past the grey menu item, it must neither close the dialog
        // nor cancel the job.
        ChooseMenuItem(d->HWindow, SC_CLOSE);
        platform::widgetOf(d->HWindow)->close();
        EXPECT_TRUE(IsWindow(d->HWindow));
        EXPECT_EQ(print_user_abort(), 0);
        // The text cannot be edited; commands that would reload, re-chunk or print again are refused.
        EXPECT_FALSE(platform::widgetOf(e->HWindow)->isEnabled());
        for (UINT id : {CM_OPEN, CM_NEW, CM_PRINT, CM_SPLIT_CHUNK, CM_SCH_REPLACE, CM_PASTE})
            EXPECT_TRUE(GetMenuState(GetMenu(main), id, MF_BYCOMMAND) & MF_GRAYED) << id;
        // Saving stays possible, as it only reads the text the job is printing.
        EXPECT_FALSE(GetMenuState(GetMenu(main), CM_SAVE, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_EQ(print_job_running(), 1);
        // A second job is refused while this one runs.
        e->PrintText();
        EXPECT_EQ(ui->beeps, 1);
        EXPECT_EQ(ui->printRequests.size(), 1u);
    };
    print();
    // Without this the test would also pass if nothing was drawn and none of the checks above had
    // run.
    EXPECT_TRUE(looked);
    ASSERT_EQ(rec.pages.size(), 1u);
    // All the commands refused during the job are available again.
    for (UINT id : {CM_OPEN, CM_NEW, CM_PRINT, CM_SPLIT_CHUNK, CM_SCH_REPLACE, CM_PASTE})
        EXPECT_FALSE(GetMenuState(GetMenu(win->HWindow), id, MF_BYCOMMAND) & MF_GRAYED) << id;
    // Waiting messages are handled first, so that the focus has settled when it is compared.
    PumpMessages();
    EXPECT_EQ(GetFocus(), ed->HWindow);
    expectReleased();
}

TEST_F(Print, CancelWhileAPageIsComposedFailsThatPage) {
    ed->SetText(numbered_lines("Line ", 5 * 55).c_str());
    medit* e = ed;
    rec.onText = [e](PrintRecording& r, const PrintRecording::Text&) {
        // pages holds the finished pages and current the one being drawn, so this is true just
        // once: at the first text of the third page.
        if (r.pages.size() == 2 && r.current.texts.size() == 1)
            ClickDlgButton(cancelDialog(e)->HWindow, IDCANCEL);
        // The dialog stays until the job removes it.
        if (r.pages.size() == 2) {
            EXPECT_NE(cancelDialog(e), nullptr);
        }
    };
    print();
    // The flag is not cleared at the end of a job, only at the start of the next, so it can still
    // be read here.
    EXPECT_EQ(print_user_abort(), 1);
    EXPECT_TRUE(rec.aborted);
    EXPECT_EQ(rec.pages.size(), 2u);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, kAborted);
    EXPECT_EQ(ui->boxes[0].title, kSystemMessage);
    EXPECT_EQ(ui->boxes[0].style, static_cast<UINT>(MB_OK));
    // The third NEWFRAME is sent, but the abort procedure makes it fail, so only two pages are
    // recorded. ENDDOC follows even so.
    EXPECT_EQ(rec.calls,
              calls({"SETABORTPROC", "STARTDOC", "NEWFRAME", "NEWFRAME", "NEWFRAME", "ENDDOC", "DeleteDC"}));
    expectReleased();
}

TEST_F(Print, ACancelWaitingBeforeTheNextPageStopsSilently) {
    // This printer never asks the abort procedure: the job's own check before each page sees
    // the posted Cancel.
    rec.asksAbort = false;
    ed->SetText(numbered_lines("Line ", 5 * 55).c_str());
    medit* e = ed;
    rec.onText = [e](PrintRecording& r, const PrintRecording::Text&) {
        // Posted and not sent: the message lies in the queue while the third page is composed, and
        // takes effect only when the job next handles messages.
        if (r.pages.size() == 2 && r.current.texts.size() == 1)
            PostMessage(cancelDialog(e)->HWindow, WM_COMMAND, IDCANCEL, 0);
    };
    print();
    // The third page is completed and the job stops before the fourth. No NEWFRAME has failed, so
    // unlike a cancel during a page there is no message.
    EXPECT_EQ(rec.pages.size(), 3u);
    EXPECT_FALSE(rec.aborted);
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(rec.calls,
              calls({"SETABORTPROC", "STARTDOC", "NEWFRAME", "NEWFRAME", "NEWFRAME", "ENDDOC", "DeleteDC"}));
    expectReleased();
}

TEST_F(Print, EscapeInTheCancelDialogCancels) {
    ed->SetText(numbered_lines("Line ", 3 * 55).c_str());
    medit* e = ed;
    rec.onText = [e](PrintRecording& r, const PrintRecording::Text&) {
        // At the first text of the second page, so one page is finished when the key arrives.
        if (r.pages.size() == 1 && r.current.texts.size() == 1) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(platform::widgetOf(cancelDialog(e)->HWindow), &key);
        }
    };
    print();
    EXPECT_EQ(rec.pages.size(), 1u);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, kAborted);
}

// The main window closed while a page is laid out: the job ends after that page, reading
// nothing more from the editor.
TEST_F(Print, ClosingTheMainWindowEndsTheJob) {
    ed->SetText(numbered_lines("Line ", 3 * 55).c_str());
    // Together with the prompt turned off this keeps the close from stopping at a question about
    // unsaved text.
    ed->ClearModify();
    ed->config.prompt = 0;  // closes without asking
    HWND main = win->HWindow;
    bool closed = false;
    rec.onText = [&closed, main](PrintRecording&, const PrintRecording::Text&) {
        // SendMessage returns only when the close has been dealt with, so the window is already
        // gone while the rest of this page is being drawn.
        if (!closed) SendMessage(main, WM_CLOSE, 0, 0);
        closed = true;
    };
    print();
    EXPECT_FALSE(IsWindow(main));
    // The text would fill three pages. The page in work is finished, then the job sees that the
    // window is gone and ends the document without a message.
    EXPECT_EQ(rec.pages.size(), 1u);
    EXPECT_EQ(rec.calls, calls({"SETABORTPROC", "STARTDOC", "NEWFRAME", "ENDDOC", "DeleteDC"}));
    EXPECT_EQ(cancelDialog(ed), nullptr);
    EXPECT_EQ(ed->print_reader, nullptr);
    EXPECT_EQ(print_job_running(), 0);
}

TEST_F(Print, AnyCommandOfTheCancelDialogCancels) {
    TApplication* a = app;
    // The dialog is made without a job. The title given here appears in item 250; item 251 stays
    // empty until a job writes a page number.
    printDlg* d = new printDlg(ed, "AbortDialog", "T");
    ASSERT_NE(a->MakeWindow(d), nullptr);
    EXPECT_EQ(itemText(d->HWindow, 250), "T");
    EXPECT_EQ(itemText(d->HWindow, 251), "");
    for (UINT id : {static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL), 77u}) {
        // Cleared before each command, so that every one has to set the flag by itself.
        print_job_test::set_user_abort(0);
        SendMessage(d->HWindow, WM_COMMAND, id, 0);
        EXPECT_EQ(print_user_abort(), 1) << id;
        EXPECT_TRUE(IsWindow(d->HWindow));
    }
    print_job_test::set_user_abort(0);
    // A WM_CLOSE that reaches the dialog cancels like a button does. It does not destroy the
    // window either, because the job removes the dialog itself.
    SendMessage(d->HWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(print_user_abort(), 1);
    EXPECT_TRUE(IsWindow(d->HWindow));
    d->ShutDownWindow();
    // The flag is shared by all jobs and tests, so it is left cleared.
    print_job_test::set_user_abort(0);
}

TEST_F(Print, CheckAbortAnswersWhetherToGoOn) {
    print_job_test::set_user_abort(0);
    // The printer calls this procedure with a device context and an error code; TRUE means go on,
    // FALSE means abort. The answer follows from the cancel flag, so null and 0 serve here.
    EXPECT_EQ(CHECKABORT(nullptr, 0), TRUE);
    print_job_test::set_user_abort(1);
    EXPECT_EQ(CHECKABORT(nullptr, 0), FALSE);
    print_job_test::set_user_abort(0);
}

TEST_F(Print, EveryJobStartsWithUserAbortClear) {
    // Stands for the flag a cancelled job leaves behind. If the new job did not clear it, the
    // abort procedure would fail its first page.
    print_job_test::set_user_abort(1);
    printText("a");
    EXPECT_EQ(rec.pages.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Failures of the dialog and the printer.

TEST_F(Print, ThePrintDialogCancelledDoesNothing) {
    ed->SetText("a");
    // No error code is given, which is how the common dialog reports that the user chose Cancel;
    // the job then says nothing.
    ui->cancelPrint();
    menu(CM_PRINT);
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(ui->printRequests.size(), 1u);
    EXPECT_EQ(global_memory_test::liveBlocks(), blocks_);
}

TEST_F(Print, APrintDialogErrorIsReported) {
    ed->SetText("a");
    // The code is 0x100B, shown in the message in decimal as 4107.
    ui->cancelPrint(PDERR_PRINTERNOTFOUND);
    menu(CM_PRINT);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "PrintDlg returned error code: 4107");
    EXPECT_EQ(ui->boxes[0].title, kSystemMessage);
    EXPECT_EQ(ui->boxes[0].style, static_cast<UINT>(MB_ICONSTOP));
}

TEST_F(Print, StartDocRefusedPrintsNothingAndSendsNoEndDoc) {
    rec.refuseStartDoc = true;
    printText("abc");
    // A document that never began must not be ended, so only the device context is given back.
    EXPECT_EQ(rec.calls, calls({"SETABORTPROC", "STARTDOC", "DeleteDC"}));
    EXPECT_TRUE(ui->boxes.empty());
    expectReleased();
}

TEST_F(Print, NewFrameRefusedEndsTheJobWithAMessage) {
    // The second page is refused, so the first one stays printed and the job ends at once without
    // trying the third.
    rec.refuseNewFrame = 2;
    printText(numbered_lines("Line ", 3 * 55));
    EXPECT_EQ(rec.pages.size(), 1u);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, kAborted);
    EXPECT_EQ(rec.calls, calls({"SETABORTPROC", "STARTDOC", "NEWFRAME", "NEWFRAME", "ENDDOC", "DeleteDC"}));
    expectReleased();
}

// ---------------------------------------------------------------------------------------------
// Through a PDF file.

std::string run(const std::string& cmd) {
    // Collects what the command writes to its standard output. The exit status is not looked at,
    // so a command that fails or cannot be started just gives an empty or short text, which the
    // callers test for.
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

// The shell's "command -v" prints where a tool is and prints nothing if it is not there, so any
// output means yes.
bool have(const char* tool) { return run(std::string("command -v ") + tool + " 2>/dev/null").size() > 0; }

int count(const std::string& s, const std::string& what) {
    int n = 0;
    // Goes on one character after each find, so overlapping matches count too. The variable hides
    // the at() function above within this loop.
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

TEST_F(Print, EndToEndThroughAPdfFile) {
    if (!have("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ed->config.print_header = 1;
    ed->config.print_footer = 1;
    ed->config.print_margin = 1;
    std::string text =
        "First line\r\n\tTabbed\r\n" + numbered_lines("Line ", 60) + "\fAfter the form feed\r\n";
    ed->SetText(text.c_str());
    ScriptedInteraction::PrintAnswer a;
    a.pdfPath = tempPath("out.pdf");
    print(a);
    EXPECT_TRUE(ui->boxes.empty());
    const std::string got = run("pdftotext -layout '" + a.pdfPath + "' -");
    ASSERT_FALSE(got.empty()) << "no PDF was written";
    // pdftotext ends each page with a form feed, and the footer writes "page " once a page. Equal
    // counts mean that every page has its footer.
    EXPECT_EQ(count(got, "\f"), count(got, "page ")) << got;
    EXPECT_NE(got.find("First line"), std::string::npos);
    EXPECT_NE(got.find("        Tabbed"), std::string::npos);
    EXPECT_NE(got.find("Line 0"), std::string::npos);
    EXPECT_NE(got.find("Line 59"), std::string::npos);
    EXPECT_NE(got.find("After the form feed"), std::string::npos);
    EXPECT_NE(got.find(jobTitle()), std::string::npos);
    // The two blanks between date and time may come back as more.
    EXPECT_NE(got.find("3/07/26  "), std::string::npos) << got;
    EXPECT_NE(got.find("  09:05"), std::string::npos);
    EXPECT_NE(got.find("page 1"), std::string::npos);
    EXPECT_NE(got.find("page 2"), std::string::npos);
    // The form feed's text starts a page of its own.
    size_t ff = got.find("After the form feed");
    size_t last_line = got.find("Line 59");
    ASSERT_NE(ff, std::string::npos);
    // The page break has to lie between the last numbered line and the text after the form feed.
    EXPECT_NE(got.substr(last_line, ff - last_line).find('\f'), std::string::npos);
    EXPECT_EQ(global_memory_test::liveBlocks(), blocks_);
}

TEST_F(Print, SmallTextThroughAPdfFileIsLandscapeWithTwoColumns) {
    if (!have("pdftotext") || !have("pdfinfo"))
        GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are not installed";
    ed->config.print_small = 1;
    ed->SetText(numbered_lines("Row ", 150).c_str());
    ScriptedInteraction::PrintAnswer a;
    a.pdfPath = tempPath("small.pdf");
    print(a);
    EXPECT_TRUE(ui->boxes.empty());
    const std::string info = run("pdfinfo '" + a.pdfPath + "'");
    const std::string got = run("pdftotext -layout '" + a.pdfPath + "' -");
    // The two columns stand side by side: the first line holds Row 0 and the first row of the
    // second column; every row is there once, on as many pages as pdfinfo counts.
    std::string first_line = got.substr(0, got.find('\n'));
    EXPECT_EQ(first_line.find("Row 0"), 0u) << got;
    int second = -1;
    // A blank in the sscanf format matches any run of blanks, however wide the gap between the
    // columns comes out. The number read is the first row of column two and thus also the count of
    // rows in a column.
    EXPECT_EQ(std::sscanf(first_line.c_str(), "Row 0 Row %d", &second), 1) << first_line;
    EXPECT_GT(second, 40);
    // The row number must be followed by a line end or a blank, otherwise "Row 1" would also be
    // found in "Row 10".
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(
            count(got, "Row " + std::to_string(i) + "\n") + count(got, "Row " + std::to_string(i) + " "), 1)
            << i;
    int pages = 0;
    size_t p = info.find("Pages:");
    ASSERT_NE(p, std::string::npos);
    std::sscanf(info.c_str() + p, "Pages: %d", &pages);
    // Rounds up: with 73 rows in a column a page holds 146, and (150 + 145) / 146 gives 2 pages.
    EXPECT_EQ(pages, (150 + 2 * second - 1) / (2 * second));
    EXPECT_EQ(count(got, "\f"), pages);
    // The page is landscape: wider than high.
    size_t size = info.find("Page size:");
    ASSERT_NE(size, std::string::npos);
    double w = 0, h = 0;
    std::sscanf(info.c_str() + size, "Page size: %lf x %lf", &w, &h);
    EXPECT_GT(w, h);
}

TEST_F(Print, ACancelledPdfJobLeavesNoFile) {
    ed->SetText(numbered_lines("Line ", 200).c_str());
    ScriptedInteraction::PrintAnswer a;
    a.pdfPath = tempPath("cancelled.pdf");
    ui->print(a);
    medit* e = ed;
    QTimer pressed;
    // Cancel once page 1 is drawn: the printer learns of it while it takes that page.
    QObject::connect(&pressed, &QTimer::timeout, [e]() {
        printDlg* d = cancelDialog(e);
        // Starts out empty, so the test below is false as long as there is no dialog or no page
        // number in it.
        char page[8] = "";
        if (d) GetDlgItemText(d->HWindow, 251, page, sizeof page);
        if (d && std::string(page) == "1") ClickDlgButton(d->HWindow, IDCANCEL);
    });
    // With an interval of 0 the timer fires each time events are handled, and that happens inside
    // the job, while menu() has not yet returned.
    pressed.start(0);
    menu(CM_PRINT);
    pressed.stop();
    // The cancel has to remove what was already written of the file, not just stop writing.
    EXPECT_EQ(access(a.pdfPath.c_str(), F_OK), -1);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, kAborted);
}

// The PDF file proposed for a text: beside it, with .pdf in place of its last extension.
TEST(PdfName, BesideTheTextWithItsExtensionReplaced) {
    // Only a dot in the last part of the path, and not at its start, begins an extension:
    // ".bashrc" and a name in the folder "u.d" just get .pdf added. A relative name is put below
    // the given folder with a single slash between them, and an empty or null name becomes oxe.pdf
    // there.
    const struct {
        const char* file;
        const char* dir;
        const char* pdf;
    } cases[] = {
        {"/home/u/notes.txt", "/srv/proj", "/home/u/notes.pdf"},
        {"/home/u/notes", "/srv/proj", "/home/u/notes.pdf"},
        {"/home/u/a.b.txt", "/srv/proj", "/home/u/a.b.pdf"},
        {"/home/u/.bashrc", "/srv/proj", "/home/u/.bashrc.pdf"},
        {"/home/u.d/README", "/srv/proj", "/home/u.d/README.pdf"},
        {"/home/u/my notes.txt", "/srv/proj", "/home/u/my notes.pdf"},
        {"notes.txt", "/srv/proj", "/srv/proj/notes.pdf"},
        {"sub/notes.txt", "/srv/proj/", "/srv/proj/sub/notes.pdf"},
        {"", "/srv/proj", "/srv/proj/oxe.pdf"},
        {nullptr, "/", "/oxe.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdf_name_for(c.file, c.dir), c.pdf) << (c.file ? c.file : "(null)") << " in " << c.dir;
}

// Printing a named text to a PDF file writes it beside the text; an unnamed text in the working
// directory.
TEST_F(Print, ThePdfIsProposedBesideTheText) {
    if (!have("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const std::string folder = tempPath("texts");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    write_all(folder + "/notes.txt", "Noted line\r\n");
    openFile(folder + "/notes.txt");
    ASSERT_EQ(std::string(ed->file_name), folder + "/notes.txt");
    // An answer without a recording and without a path accepts the file the job proposes.
    print(ScriptedInteraction::PrintAnswer{});
    ASSERT_EQ(ui->printRequests.size(), 1u);
    EXPECT_EQ(ui->printRequests[0].pdfFile, folder + "/notes.pdf");
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_NE(run("pdftotext -layout '" + folder + "/notes.pdf' -").find("Noted line"), std::string::npos);

    menu(CM_NEW);
    // The new text has no name, so the proposal has no folder to go by and falls back to the
    // working directory.
    ASSERT_EQ(ed->file_name[0], 0);
    ed->SetText("Unnamed\r\n");
    print(ScriptedInteraction::PrintAnswer{});
    ASSERT_EQ(ui->printRequests.size(), 2u);
    EXPECT_EQ(ui->printRequests[1].pdfFile, current_dir() + "/oxe.pdf");
}

// The toolkit's own print dialog, accepted as it comes up: without a printer it prints to a PDF
// file, the one proposed unless the user changes it.
TEST_F(Print, TheToolkitsPrintDialogGivesAPrinterDeviceContext) {
    ASSERT_EQ(chdir(dir.c_str()), 0);
    QtInteraction qt;
    PrintRequest r;
    r.owner = ed->HWindow;
    r.minPage = 1;
    r.maxPage = 100;
    r.selectionEnabled = true;
    r.pdfFile = dir + "/notes.pdf";
    bool seen = false;
    std::string proposed;
    // printDialog() does not return until the dialog is closed, so this is queued beforehand and
    // runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&]() {
        if (auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
            seen = true;
            // The file is proposed in the dialog, and the user may change it there.
            if (auto* field = d->findChild<QLineEdit*>(QStringLiteral("filename"))) {
                // Kept before the field is overwritten, so that the proposal and the user's change
                // can be checked separately.
                proposed = field->text().toStdString();
                field->setText(QString::fromStdString(dir + "/changed.pdf"));
            }
            d->accept();
        }
    });
    ASSERT_TRUE(qt.printDialog(r));
    EXPECT_TRUE(seen);
    EXPECT_EQ(proposed, dir + "/notes.pdf");
    ASSERT_NE(r.dc, nullptr);
    EXPECT_FALSE(r.printSelection);
    EXPECT_FALSE(r.pageRange);
    // With a printer installed the dialog may choose that one, so the output file is checked only
    // where there is none.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        EXPECT_EQ(r.output, dir + "/changed.pdf");
    }
    EXPECT_GT(GetDeviceCaps(r.dc, HORZRES), 0);
    EXPECT_GT(GetDeviceCaps(r.dc, LOGPIXELSY), 0);
    // The device context from the dialog belongs to the caller, here the test and otherwise the
    // print job.
    DeleteDC(r.dc);
}

// The printer module is looked for in the folders in order; one without the file, or with a file
// of that name that is not the module, is passed over with its reason.
TEST(PrinterModule, IsLoadedFromTheFirstFolderThatHoldsIt) {
    TempDir empty, wrong;
    wrong.write(platform::kPrinterModuleFile, "not a library");
    std::string why;
    // Neither folder gives a module, so the result is null, and the reason must name the file
    // tried in each of them, not just the last.
    EXPECT_EQ(platform::loadPrinterModule({empty.path, wrong.path}, &why), nullptr);
    EXPECT_NE(why.find(empty.file(platform::kPrinterModuleFile)), std::string::npos) << why;
    EXPECT_NE(why.find(wrong.file(platform::kPrinterModuleFile)), std::string::npos) << why;

    const std::vector<std::string> folders = platform::printerModuleFolders();
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders[0], ExecutableDirectory());
    std::vector<std::string> withIt = {empty.path, wrong.path};
    // The two useless folders go first, so the module can be found only if the search goes on
    // after a failure.
    withIt.insert(withIt.end(), folders.begin(), folders.end());
    const platform::PrinterModule* module = platform::loadPrinterModule(withIt, &why);
    ASSERT_NE(module, nullptr) << why;
    EXPECT_EQ(module->version, platform::kPrinterModuleVersion);
    // Both ways give the same object, so the module's state exists once in the process.
    EXPECT_EQ(module, platform::printerModule());
}

}  // namespace
