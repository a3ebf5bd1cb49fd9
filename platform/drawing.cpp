/*
 * Answers GDI-style drawing calls with Qt. Pens, brushes and fonts are small records, and a device
 * context gathers the selected ones with colours, position and mapping mode. A context from
 * BeginPaint borrows the window's painter and draws at once; one from GetDC has none, so drawing
 * on it only asks for a repaint, while measuring still works. A third sort, from makeSurfaceDC,
 * passes text and measurements to a DeviceSurface in device units. Selected objects are held by
 * bare pointer, so they must live as long as they stay selected.
 */
#include "platform/drawing.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <cstring>

#include "platform/print_impl.h"
#include "platform/qt_metrics.h"
#include "platform/qt_text.h"
#include "platform/window.h"
#include "platform/window_handle.h"

// One record serves all three kinds, and kind tells which fields count. A font keeps two
// descriptions: lf for GetObject and device surfaces, qfont for Qt painters. An object marked
// stock lives in a static table and must not be deleted; null marks the pen or brush that draws
// nothing.
struct HGDIOBJ__ {
    enum Kind { Pen, Brush, Font } kind;
    int style = 0;
    int width = 1;
    COLORREF color = 0;
    LOGFONT lf{};
    QFont qfont;
    bool stock = false;
    bool null = false;
};

// A null pen, brush or font means that none was selected; the defaults are then a black pen, a
// white brush and the font dcFont finds. The painter belongs to the window, not to the context.
struct HDC__ {
    QPainter* painter = nullptr;
    HWND window = nullptr;
    HFONT font = nullptr;
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    COLORREF text = 0x000000;
    COLORREF bk = 0xFFFFFF;
    int bkMode = OPAQUE;
    int mapMode = MM_TEXT;
    QPoint pos;
    platform::DeviceSurface* surface = nullptr;  // a printer or a recording (see the end of this file)
};

namespace {

// A COLORREF holds red in its lowest byte, so 0x0000FF is red; the three parts must be taken out
// one by one.
QColor qcolor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The table is filled on the first call and the stock index is the slot. Callers get the address
// of the slot, so the same index gives the same pointer each time.
HGDIOBJ stockObject(int index) {
    static HGDIOBJ__ objs[20];
    static bool made = false;
    if (!made) {
        made = true;
        auto brush = [](int i, COLORREF c, bool null) {
            objs[i].kind = HGDIOBJ__::Brush;
            objs[i].color = c;
            objs[i].null = null;
            objs[i].stock = true;
        };
        brush(WHITE_BRUSH, 0xFFFFFF, false);
        brush(LTGRAY_BRUSH, 0xC0C0C0, false);
        brush(GRAY_BRUSH, 0x808080, false);
        brush(DKGRAY_BRUSH, 0x404040, false);
        brush(BLACK_BRUSH, 0x000000, false);
        brush(NULL_BRUSH, 0, true);
        auto pen = [](int i, COLORREF c, bool null) {
            objs[i].kind = HGDIOBJ__::Pen;
            objs[i].color = c;
            objs[i].null = null;
            objs[i].stock = true;
        };
        pen(WHITE_PEN, 0xFFFFFF, false);
        pen(BLACK_PEN, 0x000000, false);
        pen(NULL_PEN, 0, true);
        for (int f : {SYSTEM_FONT, SYSTEM_FIXED_FONT}) {
            objs[f].kind = HGDIOBJ__::Font;
            objs[f].stock = true;
        }
    }
    if (index < 0 || index >= 20) return nullptr;
    // Refreshed on every request, so the stock fonts follow a change of the system font.
    if (index == SYSTEM_FONT || index == SYSTEM_FIXED_FONT) objs[index].qfont = platform::systemFont();
    return &objs[index];
}

QFont dcFont(HDC dc) {
    // A font selected into the context goes first, then the window's own font, then the system
    // font.
    if (dc->font) return platform::fontOf(dc->font);
    if (IsWindow(dc->window) && dc->window->font) return platform::fontOf(dc->window->font);
    return platform::systemFont();
}

void applyPen(HDC dc) {
    HPEN p = dc->pen ? dc->pen : stockObject(BLACK_PEN);
    if (p->null || p->style == PS_NULL) {
        dc->painter->setPen(Qt::NoPen);
        return;
    }
    QPen pen(qcolor(p->color));
    // Qt would take a width of 0 as a special hairline pen, so the width is at least one pixel.
    pen.setWidth(p->width < 1 ? 1 : p->width);
    pen.setStyle(p->style == PS_DASH ? Qt::DashLine : Qt::SolidLine);
    // Qt's default cap runs half a pen width past each end and its default join bevels corners.
    // These settings keep line ends exact and the corners of rectangles square.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    dc->painter->setPen(pen);
}

void applyBrush(HDC dc) {
    HBRUSH b = dc->brush ? dc->brush : stockObject(WHITE_BRUSH);
    if (b->null)
        dc->painter->setBrush(Qt::NoBrush);
    else
        dc->painter->setBrush(qcolor(b->color));
}

// Bytes of the text's character set (platform/text_charset.h) as characters.
QString qstr(const char* t, int n) { return platform::textFromBytes(t, n > 0 ? static_cast<size_t>(n) : 0); }

// Without a painter a drawing call only asks the window to paint again.
bool deferred(HDC dc) {
    if (dc->painter) return false;
    QWidget* w = platform::widgetOf(dc->window);
    if (w) w->update();
    // True tells the caller to stop without drawing, also when the window has no widget to update.
    return true;
}

// Device contexts over a surface of their own; defined at the end of this file.
BOOL surfaceTextOut(HDC dc, int x, int y, const char* text, int n);
void surfaceTextMetrics(HDC dc, TEXTMETRIC* tm);
DWORD surfaceTextExtent(HDC dc, const char* text, int n);

}  // namespace

