// A PIC16F84 / PIC16F87x as the serial programming method sees it.
//
// The board feeds the chip the levels of MCLR, RB6 (clock) and RB7 (data) after every byte the
// host writes; the chip answers by driving RB7 during a read frame. Everything the published
// programming specifications define for these parts is modelled: entry into programming mode,
// 6-bit commands and 16-clock frames latched on falling edges, reads driven from rising edges,
// the address counter, timed programming cycles, code protection and the erase sequences.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "sim/Clock.h"
#include "sim/Part.h"

namespace zorvik::sim {

enum class Mclr { Low, Vdd, Vpp };

class Chip {
public:
    Chip(const PartInfo& part, Clock& clock);

    const PartInfo& Part() const { return part_; }

    // The lines after a host write. dataHigh is the level on RB7 as the board sees it.
    void Pins(Mclr mclr, bool clockHigh, bool dataHigh) {
        if (mclr != mclr_) MclrChanged(mclr, clockHigh, dataHigh);
        if (clockHigh != clock_) {
            clock_ = clockHigh;
            if (programming_) {
                if (clockHigh)
                    Rising();
                else
                    Falling(dataHigh);
            }
        }
    }
    // Whether the chip drives RB7 now, and the level it drives.
    bool DrivesData() const { return driving_; }
    bool DrivenLevel() const { return drivenHigh_; }

    bool InProgramming() const { return programming_; }
    std::uint16_t Address() const { return address_; }
    std::uint64_t Cycles() const { return cycles_; }

    // Memories as a real chip holds them (what a programmer would read with protection off).
    std::uint16_t ProgramWord(std::uint32_t address) const {
        return program_[address % part_.programWords];
    }
    void SetProgramWord(std::uint32_t address, std::uint16_t word) {
        program_[address % part_.programWords] = word & 0x3FFF;
    }
    // index 0..7 = chip addresses 0x2000..0x2007 (ID locations 0..3, configuration word 7).
    std::uint16_t ConfigWord(unsigned index) const { return config_[index & 7]; }
    void SetConfigWord(unsigned index, std::uint16_t word);
    std::uint8_t DataByte(std::uint32_t address) const { return data_[address % part_.dataBytes]; }
    void SetDataByte(std::uint32_t address, std::uint8_t value) {
        data_[address % part_.dataBytes] = value;
    }
    // A fresh erased chip: program and ID words 0x3FFF, data 0xFF, configuration word 0x3FFF.
    void EraseAll();

    bool ProgramProtected(std::uint32_t address) const;
    bool DataProtected() const;

    // Fault switches.
    // The location at chip address `address` (program word, 0x2000..0x2007, or 0x2100 + data
    // address) comes out wrong from its first n - 1 programming cycles and right from the n-th;
    // n == 0: never right.
    void AddStubborn(std::uint32_t address, unsigned n);
    // Code protection on: every CP bit of the configuration word cleared.
    void Protect();

    // Called whenever the chip leaves programming mode (the board saves its state file then).
    std::function<void()> onLeaveProgramming;

private:
    enum class Phase { Command, LoadFrame, ReadFrame };
    enum class Target { None, Program, Config, Data };
    struct Stubborn {
        Target target;
        std::uint32_t index;
        unsigned needed;
        unsigned attempts;
    };

    void MclrChanged(Mclr mclr, bool clockHigh, bool dataHigh);
    void Rising();
    void Falling(bool dataHigh);
    void Execute(unsigned command);
    void FinishLoad(std::uint16_t word);
    std::uint16_t ReadProgramSpace() const;
    void BeginCycle(bool eraseFirst);
    void CheckCycle() {
        if (cyclePending_) EndCycle();
    }
    void EndCycle();
    std::uint16_t* Location(Target t, std::uint32_t index);
    void Increment();

    const PartInfo& part_;
    Clock& clock_us_;

    std::vector<std::uint16_t> program_;
    std::array<std::uint16_t, 8> config_{};
    std::vector<std::uint8_t> data_;
    std::vector<Stubborn> stubborn_;

    Mclr mclr_ = Mclr::Vdd;
    bool clock_ = false;
    bool programming_ = false;
    bool driving_ = false;
    bool drivenHigh_ = true;

    Phase phase_ = Phase::Command;
    unsigned bits_ = 0;
    unsigned shift_ = 0;
    unsigned command_ = 0;

    std::uint16_t address_ = 0;
    std::uint16_t programLatch_ = 0x3FFF;
    std::uint8_t dataLatch_ = 0xFF;
    bool lastLoadData_ = false;  // the latch Begin Programming uses: data memory or program space
    int eraseStep_ = 0;          // 1: command 1 at 0x2007 seen; 2: then command 7 (armed)
    bool bulkProgram_ = false;   // command 9 seen: the next Begin Programming bulk-erases
    bool bulkData_ = false;      // command 0x0B seen

    bool cyclePending_ = false;
    std::uint64_t cycleEndUs_ = 0;
    Target cycleTarget_ = Target::None;
    std::uint32_t cycleIndex_ = 0;
    std::uint16_t cycleValue_ = 0;
    std::uint64_t cycles_ = 0;
};

}  // namespace zorvik::sim
