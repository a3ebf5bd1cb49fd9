// Open and Save dialogs.
#pragma once

#include "platform/wintypes.h"

enum : DWORD {
    OFN_READONLY = 0x00000001,
    OFN_OVERWRITEPROMPT = 0x00000002,
    OFN_HIDEREADONLY = 0x00000004,
    OFN_PATHMUSTEXIST = 0x00000800,
    OFN_FILEMUSTEXIST = 0x00001000,
};
enum : DWORD { FNERR_BUFFERTOOSMALL = 0x3003, CDERR_GENERALCODES = 0 };

struct OPENFILENAME {
    HWND hwndOwner = nullptr;
    const char* lpstrFilter = nullptr;  // description\0pattern\0...\0\0
    char* lpstrCustomFilter = nullptr;  // description\0pattern\0, kept between runs
    DWORD nMaxCustFilter = 0;
    DWORD nFilterIndex = 0;     // 0 = the custom filter, 1.. = lpstrFilter's pairs
    char* lpstrFile = nullptr;  // in: initial name; out: chosen path
    DWORD nMaxFile = 0;
    char* lpstrFileTitle = nullptr;  // out: the name without its directory
    DWORD nMaxFileTitle = 0;
    const char* lpstrInitialDir = nullptr;
    const char* lpstrTitle = nullptr;
    DWORD Flags = 0;
};

BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);
DWORD CommDlgExtendedError();
void SetCommDlgExtendedError(DWORD code);  // the other common dialogs (print.cpp) report here
