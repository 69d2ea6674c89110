#include "romwriter/Device.h"

#include <algorithm>

namespace zorvik {

namespace {

constexpr std::size_t kDeviceIdIndex = 6;  // 0x2006: fixed in the silicon, read but never programmed

// Both chip modes are entered from a released chip: run mode first, a pause for the supply to
// settle, then programming mode and the pause the chip needs before the first command.
void ModeCycle(Device& d, unsigned runWait, unsigned programWait) {
    EnterRunMode(d);
    d.link.WaitMs(runWait);
    EnterProgramMode(d);
    d.link.WaitMs(programWait);
}

void LoadConfiguration(Device& d, int word) {
    SendCommand(d.link, kCmdLoadConfiguration);
    SendData(d.link, word);
}

int ReadWord(Device& d, int readCommand) {
    SendCommand(d.link, readCommand);
    return ReadData(d.link);
}

void Progress(Device& d, int m) {
    std::fputc(kProgressChars[std::clamp(m, 1, 13) - 1], d.out);
    // A progress line is only worth something while the work goes on.
    std::fflush(d.out);
}

}  // namespace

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
        for (std::uint16_t candidate : {kPortLpt1, kPortLpt2, kPortLpt3}) {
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
    // Reset held with clock and data low, then programming voltage on and reset released.
    d.link.Write(kLogicalHold);
    d.link.Write(kLogicalProgram);
}

void EnterRunMode(Device& d) {
    d.link.Write(kLogicalRun);
}

void ReadChip(Device& d) {
    auto& b = d.buffers;
    ModeCycle(d, 30, 100);
    for (int i = 0; i < d.ProgramSize; ++i) {
        b.ProgramBuffer[i] = static_cast<std::uint16_t>(ReadWord(d, kCmdReadProgramData));
        SendCommand(d.link, kCmdIncrementAddress);
    }
    LoadConfiguration(d, 0);
    for (auto& word : b.ConfigBuffer) {
        word = static_cast<std::uint16_t>(ReadWord(d, kCmdReadProgramData));
        SendCommand(d.link, kCmdIncrementAddress);
    }
    // Leaving programming mode resets the address counter to 0 for data memory.
    ModeCycle(d, 30, 100);
    for (auto& byte : b.DataBuffer) {
        byte = static_cast<std::uint16_t>(ReadWord(d, kCmdReadDataMemory));
        SendCommand(d.link, kCmdIncrementAddress);
    }
    EnterRunMode(d);
}

void ProgramChip(Device& d) {
    auto& b = d.buffers;
    int m = 0;  // largest attempt count of the current progress block

    ModeCycle(d, 100, 150);
    for (int i = 0; i < 64; ++i) {
        int v = ReadWord(d, kCmdReadDataMemory);
        int n = 0;
        while ((v & 0xFF) != (b.DataBuffer[i] & 0xFF) && n < 10) {
            SendCommand(d.link, kCmdLoadDataMemory);
            SendData(d.link, b.DataBuffer[i]);
            SendCommand(d.link, kCmdBeginProgramming);
            d.link.WaitMs(30);
            v = ReadWord(d, kCmdReadDataMemory);
            ++n;
        }
        SendCommand(d.link, kCmdIncrementAddress);
        m = std::max(m, n);
        if (n == 10) {
            std::fputs("\nERR2> Please check a writer.(Emem)\n", d.out);
            break;
        }
    }

    ModeCycle(d, 50, 100);
    for (int i = 0; i < d.ProgramSize; ++i) {
        const int want = b.ProgramBuffer[i] & 0x3FFF;
        int v = ReadWord(d, kCmdReadProgramData);
        int n = 1;  // 1 + programming attempts
        while ((v & 0x3FFF) != want && n <= 10) {
            SendCommand(d.link, kCmdLoadProgramData);
            SendData(d.link, want);
            SendCommand(d.link, kCmdBeginProgramming);
            d.link.WaitMs(15);
            v = ReadWord(d, kCmdReadProgramData);
            ++n;
        }
        SendCommand(d.link, kCmdIncrementAddress);
        m = std::max(m, n);
        if (n >= 10) {
            Progress(d, m);
            std::fputs("\nERR> Please check a writer.(Pmem)\n", d.out);
            break;
        }
        if (i % 20 == 0) {
            Progress(d, m);
            m = 1;
        }
    }

    // The configuration locations are programmed even after a failure above.
    LoadConfiguration(d, 0);
    bool configWordOk = true;
    for (std::size_t k = 0; k < b.ConfigBuffer.size(); ++k) {
        const int word = b.ConfigBuffer[k];
        int v = ReadWord(d, kCmdReadProgramData);
        int n = 0;
        while (k != kDeviceIdIndex && word != v && n < 10) {
            SendCommand(d.link, kCmdLoadProgramData);
            SendData(d.link, word);
            d.link.WaitMs(2);
            SendCommand(d.link, kCmdBeginProgramming);
            d.link.WaitMs(20);
            v = ReadWord(d, kCmdReadProgramData);
            ++n;
        }
        SendCommand(d.link, kCmdIncrementAddress);
        m = std::max(m, n);
        if (k == 7) configWordOk = word == v;
    }
    // The ID locations may stay as they are, but a configuration word that did not take leaves a
    // chip that will not run as meant (oscillator, watchdog, protection): never a plain " done.".
    if (!configWordOk) std::fputs("\nERR3> Please check a writer.(Conf)\n", d.out);
    EnterRunMode(d);
    std::fputs(" done.\n", d.out);
}

void InitializeChip(Device& d) {
    ModeCycle(d, 10, 100);
    // Microchip's bulk erase that also removes code protection: at 0x2007, the two set-up
    // commands around one programming cycle of an erased word.
    LoadConfiguration(d, 0x0010);
    for (int k = 0; k < 7; ++k) SendCommand(d.link, kCmdIncrementAddress);
    SendCommand(d.link, kCmdEraseSetup1);
    SendCommand(d.link, kCmdEraseSetup7);
    SendCommand(d.link, kCmdLoadProgramData);
    SendData(d.link, 0x3FFF);
    SendCommand(d.link, kCmdBeginProgramming);
    d.link.WaitMs(10);
    SendCommand(d.link, kCmdEraseSetup1);
    SendCommand(d.link, kCmdEraseSetup7);
    EnterRunMode(d);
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
