#include "sim/Chip.h"

#include <algorithm>

namespace zorvik::sim {

namespace {

constexpr std::uint16_t kConfigBase = 0x2000;
constexpr std::uint32_t kDataBase = 0x2100;  // where data memory sits in an object file
constexpr unsigned kConfigWordIndex = 7;
constexpr unsigned kDeviceIdIndex = 6;

}  // namespace

Chip::Chip(const PartInfo& part, Clock& clock)
    : part_(part), clock_us_(clock), program_(part.programWords, 0x3FFF),
      data_(part.dataBytes, 0xFF) {
    EraseAll();
}

void Chip::EraseAll() {
    std::fill(program_.begin(), program_.end(), 0x3FFF);
    std::fill(data_.begin(), data_.end(), 0xFF);
    config_.fill(0x3FFF);
    config_[kDeviceIdIndex] = part_.deviceId;
}

void Chip::SetConfigWord(unsigned index, std::uint16_t word) {
    index &= 7;
    if (index == kDeviceIdIndex) return;  // the device ID is fixed in the silicon
    config_[index] = word & 0x3FFF;
}

bool Chip::ProgramProtected(std::uint32_t address) const {
    const std::uint16_t cfg = config_[kConfigWordIndex];
    if (!part_.is87x) return (cfg & 0x3FF0) != 0x3FF0;  // CP bits 13..4, all set = off
    // CP1:CP0 stand twice (bits 13:12 and 5:4); the stronger setting of the two counts.
    const unsigned cp = std::min((cfg >> 12) & 3u, (cfg >> 4) & 3u);
    const std::uint32_t size = part_.programWords;
    address %= size;
    switch (cp) {
        case 3: return false;
        case 2: return address >= size - 256;  // the last 256 words
        case 1: return address >= size / 2;    // the upper half
        default: return true;                  // all of it
    }
}

bool Chip::DataProtected() const {
    const std::uint16_t cfg = config_[kConfigWordIndex];
    if (!part_.is87x) return (cfg & 0x3FF0) != 0x3FF0;
    return (cfg & 0x0100) == 0;  // CPD
}

void Chip::AddStubborn(std::uint32_t address, unsigned n) {
    Stubborn s{Target::Program, 0, n, 0};
    if (address < kConfigBase) {
        s.index = address % part_.programWords;
    } else if (address < kConfigBase + 8) {
        s.target = Target::Config;
        s.index = address - kConfigBase;
    } else if (address >= kDataBase && address < kDataBase + 0x100) {
        s.target = Target::Data;
        s.index = (address - kDataBase) % part_.dataBytes;
    } else {
        return;
    }
    stubborn_.push_back(s);
}

void Chip::Protect() {
    if (part_.is87x)
        config_[kConfigWordIndex] &= static_cast<std::uint16_t>(~(0x3030 | 0x0100));
    else
        config_[kConfigWordIndex] &= static_cast<std::uint16_t>(~0x3FF0);
}

void Chip::MclrChanged(Mclr mclr, bool clockHigh, bool dataHigh) {
    const Mclr before = mclr_;
    mclr_ = mclr;
    if (!programming_) {
        // Programming mode needs MCLR to rise from held-low straight to Vpp while RB6 and RB7
        // stay low; otherwise the chip just runs (or stays in reset).
        if (mclr == Mclr::Vpp && before == Mclr::Low && !clockHigh && !clock_ && !dataHigh) {
            programming_ = true;
            address_ = 0;
            phase_ = Phase::Command;
            bits_ = shift_ = 0;
            eraseStep_ = 0;
            bulkProgram_ = bulkData_ = false;
            lastLoadData_ = false;
            programLatch_ = 0x3FFF;
            dataLatch_ = 0xFF;
        }
        return;
    }
    if (mclr != Mclr::Vpp) {
        CheckCycle();  // dropping Vpp in the middle of a cycle spoils it
        programming_ = false;
        driving_ = false;
        phase_ = Phase::Command;
        bits_ = shift_ = 0;
        if (onLeaveProgramming) onLeaveProgramming();
    }
}

void Chip::Rising() {
    CheckCycle();
    if (phase_ == Phase::ReadFrame) {
        driving_ = true;
        drivenHigh_ = (shift_ >> bits_) & 1u;
    }
}

void Chip::Falling(bool dataHigh) {
    CheckCycle();
    switch (phase_) {
        case Phase::Command:
            shift_ |= (dataHigh ? 1u : 0u) << bits_;
            if (++bits_ == 6) {
                const unsigned command = shift_;
                bits_ = shift_ = 0;
                Execute(command);
            }
            break;
        case Phase::LoadFrame:
            shift_ |= (dataHigh ? 1u : 0u) << bits_;
            if (++bits_ == 16) {
                const auto word = static_cast<std::uint16_t>((shift_ >> 1) & 0x3FFF);
                bits_ = shift_ = 0;
                phase_ = Phase::Command;
                FinishLoad(word);
            }
            break;
        case Phase::ReadFrame:
            if (++bits_ == 16) {
                bits_ = shift_ = 0;
                driving_ = false;
                phase_ = Phase::Command;
            }
            break;
    }
}

void Chip::Execute(unsigned command) {
    // The chip-erase sequence: command 1 at 0x2007, command 7, an optional Load Data, then
    // Begin Programming. Anything else in between breaks it.
    const int step = eraseStep_;
    eraseStep_ = 0;
    if (command == 1 && address_ == kConfigBase + kConfigWordIndex) eraseStep_ = 1;
    if (command == 7 && step == 1) eraseStep_ = 2;
    if (command == 2 && step == 2) eraseStep_ = 2;

    switch (command) {
        case 0x00:  // Load Configuration
            address_ = kConfigBase;
            command_ = command;
            phase_ = Phase::LoadFrame;
            break;
        case 0x02:  // Load Data for Program Memory
        case 0x03:  // Load Data for Data Memory
            command_ = command;
            phase_ = Phase::LoadFrame;
            break;
        case 0x04:  // Read Data from Program Memory
        case 0x05: {  // Read Data from Data Memory
            std::uint16_t word;
            if (command == 0x04)
                word = ReadProgramSpace();
            else
                word = DataProtected() ? 0 : data_[address_ % part_.dataBytes];
            // Start and stop bits come out high: a host that fails to drop them shows it.
            shift_ = 1u | (unsigned{word} << 1) | 0x8000u;
            bits_ = 0;
            phase_ = Phase::ReadFrame;
            break;
        }
        case 0x06:  // Increment Address
            Increment();
            break;
        case 0x08:  // Begin (Erase and) Programming
            if (step == 2) {
                // The chip erase that also removes code protection.
                ++cycles_;
                cyclePending_ = false;
                EraseAll();
            } else {
                BeginCycle(true);
            }
            break;
        case 0x18:  // Begin Programming Only (87x)
            if (part_.is87x) BeginCycle(false);
            break;
        case 0x09:  // Bulk Erase Program Memory (84/84A): done by the next Begin Programming
            if (!part_.is87x) bulkProgram_ = true;
            break;
        case 0x0B:  // Bulk Erase Data Memory (84/84A)
            if (!part_.is87x) bulkData_ = true;
            break;
        default:
            break;  // 1 and 7 only matter in the erase sequence; other codes mean nothing
    }
}

void Chip::FinishLoad(std::uint16_t word) {
    if (command_ == 0x03) {
        dataLatch_ = static_cast<std::uint8_t>(word & 0xFF);
        lastLoadData_ = true;
    } else {
        programLatch_ = word;
        lastLoadData_ = false;
    }
}

std::uint16_t Chip::ReadProgramSpace() const {
    if (address_ < kConfigBase) return ProgramProtected(address_) ? 0 : ProgramWord(address_);
    const unsigned index = address_ - kConfigBase;
    return index < 8 ? config_[index] : 0x3FFF;  // the configuration word stays readable
}

void Chip::Increment() {
    // The counter never leaves the configuration space once there; only leaving programming
    // mode brings it back to 0.
    if (address_ < kConfigBase)
        address_ = (address_ + 1) & 0x1FFF;
    else
        address_ = address_ == 0x3FFF ? kConfigBase : address_ + 1;
}

std::uint16_t* Chip::Location(Target t, std::uint32_t index) {
    switch (t) {
        case Target::Program: return &program_[index];
        case Target::Config:
            if (index == kDeviceIdIndex) return nullptr;
            return &config_[index];
        default: return nullptr;
    }
}

void Chip::BeginCycle(bool eraseFirst) {
    ++cycles_;
    cyclePending_ = false;
    if (bulkProgram_) {
        bulkProgram_ = false;
        std::fill(program_.begin(), program_.end(), 0x3FFF);
        if (address_ >= kConfigBase) {
            config_.fill(0x3FFF);
        }
        return;
    }
    if (bulkData_) {
        bulkData_ = false;
        std::fill(data_.begin(), data_.end(), 0xFF);
        return;
    }

    Target target = Target::None;
    std::uint32_t index = 0;
    if (lastLoadData_) {
        index = address_ % part_.dataBytes;
        if (!DataProtected()) target = Target::Data;
    } else if (address_ < kConfigBase) {
        index = address_ % part_.programWords;
        if (!ProgramProtected(index)) target = Target::Program;
    } else if (address_ < kConfigBase + 8u) {
        index = address_ - kConfigBase;
        if (Location(Target::Config, index)) target = Target::Config;
    }
    if (target == Target::None) return;  // refused: protected or nothing there

    const bool isData = target == Target::Data;
    const std::uint16_t old = isData ? data_[index] : *Location(target, index);
    const std::uint16_t latch = isData ? dataLatch_ : programLatch_;
    std::uint16_t value = eraseFirst ? latch : static_cast<std::uint16_t>(old & latch);
    if (target == Target::Config && index == kConfigWordIndex &&
        (ProgramProtected(0) || ProgramProtected(part_.programWords - 1) || DataProtected())) {
        // A protected chip's configuration word takes no 1s back: only the chip erase can
        // remove code protection.
        value &= old;
    }
    // What a failed cycle leaves: one bit off (bit 0, so that a spoiled configuration word
    // never turns code protection on).
    const std::uint16_t wrong = value ^ 0x0001;

    std::uint16_t stored = value;
    for (Stubborn& s : stubborn_) {
        if (s.target != target || s.index != index) continue;
        ++s.attempts;
        if (s.needed == 0 || s.attempts < s.needed) stored = wrong;
    }
    if (isData)
        data_[index] = static_cast<std::uint8_t>(stored);
    else
        *Location(target, index) = stored;

    cyclePending_ = true;
    cycleEndUs_ = clock_us_.NowUs() + part_.cycleUs;
    cycleTarget_ = target;
    cycleIndex_ = index;
    cycleValue_ = wrong;
}

void Chip::EndCycle() {
    cyclePending_ = false;
    if (clock_us_.NowUs() >= cycleEndUs_) return;
    // Driven again before the cycle ended: the location is left wrongly programmed, as on a
    // real chip clocked too fast.
    if (cycleTarget_ == Target::Data)
        data_[cycleIndex_] = static_cast<std::uint8_t>(cycleValue_);
    else if (std::uint16_t* p = Location(cycleTarget_, cycleIndex_))
        *p = cycleValue_;
}

}  // namespace zorvik::sim
