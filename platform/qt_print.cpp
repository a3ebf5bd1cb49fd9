// The print dialog over the toolkit's own. A PDF file can always be chosen; without any printer
// the dialog starts on it.
#include <QApplication>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/print.h"
#include "platform/print_impl.h"
#include "platform/qt_interaction.h"
#include "platform/window_handle.h"

bool QtInteraction::printDialog(PrintRequest& r) {
    r.dc = nullptr;
    r.error = 0;
    QWidget* owner = platform::topLevelWidgetOf(r.owner);
    if (!owner) owner = QApplication::activeWindow();

    auto* printer = new QPrinter(QPrinter::HighResolution);
    const QString pdf = QDir::current().absoluteFilePath(QStringLiteral("oxe.pdf"));
    if (QPrinterInfo::availablePrinterNames().isEmpty() || printer->outputFormat() == QPrinter::PdfFormat) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
    }
    printer->setFromTo(r.fromPage, r.toPage);

    QPrintDialog dlg(printer, owner);
    dlg.setWindowTitle(QStringLiteral("Print"));
    QAbstractPrintDialog::PrintDialogOptions options =
        QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
        QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies;
    if (r.selectionEnabled) options |= QAbstractPrintDialog::PrintSelection;
    dlg.setOptions(options);
    dlg.setMinMax(r.minPage, r.maxPage);
    dlg.setPrintRange(QAbstractPrintDialog::AllPages);
    if (dlg.exec() != QDialog::Accepted) {
        delete printer;
        return false;
    }

    r.printSelection = dlg.printRange() == QAbstractPrintDialog::Selection;
    r.pageRange = dlg.printRange() == QAbstractPrintDialog::PageRange;
    if (r.pageRange) {
        r.fromPage = printer->fromPage();
        r.toPage = printer->toPage();
    }
    if (printer->outputFormat() == QPrinter::PdfFormat) {
        if (printer->outputFileName().isEmpty()) printer->setOutputFileName(pdf);
        r.output = printer->outputFileName().toLocal8Bit().toStdString();
    } else if (!printer->isValid()) {
        delete printer;
        r.error = PDERR_PRINTERNOTFOUND;
        return false;
    } else {
        r.output = printer->printerName().toLocal8Bit().toStdString();
    }
    r.landscape = printer->pageLayout().orientation() == QPageLayout::Landscape;
    r.dc = platform::makePrinterDC(printer);
    return true;
}
