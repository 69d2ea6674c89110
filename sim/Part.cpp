#include "sim/Part.h"

#include <cctype>

namespace zorvik::sim {

namespace {

// From Microchip's data sheets and programming specifications:
//   PIC16F84 EEPROM Memory Programming Specification (DS30189),
//   PIC16F8X EEPROM Memory Programming Specification, for the 16F84A (DS30262),
//   PIC16F87X EEPROM Memory Programming Specification (DS39025).
//
// Commands: each document's command table. The 84s' tables have no 1 and 7; both documents
// name them only as steps of the procedure that disables code protection (at 0x2007), so they
// are listed here and mean nothing elsewhere. The 16F84 has no Begin Programming Only (0x18);
// the 87x have no Bulk Erase commands 9 and 0x0B, and erase by Bulk Erase Setup 1 and 2.
//
// Times: the 84's erase/program cycle 10 ms, the others' 8 ms. Erases: the 84s' documents wait
// 10 ms for a bulk erase and for the code-protection removal, the 87x's 8 ms.
//
// Device IDs at 0x2006 (revision bits 0). The 16F84's document has no device ID: it shows
// 2004h-2006h as reserved and says nothing of what they read. The strict reading: an
// unprogrammable location that reads like erased memory, 0x3FFF, which is also what a
// programmer looking for an ID takes for "none there".
constexpr std::uint64_t k84Commands =
    Commands({kLoadConfiguration, kLoadDataProgram, kLoadDataData, kReadDataProgram,
              kReadDataData, kIncrementAddress, kBeginEraseProgramming, kBulkEraseProgram,
              kBulkEraseData, kBulkEraseSetup1, kBulkEraseSetup2});
constexpr std::uint64_t k84ACommands = k84Commands | Commands({kBeginProgrammingOnly});
constexpr std::uint64_t k87xCommands =
    Commands({kLoadConfiguration, kLoadDataProgram, kLoadDataData, kReadDataProgram,
              kReadDataData, kIncrementAddress, kBeginEraseProgramming, kBeginProgrammingOnly,
              kBulkEraseSetup1, kBulkEraseSetup2});

constexpr PartInfo kParts[] = {
    {"16F84", 1024, 64, 10000, 10000, false, k84Commands, 0x3FFF},
    {"16F84A", 1024, 64, 8000, 10000, false, k84ACommands, 0x0560},
    {"16F870", 2048, 64, 8000, 8000, true, k87xCommands, 0x0D00},
    {"16F871", 2048, 64, 8000, 8000, true, k87xCommands, 0x0D20},
    {"16F872", 2048, 64, 8000, 8000, true, k87xCommands, 0x08E0},
    {"16F873", 4096, 128, 8000, 8000, true, k87xCommands, 0x0960},
    {"16F874", 4096, 128, 8000, 8000, true, k87xCommands, 0x0920},
    {"16F876", 8192, 256, 8000, 8000, true, k87xCommands, 0x09E0},
    {"16F877", 8192, 256, 8000, 8000, true, k87xCommands, 0x09A0},
};

constexpr bool PowerOfTwo(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }
// The chip aliases addresses by masking them (sim/Chip.h).
static_assert([] {
    for (const PartInfo& p : kParts)
        if (!PowerOfTwo(p.programWords) || !PowerOfTwo(p.dataBytes)) return false;
    return true;
}());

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