namespace platform {

QFont systemFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A QFont has either a point size or a pixel size and reports -1 for the other. Only when
    // neither is set does the fallback of 10 points apply.
    if (f.pointSizeF() <= 0 && f.pixelSize() <= 0) f.setPointSize(10);
    return f;
}

QFont fontOf(HFONT font) {
    // A null handle or an object of another kind gives the system font instead of an error.
    if (!font || font->kind != HGDIOBJ__::Font) return systemFont();
    return font->stock ? systemFont() : font->qfont;
}

// The caller owns the new object and frees it with DeleteObject.
HFONT fontFromQFont(const QFont& q) {
    auto* f = new HGDIOBJ__;
    f->kind = HGDIOBJ__::Font;
    f->qfont = q;
    QFontInfo info(q);
    // QFontInfo gives the real pixel size even for a font set in points. The minus sign marks a
    // character height, as opposed to a cell height, in a LOGFONT.
    f->lf.lfHeight = -info.pixelSize();
    f->lf.lfWeight = q.bold() ? FW_BOLD : FW_NORMAL;
    f->lf.lfItalic = q.italic() ? 1 : 0;
    f->lf.lfUnderline = q.underline() ? 1 : 0;
    f->lf.lfStrikeOut = q.strikeOut() ? 1 : 0;
    f->lf.lfPitchAndFamily = q.fixedPitch() ? 1 : 2;
    QByteArray name = q.family().toLocal8Bit();
    // At most 31 characters are copied; lf starts zeroed, so the name stays terminated.
    std::strncpy(f->lf.lfFaceName, name.constData(), 31);
    return f;
}

}  // namespace platform

// The context has no painter: it serves for measuring, and drawing on it is deferred. ReleaseDC
// frees it.
HDC GetDC(HWND window) {
    auto* dc = new HDC__;
    dc->window = window;
    return dc;
}

int ReleaseDC(HWND, HDC dc) {
    delete dc;
    return 1;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* ps) {
    // Painting is possible only while the window holds a painter; at other times there is no
    // context and ps is left untouched.
    if (!IsWindow(window) || !window->painter) return nullptr;
    auto* dc = new HDC__;
    dc->window = window;
    dc->painter = window->painter;
    dc->painter->setFont(dcFont(dc));
    if (ps) {
        ps->hdc = dc;
        ps->fErase = TRUE;
        QWidget* w = window->widget;
        // The whole widget is reported as the area to paint, not just the part that needs it.
        ps->rcPaint = RECT{0, 0, w ? w->width() : 0, w ? w->height() : 0};
    }
    return dc;
}

void EndPaint(HWND, const PAINTSTRUCT* ps) {
    // Deletes the context only; the painter remains the window's.
    if (ps) delete ps->hdc;
}

