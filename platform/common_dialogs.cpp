/*
 * Turns an OPENFILENAME into a FileDialogRequest, lets the current Interaction run the dialog, and
 * copies the answer back into the caller's buffers. Both entry points share run, and the reason
 * for a failure stays in lastError until the next run or SetCommDlgExtendedError replaces it.
 */
#include "platform/common_dialogs.h"

#include <cstring>

#include "platform/interaction.h"

namespace {

DWORD lastError = 0;

BOOL run(OPENFILENAME* o, bool save) {
    lastError = 0;
    if (!o) return FALSE;
    FileDialogRequest r;
    r.owner = o->hwndOwner;
    r.save = save;
    r.title = o->lpstrTitle ? o->lpstrTitle : "";
    // Each pass takes one description and its pattern; the empty string after the last pair ends
    // the list. "Text\0*.txt\0\0" gives the single pair ("Text", "*.txt").
    for (const char* p = o->lpstrFilter; p && *p;) {
        std::string desc = p;
        p += desc.size() + 1;
        std::string pat = p;
        p += pat.size() + 1;
        r.filters.emplace_back(desc, pat);
    }
    r.customFilter = o->lpstrCustomFilter;
    r.customFilterSize = static_cast<int>(o->nMaxCustFilter);
    r.filterIndex = static_cast<int>(o->nFilterIndex);
    r.initialDir = o->lpstrInitialDir ? o->lpstrInitialDir : "";
    r.initialPath = o->lpstrFile ? o->lpstrFile : "";
    r.showReadOnly = !(o->Flags & OFN_HIDEREADONLY);
    r.readOnlyChecked = (o->Flags & OFN_READONLY) != 0;
    r.pathMustExist = (o->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) != 0;
    Interaction* ui = GetInteraction();
    if (!ui->fileDialog(r)) {
        lastError = ui->lastDialogError();
        return FALSE;
    }
    // The extra one is the closing zero: a path of 79 characters needs nMaxFile of at least 80.
    if (!o->lpstrFile || r.path.size() + 1 > o->nMaxFile) {
        lastError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::memcpy(o->lpstrFile, r.path.c_str(), r.path.size() + 1);
    if (o->lpstrFileTitle && o->nMaxFileTitle > 0) {
        std::strncpy(o->lpstrFileTitle, r.fileTitle.c_str(), o->nMaxFileTitle - 1);
        o->lpstrFileTitle[o->nMaxFileTitle - 1] = 0;
    }
    if (r.readOnlyChecked)
        o->Flags |= OFN_READONLY;
    else
        o->Flags &= ~static_cast<DWORD>(OFN_READONLY);
    return TRUE;
}

}  // namespace

BOOL GetOpenFileName(OPENFILENAME* o) { return run(o, false); }
BOOL GetSaveFileName(OPENFILENAME* o) { return run(o, true); }
DWORD CommDlgExtendedError() { return lastError; }
void SetCommDlgExtendedError(DWORD code) { lastError = code; }
