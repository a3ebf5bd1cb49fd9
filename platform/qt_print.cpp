// The print dialog: the printer module's, over the request's owner.
#include <QApplication>

#include "platform/print.h"
#include "platform/print_impl.h"
#include "platform/printer_module.h"
#include "platform/qt_interaction.h"
#include "platform/window_handle.h"

// Clears dc and error first, so a cancelled dialog returns false with error 0, while a module that
// cannot be loaded gives PDERR_SETUPFAILURE. The dc is set only once a printer was chosen.
bool QtInteraction::printDialog(PrintRequest& r) {
    r.dc = nullptr;
    r.error = 0;
    const platform::PrinterModule* module = platform::printerModule();
    if (!module) {
        r.error = PDERR_SETUPFAILURE;
        return false;
    }
    QWidget* owner = platform::topLevelWidgetOf(r.owner);
    if (!owner) owner = QApplication::activeWindow();
    platform::PrintDevice* printer = module->printDialog(r, owner);
    if (!printer) return false;
    r.dc = platform::makeSurfaceDC(printer);
    return true;
}