HPEN CreatePen(int style, int width, COLORREF color) {
    auto* p = new HGDIOBJ__;
    p->kind = HGDIOBJ__::Pen;
    p->style = style;
    p->width = width;
    p->color = color;
    return p;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto* b = new HGDIOBJ__;
    b->kind = HGDIOBJ__::Brush;
    b->color = color;
    return b;
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
    if (!lf) return nullptr;
    auto* f = new HGDIOBJ__;
    f->kind = HGDIOBJ__::Font;
    f->lf = *lf;
    // The caller's name may fill the whole field, so it is cut here, before setFamily reads it as
    // a string.
    f->lf.lfFaceName[31] = 0;
    QFont q = platform::systemFont();
    if (lf->lfFaceName[0]) q.setFamily(QString::fromLocal8Bit(f->lf.lfFaceName));
    // The sign is dropped: -16 and 16 both give 16 pixels. A height of 0 keeps the system font's
    // size.
    int h = lf->lfHeight < 0 ? -lf->lfHeight : lf->lfHeight;
    if (h > 0) q.setPixelSize(h);
    // Weights fall into two classes: 500 becomes normal, 700 bold. A weight of 0 keeps that of the
    // system font.
    if (lf->lfWeight > 0) q.setWeight(lf->lfWeight >= 600 ? QFont::Bold : QFont::Normal);
    q.setItalic(lf->lfItalic != 0);
    q.setUnderline(lf->lfUnderline != 0);
    q.setStrikeOut(lf->lfStrikeOut != 0);
    f->qfont = q;
    return f;
}

HGDIOBJ GetStockObject(int index) { return stockObject(index); }

// Puts the object into the slot for its kind and returns what was there. For an empty slot it
// returns the stock default, so a first pen selection gives back BLACK_PEN and the caller always
// has something to restore.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ o) {
    if (!dc || !o) return nullptr;
    HGDIOBJ old = nullptr;
    switch (o->kind) {
        case HGDIOBJ__::Pen:
            old = dc->pen ? dc->pen : stockObject(BLACK_PEN);
            dc->pen = o;
            break;
        case HGDIOBJ__::Brush:
            old = dc->brush ? dc->brush : stockObject(WHITE_BRUSH);
            dc->brush = o;
            break;
        case HGDIOBJ__::Font:
            old = dc->font ? dc->font : stockObject(SYSTEM_FONT);
            dc->font = o;
            // The painter gets a font at once; pens and brushes wait until a drawing call applies
            // them.
            if (dc->painter) dc->painter->setFont(dcFont(dc));
            break;
    }
    return old;
}

BOOL DeleteObject(HGDIOBJ o) {
    // Stock objects are part of a static table, so deleting one is refused. Any other object must
    // no longer be selected in a context that is still used, as the context would keep a dangling
    // pointer.
    if (!o || o->stock) return FALSE;
    delete o;
    return TRUE;
}

int GetObject(HGDIOBJ o, int size, void* out) {
    if (!o || !out || o->kind != HGDIOBJ__::Font) return 0;
    // A smaller size given by the caller cuts the copy short; the result is the number of bytes
    // written.
    int n = size < static_cast<int>(sizeof(LOGFONT)) ? size : static_cast<int>(sizeof(LOGFONT));
    std::memcpy(out, &o->lf, static_cast<size_t>(n));
    return n;
}

COLORREF GetBrushColor(HBRUSH b) { return b ? b->color : 0; }

COLORREF GetSysColor(int index) {
    static const struct {
        int index;
        QPalette::ColorRole role;
    } kRoles[] = {
        {COLOR_WINDOW, QPalette::Base},         {COLOR_WINDOWTEXT, QPalette::WindowText},
        {COLOR_HIGHLIGHT, QPalette::Highlight}, {COLOR_HIGHLIGHTTEXT, QPalette::HighlightedText},
        {COLOR_BTNFACE, QPalette::Button},      {COLOR_BTNSHADOW, QPalette::Dark},
        {COLOR_BTNTEXT, QPalette::ButtonText},  {COLOR_BTNHIGHLIGHT, QPalette::Light},
    };
    // The palette is read on each call, so a change of theme shows at once. An index outside the
    // table gives 0, black.
    for (const auto& r : kRoles) {
        if (r.index != index) continue;
        const QColor c = QGuiApplication::palette().color(QPalette::Active, r.role);
        return RGB(c.red(), c.green(), c.blue());
    }
    return 0;
}

