// The escapes of a print job over any printer, the print dialog's answers, and the recording
// printer. The real printers are the printer module's (platform/printer_module.h).
#include "platform/print.h"

#include <cstring>

#include "platform/common_dialogs.h"
#include "platform/drawing.h"
#include "platform/global_memory.h"
#include "platform/interaction.h"
#include "platform/print_impl.h"
#include "platform/printer_module.h"

namespace {

using platform::PrintDevice;

// Drives print jobs over any PrintDevice: a device context is made over a device, and Escape,
// ResetDC, DeleteDC and PrintDlg get that device back through deviceOf. A job runs STARTDOC,
// drawing, NEWFRAME for each page, then ENDDOC, while abortProc and cancelled on the device carry
// its state from one escape to the next. The device defined here prints nothing: it writes texts,
// pages and call names into a PrintRecording it does not own, whose refuse fields decide which
// steps fail.
class RecordingDevice : public PrintDevice {
public:
    explicit RecordingDevice(PrintRecording* r) : rec(r) {}

    int caps(int index) override {
        switch (index) {
            case HORZRES:
                // Landscape swaps the two sides instead of storing a second size: the default 5100
                // by 6600 page answers 6600 for HORZRES once landscape is set.
                return rec->landscape ? rec->pageHeight : rec->pageWidth;
            case VERTRES:
                return rec->landscape ? rec->pageWidth : rec->pageHeight;
            case LOGPIXELSX:
            case LOGPIXELSY:
                return rec->dpi;
            default:
                return 0;
        }
    }
    // A height of 0 or less selects the printer's own font height, so measuring, drawing and the
    // recorded text agree on one value.
    int heightOf(int h) const { return h > 0 ? h : rec->fontHeight; }
    void metrics(const LOGFONT*, int height, TEXTMETRIC* tm) override {
        int h = heightOf(height);
        tm->tmHeight = h;
        tm->tmAscent = h * 8 / 10;
        // Taken as the remainder so that ascent and descent add up to the height despite integer
        // division: 100 gives 80 and 20, 33 gives 26 and 7.
        tm->tmDescent = h - tm->tmAscent;
        tm->tmInternalLeading = 0;
        tm->tmExternalLeading = h * rec->leadingPercent / 100;
        tm->tmAveCharWidth = h * rec->averagePercent / 100;
        tm->tmMaxCharWidth = h * rec->widthPercent / 100;
    }
    int extent(const LOGFONT*, int height, const char*, int n) override {
        // The character width is rounded down before it is multiplied, so widths add up exactly:
        // five characters at height 100 and 60 percent take 5 * 60 = 300 units.
        return n * (heightOf(height) * rec->widthPercent / 100);
    }
    void text(int, int, POINT logical, int mapMode, const LOGFONT* font, int height, const char* t, int n,
              COLORREF) override {
        PrintRecording::Text x{logical.x,
                               logical.y,
                               mapMode,
                               std::string(t, static_cast<size_t>(n)),
                               font ? std::string(font->lfFaceName) : std::string(),
                               heightOf(height)};
        rec->current.texts.push_back(x);
        // Runs after the text is stored, so the callback already finds it last in current.texts.
        if (rec->onText) rec->onText(*rec, x);
    }

    int startDoc(const char* name) override {
        rec->docName = name ? name : "";
        return rec->refuseStartDoc ? SP_ERROR : 1;
    }
    bool pageDone() override {
        ++frames;
        if (rec->onNewFrame) rec->onNewFrame(*rec);
        // Frames count from 1, so a refuseNewFrame of 2 fails the second page only and 0 never
        // matches.
        return rec->refuseNewFrame != frames;
    }
    void takePage() override {
        rec->pages.push_back(rec->current);
        // Starting a fresh page here means that a refused or cancelled page stays in current and
        // never reaches pages.
        rec->current = PrintRecording::Page();
    }
    void cancelJob() override { rec->aborted = true; }
    int endDoc() override { return 1; }
    bool setLandscape(bool on) override {
        note(on ? "ResetDC landscape" : "ResetDC portrait");
        if (rec->refuseReset) return false;
        rec->landscape = on;
        return true;
    }
    bool landscape() override { return rec->landscape; }
    std::string deviceName() override { return "Recording printer"; }
    void deleted() override {
        note("DeleteDC");
        rec->deleted = true;
    }
    void note(const char* call) override { rec->calls.push_back(call); }
    void askedAbort() override { ++rec->abortChecks; }
    bool asksAbort() override { return rec->asksAbort; }

