// The edit view's painting: the font's metrics for the model, the glyphs, and the lines of a
// Windows-1252 or a UTF-8 text with the selection and the caret.
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/cp1252.h"
#include "platform/edit_view.h"
#include "platform/edit_view_glyphs.h"
#include "platform/qt_text.h"
#include "platform/utf8.h"

namespace {

// A byte of a Windows-1252 text with no glyph of its own: drawn as a mark.
bool isMarkByte(int b) {
    if (b < 32 || b == 127) return true;
    unsigned short u = Cp1252ToUnicode(static_cast<unsigned char>(b));
    return u >= 0x80 && u < 0xA0;  // the unassigned bytes of 0x80..0x9F
}

// The width of a character of the font: in a font whose characters are all as wide (a
// fixed-width font, whatever it says of itself) that width, so that a tab stop falls on a
// character's edge; otherwise the font's average.
int cellWidth(const QFontMetrics& fm) {
    const int w = fm.horizontalAdvance(QLatin1Char('0'));
    for (char c : {' ', 'i', 'l', 'm', 'M', 'W', '.'})
        if (fm.horizontalAdvance(QLatin1Char(c)) != w) return fm.averageCharWidth();
    return w;
}

QString textOf(unsigned cp) {
    QString s;
    platform::appendCodePoint(s, cp);
    return s;
}

constexpr int kMostCanvasRects = 8;
constexpr int kPreeditUnderlineEnd = 2;  // the underline stops short of the room left for the caret  // a
                                         // region of more rectangles is painted as one

bool cellsOn = true;   // edit_view_test::glyphCells
long cellsCopied = 0;  // edit_view_test::cellsCopied

}  // namespace

namespace edit_view_test {
void glyphCells(bool on) { cellsOn = on; }
long cellsCopied() { return ::cellsCopied; }
}  // namespace edit_view_test

// ---------------------------------------------------------------------------------------------
// Glyphs

void EditView::Glyphs::reset(const QFont& font) {
    raw = QRawFont::fromFont(font);
    fonts.assign(1, raw);
    forgetCells();
    pages.clear();
    for (quint32& i : index) i = 0;
    for (int b = 0; b < 256 && raw.isValid(); ++b) {
        if (b == ' ' || b == '\t' || isMarkByte(b)) continue;
        QVector<quint32> g =
            raw.glyphIndexesForString(QString(QChar(Cp1252ToUnicode(static_cast<unsigned char>(b)))));
        if (!g.isEmpty()) index[b] = g[0];
    }
}

const EditView::Glyphs::Glyph& EditView::Glyphs::of(unsigned cp, const QFont& font) {
    if (pages.empty()) pages.resize(0x110000 / 256);
    std::unique_ptr<Glyph[]>& page = pages[(cp >> 8) % pages.size()];
    if (!page) page.reset(new Glyph[256]);
    Glyph& g = page[cp & 0xFF];
    if (g.font != -2) return g;
    g.font = -1;
    const QString s = textOf(cp);
    if (raw.isValid() && raw.supportsCharacter(static_cast<char32_t>(cp))) {
        QVector<quint32> ids = raw.glyphIndexesForString(s);
        if (!ids.isEmpty() && ids[0]) {
            g.font = 0;
            g.index = ids[0];
            g.advance = raw.advancesForGlyphIndexes(ids).value(0).x();
            return g;
        }
    }
    // The font the desktop falls back to, as the toolkit's own text layout chooses it. A lone
    // mark may be shaped after a placeholder circle: its own glyph is the last one.
    QTextLayout layout(s, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        QVector<quint32> ids = run.glyphIndexes();
        if (ids.isEmpty() || !ids.back()) continue;
        QRawFont f = run.rawFont();
        auto it = std::find(fonts.begin(), fonts.end(), f);
        g.font = static_cast<int>(it - fonts.begin());
        if (it == fonts.end()) fonts.push_back(f);
        g.index = ids.back();
        g.advance = f.advancesForGlyphIndexes(QVector<quint32>{g.index}).value(0).x();
        break;
    }
    return g;
}

void EditView::Glyphs::forgetCells() {
    for (auto& side : cells)
        for (Cell& c : side) c = Cell();
}

void EditView::Glyphs::cellsFor(const QColor& ink, const QColor& paper, QImage::Format format, int height,
                                int ascent) {
    if (ink.rgba() == cellInk && paper.rgba() == cellPaper && format == cellFormat && height == cellHeight &&
        ascent == cellAscent)
        return;
    forgetCells();
    cellInk = ink.rgba();
    cellPaper = paper.rgba();
    cellFormat = format;
    cellHeight = height;
    cellAscent = ascent;
}