// Qt centres the outline on its path, so the path is moved in by half a pixel. With l = 10 and r =
// 20 it runs from 10.5 to 19.5, and a one-pixel pen covers pixels 10 to 19.
BOOL Rectangle(HDC dc, int l, int t, int r, int b) {
    if (!dc || deferred(dc)) return TRUE;
    applyPen(dc);
    applyBrush(dc);
    // The outline lies inside [l, r) x [t, b).
    dc->painter->drawRect(QRectF(l + 0.5, t + 0.5, r - l - 1, b - t - 1));
    return TRUE;
}

int FrameRect(HDC dc, const RECT* rc, HBRUSH br) {
    if (!dc || !rc || !br || deferred(dc)) return 1;
    QColor c = qcolor(br->color);
    int w = rc->right - rc->left, h = rc->bottom - rc->top;
    if (w <= 0 || h <= 0) return 1;
    // The border is four strips one pixel thick, filled with the brush's colour and lying inside
    // the rectangle. Right and bottom are exclusive, hence the - 1.
    dc->painter->fillRect(rc->left, rc->top, w, 1, c);
    dc->painter->fillRect(rc->left, rc->bottom - 1, w, 1, c);
    dc->painter->fillRect(rc->left, rc->top, 1, h, c);
    dc->painter->fillRect(rc->right - 1, rc->top, 1, h, c);
    return 1;
}

int FillRect(HDC dc, const RECT* rc, HBRUSH br) {
    if (!dc || !rc || !br || deferred(dc)) return 1;
    if (!br->null)
        dc->painter->fillRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top,
                              qcolor(br->color));
    return 1;
}

DWORD MoveTo(HDC dc, int x, int y) {
    if (!dc) return 0;
    // The old position is packed into two 16-bit halves, x in the low one. The context itself
    // keeps the full values.
    DWORD old = static_cast<DWORD>(MAKELONG(dc->pos.x(), dc->pos.y()));
    dc->pos = QPoint(x, y);
    return old;
}

BOOL LineTo(HDC dc, int x, int y) {
    if (!dc) return FALSE;
    QPoint from = dc->pos, to(x, y);
    // The position moves before any early return, so the next line starts in the right place even
    // when this one is deferred or has a null pen.
    dc->pos = to;
    if (deferred(dc)) return TRUE;
    HPEN p = dc->pen ? dc->pen : stockObject(BLACK_PEN);
    if (p->null || p->style == PS_NULL || from == to) return TRUE;
    QColor c = qcolor(p->color);
    // Pixels from the start up to, not including, the end point.
    if (from.y() == to.y()) {
        // From x = 2 to 5 this gives a = 2 and b = 4, so pixels 2, 3 and 4 are filled; from 5 to 2
        // it gives 3 to 5. The start is drawn and the end left out in both directions, so joined
        // lines do not paint a pixel twice.
        int a = from.x() < to.x() ? from.x() : to.x() + 1;
        int b = from.x() < to.x() ? to.x() - 1 : from.x();
        dc->painter->fillRect(a, from.y(), b - a + 1, p->width, c);
    } else if (from.x() == to.x()) {
        // The same rule along y.
        int a = from.y() < to.y() ? from.y() : to.y() + 1;
        int b = from.y() < to.y() ? to.y() - 1 : from.y();
        dc->painter->fillRect(from.x(), a, p->width, b - a + 1, c);
    } else {
        applyPen(dc);
        dc->painter->drawLine(from, to);
    }
    return TRUE;
}

BOOL TextOut(HDC dc, int x, int y, const char* text, int n) {
    // Has to come first: a surface context has no painter, so the test for a deferred call would
    // drop its text.
    if (dc && dc->surface) return surfaceTextOut(dc, x, y, text, n);
    if (!dc || !text || n <= 0 || deferred(dc)) return TRUE;
    QFont f = dcFont(dc);
    dc->painter->setFont(f);
    QFontMetrics fm(f);
    QString s = qstr(text, n);
    // In opaque mode a box as wide as the text and as high as the font is painted first, which
    // wipes out what was there before.
    if (dc->bkMode == OPAQUE)
        dc->painter->fillRect(x, y, fm.horizontalAdvance(s), fm.height(), qcolor(dc->bk));
    dc->painter->setPen(qcolor(dc->text));
    // y is the top of the text, but Qt wants the baseline: with y = 20 and an ascent of 12 the
    // text is drawn at 32.
    dc->painter->drawText(x, y + fm.ascent(), s);
    return TRUE;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
    if (!dc || !tm) return FALSE;
    if (dc->surface) {
        surfaceTextMetrics(dc, tm);
        return TRUE;
    }
    QFont f = dcFont(dc);
    platform::textMetricsOf(QFontMetrics(f), QFontInfo(f).pixelSize(), tm);
    return TRUE;
}

