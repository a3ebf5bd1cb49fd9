// Inside the platform layer: device contexts that draw on a device of their own (a printer or a
// recording) instead of a window.
#pragma once

#include "platform/wintypes.h"

class QPrinter;

namespace platform {

// A drawing device. Everything here is in device units; the device context converts from its
// mapping mode. A null font stands for the device's own font.
class DeviceSurface {
public:
    virtual ~DeviceSurface() = default;
    virtual int caps(int index) = 0;  // HORZRES, VERTRES, LOGPIXELSX, LOGPIXELSY
    virtual void metrics(const LOGFONT* font, int height, TEXTMETRIC* tm) = 0;
    virtual int extent(const LOGFONT* font, int height, const char* text, int length) = 0;
    // Draws text with its top-left corner at (x, y); logical is the point as the program gave it.
    virtual void text(int x, int y, POINT logical, int mapMode, const LOGFONT* font, int height,
                      const char* text, int length, COLORREF color) = 0;
};

// drawing.cpp: a device context over a surface (it owns the surface), and what it holds.
HDC makeSurfaceDC(DeviceSurface* surface);
DeviceSurface* surfaceOf(HDC dc);
void resetSurfaceDC(HDC dc);  // default font, MM_TEXT: what a device context is after a new page
void freeSurfaceDC(HDC dc);   // the surface and the device context

// print.cpp: a printer device context over a printer that it takes over.
HDC makePrinterDC(QPrinter* printer);

}  // namespace platform