// The glyph is drawn on a larger picture of the cell's background, a line's height around the
// cell: what it draws outside the cell is the cell's spill.
const QImage* EditView::Glyphs::cell(int b, bool selected, int width) {
    Cell& c = cells[selected][b];
    if (c.state > 0 && c.image.width() == width) return &c.image;
    if (c.state < 0 || width <= 0 || !index[b] || cellHeight <= 0) return nullptr;
    const int pad = cellHeight;
    QImage scratch(width + 2 * pad, cellHeight + 2 * pad, cellFormat);
    scratch.fill(QColor::fromRgba(selected ? cellInk : cellPaper));
    {
        QPainter q(&scratch);
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(QVector<quint32>{index[b]});
        run.setPositions(QVector<QPointF>{QPointF(pad, pad + cellAscent)});
        q.setPen(QColor::fromRgba(selected ? cellPaper : cellInk));
        q.drawGlyphRun(QPointF(0, 0), run);
    }
    const QRect inside(pad, pad, width, cellHeight);
    const QRgb bare = scratch.pixel(0, 0);
    c.spill.clear();
    for (int y = 0; y < scratch.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        for (int x = 0; x < scratch.width(); ++x) {
            if (row[x] == bare || inside.contains(x, y)) continue;
            if (x == 0 || y == 0 || x == scratch.width() - 1 || y == scratch.height() - 1) {
                c.state = -1;  // it may reach further still
                c.spill.clear();
                return nullptr;
            }
            c.spill.push_back({QPoint(x - pad, y - pad), row[x]});
        }
    }
    c.paper = bare;  // the background as the picture holds it
    c.image = scratch.copy(inside);
    c.state = 1;
    return &c.image;
}

bool EditView::Glyphs::putCell(int b, bool selected, int left, int y, int width) {
    if (!canvas.bits) return false;
    const QImage* image = cell(b, selected, width);
    if (!image) return false;
    const QPoint at(left + canvas.offset.x(), y + canvas.offset.y());
    const Cell& c = cells[selected][b];
    if (!c.spill.empty()) canvas.spills.emplace_back(&c, at);
    const QRect r = QRect(at, image->size()) & canvas.clip;
    if (r.isEmpty()) return true;
    ++cellsCopied;
    const std::size_t bytes = static_cast<std::size_t>(r.width()) * 4;
    const int sx = r.left() - at.x(), sy = r.top() - at.y();
    for (int row = 0; row < r.height(); ++row)
        std::memcpy(canvas.bits + (r.top() + row) * canvas.stride + r.left() * 4,
                    image->constScanLine(sy + row) + sx * 4, bytes);
    return true;
}

bool EditView::Glyphs::putSpills() {
    for (const auto& [c, at] : canvas.spills) {
        for (const Spill& s : c->spill) {
            const QPoint p = at + s.at;
            if (!canvas.clip.contains(p)) continue;
            QRgb& px = reinterpret_cast<QRgb*>(canvas.bits + p.y() * canvas.stride)[p.x()];
            if (px != c->paper) return false;
            px = s.value;
        }
    }
    canvas.spills.clear();
    return true;
}

