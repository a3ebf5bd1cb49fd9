// Inside the printer module: a printer over the toolkit's printer, a spooled one or a PDF file.
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include "platform/drawing.h"
#include "platform/print_impl.h"
#include "platform/printer/printer_device.h"
#include "platform/qt_metrics.h"

namespace {

// Prints through a QPrinter that the device owns, with one QPainter for the whole job. Drawing and
// page ends both go through pageReady, which starts the painter or a new page only when needed,
// while pageEnded and failed carry the state between calls. Text bytes are converted by the
// function the program lent through host(), so the lending must come before any text is measured
// or drawn. A length of 0 or less gives empty text.
QString unicodeText(const char* t, int n) {
    return platform::printer::host().textFromBytes(t, n > 0 ? static_cast<size_t>(n) : 0);
}

// A printer over the toolkit's printer: a spooled printer or a PDF file. Pages begin when the
// first thing is drawn on them, so a job without pages prints nothing.
class PrinterDevice : public platform::PrintDevice {
public:
    explicit PrinterDevice(QPrinter* p) : printer(p) {}
    // A painter still active here means the job was never ended, so it is aborted. The painter
    // must be ended before the printer it paints on is deleted, since the member itself is
    // destroyed only after this body.
    ~PrinterDevice() override {
        if (painter.isActive()) {
            printer->abort();
            if (painter.isActive()) painter.end();
        }
        delete printer;
    }

    int caps(int index) override {
        switch (index) {
            case HORZRES:
                return printer->width();
            case VERTRES:
                return printer->height();
            case LOGPIXELSX:
                return printer->logicalDpiX();
            case LOGPIXELSY:
                return printer->logicalDpiY();
            default:
                return 0;
        }
    }

    // The printer's own font is a 12 point fixed-pitch font, ten characters to the inch.
    QFont fontFor(const LOGFONT* lf, int height) {
        QFont f;
        f.setFamily(lf && lf->lfFaceName[0] ? QString::fromLatin1(lf->lfFaceName)
                                            : QStringLiteral("Courier"));
        if (!lf || (lf->lfPitchAndFamily & 3) == 1) {
            f.setStyleHint(QFont::TypeWriter);
            f.setFixedPitch(true);
        }
        // Converts 12 points to pixels at the printer's resolution: at 600 dpi, 12 * 600 / 72 =
        // 100.
        int h = height > 0 ? height : 12 * printer->logicalDpiY() / 72;
        // QFont accepts only pixel sizes above zero, hence the floor of 1.
        f.setPixelSize(h > 0 ? h : 1);
        if (lf) {
            // Weights collapse to two: 400 and 500 print normal, 600 and 700 bold.
            f.setWeight(lf->lfWeight >= 600 ? QFont::Bold : QFont::Normal);
            f.setItalic(lf->lfItalic != 0);
            f.setUnderline(lf->lfUnderline != 0);
            f.setStrikeOut(lf->lfStrikeOut != 0);
        }
        return f;
    }

    void metrics(const LOGFONT* lf, int height, TEXTMETRIC* tm) override {
        QFont f = fontFor(lf, height);
        // Passing the printer makes the measurements use its resolution rather than the screen's;
        // extent and text do the same, so measured and drawn text match.
        platform::textMetricsOf(QFontMetrics(f, printer), f.pixelSize(), tm);
    }
    int extent(const LOGFONT* lf, int height, const char* t, int n) override {
        QFontMetrics fm(fontFor(lf, height), printer);
        return fm.horizontalAdvance(unicodeText(t, n));
    }
    void text(int x, int y, POINT, int, const LOGFONT* lf, int height, const char* t, int n,
              COLORREF c) override {
        if (!pageReady()) return;
        QFont f = fontFor(lf, height);
        painter.setFont(f);
        painter.setPen(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
        QFontMetrics fm(f, printer);
        // drawText expects the baseline while y is the top edge, so the ascent is added: a top of
        // 200 with an ascent of 80 draws at 280.
        painter.drawText(x, y + fm.ascent(), unicodeText(t, n));
    }

    int startDoc(const char* name) override {
        printer->setDocName(QString::fromLocal8Bit(name ? name : ""));
        if (printer->outputFormat() == QPrinter::PdfFormat) {
            // The file must be writable; nothing is written until a page is.
            QFile out(printer->outputFileName());
            if (printer->outputFileName().isEmpty()) return SP_ERROR;
            // Noted before opening, because opening creates a missing file; only a file created by
            // this test is removed again.
            bool existed = out.exists();
            // Append mode tests write access without emptying a document that is already there.
            if (!out.open(QIODevice::Append)) return SP_ERROR;
            out.close();
            if (!existed) out.remove();
        } else if (!printer->isValid()) {
            return SP_ERROR;
        }
        return 1;
    }
    // A new page waits until something needs it, so the last NEWFRAME adds no blank sheet before
    // ENDDOC. Once a begin or newPage has failed, failed stays set and later calls answer false.
    bool pageReady() {
        if (failed || cancelled) return false;
        if (!painter.isActive()) {
            if (!painter.begin(printer)) {
                failed = true;
                return false;
            }
        } else if (pageEnded) {
            if (!printer->newPage()) {
                failed = true;
                return false;
            }
        }
        pageEnded = false;
        return true;
    }
    // Calling pageReady here makes a page with nothing drawn on it come out as a blank page.
    bool pageDone() override { return pageReady(); }
    void takePage() override { pageEnded = true; }
    void cancelJob() override {
        if (!painter.isActive()) return;
        printer->abort();
        if (painter.isActive()) painter.end();
        // A cancelled job leaves no document behind.
        if (printer->outputFormat() == QPrinter::PdfFormat) QFile::remove(printer->outputFileName());
    }
    int endDoc() override {
        // A job that never started painting ends well unless starting it was what failed.
        if (!painter.isActive()) return failed ? SP_ERROR : 1;
        // end() comes first in the test so that the painter is closed even when the job had
        // failed.
        return painter.end() && !failed ? 1 : SP_ERROR;
    }
    bool setLandscape(bool on) override {
        // The orientation can change only between jobs, while no painter is active.
        if (painter.isActive()) return false;
        return printer->setPageOrientation(on ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    bool landscape() override { return printer->pageLayout().orientation() == QPageLayout::Landscape; }
    std::string deviceName() override {
        if (printer->outputFormat() == QPrinter::PdfFormat) return "PDF";
        return printer->printerName().toLocal8Bit().toStdString();
    }

    QPrinter* printer;
    QPainter painter;
    bool pageEnded = false;
    bool failed = false;
};

}  // namespace

namespace platform::printer {

// The device takes ownership and deletes the printer in its destructor; null passes through as
// null.
PrintDevice* deviceOver(QPrinter* printer) { return printer ? new PrinterDevice(printer) : nullptr; }

PrintDevice* pdfPrinter(const char* path) {
    auto* p = new QPrinter(QPrinter::HighResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(QString::fromLocal8Bit(path ? path : ""));
    return deviceOver(p);
}

}  // namespace platform::printer