DWORD GetTextExtent(HDC dc, const char* text, int n) {
    if (!dc || !text || n < 0) return 0;
    if (dc->surface) return surfaceTextExtent(dc, text, n);
    QFontMetrics fm(dcFont(dc));
    // The width is in the low word and the height in the high one. An empty text has width 0 but
    // still the font's height.
    return static_cast<DWORD>(MAKELONG(fm.horizontalAdvance(qstr(text, n)), fm.height()));
}

int SetBkMode(HDC dc, int mode) {
    if (!dc) return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}
int GetBkMode(HDC dc) { return dc ? dc->bkMode : 0; }
COLORREF SetTextColor(HDC dc, COLORREF c) {
    if (!dc) return 0;
    COLORREF old = dc->text;
    dc->text = c;
    return old;
}
COLORREF GetTextColor(HDC dc) { return dc ? dc->text : 0; }
COLORREF SetBkColor(HDC dc, COLORREF c) {
    if (!dc) return 0;
    COLORREF old = dc->bk;
    dc->bk = c;
    return old;
}
COLORREF GetBkColor(HDC dc) { return dc ? dc->bk : 0; }
int SetMapMode(HDC dc, int mode) {
    if (!dc) return 0;
    int old = dc->mapMode;
    dc->mapMode = mode;
    return old;
}
int GetMapMode(HDC dc) { return dc ? dc->mapMode : 0; }
BOOL DPtoLP(HDC dc, POINT* pts, int n) {
    if (!dc || !pts) return FALSE;
    // Only MM_TWIPS changes the points. At 96 dots per inch a pixel y of 48 becomes -720, negative
    // because logical y grows upward while pixels count down.
    if (dc->mapMode == MM_TWIPS) {
        int dpi = GetDeviceCaps(dc, LOGPIXELSY);
        for (int i = 0; i < n; ++i) {
            pts[i].x = pts[i].x * 1440 / dpi;
            pts[i].y = -pts[i].y * 1440 / dpi;
        }
    }
    return TRUE;
}
// Sizes are those of the window's widget if there is one, otherwise of the primary screen. The
// fixed numbers apply only when there is no screen, and an index not handled here gives 0. A null
// context is allowed.
int GetDeviceCaps(HDC dc, int index) {
    if (dc && dc->surface) return dc->surface->caps(index);
    QScreen* s = QGuiApplication::primaryScreen();
    QWidget* w = dc ? platform::widgetOf(dc->window) : nullptr;
    switch (index) {
        case HORZRES:
            return w ? w->width() : (s ? s->size().width() : 1024);
        case VERTRES:
            return w ? w->height() : (s ? s->size().height() : 768);
        case LOGPIXELSX:
            return s ? static_cast<int>(s->logicalDotsPerInchX()) : 96;
        case LOGPIXELSY:
            return s ? static_cast<int>(s->logicalDotsPerInchY()) : 96;
        default:
            return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Device contexts over a surface of their own (printers and recordings, print.cpp). The surface
// works in device units; here the mapping mode turns logical units into device units: MM_TWIPS
// counts twentieths of a point with y growing upward.
namespace {

// An inch has 1440 twips, so 720 twips at 300 dots per inch are 150 dots, and toLogical turns 150
// back into 720. The product is formed as a double, which large coordinates cannot overflow.
int toDevice(int v, int dpi) { return static_cast<int>(std::lround(static_cast<double>(v) * dpi / 1440.0)); }
int toLogical(int v, int dpi) { return static_cast<int>(std::lround(static_cast<double>(v) * 1440.0 / dpi)); }

// A surface that reports no resolution counts as 72 dots per inch, which also keeps toLogical from
// dividing by zero.
int dpiY(HDC dc) {
    int d = dc->surface->caps(LOGPIXELSY);
    return d > 0 ? d : 72;
}
int dpiX(HDC dc) {
    int d = dc->surface->caps(LOGPIXELSX);
    return d > 0 ? d : 72;
}

// The selected font's description; null for the device's own font.
const LOGFONT* surfaceFont(HDC dc) { return dc->font && !dc->font->stock ? &dc->font->lf : nullptr; }

// The font's height in device units; 0 lets the device choose.
int surfaceFontHeight(HDC dc) {
    const LOGFONT* lf = surfaceFont(dc);
    if (!lf) return 0;
    int h = lf->lfHeight < 0 ? -lf->lfHeight : lf->lfHeight;
    // In MM_TWIPS a font height of -240 at 300 dots per inch gives 50 device units; in other modes
    // the height is taken as it is.
    return dc->mapMode == MM_TWIPS ? toDevice(h, dpiY(dc)) : h;
}

// Converts a length, not a position, so the sign stays as it is even though y grows upward in
// MM_TWIPS.
int lengthY(HDC dc, int v) { return dc->mapMode == MM_TWIPS ? toLogical(v, dpiY(dc)) : v; }
int lengthX(HDC dc, int v) { return dc->mapMode == MM_TWIPS ? toLogical(v, dpiX(dc)) : v; }

BOOL surfaceTextOut(HDC dc, int x, int y, const char* text, int n) {
    if (!text || n <= 0) return TRUE;
    int dx = x, dy = y;
    if (dc->mapMode == MM_TWIPS) {
        dx = toDevice(x, dpiX(dc));
        // Negated because the device counts y downward: a logical y of -1440 at 300 dots per inch
        // lands 300 units below the top.
        dy = -toDevice(y, dpiY(dc));
    }
    // The surface gets the device position and also the caller's own point with its mapping mode.
    dc->surface->text(dx, dy, POINT{x, y}, dc->mapMode, surfaceFont(dc), surfaceFontHeight(dc), text, n,
                      dc->text);
    return TRUE;
}

void surfaceTextMetrics(HDC dc, TEXTMETRIC* tm) {
    // The surface answers in device units, so its figures go into a local record and are converted
    // field by field. Fields of tm not listed here keep the caller's values.
    TEXTMETRIC d{};
    dc->surface->metrics(surfaceFont(dc), surfaceFontHeight(dc), &d);
    tm->tmHeight = lengthY(dc, d.tmHeight);
    tm->tmAscent = lengthY(dc, d.tmAscent);
    tm->tmDescent = lengthY(dc, d.tmDescent);
    tm->tmInternalLeading = lengthY(dc, d.tmInternalLeading);
    tm->tmExternalLeading = lengthY(dc, d.tmExternalLeading);
    tm->tmAveCharWidth = lengthX(dc, d.tmAveCharWidth);
    tm->tmMaxCharWidth = lengthX(dc, d.tmMaxCharWidth);
}

DWORD surfaceTextExtent(HDC dc, const char* text, int n) {
    TEXTMETRIC d{};
    dc->surface->metrics(surfaceFont(dc), surfaceFontHeight(dc), &d);
    int w = dc->surface->extent(surfaceFont(dc), surfaceFontHeight(dc), text, n);
    // The height comes from the font's metrics and not from the text, as in GetTextExtent for
    // windows.
    return static_cast<DWORD>(MAKELONG(lengthX(dc, w), lengthY(dc, d.tmHeight)));
}

}  // namespace

namespace platform {

// The context takes over the surface, and freeSurfaceDC deletes both; ReleaseDC would delete the
// context alone. The background starts transparent here, unlike in a window's context.
HDC makeSurfaceDC(DeviceSurface* surface) {
    auto* dc = new HDC__;
    dc->surface = surface;
    dc->bkMode = TRANSPARENT;
    return dc;
}

DeviceSurface* surfaceOf(HDC dc) { return dc ? dc->surface : nullptr; }

// Only the font and the mapping mode go back to their defaults; colours, pen, brush and position
// stay.
void resetSurfaceDC(HDC dc) {
    if (!dc) return;
    dc->font = nullptr;
    dc->mapMode = MM_TEXT;
}

void freeSurfaceDC(HDC dc) {
    if (!dc) return;
    delete dc->surface;
    delete dc;
}

}  // namespace platform
