// The window commands of the design's platform, by the numbers its forms answered: a form's
// WMSysCommand handler takes them, whether from the window system's buttons or the program.
#pragma once

namespace zorvik {

inline constexpr unsigned kScSize = 0xF000;      // the size command ...
inline constexpr unsigned kScSizeLast = 0xF008;  // ... and its border-drag variants up to here
inline constexpr unsigned kScMinimize = 0xF020;
inline constexpr unsigned kScMaximize = 0xF030;
inline constexpr unsigned kScClose = 0xF060;
inline constexpr unsigned kScRestore = 0xF120;

}  // namespace zorvik
