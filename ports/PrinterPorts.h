// Where the writer board can sit on the I/O bus and where its sense line shows: facts of the PC's
// hardware that the chip protocol searches, the port backends stand in for and the simulated
// board answers at. Includes nothing, so every folder may use it.
#pragma once

#include <cstdint>

namespace zorvik {

// The PC/AT printer ports' data registers, in the order the writer is searched for. The status
// register, whose bit 7 (BUSY) shows the board's data line inverted, is the next address up.
inline constexpr std::uint16_t kPortLpt1 = 0x378;
inline constexpr std::uint16_t kPortLpt2 = 0x3BC;
inline constexpr std::uint16_t kPortLpt3 = 0x278;
inline constexpr std::uint16_t kPortsPcAt[] = {kPortLpt1, kPortLpt2, kPortLpt3};
inline constexpr std::uint8_t kSensePcAt = 0x80;

constexpr std::uint16_t StatusPortOf(std::uint16_t dataPort) {
    return static_cast<std::uint16_t>(dataPort + 1);
}

// The PC-98 board: its output register, and the system port whose bit 2 shows the sense line.
inline constexpr std::uint16_t kPortPc98 = 0x40;
inline constexpr std::uint16_t kPortPc98Sense = 0x42;
inline constexpr std::uint8_t kSensePc98 = 0x04;

constexpr bool IsPcAtPort(std::uint16_t port) {
    return port == kPortLpt1 || port == kPortLpt2 || port == kPortLpt3;
}

}  // namespace zorvik
