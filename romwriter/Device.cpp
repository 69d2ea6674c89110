#include "romwriter/Device.h"

#include <algorithm>

#include "programmer/Protocol.h"

namespace zorvik {

namespace {

constexpr const char* kLostText = "\nERR6> Please check a writer.(Lost)\n";
constexpr const char* kNoAnswerText = "\nERR6> Please check a writer.(No answer)\n";
constexpr const char* kProtectedText = "\nERR7> Check a device.(Code protected: erase it with pi)\n";

// The console writer's mode switches, for the steps that take ChipModes.
class DeviceModes final : public ChipModes {
public:
    explicit DeviceModes(Device& d) : d_(d) {}
    void ProgramMode() override { EnterProgramMode(d_); }
    void RunMode() override { EnterRunMode(d_); }

private:
    Device& d_;
};

// Both chip modes are entered from a released chip: run mode first, a pause for the supply to
// settle, then programming mode and the pause the chip needs before the first command.
void ModeCycle(Device& d, unsigned runWait, unsigned programWait) {
    DeviceModes modes(d);
    zorvik::ModeCycle(d.link, modes, runWait, programWait);
}

void Progress(Device& d, int m) {
    std::fputc(kProgressChars[std::clamp(m, 1, 13) - 1], d.out);
    // A progress line is only worth something while the work goes on.
    std::fflush(d.out);
}

// A part whose program memory is smaller than the build's: the words above its size would wrap
// onto its real ones and wipe the program while verifying "right". Says so; nullptr when the
// part may be written (no device ID, a part of no known size, or one large enough).
const DeviceKind* TooSmall(Device& d, int deviceId) {
    const DeviceIdentity identity = IdentifyDevice(deviceId);
    if (!identity.kind || identity.kind->programWords >= d.ProgramSize) return nullptr;
    std::fprintf(d.out, "\nERR5> Check a device.(%s has %d words, not %d)\n", identity.kind->name,
                 identity.kind->programWords, d.ProgramSize);
    return identity.kind;
}

}  // namespace

bool ReportLost(Device& d) {
    if (!d.link.Lost()) return false;
    std::fputs(kLostText, d.out);
    return true;
}

bool ReportGone(Device& d) {
    if (WriterAnswers(d.link)) return false;
    std::fputs(d.link.Lost() ? kLostText : kNoAnswerText, d.out);
    return true;
}

std::uint16_t FindWriter(Device& d) {
    WriterLink& link = d.link;
    switch (link.PortBase) {
    case kPortLpt1:
    case kPortLpt2:
    case kPortLpt3:
        link.MachineKind = 0;
        return link.PortBase;
    case kPortPc98:
        link.MachineKind = 1;
        return kPortPc98;
    default:
        break;
    }
    link.PortBase = kNoPort;
    if ((link.io.ModelByte() & 0xF0) == 0xF0) {
        link.MachineKind = 0;
        for (std::uint16_t candidate : kPortsPcAt) {
            link.PortBase = candidate;
            if (link.ProbeWriter()) return candidate;
        }
        link.PortBase = kNoPort;
        return kNoPort;
    }
    // The PC-98 board has no handshake worth trusting; its port is taken as it is.
    link.MachineKind = 1;
    link.PortBase = kPortPc98;
    return kPortPc98;
}

void EnterProgramMode(Device& d) {
    if (d.link.PortBase == kNoPort) d.link.PortBase = FindWriter(d);
    EnterProgrammingLines(d.link);
}

void EnterRunMode(Device& d) { RunLines(d.link); }

bool ReadChip(Device& d) {
    auto& b = d.buffers;
    ModeCycle(d, 30, 100);
    for (int i = 0; i < d.ProgramSize; ++i) {
        b.ProgramBuffer[i] = static_cast<std::uint16_t>(ReadProgramWord(d.link));
        IncrementAddress(d.link);
    }
    LoadConfiguration(d.link, 0);
    for (auto& word : b.ConfigBuffer) {
        word = static_cast<std::uint16_t>(ReadProgramWord(d.link));
        IncrementAddress(d.link);
    }
    // Leaving programming mode resets the address counter to 0 for data memory.
    ModeCycle(d, 30, 100);
    for (auto& byte : b.DataBuffer) {
        byte = static_cast<std::uint16_t>(ReadDataByte(d.link));
        IncrementAddress(d.link);
    }
    // What a writer that is not there "read" is the 0s of a silent line, no chip's.
    const bool gone = ReportGone(d);
    EnterRunMode(d);
    return !gone && !ReportLost(d);
}

namespace {

// Why the chip just identified must not be written, with its ERR line; Done when it may be.
ProgramResult Refusal(Device& d, const ChipIdentity& chip) {
    if (ReportGone(d)) return ProgramResult::Lost;
    if (TooSmall(d, chip.deviceId)) return ProgramResult::WrongPart;
    if (!CodeProtected(chip)) return ProgramResult::Done;
    std::fputs(kProtectedText, d.out);
    return ProgramResult::Protected;
}

// Each phase of ProgramChip: false, with its ERR line, when a location did not verify. `m` is the
// largest attempt count of the current progress block.

// Data memory, up to the first byte that ten cycles did not make right.
bool ProgramDataMemory(Device& d, int& m) {
    for (int i = 0; i < 64; ++i) {
        const Verified v = ProgramVerified(d.link, kConsoleData, d.buffers.DataBuffer[i]);
        IncrementAddress(d.link);
        m = std::max(m, v.count);
        if (v.count == kConsoleData.limit) {
            std::fputs("\nERR2> Please check a writer.(Emem)\n", d.out);
            return false;
        }
    }
    return true;
}

// Program memory with its progress line, up to the first word that needed nine or ten attempts
// or still differs after ten.
bool ProgramProgramMemory(Device& d, int& m) {
    for (int i = 0; i < d.ProgramSize; ++i) {
        const Verified v = ProgramVerified(d.link, kConsoleProgram, d.buffers.ProgramBuffer[i] & 0x3FFF);
        IncrementAddress(d.link);
        m = std::max(m, v.count);
        if (v.count >= kConsoleProgram.limit - 1) {
            Progress(d, m);
            std::fputs("\nERR> Please check a writer.(Pmem)\n", d.out);
            return false;
        }
        if (i % 20 == 0) {
            Progress(d, m);
            m = 1;
        }
    }
    return true;
}

// The eight configuration locations. A configuration word that did not take leaves a chip that
// will not run as meant (oscillator, watchdog, protection); ID locations that did not take leave
// a chip that is not the one the file describes. Neither is a plain " done.".
bool ProgramConfiguration(Device& d, int& m) {
    LoadConfiguration(d.link, 0);
    bool idsOk = true;
    bool configWordOk = true;
    for (std::size_t k = 0; k < d.buffers.ConfigBuffer.size(); ++k) {
        const int want = d.buffers.ConfigBuffer[k];
        // The device ID at 0x2006 is fixed in the silicon: programming it would only cost ten
        // cycles.
        const VerifyRule& rule = k == std::size_t{kDeviceIdOffset} ? kConsoleReadOnly : kConsoleConfig;
        const Verified v = ProgramVerified(d.link, rule, want);
        IncrementAddress(d.link);
        m = std::max(m, v.count);
        if (k < kIdLocations && v.read != want) idsOk = false;
        if (k == 7) configWordOk = v.read == want;
    }
    if (!idsOk) std::fputs("\nERR4> Please check a writer.(ID)\n", d.out);
    if (!configWordOk) std::fputs("\nERR3> Please check a writer.(Conf)\n", d.out);
    return idsOk && configWordOk;
}

}  // namespace

ProgramResult ProgramChip(Device& d) {
    int m = 0;
    ModeCycle(d, 100, 150);
    // A writer that is not there reads 0 for the ID and the configuration word alike, and a
    // protected chip reads 0 for every protected location: either way a buffer of 0s would
    // "verify". So the writer must answer and the chip be unprotected before anything is trusted.
    const ProgramResult refused = Refusal(d, ReadIdentity(d.link));
    if (refused != ProgramResult::Done) {
        EnterRunMode(d);
        return refused;
    }
    ModeCycle(d, 100, 150);  // back to address 0

    // Each memory is programmed also after an error in the one before.
    const bool data = ProgramDataMemory(d, m);
    ModeCycle(d, 50, 100);
    const bool program = ProgramProgramMemory(d, m);
    const bool config = ProgramConfiguration(d, m);
    // Words that read back right from a writer that was no longer there verified nothing.
    const bool gone = ReportGone(d);
    EnterRunMode(d);
    if (gone || ReportLost(d)) return ProgramResult::Lost;
    std::fputs(" done.\n", d.out);
    return data && program && config ? ProgramResult::Done : ProgramResult::VerifyFailed;
}

bool InitializeChip(Device& d) {
    ModeCycle(d, 10, 100);
    ChipErase(d.link);
    // A cable pulled before the erase reached the chip looks, without this, like an erase done.
    const bool gone = ReportGone(d);
    EnterRunMode(d);
    return !gone && !ReportLost(d);
}

void ShowMemory(Device& d, std::int16_t start16, std::int16_t end16, int kind) {
    int start = start16;
    int end = end16;
    if (start < 0) start = 0;
    if (end < start) end = start;
    // An end beyond the chip falls back to the first 1024 words, whatever the build's size.
    if (end > d.ProgramSize) end = 1023;
    // The limits above never let a dump leave its buffer; this guards the smaller two.
    const int last = kind == kConfigMemory ? 7 : kind == kDataMemory ? 63 : kProgramBufferElements - 1;
    end = std::min(end, last);
    for (int i = start & ~7; i <= end; ++i) {
        if (i % 8 == 0) std::fprintf(d.out, "\n%04x: ", i);
        if (i < start) {
            std::fputs("     ", d.out);
        } else if (kind == kConfigMemory) {
            std::fprintf(d.out, "%04x ", d.buffers.ConfigBuffer[i]);
        } else if (kind == kDataMemory) {
            std::fprintf(d.out, "%02x ", d.buffers.DataBuffer[i] & 0xFF);
        } else {
            std::fprintf(d.out, "%04x ", d.buffers.ProgramBuffer[i]);
        }
    }
    std::fputs("\n", d.out);
}

}  // namespace zorvik
