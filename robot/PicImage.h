// What a PIC16F84A holds when it leaves the writer: program words, configuration word, data EEPROM.
#pragma once

#include <array>
#include <cstdint>

namespace zorvik {
struct ProgramImage;
}

namespace zorvik::robot {

struct PicImage {
    std::array<std::uint16_t, 1024> program;   // 14-bit words, erased = 0x3FFF
    std::uint16_t config = 0x3FFF;             // configuration word (0x2007)
    std::array<std::uint8_t, 64> eeprom;       // data EEPROM, erased = 0xFF

    PicImage() {
        program.fill(0x3FFF);
        eeprom.fill(0xFF);
    }
};

// From the main program's loaded image: program words, configuration word (0x2007). The main
// program's image keeps no data EEPROM, so it comes out erased. Words are cut to 14 bits, as the
// chip's memory stores them.
PicImage ImageFromProgram(const zorvik::ProgramImage& image);

}  // namespace zorvik::robot
