// The memory gauge: three bars in a 200-pixel panel showing how the chip's 1024 program words are
// used, by the system code (SYS), by the child's program (MAK) or not at all (FREE). The bars are
// drawn by the window; this is only their arithmetic.
#pragma once

#include <cstdint>

#include "image/ProgramImage.h"

namespace zorvik {

struct GaugeBar {
    int Left = 0;
    int Width = 0;
};

struct GaugeBars {
    GaugeBar Sys;   // level1
    GaugeBar Mak;   // Level2
    GaugeBar Free;  // Level3
};

enum class GaugeKind { Sys, Mak, Free };

// All bars at Left 0, Width 0.
void ResetGauge(GaugeBars& bars);

// Only the words with bit 3 clear are looked at (0-7, 16-23, ...), so a full pass updates at most
// 512 times.
constexpr bool GaugeVisits(int j) { return (j & 8) == 0; }

// The right edge for word j: (j * 200) div 1023, 0..198 over the visited words.
constexpr int GaugeEdge(int j) { return (j * 200) / 1023; }

// One step for word j (0-1023): moves the bar of that word's kind and returns which one moved.
GaugeKind GaugeStepBars(GaugeBars& bars, const ProgramImage& image, int j);

}  // namespace zorvik
