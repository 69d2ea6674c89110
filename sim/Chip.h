// A PIC16F84 / PIC16F87x as the serial programming method sees it, as strict as Microchip's
// programming specifications for these parts (PIC16F84: DS30189, PIC16F84A: DS30262,
// PIC16F87X: DS39025) describe the silicon.
//
// The board feeds the chip the levels of MCLR, RB6 (clock) and RB7 (data) after every byte the
// host writes; the chip answers by driving RB7 during a read frame. Modelled: entry into
// programming mode, 6-bit commands and 16-clock frames latched on falling edges, reads driven
// from the second to the sixteenth rising edge, the address counter, the commands each part's
// document lists (any other code is clocked in and ignored), timed programming cycles and
// erases that a cut-short leaves partly done, code protection and the one sequence that lifts it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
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
    // Whether the chip drives RB7 now, and the level it drives: from the second rising clock
    // edge of a read frame to the sixteenth, which puts RB7 back to input (high impedance).
    bool DrivesData() const { return driving_; }
    bool DrivenLevel() const { return drivenHigh_; }

    bool InProgramming() const { return programming_; }
    std::uint16_t Address() const { return address_; }
    std::uint64_t Cycles() const { return cycles_; }

    // Memories as a real chip holds them (what a programmer would read with protection off).
    // Both memories' sizes are powers of two (sim/Part.cpp), so an address aliases by its low
    // bits alone.
    std::uint16_t ProgramWord(std::uint32_t address) const {
        return program_[address & (part_.programWords - 1)];
    }
    void SetProgramWord(std::uint32_t address, std::uint16_t word) {
        program_[address & (part_.programWords - 1)] = word & 0x3FFF;
    }
    // index 0..7 = chip addresses 0x2000..0x2007 (ID locations 0..3, configuration word 7).
    std::uint16_t ConfigWord(unsigned index) const { return config_[index & 7]; }
    void SetConfigWord(unsigned index, std::uint16_t word);
    std::uint8_t DataByte(std::uint32_t address) const {
        return data_[address & (part_.dataBytes - 1)];
    }
    void SetDataByte(std::uint32_t address, std::uint8_t value) {
        data_[address & (part_.dataBytes - 1)] = value;
    }
    // The whole of each memory at once, for the state file and for checks that take it all.
    std::span<const std::uint16_t> ProgramMemory() const { return program_; }
    std::span<const std::uint8_t> DataMemory() const { return data_; }
    // Bytes of an object file's image from byte address `byteAddress` on (a word's low byte at
    // twice its address): program words, the words at 0x2000..0x2007 (the device ID stays),
    // data memory at 0x2100 from the low bytes. Locations the part lacks are passed over.
    void LoadImageBytes(std::uint32_t byteAddress, const std::uint8_t* bytes, std::size_t count);
    // A fresh erased chip: program and ID words 0x3FFF, data 0xFF, configuration word 0x3FFF;
    // at once (the erase through the protocol takes its time).
    void EraseAll();
    // A programming cycle or an erase is under way (until the next line change after its end).
    bool Busy() const { return work_ != Work::None; }

    bool ProgramProtected(std::uint32_t address) const;
    // Code protection covers the program words from this one to the end (the part's size: none).
    std::uint32_t FirstProtectedWord() const;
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
    enum class Work { None, Word, Erase };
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
    void BeginErase(bool program, bool data, bool ids, bool configWord);
    void EraseAtSetupSequence();
    void CheckCycle() {
        if (work_ != Work::None) EndCycle();
    }
    void EndCycle();
    std::uint16_t* Location(Target t, std::uint32_t index);
    void Store(Target t, std::uint32_t index, std::uint16_t value);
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
    unsigned bits_ = 0;   // command and load frames: bits latched; read frames: rising edges
    unsigned shift_ = 0;  // read frames: the 14-bit word going out
    unsigned command_ = 0;

    std::uint16_t address_ = 0;
    std::uint16_t programLatch_ = 0x3FFF;
    std::uint8_t dataLatch_ = 0xFF;
    bool lastLoadData_ = false;  // the latch Begin Programming uses: data memory or program space
    int eraseStep_ = 0;          // 1: setup 1 seen; 2: then setup 2 (armed)
    bool bulkProgram_ = false;   // 84s, command 9 seen: the next Begin Programming bulk-erases
    bool bulkData_ = false;      // 84s, command 0x0B seen

    // The cycle under way. A word cycle has already stored its value and keeps the wrong one
    // a cut-short leaves; an erase has already erased and keeps, in erase order, the locations
    // it took and what they held, to put back the part a cut-short never reached.
    Work work_ = Work::None;
    std::uint64_t workStartUs_ = 0;
    std::uint64_t workEndUs_ = 0;
    Target cycleTarget_ = Target::None;
    std::uint32_t cycleIndex_ = 0;
    std::uint16_t cycleValue_ = 0;
    struct Erased {
        Target target;
        std::uint32_t index;
        std::uint16_t before;
    };
    std::vector<Erased> erased_;
    std::uint64_t cycles_ = 0;
};

}  // namespace zorvik::sim