    PrintRecording* rec;
    int frames = 0;
};

// Null when the context has no surface or its surface is no printer; callers use this to turn such
// contexts away.
PrintDevice* deviceOf(HDC dc) {
    platform::DeviceSurface* s = platform::surfaceOf(dc);
    return s ? s->printDevice() : nullptr;
}

void copyName(char* to, size_t size, const std::string& from) {
    std::strncpy(to, from.c_str(), size - 1);
    // strncpy adds no terminator when the name fills the buffer, so a 32 byte field keeps at most
    // 31 characters.
    to[size - 1] = 0;
}

}  // namespace

HDC CreatePdfDC(const char* path) {
    const platform::PrinterModule* module = platform::printerModule();
    PrintDevice* printer = module ? module->pdfPrinter(path) : nullptr;
    return printer ? platform::makeSurfaceDC(printer) : nullptr;
}

HDC CreateRecordingDC(PrintRecording* recording) {
    // The context owns the new device, but the device only points to the recording, so the results
    // can still be read after DeleteDC.
    return recording ? platform::makeSurfaceDC(new RecordingDevice(recording)) : nullptr;
}

int PrintRecording::callIndex(const std::string& name) const {
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i] == name) return static_cast<int>(i);
    return -1;
}

int Escape(HDC dc, int escape, int count, const void* in, void*) {
    PrintDevice* dev = deviceOf(dc);
    if (!dev) return 0;
    switch (escape) {
        case SETABORTPROC:
            dev->note("SETABORTPROC");
            dev->abortProc = reinterpret_cast<ABORTPROC>(const_cast<void*>(in));
            return 1;
        case STARTDOC: {
            dev->note("STARTDOC");
            std::string name;
            // A positive count is the name's length, so the name need not be terminated; otherwise
            // it is read up to its terminating zero. A null pointer gives an empty name.
            if (in)
                name.assign(static_cast<const char*>(in), count > 0
                                                              ? static_cast<size_t>(count)
                                                              : std::strlen(static_cast<const char*>(in)));
            return dev->startDoc(name.c_str());
        }
        case NEWFRAME: {
            dev->note("NEWFRAME");
            // The NEWFRAME that cancels the job answers SP_APPABORT; later ones stop here with
            // SP_ERROR and no longer reach the device.
            if (dev->cancelled) return SP_ERROR;
            // The order matters: the device first finishes the page, then the abort procedure is
            // asked, and only then is the page taken, so a cancelled page is not counted as
            // printed.
            bool ok = dev->pageDone();
            // The printer asks the abort procedure while it takes the page.
            if (ok && dev->abortProc && dev->asksAbort()) {
                dev->askedAbort();
                if (!dev->abortProc(dc, 0)) {
                    dev->cancelled = true;
                    dev->cancelJob();
                    platform::resetSurfaceDC(dc);
                    return SP_APPABORT;
                }
            }
            if (ok) dev->takePage();
            platform::resetSurfaceDC(dc);
            return ok ? 1 : SP_ERROR;
        }
        case ENDDOC:
            dev->note("ENDDOC");
            // cancelJob has already closed the job, so the device is not asked to end it a second
            // time.
            if (dev->cancelled) return 1;
            return dev->endDoc();
        default:
            return 0;
    }
}

HDC ResetDC(HDC dc, const DEVMODE* mode) {
    PrintDevice* dev = deviceOf(dc);
    if (!dev || !mode) return nullptr;
    // Any orientation other than landscape counts as portrait. Success returns the same handle,
    // not a new one.
    return dev->setLandscape(mode->dmOrientation == DMORIENT_LANDSCAPE) ? dc : nullptr;
}

