#include "sim/Chip.h"

#include <algorithm>

namespace zorvik::sim {

namespace {

constexpr std::uint16_t kConfigBase = 0x2000;
constexpr std::uint32_t kDataBase = 0x2100;  // where data memory sits in an object file
constexpr unsigned kIdLocations = 4;         // 0x2000..0x2003
constexpr unsigned kDeviceIdIndex = 6;
constexpr unsigned kConfigWordIndex = 7;
constexpr std::uint16_t kConfigWordAddress = kConfigBase + kConfigWordIndex;
// Rising edges of a read frame: the chip drives RB7 from the second (data bit 0) to the
// fifteenth (bit 13) and lets it go at the sixteenth. The start and stop bits are not driven:
// the pull-up shows them high.
constexpr unsigned kFirstDrivenEdge = 2;
constexpr unsigned kReleaseEdge = 16;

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

void Chip::LoadImageBytes(std::uint32_t byteAddress, const std::uint8_t* bytes,
                          std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t b = byteAddress + static_cast<std::uint32_t>(i);
        const std::uint32_t w = b / 2;
        const unsigned v = bytes[i];
        auto merge = [&](std::uint16_t old) {
            return static_cast<std::uint16_t>((b & 1) ? (old & 0x00FF) | (v << 8) : (old & 0xFF00) | v);
        };
        if (w < kConfigBase) {
            if (w < part_.programWords) program_[w] = merge(program_[w]) & 0x3FFF;
        } else if (w < kConfigBase + 8u) {
            SetConfigWord(w - kConfigBase, merge(config_[w - kConfigBase]));
        } else if (w >= kDataBase && w < kDataBase + part_.dataBytes) {
            if ((b & 1) == 0) data_[w - kDataBase] = static_cast<std::uint8_t>(v);
        }
    }
}

void Chip::SetConfigWord(unsigned index, std::uint16_t word) {
    index &= 7;
    if (index == kDeviceIdIndex) return;  // the device ID is fixed in the silicon
    config_[index] = word & 0x3FFF;
}

std::uint32_t Chip::FirstProtectedWord() const {
    const std::uint16_t cfg = config_[kConfigWordIndex];
    const std::uint32_t size = part_.programWords;
    if (!part_.is87x) return (cfg & 0x3FF0) != 0x3FF0 ? 0 : size;  // CP bits 13..4, all set = off
    // CP1:CP0 stand twice (bits 13:12 and 5:4); the stronger setting of the two counts.
    const unsigned cp = std::min((cfg >> 12) & 3u, (cfg >> 4) & 3u);
    switch (cp) {
        case 3: return size;
        case 2: return size - 256;  // the last 256 words
        case 1: return size / 2;    // the upper half
        default: return 0;          // all of it
    }
}

bool Chip::ProgramProtected(std::uint32_t address) const {
    return address % part_.programWords >= FirstProtectedWord();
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
        CheckCycle();  // dropping Vpp in the middle of a cycle or an erase cuts it short
        programming_ = false;
        driving_ = false;
        phase_ = Phase::Command;
        bits_ = shift_ = 0;
        if (onLeaveProgramming) onLeaveProgramming();
    }
}

void Chip::Rising() {
    CheckCycle();
    if (phase_ != Phase::ReadFrame) return;
    ++bits_;
    if (bits_ >= kFirstDrivenEdge && bits_ < kReleaseEdge) {
        driving_ = true;
        drivenHigh_ = (shift_ >> (bits_ - kFirstDrivenEdge)) & 1u;
    } else {
        driving_ = false;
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
            if (bits_ >= kReleaseEdge) {  // the sixteenth clock ends the frame
                bits_ = shift_ = 0;
                driving_ = false;
                phase_ = Phase::Command;
            }
            break;
    }
}

void Chip::Execute(unsigned command) {
    if (!part_.Knows(command)) return;  // not in the part's document: clocked in, ignored

    // The setup 1 / setup 2 sequence: 1, 7, an optional Load Data, then Begin Programming.
    // Any other command in between breaks it; codes the part ignores do not count.
    const int step = eraseStep_;
    eraseStep_ = 0;

    switch (command) {
        case kLoadConfiguration:
            address_ = kConfigBase;
            command_ = command;
            phase_ = Phase::LoadFrame;
            break;
        case kLoadDataProgram:
        case kLoadDataData:
            if (step == 2) eraseStep_ = 2;
            command_ = command;
            phase_ = Phase::LoadFrame;
            break;
        case kReadDataProgram:
        case kReadDataData:
            shift_ = command == kReadDataProgram
                         ? ReadProgramSpace()
                         : (DataProtected() ? 0u : data_[address_ % part_.dataBytes]);
            bits_ = 0;
            phase_ = Phase::ReadFrame;
            break;
        case kIncrementAddress:
            Increment();
            break;
        case kBulkEraseSetup1:
            // The 84s' documents use 1 and 7 only at the configuration word.
            if (part_.is87x || address_ == kConfigWordAddress) eraseStep_ = 1;
            break;
        case kBulkEraseSetup2:
            if (step == 1) eraseStep_ = 2;
            break;
        case kBeginEraseProgramming: {
            // The 84s' Bulk Erase commands are done by the next Begin Programming, whatever it
            // then does.
            const bool bulkProgram = bulkProgram_, bulkData = bulkData_;
            bulkProgram_ = bulkData_ = false;
            if (step == 2) {
                EraseAtSetupSequence();
            } else if (bulkProgram || bulkData) {
                // With the counter in the configuration memory the ID locations go too; the
                // configuration word (and with it code protection) only by the sequence above.
                BeginErase(bulkProgram, bulkData, bulkProgram && address_ >= kConfigBase, false);
            } else {
                BeginCycle(true);
            }
            break;
        }
        case kBeginProgrammingOnly:
            BeginCycle(false);
            break;
        case kBulkEraseProgram:
            bulkProgram_ = true;
            break;
        case kBulkEraseData:
            bulkData_ = true;
            break;
        default:
            break;
    }
}

