// The PIC16F84 / PIC16F87x parts the simulated writer knows.
#pragma once

#include <cstdint>
#include <string_view>

namespace zorvik::sim {

struct PartInfo {
    const char* name;           // "16F877"
    std::uint32_t programWords; // flash words; addresses beyond alias modulo this
    std::uint32_t dataBytes;    // data EEPROM
    std::uint32_t cycleUs;      // one erase-and-program cycle
    bool is87x;                 // 87x: CP1:CP0/CPD protection, command 0x18, device ID at 0x2006;
                                // 84/84A: CP bits 13..4, bulk erase commands 9 and 0x0B
    // What 0x2006 reads: the device ID (upper 9 bits the part, low 5 bits the revision, kept 0).
    // It is fixed in the silicon; programming it does nothing.
    std::uint16_t deviceId;
};

// Case-insensitive lookup ("16F84A", "16f877"); nullptr when unknown.
const PartInfo* FindPart(std::string_view name);
// The default part of a fresh board.
const PartInfo& DefaultPart();

}  // namespace zorvik::sim
