// The printer module's one entry point: the program's loan in, the module's table out.
#include "platform/printer/printer_device.h"

namespace {

platform::PrinterHost lent{};

const platform::PrinterModule table{platform::kPrinterModuleVersion, sizeof(platform::PrinterModule),
                                    platform::printer::pdfPrinter, platform::printer::printDialog};

}  // namespace

const platform::PrinterHost& platform::printer::host() { return lent; }

extern "C" __attribute__((visibility("default"))) const platform::PrinterModule* oxe_printer_module(
    const platform::PrinterHost* host) {
    if (!host || !host->textFromBytes) return nullptr;
    lent = *host;
    return &table;
}
