// Inside the edit view: the glyphs it paints with, each found once per character and font
// (in the view's font or, for a character it lacks, in the font the desktop falls back to),
// the glyph runs one paint gathers, by font and by selected or not, and the byte cells it
// copies straight into the picture.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QVector>
#include <memory>
#include <vector>

#include "platform/edit_view.h"

struct EditView::Glyphs {
    struct Glyph {
        int font = -2;  // slot in fonts; -1: no font has it (drawn as text); -2: not looked up
        quint32 index = 0;
        qreal advance = 0;  // in its font: a mark drawn over the cell before it is centred by it
    };

    QRawFont raw;                 // the view's font; also fonts[0]
    quint32 index[256] = {};      // the glyph in raw of each byte of a Windows-1252 text, 0 for none
    std::vector<QRawFont> fonts;  // raw, then every fallback font met
    std::vector<std::unique_ptr<Glyph[]>> pages;  // the glyph of each UTF-8 character met, 256 a page
    std::vector<QVector<quint32>> ids[2];         // one paint's runs: [selected][font slot]
    std::vector<QVector<QPointF>> at[2];

    // A byte's cell: its glyph drawn by the toolkit on the cell's background, as wide as the
    // byte's advance and as high as a line, unselected and selected. A paint into a picture of
    // plain pixels (no scaling, 32 bits a pixel) copies cells into it row by row, which costs a
    // fraction of drawing each glyph. A glyph that reaches out of its cell has none: it is
    // drawn as a glyph over its neighbours, as without cells. Cells are made as bytes are met,
    // for the colours, the pixel format and the line's height they were made for.
    struct Cell {
        QImage image;
        signed char state = 0;  // 0: not made; 1: made; -1: the glyph leaves its cell
    };
    Cell cells[2][256];
    QRgb cellInk = 0, cellPaper = 0;
    QImage::Format cellFormat = QImage::Format_Invalid;
    int cellHeight = 0, cellAscent = 0;

    // The picture a paint writes cells into; bits is null when it draws every glyph.
    struct Canvas {
        uchar* bits = nullptr;
        qsizetype stride = 0;
        QPoint offset;  // of the view's origin in the picture
        QRect clip;     // in the picture: the part this paint repaints
    } canvas;

    void reset(const QFont& font);
    const Glyph& of(unsigned codePoint, const QFont& font);
    void add(int slot, bool selected, quint32 glyph, QPointF position);
    void clearRuns();
    // Copies byte's cell to (left, y) of the view, within the canvas's clip; false when the
    // byte has no cell (it is then drawn as a glyph).
    bool putCell(int byte, bool selected, int left, int y, int width);
    // The cells are for these; those made for others are forgotten.
    void cellsFor(const QColor& ink, const QColor& paper, QImage::Format format, int height, int ascent);
    void forgetCells();

private:
    const QImage* cell(int byte, bool selected, int width);
};
