// Inside the edit view: the glyphs it paints with, each found once per character and font
// (in the view's font or, for a character it lacks, in the font the desktop falls back to),
// and the glyph runs one paint gathers, by font and by selected or not.
#pragma once

#include <QFont>
#include <QPointF>
#include <QRawFont>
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

    void reset(const QFont& font);
    const Glyph& of(unsigned codePoint, const QFont& font);
    void add(int slot, bool selected, quint32 glyph, QPointF position);
    void clearRuns();
};
