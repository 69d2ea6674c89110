#include "programmer/Link.h"

namespace zorvik {

namespace {

constexpr std::uint8_t kSensePcAt = 0x80;  // BUSY, status bit 7 at PortBase + 1
constexpr std::uint8_t kSensePc98 = 0x04;  // bit 2 of port 0x42

// One bit cell: data set up with the clock high, then the clock falls and the chip latches it.
inline void SendBit(WriterLink& link, unsigned bit) {
    const std::uint8_t first = (bit & 1u) ? 0x08 : 0x09;
    link.Write(first);
    link.Write(first | kLineClock);
}

}  // namespace

void WriterLink::Write(std::uint8_t logical) {
    if (PortBase == kNoPort) return;
    io.Out(PortBase, logical ^ PolarityMask);
}

void WriterLink::WriteOutput(std::uint8_t raw) {
    if (PortBase == kNoPort) return;
    io.Out(PortBase, raw);
}

std::uint8_t WriterLink::ReadOutput() {
    if (PortBase == kNoPort) return 0;
    return io.In(PortBase);
}

std::uint8_t WriterLink::ReadSense() {
    if (MachineKind == 1) {
        if (PortBase == kNoPort) return kSensePc98;
        return io.In(kPortPc98Sense) & kSensePc98;
    }
    if (PortBase == kNoPort) return kSensePcAt;
    return io.In(static_cast<std::uint16_t>(PortBase + 1)) & kSensePcAt;
}

void WriterLink::WaitMs(unsigned ms) { io.Sleep(ms); }

bool WriterLink::ProbeWriter() {
    for (std::uint8_t mask : {std::uint8_t{0}, std::uint8_t{3}}) {
        PolarityMask = mask;
        Write(0x00);  // data and clock high: the sense bit must show a high line
        io.Sleep(10);
        if (ReadSense() != 0) continue;
        Write(0x03);  // data and clock low: now it must show a low line
        io.Sleep(10);
        if (ReadSense() != 0) return true;
    }
    return false;
}

void WriterLink::SetPort() {
    const std::uint8_t model = io.ModelByte();
    static constexpr std::uint16_t kPcAt[] = {kPortLpt1, kPortLpt2, kPortLpt3};
    static constexpr std::uint16_t kPc98[] = {kPortPc98};
    const bool pcAt = (model & 0xF0) == 0xF0;
    MachineKind = pcAt ? 0 : 1;
    const std::uint16_t* first = pcAt ? kPcAt : kPc98;
    const std::uint16_t* last = pcAt ? kPcAt + 3 : kPc98 + 1;
    for (const std::uint16_t* p = first; p != last; ++p) {
        PortBase = *p;
        if (ProbeWriter()) return;
    }
    PortBase = kNoPort;
}

void WriterLink::ToggleLines() {
    if (PortBase == kNoPort) return;
    WriteOutput(ReadOutput() ^ (kLineData | kLineClock));
}

void SendCommand(WriterLink& link, int code) {
    unsigned bits = static_cast<unsigned>(code);
    for (int i = 0; i < 6; ++i, bits >>= 1) SendBit(link, bits);
}

void SendData(WriterLink& link, int word) {
    unsigned frame = (static_cast<unsigned>(word) & 0x3FFFu) << 1;  // start and stop bits 0
    for (int i = 0; i < 16; ++i, frame >>= 1) SendBit(link, frame);
}

int ReadData(WriterLink& link) {
    link.Write(0x0F);  // clock low, data line left to the chip
    unsigned acc = 0;
    for (int i = 0; i < 16; ++i) {
        link.Write(0x0D);  // clock rises: the chip drives its next bit
        acc >>= 1;
        if (link.ReadSense() == 0) acc |= 0x4000;
        link.Write(0x0F);  // clock falls
    }
    link.Write(0x0B);  // the writer drives the data line again
    return static_cast<int>(acc & 0x3FFF);
}

}  // namespace zorvik
