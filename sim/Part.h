// The PIC16F84 / PIC16F87x parts the simulated writer knows.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace zorvik::sim {

// The serial programming commands, by their 6-bit codes, as Microchip's programming
// specifications name them.
enum Command : unsigned {
    kLoadConfiguration = 0x00,
    kBulkEraseSetup1 = 0x01,  // 87x; on the 84s only a step of the code-protection removal
    kLoadDataProgram = 0x02,
    kLoadDataData = 0x03,
    kReadDataProgram = 0x04,
    kReadDataData = 0x05,
    kIncrementAddress = 0x06,
    kBulkEraseSetup2 = 0x07,  // as 0x01
    kBeginEraseProgramming = 0x08,
    kBulkEraseProgram = 0x09,  // 84s
    kBulkEraseData = 0x0B,     // 84s
    kBeginProgrammingOnly = 0x18,
};

constexpr std::uint64_t Commands(std::initializer_list<unsigned> codes) {
    std::uint64_t set = 0;
    for (unsigned c : codes) set |= std::uint64_t{1} << c;
    return set;
}

struct PartInfo {
    const char* name;           // "16F877"
    std::uint32_t programWords; // flash words; addresses beyond alias modulo this
    std::uint32_t dataBytes;    // data EEPROM
    std::uint32_t cycleUs;      // one erase-and-program cycle of a location
    std::uint32_t eraseUs;      // the chip erase and each bulk erase
    bool is87x;                 // 87x: CP1:CP0/CPD protection, bulk erases by setup 1/7;
                                // 84/84A: CP bits 13..4, bulk erase commands 9 and 0x0B
    std::uint64_t commands;     // bit n set: command code n is one its document lists
    // What 0x2006 reads: the device ID (upper 9 bits the part, low 5 bits the revision, kept 0).
    // It is fixed in the silicon; programming it does nothing.
    std::uint16_t deviceId;

    bool Knows(unsigned command) const { return command < 64 && (commands >> command & 1); }
};

// Case-insensitive lookup ("16F84A", "16f877"); nullptr when unknown.
const PartInfo* FindPart(std::string_view name);
// The default part of a fresh board.
const PartInfo& DefaultPart();

}  // namespace zorvik::sim