BOOL DeleteDC(HDC dc) {
    if (!dc) return FALSE;
    PrintDevice* dev = deviceOf(dc);
    if (!dev) return ReleaseDC(nullptr, dc);
    // Must come before freeSurfaceDC, which frees the device along with the context.
    dev->deleted();
    platform::freeSurfaceDC(dc);
    return TRUE;
}

BOOL PrintDlg(PRINTDLG* pd) {
    SetCommDlgExtendedError(0);
    if (!pd) {
        SetCommDlgExtendedError(PDERR_SETUPFAILURE);
        return FALSE;
    }
    PrintRequest r;
    r.owner = pd->hwndOwner;
    if (pd->lpszPdfFile) r.pdfFile = pd->lpszPdfFile;
    r.selectionEnabled = !(pd->Flags & PD_NOSELECTION);
    r.minPage = pd->nMinPage;
    // Forces a usable range: a maximum below the minimum becomes the minimum, and start and end
    // pages outside the range fall back. With limits 1 to 10, a request for 3 to 20 becomes 3 to
    // 3, and 0 to 0 becomes 1 to 1.
    r.maxPage = pd->nMaxPage > pd->nMinPage ? pd->nMaxPage : pd->nMinPage;
    r.fromPage = pd->nFromPage >= r.minPage && pd->nFromPage <= r.maxPage ? pd->nFromPage : r.minPage;
    r.toPage = pd->nToPage >= r.fromPage && pd->nToPage <= r.maxPage ? pd->nToPage : r.fromPage;
    Interaction* ui = GetInteraction();
    if (!ui->printDialog(r)) {
        if (r.dc) DeleteDC(r.dc);
        SetCommDlgExtendedError(r.error);
        return FALSE;
    }
    PrintDevice* dev = deviceOf(r.dc);
    if (!dev) {
        if (r.dc) DeleteDC(r.dc);
        SetCommDlgExtendedError(PDERR_CREATEICFAILURE);
        return FALSE;
    }
    // Both blocks are allocated and filled before the caller's old ones are freed, so a failure
    // leaves the request's handles as they were.
    HGLOBAL mode = GlobalAlloc(GHND, sizeof(DEVMODE));
    HGLOBAL names = GlobalAlloc(GHND, sizeof(DEVNAMES));
    auto* m = mode ? static_cast<DEVMODE*>(GlobalLock(mode)) : nullptr;
    auto* n = names ? static_cast<DEVNAMES*>(GlobalLock(names)) : nullptr;
    if (!m || !n) {
        if (m) GlobalUnlock(mode);
        if (n) GlobalUnlock(names);
        if (mode) GlobalFree(mode);
        if (names) GlobalFree(names);
        DeleteDC(r.dc);
        SetCommDlgExtendedError(CDERR_MEMALLOCFAILURE);
        return FALSE;
    }
    std::string device = dev->deviceName();
    copyName(m->dmDeviceName, sizeof m->dmDeviceName, device);
    m->dmOrientation = dev->landscape() ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    m->dmCopies = 1;
    copyName(n->driver, sizeof n->driver, "oxe");
    copyName(n->device, sizeof n->device, device);
    copyName(n->output, sizeof n->output, r.output);
    GlobalUnlock(mode);
    GlobalUnlock(names);
    if (pd->hDevMode) GlobalFree(pd->hDevMode);
    if (pd->hDevNames) GlobalFree(pd->hDevNames);
    pd->hDevMode = mode;
    pd->hDevNames = names;

    // Both bits are cleared first because neither bit set means all pages; a selection takes
    // precedence over a page range.
    pd->Flags &= ~static_cast<DWORD>(PD_SELECTION | PD_PAGENUMS);
    if (r.printSelection)
        pd->Flags |= PD_SELECTION;
    else if (r.pageRange)
        pd->Flags |= PD_PAGENUMS;
    pd->nFromPage = static_cast<WORD>(r.fromPage);
    pd->nToPage = static_cast<WORD>(r.toPage);
    // Without PD_RETURNDC nobody else would hold this context, so it is deleted here; with the
    // flag it passes to the caller.
    if (pd->Flags & PD_RETURNDC)
        pd->hDC = r.dc;
    else
        DeleteDC(r.dc);
    return TRUE;
}
