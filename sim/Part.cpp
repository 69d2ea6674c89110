#include "sim/Part.h"

#include <cctype>

namespace zorvik::sim {

namespace {

// Sizes and cycle times from Microchip's data sheets and programming specifications; device IDs
// from the PIC16F84A (DS39589) and PIC16F87X (DS39025) EEPROM/Flash memory programming
// specifications. The old PIC16F84's (DS30189) has no device ID: it shows 2004h-2006h as
// reserved and says nothing of what they read. We take the strict reading: an unprogrammable
// location that reads like erased memory, 0x3FFF, which is also what a programmer looking for
// an ID sees as "none there".
constexpr PartInfo kParts[] = {
    {"16F84", 1024, 64, 10000, false, 0x3FFF},
    {"16F84A", 1024, 64, 8000, false, 0x0560},
    {"16F870", 2048, 64, 8000, true, 0x0D00},
    {"16F871", 2048, 64, 8000, true, 0x0D20},
    {"16F872", 2048, 64, 8000, true, 0x08E0},
    {"16F873", 4096, 128, 8000, true, 0x0960},
    {"16F874", 4096, 128, 8000, true, 0x0920},
    {"16F876", 8192, 256, 8000, true, 0x09E0},
    {"16F877", 8192, 256, 8000, true, 0x09A0},
};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

const PartInfo* FindPart(std::string_view name) {
    for (const PartInfo& p : kParts) {
        if (SameIgnoringCase(name, p.name)) return &p;
    }
    return nullptr;
}

const PartInfo& DefaultPart() { return kParts[1]; }

}  // namespace zorvik::sim
