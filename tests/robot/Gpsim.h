// The peer for lockstep checks: gpasm to build test programs, gpsim to run them, and the same
// views of our emulator, so that a test compares like with like.
#pragma once

#include "robot/Pic16F84A.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zorvik::robot::testing {

// Assembles a whole source (absolute mode, processor line included) into Intel HEX text.
// Throws std::runtime_error with gpasm's messages when it does not assemble.
std::string Assemble(const std::string& source);
// Program words, configuration word and data EEPROM (0x2100-0x213F) of an Intel HEX text.
PicImage ImageFromHex(const std::string& hex);

// The registers both simulators can show: 0x00-0x4F of bank 0 and 0x80-0xCF of bank 1.
struct Snapshot {
    std::uint64_t cycle = 0;
    std::uint16_t pc = 0;
    std::uint8_t w = 0;
    std::array<std::uint8_t, 0x50> bank0{}, bank1{};
};
Snapshot SnapshotOf(const Pic16F84A& pic);
// Empty when equal, else one line per difference ("bank1 0x05: ours 1f gpsim 3f"). Registers
// gpsim does not model as the data sheet does are left out (see the .cpp).
std::string Diff(const Snapshot& ours, const Snapshot& gpsim);

// What the chip drives on its pins after a change: driven mask and level of each port. RA4 is
// left out: gpsim's log shows the port as read, so an open-drain latch of 1 cannot be told
// from a pin pulled low.
struct PinState {
    std::uint64_t cycle = 0;   // start of the instruction that made the change
    std::uint8_t drivenA = 0, levelA = 0, drivenB = 0, levelB = 0;
    bool operator==(const PinState&) const = default;
};
std::string Format(const PinState& p);
// Empty when both traces hold the same changes in the same order, each of ours in gpsim's
// stamped cycle or the one before; else the first difference with some context.
std::string SameTrace(const std::vector<PinState>& ours, const std::vector<PinState>& gpsim);

// One gpsim run of a HEX image on a PIC16F84 (gpsim's model of the 84A).
class Gpsim {
public:
    explicit Gpsim(std::string hex);
    // A pin ("porta3", "portb7") driven from outside: initial level, then (cycle, level) edges.
    void Drive(const std::string& pin, bool initial, std::vector<std::pair<std::uint64_t, bool>> edges);
    // Ties pins to the diode output RA2, as a wall in front of the receivers would.
    void Reflect(const std::vector<std::string>& pins);
    // Snapshots after running to each cycle in turn (gpsim's "break c").
    std::vector<Snapshot> At(const std::vector<std::uint64_t>& cycles) const;
    // Snapshots after each of `count` single steps.
    std::vector<Snapshot> Steps(int count) const;
    // Runs `cycles` cycles and returns the pin states as the port and TRIS writes left them,
    // one entry per change. The cycles come from gpsim's log, whose stamps may run one cycle
    // early: compare them with SameTrace.
    std::vector<PinState> PinTrace(std::uint64_t cycles) const;
    // Runs to the first execution of `address` (at most maxCycles) and returns the cycle count.
    std::uint64_t CyclesTo(std::uint16_t address, std::uint64_t maxCycles) const;

    // The same stimulus, for our emulator: pin levels from outside over time.
    struct Edge {
        std::uint64_t cycle;
        char port;        // 'a' or 'b'
        int bit;
        bool level;
    };
    const std::vector<Edge>& Edges() const { return edges_; }
    std::uint8_t ReflectA() const { return reflectA_; }
    std::uint8_t ReflectB() const { return reflectB_; }
    std::uint8_t DrivenA() const { return drivenA_; }
    std::uint8_t DrivenB() const { return drivenB_; }

private:
    std::string Run(const std::string& commands) const;   // gpsim's whole output
    std::vector<Edge> edges_;   // sorted by cycle; cycle 0 holds the initial levels
    std::uint8_t reflectA_ = 0, reflectB_ = 0, drivenA_ = 0, drivenB_ = 0;
    std::string hex_;
    std::string setup_;
    int nodes_ = 0;
};

// Our emulator under the stimulus described by a Gpsim: edges at their cycles, receivers tied
// to RA2. It runs gpsim's reading of the interrupt entry, T0IF and the TMR0 write hold, the
// documented points where gpsim and the data sheet's timing figures part (Pic16F84A::Timing);
// everything else is compared as the chip runs it.
class Stimulated {
public:
    Stimulated(const PicImage& image, const Gpsim& peer);
    Pic16F84A& Pic() { return pic_; }
    // Runs to `cycle` (or to the first pin change when stopOnPinChange), taking every edge due.
    void RunTo(std::uint64_t cycle, bool stopOnPinChange);

private:
    void Apply();
    Pic16F84A pic_;
    const Gpsim& peer_;
    std::size_t next_ = 0;
    std::uint8_t extA_ = 0, extB_ = 0;
};

// Runs `cycles` cycles from power-on and returns the pin states after each change, as
// Gpsim::PinTrace does.
std::vector<PinState> PinTraceOf(const PicImage& image, const Gpsim& peer, std::uint64_t cycles);

// Stops from `first` on, about `every` cycles apart, up to `end`, for gpsim's "break c": only
// where gpsim will stop between two instructions (a stop inside a two-cycle instruction can
// cost gpsim a cycle when it goes on), and not within a few cycles of a TMR0 wrap (a break
// there shifts gpsim's own T0IF by a cycle). Both are gpsim's artefacts, not the chip's.
std::vector<std::uint64_t> QuietStops(const PicImage& image, const Gpsim& peer,
                                      std::uint64_t first, std::uint64_t every, std::uint64_t end);

// Runs ours to each of gpsim's snapshots and returns the first disagreement (empty when none).
// Between [carryFrom, carryTo] (program addresses) STATUS's C and DC are not compared: there a
// program's CLRF STATUS has left them as the data sheet says (unchanged) and gpsim cleared them.
std::string Lockstep(Stimulated& ours, const std::vector<Snapshot>& theirs,
                     std::uint16_t carryFrom = 1, std::uint16_t carryTo = 0);

}  // namespace zorvik::robot::testing
