// Inside the printer module: the print dialog over the toolkit's own. A PDF file can always be
// chosen, its name proposed by the caller; without any printer the dialog starts on it.
#include <QDir>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/interaction.h"
#include "platform/print.h"
#include "platform/printer/printer_device.h"

platform::PrintDevice* platform::printer::printDialog(PrintRequest& r, QWidget* owner) {
    auto* printer = new QPrinter(QPrinter::HighResolution);
    const QString pdf = r.pdfFile.empty() ? QDir::current().absoluteFilePath(QStringLiteral("oxe.pdf"))
                                          : QString::fromLocal8Bit(r.pdfFile.c_str());
    const bool toFile =
        QPrinterInfo::availablePrinterNames().isEmpty() || printer->outputFormat() == QPrinter::PdfFormat;
    if (toFile) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
    }
    printer->setFromTo(r.fromPage, r.toPage);

    QPrintDialog dlg(printer, owner);
    // Starting on a printer, the dialog proposes the same file for when the user picks a file.
    if (!toFile)
        if (auto* field = dlg.findChild<QLineEdit*>(QStringLiteral("filename"))) field->setText(pdf);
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
        return nullptr;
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
        return nullptr;
    } else {
        r.output = printer->printerName().toLocal8Bit().toStdString();
    }
    r.landscape = printer->pageLayout().orientation() == QPageLayout::Landscape;
    return deviceOver(printer);
}
