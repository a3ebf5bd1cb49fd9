// Inside the platform layer: device contexts that draw on a device of their own (a printer or a
// recording) instead of a window.
#pragma once

#include <string>

#include "platform/print.h"
#include "platform/wintypes.h"

namespace platform {

class PrintDevice;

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
    // The printer this surface is, if it is one (printers may come from the printer module, whose
    // types are its own: no dynamic_cast across it).
    virtual PrintDevice* printDevice() { return nullptr; }
};

// What every printer does for the escapes of a job; the devices take the pages.
class PrintDevice : public DeviceSurface {
public:
    ABORTPROC abortProc = nullptr;
    bool cancelled = false;  // the abort procedure stopped the job

    PrintDevice* printDevice() override { return this; }
    virtual int startDoc(const char* name) = 0;
    // The page is done: true when the printer may take it (false: SP_ERROR).
    virtual bool pageDone() = 0;
    virtual void takePage() = 0;
    virtual void cancelJob() = 0;
    virtual int endDoc() = 0;
    virtual bool setLandscape(bool landscape) = 0;
    virtual bool landscape() = 0;
    virtual std::string deviceName() = 0;
    virtual void deleted() {}
    virtual void note(const char*) {}
    virtual void askedAbort() {}
    virtual bool asksAbort() { return true; }
};

// drawing.cpp: a device context over a surface (it owns the surface), and what it holds.
HDC makeSurfaceDC(DeviceSurface* surface);
DeviceSurface* surfaceOf(HDC dc);
void resetSurfaceDC(HDC dc);  // default font, MM_TEXT: what a device context is after a new page
void freeSurfaceDC(HDC dc);   // the surface and the device context

}  // namespace platform
