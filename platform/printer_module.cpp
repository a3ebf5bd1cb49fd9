// Loading the printer module: from a fixed place relative to the executable (never from the
// current directory or a search path), once, at the first print.
#include "platform/printer_module.h"

#include <dlfcn.h>

#include <cstdio>

#include "platform/help.h"
#include "platform/qt_text.h"

#ifndef OXE_PRINTER_FROM_BIN
#define OXE_PRINTER_FROM_BIN "../lib/oxe"
#endif
#ifndef OXE_PRINTER_DIR
#define OXE_PRINTER_DIR "/usr/local/lib/oxe"
#endif

namespace {

// Runs inside the program, so bytes the module hands over are decoded by the program's own
// character set choice.
QString hostText(const char* bytes, size_t length) { return platform::textFromBytes(bytes, length); }

// Has static storage because its address is given to the module's entry, so the pointer stays
// valid for as long as the module is loaded.
const platform::PrinterHost host{hostText};

}  // namespace

namespace platform {

std::vector<std::string> printerModuleFolders() {
    std::vector<std::string> folders;
    const std::string exe = ExecutableDirectory();
    // With the default macros, /opt/x/bin gives /opt/x/bin, /opt/x/bin/../lib/oxe and
    // /usr/local/lib/oxe; an empty directory leaves only the last.
    if (!exe.empty()) {
        folders.push_back(exe);
        folders.push_back(exe + "/" + OXE_PRINTER_FROM_BIN);
    }
    folders.push_back(OXE_PRINTER_DIR);
    return folders;
}

const PrinterModule* loadPrinterModule(const std::vector<std::string>& folders, std::string* why) {
    std::string reasons;
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + kPrinterModuleFile;
        // RTLD_NOW makes an unresolved symbol fail here, where the next folder can still be tried,
        // and not in the middle of a print.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // Reading dlerror() also clears it, so the text is fetched once and kept.
            const char* e = dlerror();
            reasons += (reasons.empty() ? "" : "; ") + std::string(e ? e : path);
            continue;
        }
        auto entry = reinterpret_cast<PrinterModuleEntry>(dlsym(handle, kPrinterModuleEntry));
        const PrinterModule* module = entry ? entry(&host) : nullptr;
        if (module && module->version == kPrinterModuleVersion && module->size == sizeof(PrinterModule))
            return module;  // stays loaded: its printers' code is in it
        dlclose(handle);
        reasons += (reasons.empty() ? "" : "; ") + path + ": not this program's printer module";
    }
    if (why) *why = reasons;
    return nullptr;
}

const PrinterModule* printerModule() {
    // Initialized once, even with several threads; a failure is kept as null too, so later prints
    // neither search nor report again.
    static const PrinterModule* module = [] {
        std::string why;
        const PrinterModule* m = loadPrinterModule(printerModuleFolders(), &why);
        if (!m) std::fprintf(stderr, "oxe: printing is not available: %s\n", why.c_str());
        return m;
    }();
    return module;
}

}  // namespace platform
