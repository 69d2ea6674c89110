// The three parameters in which the five console-writer builds differ. Each executable is built
// from the same sources; CMake hands its values to Main.cpp, which fills one BuildConfig.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorvik {

struct BuildConfig {
    // Program-memory words of the chip this build handles: 1024, 2048, 4096 or 8192.
    int ProgramSize = 1024;
    // The text in parentheses at the end of the banner, e.g. "F873-4KB".
    std::string_view BannerTag = "PIC16F84";
    // What every ProgramBuffer element below 8192 holds when the program is loaded.
    std::uint16_t InitialProgramValue = 0x3FFF;
};

}  // namespace zorvik
