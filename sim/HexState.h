// The chip's memories as an INHX8M file: program words at byte address 2 × word address, the
// eight words at 0x2000..0x2007 at 0x4000, data memory at 0x4200 (one byte per word, high byte
// 0). Every location of the part is written, erased ones included.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sim/Chip.h"

namespace zorvik::sim {

std::string ChipToHex(const Chip& chip);
// The same into a buffer of HexCapacity(part) characters; the length written. Allocates
// nothing, so that it can run in a signal handler.
std::size_t HexCapacity(const PartInfo& part);
std::size_t WriteChipHex(const Chip& chip, char* buffer);
// Loads what the text holds over the chip's current contents; locations the part lacks are
// ignored. False with a one-line `error` on a malformed record.
bool ChipFromHex(Chip& chip, std::string_view text, std::string& error);

}  // namespace zorvik::sim
