/*
 * Each step derives one bar from widths left by earlier steps, so a pass starts reset and takes
 * words in ascending order.
 */
#include "image/Gauge.h"

namespace zorvik {

void ResetGauge(GaugeBars& bars) { bars = GaugeBars{}; }

GaugeKind GaugeStepBars(GaugeBars& bars, const ProgramImage& image, int j) {
    const int v = GaugeEdge(j);
    if (image.ImageWords[static_cast<std::size_t>(j)] == 0x3FFF) {
        // Free words start where SYS and MAK end together.
        bars.Free.Left = bars.Sys.Width + bars.Mak.Width;
        bars.Free.Width = v - bars.Free.Left;
        return GaugeKind::Free;
    }
    if (j < image.SystemEnd) {
        bars.Sys.Width = v;
        bars.Sys.Left = 1;
        return GaugeKind::Sys;
    }
    // With SystemEnd 512, word 503 leaves Sys.Width 98; word 512 (edge 100) then gives Left 98,
    // Width 2.
    bars.Mak.Left = bars.Sys.Width;
    bars.Mak.Width = v - bars.Mak.Left;
    return GaugeKind::Mak;
}

}  // namespace zorvik
