// The forms name the fonts of their original design; the metric-compatible IPA fonts stand in.
#pragma once

namespace zorvik {

constexpr const char* kProportionalGothic = "ＭＳ Ｐゴシック";  // -> IPAPGothic
constexpr const char* kFixedGothic = "ＭＳ ゴシック";           // -> IPAGothic

// Maps the two design font names to the IPA fonts. Safe to call more than once.
void InstallFontSubstitutions();

}  // namespace zorvik
