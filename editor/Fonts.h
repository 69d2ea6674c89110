// The forms are designed in "ＭＳ Ｐゴシック"; the metric-compatible IPA fonts stand in for it.
#pragma once

#include <QFont>

namespace zorvik {

// Maps the design's font names to the IPA fonts (later calls change nothing).
void UseDesignFonts();
// "ＭＳ Ｐゴシック" of the given pixel height.
QFont DesignFont(int pixelSize, bool bold = false);

}  // namespace zorvik
