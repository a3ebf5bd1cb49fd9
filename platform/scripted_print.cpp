// The scripted user's print dialog: a recording printer or a PDF file, as the test asks.
#include "platform/interaction.h"
#include "platform/print.h"

bool ScriptedInteraction::printDialog(PrintRequest& r) {
    // Cleared first, so a cancelled or unscripted request keeps no DC or error from earlier use.
    r.dc = nullptr;
    r.error = 0;
    if (printAnswers.empty()) {
        ++unscripted;
        printRequests.push_back(r);
        return false;
    }
    PrintAnswer a = printAnswers.front();
    printAnswers.pop_front();
    if (!a.ok) {
        r.error = a.error;
        printRequests.push_back(r);
        return false;
    }
    if (a.recording) {
        r.dc = CreateRecordingDC(a.recording);
        r.output = "recording";
        r.landscape = a.recording->landscape;
    } else {
        std::string path = a.pdfPath.empty() ? r.pdfFile : a.pdfPath;
        r.dc = CreatePdfDC(path.c_str());
        r.output = path;
        r.landscape = false;
    }
    r.printSelection = a.selection;
    // A selection wins over a page range; without a range, fromPage and toPage stay as the caller
    // set them.
    r.pageRange = a.pageRange && !a.selection;
    if (r.pageRange) {
        r.fromPage = a.fromPage;
        r.toPage = a.toPage;
    }
    // Recorded after the answer is filled in, so the log shows what the caller gets back.
    printRequests.push_back(r);
    return r.dc != nullptr;
}