void EditView::Glyphs::fill(const QRect& r, QRgb colour) {
    const QRect f = r.translated(canvas.offset) & canvas.clip;
    for (int y = f.top(); y <= f.bottom(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(canvas.bits + y * canvas.stride) + f.left();
        std::fill(row, row + f.width(), colour);
    }
}

void EditView::Glyphs::add(int slot, bool selected, quint32 glyph, QPointF position) {
    std::vector<QVector<quint32>>& runs = ids[selected];
    if (runs.size() <= static_cast<size_t>(slot)) {
        runs.resize(static_cast<size_t>(slot) + 1);
        at[selected].resize(static_cast<size_t>(slot) + 1);
    }
    runs[static_cast<size_t>(slot)].append(glyph);
    at[selected][static_cast<size_t>(slot)].append(position);
}

void EditView::Glyphs::clearRuns() {
    for (int k = 0; k < 2; ++k) {
        for (QVector<quint32>& r : ids[k]) r.clear();
        for (QVector<QPointF>& r : at[k]) r.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Metrics

void EditView::updateMetrics() {
    QFont f = font();
    if (hasMetrics_ && f == measured_) return;
    measured_ = f;
    hasMetrics_ = true;
    QFontMetrics fm(f);
    int ave = std::max(1, cellWidth(fm));
    // A byte's width takes its glyph from the font file: measured when the model first lays the
    // byte out (editByteWidth), not all 256 on the way to the first paint.
    int widths[256];
    glyphs_->reset(f);
    for (int b = 0; b < 256; ++b) widths[b] = b == '\t' ? 0 : isMarkByte(b) ? ave : -1;
    ascent_ = fm.ascent();
    model_->SetMetrics(widths, std::max(1, fm.lineSpacing()), ave);
    syncBars();
    update();
}

int EditView::editByteWidth(int b) {
    int w = QFontMetrics(measured_).horizontalAdvance(QChar(Cp1252ToUnicode(static_cast<unsigned char>(b))));
    return w > 0 ? w : -1;
}

int EditView::editCharWidth(unsigned cp) {
    if (Utf8Columns(cp) == 0) return 0;  // marks go over the character before them
    int w = QFontMetrics(font()).horizontalAdvance(textOf(cp));
    return w > 0 ? w : -1;
}

// ---------------------------------------------------------------------------------------------
// Painting

// One paint's drawing: straight into the picture where the view has a canvas (cells and plain
// fills), through a painter for the rest. The painter is made when first needed, as it costs
// more than copying a line of cells.
struct EditView::Paint {
    Paint(EditView& view, const QRect& clip) : view(view), clip(clip) {}
    QPainter& painter() {
        if (!p) {
            p.emplace(&view);
            p->setClipRect(clip);
            p->setFont(view.font());
        }
        return *p;
    }
    void fill(const QRect& r, const QColor& colour) {
        if (view.glyphs_->canvas.bits)
            view.glyphs_->fill(r, colour.rgba());
        else
            painter().fillRect(r, colour);
    }
    EditView& view;
    const QRect clip;
    std::optional<QPainter> p;
};

void EditView::drawMark(QPainter& p, int byte, const QRect& r, const QColor& colour) {
    p.save();
    p.setPen(QPen(colour, 1));
    p.setRenderHint(QPainter::Antialiasing, false);
    int l = r.left() + 1, rt = r.right() - 1;
    int top = r.top() + r.height() / 4, bottom = r.bottom() - r.height() / 4;
    int mx = (l + rt) / 2, my = (top + bottom) / 2;
    int head = std::max(2, (rt - l) / 3);
    if (byte == '\n') {  // down arrow
        p.drawLine(mx, top, mx, bottom);
        p.drawLine(mx - head, bottom - head, mx, bottom);
        p.drawLine(mx + head, bottom - head, mx, bottom);
    } else if (byte == '\r') {  // return hook
        p.drawLine(rt, top, rt, my + head);
        p.drawLine(l, my + head, rt, my + head);
        p.drawLine(l, my + head, l + head, my);
        p.drawLine(l, my + head, l + head, my + 2 * head);
    } else {  // any other control byte: a hollow box
        p.drawRect(QRect(QPoint(l, top), QPoint(rt, bottom)));
    }
    p.restore();
}

void EditView::paintLine(Paint& d, int line, int y, int selLo, int selHi) {
    if (model_->IsUtf8()) {
        paintUtf8Line(d, line, y, selLo, selHi);
        return;
    }
    const int lh = model_->GetLineHeight();
    const int start = model_->GetLineIndex(line);
    const int len = model_->GetLine(line, lineBuf_.data(), static_cast<int>(lineBuf_.size()));
    const int x0 = EditControl::kLeftMargin - model_->GetHorizontalOffset();
    const int right = textArea().width();
    const int baseline = y + ascent_;
    int x = 0;
    for (int i = 0; i < len; ++i) {
        int b = static_cast<unsigned char>(lineBuf_[i]);
        int w = model_->Advance(b, x);
        int left = x0 + x;
        x += w;
        if (left >= right) break;
        if (left + w <= 0) continue;
        int pos = start + i;
        bool sel = pos >= selLo && pos < selHi;
        if (b != '\t' && glyphs_->putCell(b, sel, left, y, w)) continue;
        if (sel) d.fill(QRect(left, y, w, lh), fg_);
        if (b == '\t' || b == ' ') continue;
        const QColor& colour = sel ? bg_ : fg_;
        if (isMarkByte(b)) {
            drawMark(d.painter(), b, QRect(left, y, w, lh), colour);
        } else if (glyphs_->index[b]) {
            glyphs_->add(0, sel, glyphs_->index[b], QPointF(left, baseline));
        } else {
            d.painter().setPen(colour);
            d.painter().drawText(QPointF(left, baseline),
                                 QString(QChar(Cp1252ToUnicode(static_cast<unsigned char>(b)))));
        }
    }
    // A selected line break shows as a selected cell after the line.
    int lineEnd = start + len;
    if (line + 1 < model_->GetNumLines() && lineEnd >= selLo && lineEnd < selHi)
        d.fill(QRect(x0 + x, y, model_->GetAveCharWidth(), lh), fg_);
}

// As paintLine, a character at a time: the widths are the model's, so what is drawn is where the
// caret and the mouse take it to be.
void EditView::paintUtf8Line(Paint& d, int line, int y, int selLo, int selHi) {
    const int lh = model_->GetLineHeight();
    const int start = model_->GetLineIndex(line);
    const int len = model_->GetLine(line, lineBuf_.data(), static_cast<int>(lineBuf_.size()));
    const int x0 = EditControl::kLeftMargin - model_->GetHorizontalOffset();
    const int right = textArea().width();
    const int baseline = y + ascent_;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(lineBuf_.data());
    const QFont f = font();
    int x = 0;
    int baseLeft = x0, baseWidth = 0;  // the last character with a width, which marks go over
    for (int i = 0, n = 1; i < len; i += n) {
        const int b = bytes[i];
        unsigned cp = static_cast<unsigned>(b);
        int w;
        n = 1;
        if (b < 0x80) {
            w = model_->Advance(b, x);
        } else if ((n = Utf8Decode(bytes + i, std::min(4, len - i), &cp)) > 0) {
            w = model_->CharWidth(cp);
        } else {
            n = 1;
            w = model_->GetAveCharWidth();
        }
        int left = x0 + x;
        x += w;
        if (w > 0) {
            baseLeft = left;
            baseWidth = w;
        }
        if (left >= right) break;
        if (left + w <= 0 && (w > 0 || left < 0)) continue;
        int pos = start + i;
        bool sel = pos >= selLo && pos < selHi;
        if (b < 0x80 && b != '\t' && glyphs_->putCell(b, sel, left, y, w)) continue;
        if (sel && w > 0) d.fill(QRect(left, y, w, lh), fg_);
        if (b == '\t' || b == ' ') continue;
        const QColor& colour = sel ? bg_ : fg_;
        if (b < 0x80) {
            if (isMarkByte(b))
                drawMark(d.painter(), b, QRect(left, y, w, lh), colour);
            else if (glyphs_->index[b])
                glyphs_->add(0, sel, glyphs_->index[b], QPointF(left, baseline));
            continue;
        }
        if (n == 1 && b >= 0x80) {  // a byte that is no UTF-8 character
            drawMark(d.painter(), b, QRect(left, y, w, lh), colour);
            continue;
        }
        const Glyphs::Glyph& g = glyphs_->of(cp, f);
        qreal at = left;
        // A mark with an advance of its own (as in a fixed-pitch font) is centred over the
        // character before it; one without is drawn from that character's end, as designed.
        if (w == 0 && g.advance > 0) at = baseLeft + (baseWidth - g.advance) / 2;
        if (g.font >= 0) {
            glyphs_->add(g.font, sel, g.index, QPointF(at, baseline));
        } else {
            d.painter().setPen(colour);
            d.painter().drawText(QPointF(at, baseline), textOf(cp));
        }
    }
    int lineEnd = start + len;
    if (line + 1 < model_->GetNumLines() && lineEnd >= selLo && lineEnd < selHi)
        d.fill(QRect(x0 + x, y, model_->GetAveCharWidth(), lh), fg_);
}

void EditView::paintEvent(QPaintEvent* event) {
    const QRect area = textArea();
    if (beforePaint_) {
        painting_ = true;
        recoloured_ = false;
        beforePaint_();
        painting_ = false;
        // New colours are for all of the text: what this paint leaves out is painted again.
        if (recoloured_ && !(QRegion(area) - event->region()).isEmpty()) update(area);
    }
    QRect corner(area.width(), area.height(), width() - area.width(), height() - area.height());
    if (corner.intersects(event->rect())) QPainter(this).fillRect(corner, palette().color(QPalette::Window));
    const QRegion region = event->region() & area;
    if (region.isEmpty()) return;
    // The toolkit's painter draws only inside the region, while a canvas writes anywhere in the
    // rectangle it is given: each rectangle of the region is painted on its own (many small
    // ones, as one rectangle through the painter alone), so nothing outside it is wiped.
    if (region.rectCount() <= kMostCanvasRects) {
        for (const QRect& dirty : region) paintArea(dirty, true);
    } else {
        paintArea(region.boundingRect(), false);
    }
    painted_ = true;
}

void EditView::paintArea(const QRect& dirty, bool canvas) {
    Paint d(*this, dirty);
    if (canvas) openCanvas(d, dirty);
    paintText(d, dirty);
    if (glyphs_->canvas.bits && !glyphs_->putSpills()) {
        glyphs_->canvas = Glyphs::Canvas();  // a spill over another: every glyph drawn instead
        paintText(d, dirty);
    }
    if (!preedit_.isEmpty()) paintPreedit(d, dirty);
    if (hasFocus() && caretOn_) {
        QRect c = caretRect();
        if (c.intersects(dirty)) d.fill(c, fg_);
    }
    glyphs_->canvas = Glyphs::Canvas();
}

// What the input method is composing goes over the text at the caret, underlined.
void EditView::paintPreedit(Paint& d, const QRect& dirty) {
    const QRect r = preeditRect();
    if (!r.intersects(dirty)) return;
    d.fill(r, bg_);
    QPainter& p = d.painter();
    p.setPen(fg_);
    p.drawText(QPointF(r.left(), r.top() + ascent_), preedit_);
    p.drawLine(r.left(), r.bottom(), r.right() - kPreeditUnderlineEnd, r.bottom());
}

void EditView::paintText(Paint& d, const QRect& dirty) {
    d.fill(dirty, bg_);
    const int lh = model_->GetLineHeight();
    int first, last;
    model_->GetVisibleRange(first, last);
    const int top = model_->GetFirstVisibleLine();
    int from = std::max(first, top + dirty.top() / lh);
    int to = std::min(last, top + dirty.bottom() / lh);
    int selLo, selHi;
    model_->GetSelection(selLo, selHi);
    glyphs_->clearRuns();
    for (int line = from; line <= to; ++line) paintLine(d, line, (line - top) * lh, selLo, selHi);
    for (int k = 0; k < 2; ++k) {
        for (size_t slot = 0; slot < glyphs_->ids[k].size(); ++slot) {
            if (glyphs_->ids[k][slot].isEmpty()) continue;
            QGlyphRun run;
            run.setRawFont(glyphs_->fonts[slot]);
            run.setGlyphIndexes(glyphs_->ids[k][slot]);
            run.setPositions(glyphs_->at[k][slot]);
            QPainter& p = d.painter();
            p.setPen(k ? bg_ : fg_);
            p.drawGlyphRun(QPointF(0, 0), run);
        }
    }
}

// A paint writes into the picture itself when the view is painted into an image of 32-bit
// pixels unscaled (its window's backing store, or an image it is rendered into), in opaque
// colours; not in the first paint (the view's start is not kept waiting for cells), and not
// into other pictures (a grab, a print), which take every glyph drawn. Painted by its window,
// the view is redirected into the backing store's image; rendered, it shares a painter, which
// tells where.
void EditView::openCanvas(Paint& d, const QRect& dirty) {
    Glyphs::Canvas& c = glyphs_->canvas;
    c = Glyphs::Canvas();
    if (!cellsOn || !painted_ || fg_.alpha() != 255 || bg_.alpha() != 255) return;
    QPaintDevice* device = nullptr;
    QPoint offset;
    if (!sharedPainter()) {
        QPoint shift;
        device = redirected(&shift);
        offset = -shift;
    } else {
        QPainter& p = d.painter();
        QPaintEngine* engine = p.paintEngine();
        if (!engine || engine->type() != QPaintEngine::Raster) return;
        const QTransform& t = p.deviceTransform();
        if (t.type() > QTransform::TxTranslate || t.dx() != static_cast<int>(t.dx()) ||
            t.dy() != static_cast<int>(t.dy()))
            return;
        device = engine->paintDevice();
        offset = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
    }
    if (!device || device->devType() != QInternal::Image) return;
    QImage* image = static_cast<QImage*>(device);
    if (image->devicePixelRatio() != 1.0) return;
    if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        return;
    glyphs_->cellsFor(fg_, bg_, image->format(), model_->GetLineHeight(), ascent_);
    c.offset = offset;
    c.clip = dirty.translated(c.offset) & image->rect();
    // What the paint writes goes where the toolkit's painting of the view goes: the image is
    // the one being painted, its data already the painting's own (so not detached here).
    c.bits = const_cast<uchar*>(image->constBits());
    c.stride = image->bytesPerLine();
}