void Chip::EraseAtSetupSequence() {
    if (address_ == kConfigWordAddress) {
        // The chip erase, the only way the documents give to remove code protection: program
        // and data memory, the ID locations and last the configuration word.
        BeginErase(true, true, true, true);
    } else if (part_.is87x && address_ < kConfigBase) {
        // The 87x's bulk erase of the memory the last Load Data was for; protection stays.
        BeginErase(!lastLoadData_, lastLoadData_, false, false);
    }
    // Elsewhere in the configuration memory the documents name no erase: nothing happens.
}

void Chip::FinishLoad(std::uint16_t word) {
    if (command_ == kLoadDataData) {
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

void Chip::Store(Target t, std::uint32_t index, std::uint16_t value) {
    if (t == Target::Data)
        data_[index] = static_cast<std::uint8_t>(value);  // an erased byte is 0xFF of 0x3FFF
    else if (std::uint16_t* p = Location(t, index))
        *p = value;
}

void Chip::BeginCycle(bool eraseFirst) {
    ++cycles_;
    work_ = Work::None;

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
    Store(target, index, stored);

    work_ = Work::Word;
    workStartUs_ = clock_us_.NowUs();
    workEndUs_ = workStartUs_ + part_.cycleUs;
    cycleTarget_ = target;
    cycleIndex_ = index;
    cycleValue_ = wrong;
}

void Chip::BeginErase(bool program, bool data, bool ids, bool configWord) {
    ++cycles_;
    erased_.clear();
    // A bulk erase takes only what a programming cycle could write: protected locations stay.
    // The chip erase (configWord) takes everything, protection included.
    erased_.reserve(part_.programWords + part_.dataBytes + 8);
    if (program) {
        const std::uint32_t end = configWord ? part_.programWords : FirstProtectedWord();
        for (std::uint32_t a = 0; a < end; ++a) erased_.push_back({Target::Program, a, program_[a]});
    }
    if (data && (configWord || !DataProtected())) {
        for (std::uint32_t a = 0; a < part_.dataBytes; ++a)
            erased_.push_back({Target::Data, a, data_[a]});
    }
    if (ids) {
        for (std::uint32_t i = 0; i < kIdLocations; ++i)
            erased_.push_back({Target::Config, i, config_[i]});
    }
    if (configWord) {
        // The reserved words too; never the device ID.
        for (std::uint32_t i = kIdLocations; i < kConfigWordIndex; ++i)
            if (i != kDeviceIdIndex) erased_.push_back({Target::Config, i, config_[i]});
        erased_.push_back({Target::Config, kConfigWordIndex, config_[kConfigWordIndex]});
    }
    for (const Erased& e : erased_) Store(e.target, e.index, 0x3FFF);
    work_ = Work::Erase;
    workStartUs_ = clock_us_.NowUs();
    workEndUs_ = workStartUs_ + part_.eraseUs;
}

void Chip::EndCycle() {
    const Work work = work_;
    work_ = Work::None;
    const std::uint64_t now = clock_us_.NowUs();
    if (now >= workEndUs_) return;
    if (work == Work::Word) {
        // Driven again before the cycle ended: the location is left wrongly programmed, as on
        // a real chip clocked too fast.
        Store(cycleTarget_, cycleIndex_, cycleValue_);
        return;
    }
    // An erase cut short has reached the locations in proportion to the time it had, in its
    // order (program memory first, the configuration word last, so protection is lifted only
    // by an erase that ran to its end); the rest hold what they held.
    const std::uint64_t total = workEndUs_ - workStartUs_;
    const std::uint64_t done = erased_.size() * (now - workStartUs_) / total;
    for (std::size_t k = static_cast<std::size_t>(done); k < erased_.size(); ++k)
        Store(erased_[k].target, erased_[k].index, erased_[k].before);
}

}  // namespace zorvik::sim
