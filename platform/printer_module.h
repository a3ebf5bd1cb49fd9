// The printers over the toolkit's print support (spooled printers, PDF files, the print dialog)
// are a module of their own, loaded at the first print: linked into the program, the support
// library would be loaded at every start, before anything is shown.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class QString;
class QWidget;
struct PrintRequest;

namespace platform {

class PrintDevice;

// What the program lends the module.
struct PrinterHost {
    // Bytes of the text's character set as characters.
    QString (*textFromBytes)(const char* bytes, size_t length);
};

// What the module gives. The program and the module come from the same build: the version and
// the size must be these, or the module is refused.
enum : unsigned { kPrinterModuleVersion = 1 };
struct PrinterModule {
    unsigned version;
    size_t size;
    // A printer that writes a PDF file at path (written when the job has a page).
    PrintDevice* (*pdfPrinter)(const char* path);
    // The print dialog, over owner: the printer chosen, with the request's answers filled in;
    // null when the user cancelled (error 0) or the printer failed (the request's error).
    PrintDevice* (*printDialog)(PrintRequest& request, QWidget* owner);
};

// The module's file name and the name of its one entry point.
constexpr const char* kPrinterModuleFile = "oxe_printer.so";
constexpr const char* kPrinterModuleEntry = "oxe_printer_module";
using PrinterModuleEntry = const PrinterModule* (*)(const PrinterHost* host);

// The folders the module is looked for in, in order: beside the executable, then the install's
// own place relative to it, then the configured one.
std::vector<std::string> printerModuleFolders();
// The module from the first folder that has it; null otherwise, with why.
const PrinterModule* loadPrinterModule(const std::vector<std::string>& folders, std::string* why);
// The module, loaded at the first call from printerModuleFolders(); null (and why, on the standard
// error, once) when it cannot be.
const PrinterModule* printerModule();

}  // namespace platform
