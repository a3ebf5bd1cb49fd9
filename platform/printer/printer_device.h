// Inside the printer module: printers over the toolkit's QPrinter.
#pragma once

#include "platform/printer_module.h"

class QPrinter;

namespace platform::printer {

// What the program lent the module when it was loaded.
const PrinterHost& host();

// A printer over a spooled printer or a PDF file; it takes the QPrinter over.
PrintDevice* deviceOver(QPrinter* printer);
PrintDevice* pdfPrinter(const char* path);

// print_dialog.cpp
PrintDevice* printDialog(PrintRequest& request, QWidget* owner);

}  // namespace platform::printer
