// Printing: the print dialog, printer device contexts with the escapes of a print job, and a
// recording printer that keeps every page with the texts drawn on it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// ---------------------------------------------------------------------------------------------
// The print dialog.
enum : DWORD {
    PD_ALLPAGES = 0x00000000,
    PD_SELECTION = 0x00000001,
    PD_PAGENUMS = 0x00000002,
    PD_NOSELECTION = 0x00000004,
    PD_NOPAGENUMS = 0x00000008,
    PD_RETURNDC = 0x00000100,
    PD_USEDEVMODECOPIES = 0x00040000,
};
// Why the dialog failed (CommDlgExtendedError); 0 when the user cancelled.
enum : DWORD {
    CDERR_MEMALLOCFAILURE = 0x0009,
    PDERR_SETUPFAILURE = 0x1001,
    PDERR_NODEVICES = 0x1007,
    PDERR_NODEFAULTPRN = 0x1008,
    PDERR_CREATEICFAILURE = 0x100A,
    PDERR_PRINTERNOTFOUND = 0x100B,
};

enum : short { DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2 };

// The printer's settings, in the block hDevMode names.
struct DEVMODE {
    char dmDeviceName[32];
    short dmOrientation;
    short dmCopies;
};
// The printer's names, in the block hDevNames names.
struct DEVNAMES {
    char driver[32];
    char device[64];
    char output[256];
};

struct PRINTDLG {
    DWORD lStructSize = sizeof(PRINTDLG);
    HWND hwndOwner = nullptr;
    HGLOBAL hDevMode = nullptr;   // out: a DEVMODE; the caller frees it
    HGLOBAL hDevNames = nullptr;  // out: a DEVNAMES; the caller frees it
    HDC hDC = nullptr;            // out with PD_RETURNDC; the caller deletes it
    DWORD Flags = 0;
    WORD nFromPage = 0, nToPage = 0;
    WORD nMinPage = 0, nMaxPage = 0;
    WORD nCopies = 1;
    const char* lpszPdfFile = nullptr;  // in: the file proposed for printing to a PDF file
};

// TRUE when a printer was chosen; FALSE on Cancel (CommDlgExtendedError() 0) or failure.
BOOL PrintDlg(PRINTDLG* request);

// ---------------------------------------------------------------------------------------------
// Printer device contexts and the escapes of a job.
enum : int { NEWFRAME = 1, SETABORTPROC = 9, STARTDOC = 10, ENDDOC = 11 };
enum : int { SP_ERROR = -1, SP_APPABORT = -2, SP_USERABORT = -3 };

// Asked by the printer while it takes a page, and by the job itself; 0 cancels the job.
typedef BOOL (*ABORTPROC)(HDC dc, short code);

// SETABORTPROC: in is the ABORTPROC. STARTDOC: in is the document name, count its length.
// NEWFRAME ends the page (the device context is back to its default font and MM_TEXT after it);
// when the abort procedure answers 0 while the page is taken, the job is cancelled and
// NEWFRAME answers SP_APPABORT. ENDDOC ends the document. Negative answers are failures.
int Escape(HDC dc, int escape, int count, const void* in, void* out);

// Applies a changed DEVMODE (the orientation) between jobs; null when the printer refuses.
HDC ResetDC(HDC dc, const DEVMODE* mode);
BOOL DeleteDC(HDC dc);

// A printer that writes the job as a PDF file.
HDC CreatePdfDC(const char* path);

// ---------------------------------------------------------------------------------------------
// A printer that records what a job does (tests).
struct PrintRecording {
    struct Text {
        int x, y;     // as the program gave them, in its logical units
        int mapMode;  // the mapping mode then
        std::string text;
        std::string face;  // face name of the selected font; empty for the printer's own font
        int fontHeight;    // the font's height in device units
    };
    struct Page {
        std::vector<Text> texts;
    };

    // The device: a portrait page in device units, its resolution, and its fonts: fixed-pitch,
    // with characters widthPercent of the font height wide, an average width of averagePercent
    // and an external leading of leadingPercent. Its own font is fontHeight high.
    int pageWidth = 5100, pageHeight = 6600, dpi = 600;
    int fontHeight = 100;
    int widthPercent = 60, averagePercent = 60, leadingPercent = 12;
    bool landscape = false;

    // Refusals.
    bool refuseStartDoc = false;
    bool refuseReset = false;
    int refuseNewFrame = 0;  // the nth NEWFRAME fails (0: none)
    bool asksAbort = true;   // the printer asks the abort procedure as it takes a page

    // Called after a text is drawn, and at NEWFRAME before the page is taken.
    std::function<void(PrintRecording&, const Text&)> onText;
    std::function<void(PrintRecording&)> onNewFrame;

    // What happened: "SETABORTPROC", "STARTDOC", "NEWFRAME", "ENDDOC", "ResetDC landscape",
    // "ResetDC portrait", "DeleteDC", in order.
    std::vector<std::string> calls;
    std::string docName;
    std::vector<Page> pages;  // pages taken by NEWFRAME
    Page current;             // drawn, not yet taken
    int abortChecks = 0;      // times the printer asked the abort procedure
    bool aborted = false;     // the abort procedure cancelled the job
    bool deleted = false;

    // The number of the first call with this name, or -1.
    int callIndex(const std::string& name) const;
};

// The device context prints on the recording, which must outlive it.
HDC CreateRecordingDC(PrintRecording* recording);
