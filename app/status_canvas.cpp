/*
 * Draws a framed panel and keeps its own copy of the text it shows. SetText replaces that copy,
 * draws it at once and passes it on as the accessible name; Paint later rebuilds the whole panel
 * from the same copy. The mono flag picks flat black on white over the bevel, whose pens live as
 * long as the object.
 */
#include "app/status_canvas.h"

#include <cstring>
#include <new>

#include "platform/accessibility.h"
#include "platform/drawing.h"

// The pens take their colours once, here, whereas Paint asks for the face and text colours on each
// call.
d_canvas::d_canvas(TWindowsObject* parent, int m) : TWindow(parent, nullptr) {
    Attr.Style |= WS_CHILD;
    Attr.X = 10;
    Attr.Y = 10;
    Attr.W = 100;
    Attr.H = 26;
    // The desktop's button colours: face, highlight and shadow.
    pen_light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
    pen_white = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    pen_dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    text = nullptr;
    text_len = 0;
    mono = m;
}

d_canvas::~d_canvas() {
    DeleteObject(pen_light);
    DeleteObject(pen_white);
    DeleteObject(pen_dark);
    delete[] text;
}

void d_canvas::SetupWindow() {
    TWindow::SetupWindow();
    SetAccessibleRole(HWindow, ACCESSIBLE_ROLE_STATUS_BAR);
}

void d_canvas::GetWindowClass(WNDCLASS& wc) { TWindow::GetWindowClass(wc); }

int d_canvas::DesiredHeight() {
    HDC dc = GetDC(HWindow);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    ReleaseDC(HWindow, dc);
    return tm.tmHeight + tm.tmExternalLeading + tm.tmInternalLeading + 7;
}

// Text starts 6 pixels in, so the 14 extra leave 8 on the right: a 50-pixel text asks for 64. Null
// asks for the margins alone.
int d_canvas::DesiredWidth(const char* s) {
    if (!s) return 14;
    HDC dc = GetDC(HWindow);
    int w = LOWORD(GetTextExtent(dc, s, static_cast<int>(std::strlen(s))));
    ReleaseDC(HWindow, dc);
    return w + 14;
}

void d_canvas::SetText(const char* s) {
    // Null means no text and differs from "", which is stored as an empty string.
    if (s ? text && std::strcmp(s, text) == 0 : !text) return;  // shown already
    HDC dc = GetDC(HWindow);
    int old_mode = SetBkMode(dc, TRANSPARENT);
    if (text) {
        delete[] text;
        text = nullptr;
        text_len = 0;
        // Text is drawn with a transparent background, so the old letters would show through
        // without this repaint.
        InvalidateRect(HWindow, nullptr, TRUE);
    }
    if (s) {
        text_len = static_cast<int>(std::strlen(s));
        text = new (std::nothrow) char[text_len + 1];
        if (text) {
            std::memcpy(text, s, static_cast<size_t>(text_len) + 1);
            SetTextColor(dc, mono ? 0x000000 : GetSysColor(COLOR_WINDOWTEXT));
            TextOut(dc, 6, 4, text, text_len);
        } else {
            // A failed allocation leaves the same state as no text, so Paint's null test still
            // holds.
            text_len = 0;
        }
    }
    SetBkMode(dc, old_mode);
    ReleaseDC(HWindow, dc);
    SetAccessibleName(HWindow, text);
}

// Values other than 0 and 1 change nothing, so SetMono(-1) just reads the current mode.
int d_canvas::SetMono(int m) {
    int old = mono;
    if (m != 0 && m != 1) return old;
    if (m != mono) {
        mono = m;
        InvalidateRect(HWindow, nullptr, TRUE);
    }
    return old;
}

// Draws two sides of r: 0 is top and left, 1 is bottom and right, others nothing. Right and bottom
// are exclusive, so a right of 100 puts the line at x = 99.
void FrameArrow(HDC dc, RECT* r, int which) {
    if (which == 0) {
        MoveTo(dc, r->left, r->top);
        LineTo(dc, r->right - 1, r->top);
        MoveTo(dc, r->left, r->top);
        LineTo(dc, r->left, r->bottom - 1);
    } else if (which == 1) {
        MoveTo(dc, r->left, r->bottom - 1);
        LineTo(dc, r->right - 1, r->bottom - 1);
        MoveTo(dc, r->right - 1, r->top);
        LineTo(dc, r->right - 1, r->bottom - 1);
    }
}

void d_canvas::Paint(HDC dc, PAINTSTRUCT&) {
    RECT r;
    GetClientRect(HWindow, &r);
    HBRUSH face = mono ? nullptr : CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    HGDIOBJ old_brush = SelectObject(dc, mono ? GetStockObject(WHITE_BRUSH) : face);
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    // The brush must leave the DC before it is deleted; the stock one is not deleted.
    SelectObject(dc, old_brush);
    if (face) DeleteObject(face);
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    r.left += 1;
    r.top += 1;
    r.right -= 1;
    r.bottom -= 1;
    // Three one-pixel rings inside the black frame: raised, face-coloured, then sunken with the
    // pens swapped. They take pixels 1 to 3, so the text's y of 4 lies just inside.
    if (!mono) {
        HGDIOBJ old_pen = SelectObject(dc, pen_white);
        FrameArrow(dc, &r, 0);
        SelectObject(dc, pen_dark);
        FrameArrow(dc, &r, 1);
        r.left += 1;
        r.top += 1;
        r.right -= 1;
        r.bottom -= 1;
        SelectObject(dc, pen_light);
        FrameArrow(dc, &r, 0);
        FrameArrow(dc, &r, 1);
        r.left += 1;
        r.top += 1;
        r.right -= 1;
        r.bottom -= 1;
        SelectObject(dc, pen_dark);
        FrameArrow(dc, &r, 0);
        SelectObject(dc, pen_white);
        FrameArrow(dc, &r, 1);
        SelectObject(dc, old_pen);
    }
    int old_mode = SetBkMode(dc, TRANSPARENT);
    COLORREF old_colour = SetTextColor(dc, mono ? 0x000000 : GetSysColor(COLOR_WINDOWTEXT));
    // Same position as in SetText, so a repaint does not shift the text.
    if (text) TextOut(dc, 6, 4, text, text_len);
    SetTextColor(dc, old_colour);
    SetBkMode(dc, old_mode);
}
