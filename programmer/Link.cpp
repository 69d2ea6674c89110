#include "programmer/Link.h"

#include <iterator>

namespace zorvik {

namespace {

std::uint8_t SenseMask(const WriterLink& link) {
    return link.MachineKind == 1 ? kSensePc98 : kSensePcAt;
}

// A frame of logical bytes on its way to the port: each byte gets the link's polarity.
struct FrameBuilder {
    explicit FrameBuilder(const WriterLink& link) : mask(link.PolarityMask) {
        frame.port = link.PortBase;
        frame.sensePort = link.MachineKind == 1 ? kPortPc98Sense : StatusPortOf(link.PortBase);
    }
    void Put(std::uint8_t logical) { frame.Put(logical ^ mask); }
    // One bit cell: data set up with the clock high, then the clock falls and the chip latches it.
    void Bit(unsigned bit) {
        const std::uint8_t first = (bit & 1u) ? 0x08 : 0x09;
        Put(first);
        Put(first | kLineClock);
    }

    PortFrame frame;
    std::uint8_t mask;
};

// Commands after which the chip only waits for more bits (its data frame or the next command):
// a backend may send them together with what follows.
bool CommandWaitsForNext(unsigned code) {
    switch (code) {
    case kCmdLoadConfiguration:
    case kCmdLoadProgramData:
    case kCmdLoadDataMemory:
    case kCmdReadProgramData:
    case kCmdReadDataMemory:
    case kCmdIncrementAddress:
        return true;
    default:
        return false;
    }
}

}  // namespace

void WriterLink::Write(std::uint8_t logical) {
    WriteOutput(logical ^ PolarityMask);
}

void WriterLink::WriteOutput(std::uint8_t raw) {
    if (PortBase == kNoPort) return;
    io.Out(PortBase, raw);
    NoteOutput(raw);
}

void WriterLink::NoteOutput(std::uint8_t raw) {
    io.NoteOutput(PortBase, raw, kLogicalRun ^ PolarityMask);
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
    return io.In(StatusPortOf(PortBase)) & kSensePcAt;
}

void WriterLink::RunFrame(const PortFrame& frame, std::uint8_t* senseBits) {
    const std::uint8_t mask = SenseMask(*this);
    if (PortBase == kNoPort) {
        for (int i = 0; i < frame.samples; ++i) senseBits[i] = mask;  // as ReadSense: line low
        return;
    }
    io.RunFrame(frame, senseBits);
    if (frame.count > 0) NoteOutput(frame.bytes[frame.count - 1]);
    for (int i = 0; i < frame.samples; ++i) senseBits[i] &= mask;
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
    static constexpr std::uint16_t kPc98[] = {kPortPc98};
    const bool pcAt = (model & 0xF0) == 0xF0;
    MachineKind = pcAt ? 0 : 1;
    const std::uint16_t* first = pcAt ? std::begin(kPortsPcAt) : std::begin(kPc98);
    const std::uint16_t* last = pcAt ? std::end(kPortsPcAt) : std::end(kPc98);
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

bool SenseFollows(WriterLink& link, std::uint8_t high, std::uint8_t rest) {
    FrameBuilder f(link);
    f.frame.Sample();  // before any byte: an adapter samples just before a byte goes out
    f.Put(high);
    f.frame.Sample();
    f.Put(rest);
    std::uint8_t sense[2];
    link.RunFrame(f.frame, sense);
    return sense[0] != 0 && sense[1] == 0;  // 0: the line is high
}

void SendCommand(WriterLink& link, int code) {
    FrameBuilder f(link);
    unsigned bits = static_cast<unsigned>(code);
    f.frame.mayWaitForNext = CommandWaitsForNext(bits & 0x3Fu);
    for (int i = 0; i < 6; ++i, bits >>= 1) f.Bit(bits);
    link.RunFrame(f.frame, nullptr);
}

void SendData(WriterLink& link, int word) {
    FrameBuilder f(link);
    f.frame.mayWaitForNext = true;  // loaded, then used only by a later command
    unsigned frame = (static_cast<unsigned>(word) & 0x3FFFu) << 1;  // start and stop bits 0
    for (int i = 0; i < 16; ++i, frame >>= 1) f.Bit(frame);
    link.RunFrame(f.frame, nullptr);
}

int ReadData(WriterLink& link) {
    FrameBuilder f(link);
    f.Put(0x0F);  // clock low, data line left to the chip
    for (int i = 0; i < 16; ++i) {
        f.Put(0x0D);  // clock rises: the chip drives its next bit
        f.frame.Sample();
        f.Put(0x0F);  // clock falls
    }
    f.Put(0x0B);  // the writer drives the data line again
    std::uint8_t sense[PortFrame::kMaxSamples];
    link.RunFrame(f.frame, sense);
    unsigned acc = 0;
    for (int i = 0; i < 16; ++i) {
        acc >>= 1;
        if (sense[i] == 0) acc |= 0x4000;  // 0: the data line is high
    }
    return static_cast<int>(acc & 0x3FFF);
}

}  // namespace zorvik
