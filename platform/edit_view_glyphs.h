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
    // fraction of drawing each glyph. What a glyph draws outside its cell (a pixel of a wide
    // letter's edge) is its spill: those pixels go over the neighbours' cells afterwards, where
    // they show the cell's background; where they do not (two spills meet, a spill crosses into
    // a selection), the paint is done again drawing every glyph. A glyph with a spill further
    // than a line's height around its cell has no cell. Cells are made as bytes are met, for
    // the colours, the pixel format and the line's height they were made for.
    struct Spill {
        QPoint at;  // from the cell's top left
        QRgb value;
    };
    struct Cell {
        QImage image;
        std::vector<Spill> spill;
        QRgb paper = 0;         // the cell's background
        signed char state = 0;  // 0: not made; 1: made; -1: no cell
    };
    Cell cells[2][256];
    QRgb cellInk = 0, cellPaper = 0;
    QImage::Format cellFormat = QImage::Format_Invalid;
    int cellHeight = 0, cellAscent = 0;

    // The picture a paint writes into; bits is null when it draws through a painter only.
    struct Canvas {
        uchar* bits = nullptr;
        qsizetype stride = 0;
        QPoint offset;                                       // of the view's origin in the picture
        QRect clip;                                          // in the picture: the part this paint repaints
        std::vector<std::pair<const Cell*, QPoint>> spills;  // cells put with a spill, and where
    } canvas;

    void reset(const QFont& font);
    const Glyph& of(unsigned codePoint, const QFont& font);
    void add(int slot, bool selected, quint32 glyph, QPointF position);
    void clearRuns();
    // Copies byte's cell to (left, y) of the view, within the canvas's clip; false when the
    // byte has no cell (it is then drawn as a glyph).
    bool putCell(int byte, bool selected, int left, int y, int width);
    // Puts the spills of the cells put so far; false when one cannot be put as drawing the
    // glyphs would have it.
    bool putSpills();
    // Fills r (of the view) within the canvas's clip.
    void fill(const QRect& r, QRgb colour);
    // The cells are for these; those made for others are forgotten.
    void cellsFor(const QColor& ink, const QColor& paper, QImage::Format format, int height, int ascent);
    void forgetCells();

private:
    const QImage* cell(int byte, bool selected, int width);
};
