// A font's metrics as a TEXTMETRIC, for the window device contexts and the printer module alike.
#pragma once

#include <QFontMetrics>

#include "platform/wintypes.h"

namespace platform {

// pixelSize: the font's em in pixels (what is above it in the height is its internal leading).
inline void textMetricsOf(const QFontMetrics& fm, int pixelSize, TEXTMETRIC* tm) {
    tm->tmHeight = fm.height();
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    const int internal = fm.height() - pixelSize;
    tm->tmInternalLeading = internal > 0 ? internal : 0;
    tm->tmExternalLeading = fm.leading() > 0 ? fm.leading() : 0;
    tm->tmAveCharWidth = fm.averageCharWidth();
    tm->tmMaxCharWidth = fm.maxWidth();
}

}  // namespace platform
