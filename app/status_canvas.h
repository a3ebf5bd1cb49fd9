// A status canvas: a beveled panel with one line of text, which assistive technologies are told
// as a status bar named by its text.
#pragma once

#include "platform/window.h"

class d_canvas : public TWindow {
public:
    d_canvas(TWindowsObject* parent, int mono);
    ~d_canvas() override;

    virtual int DesiredHeight();
    virtual int DesiredWidth(const char* s);
    virtual void SetText(const char* s);
    virtual int SetMono(int m);

    void SetupWindow() override;
    void GetWindowClass(WNDCLASS& wc) override;
    const char* GetClassName() override { return "D_Canvas"; }
    void Paint(HDC dc, PAINTSTRUCT& ps) override;

    const char* GetText() const { return text; }

    HPEN pen_light;
    HPEN pen_white;
    HPEN pen_dark;
    char* text;
    int text_len;
    int mono;
};

void FrameArrow(HDC dc, RECT* r, int which);
