// Drawing: device contexts, pens, brushes, fonts and text metrics.
#pragma once

#include "platform/wintypes.h"

enum : int { PS_SOLID = 0, PS_DASH = 1, PS_NULL = 5 };
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int {
    WHITE_BRUSH = 0,
    LTGRAY_BRUSH = 1,
    GRAY_BRUSH = 2,
    DKGRAY_BRUSH = 3,
    BLACK_BRUSH = 4,
    NULL_BRUSH = 5,
    WHITE_PEN = 6,
    BLACK_PEN = 7,
    NULL_PEN = 8,
    SYSTEM_FONT = 13,
    SYSTEM_FIXED_FONT = 16,
};
// MM_TEXT maps one unit to one pixel with y growing downwards. MM_TWIPS counts in 1/1440 inch with
// y growing upwards, so vertical offsets change sign between the two.
enum : int { MM_TEXT = 1, MM_TWIPS = 6 };
enum : int { FW_NORMAL = 400, FW_BOLD = 700 };
// LOGFONT fields.
enum : BYTE { ANSI_CHARSET = 0, OUT_STROKE_PRECIS = 3, CLIP_STROKE_PRECIS = 2, DRAFT_QUALITY = 1 };
// Pitch sits in the low bits and family in the high four, so one byte holds both: FF_MODERN |
// FIXED_PITCH is 0x31.
enum : BYTE { FIXED_PITCH = 1, VARIABLE_PITCH = 2, FF_MODERN = 0x30 };

HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HDC BeginPaint(HWND window, PAINTSTRUCT* ps);
void EndPaint(HWND window, const PAINTSTRUCT* ps);

HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HFONT CreateFontIndirect(const LOGFONT* font);
HGDIOBJ GetStockObject(int index);
// Select the returned object back before calling DeleteObject() on yours; an object must not be
// deleted while a device context still has it selected.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);  // returns the previous object of that kind
BOOL DeleteObject(HGDIOBJ object);
int GetObject(HGDIOBJ object, int size, void* out);  // LOGFONT of a font
COLORREF GetBrushColor(HBRUSH brush);

// The system colours: the desktop's palette (a dark one gives dark button faces and light text).
enum : int {
    COLOR_WINDOW = 5,
    COLOR_WINDOWTEXT = 8,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_BTNTEXT = 18,
    COLOR_BTNHIGHLIGHT = 20,
};
// 0 is also the value of black, so the result alone cannot tell an unknown index from a black
// system colour.
COLORREF GetSysColor(int index);  // 0 for an index not listed

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
DWORD MoveTo(HDC dc, int x, int y);
BOOL LineTo(HDC dc, int x, int y);
BOOL TextOut(HDC dc, int x, int y, const char* text, int length);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm);
// Width is the low word and height the high one: 100 by 16 gives 0x00100064.
DWORD GetTextExtent(HDC dc, const char* text, int length);  // MAKELONG(width, height)
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
// Converts in place, so points is both input and output.
BOOL DPtoLP(HDC dc, POINT* points, int count);
int GetDeviceCaps(HDC dc, int index);
enum : int { HORZRES = 8, VERTRES = 10, LOGPIXELSX = 88, LOGPIXELSY = 90 };
