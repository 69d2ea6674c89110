#include "programmer/Protocol.h"

namespace zorvik {

namespace {

constexpr int kConfigWordOffset = 7;  // 0x2007
// The erase runs with the configuration word's protection bits loaded as "unprotected".
constexpr int kEraseConfiguration = 0x0010;
constexpr int kErasedWord = 0x3FFF;
constexpr unsigned kEraseCycleMs = 10;

// The 84s protect with CP bits 13 to 4 (all alike); the 87x with CP1:CP0 at bits 13:12 and 5:4
// (program memory, in steps) and CPD at bit 8 (data memory).
constexpr std::uint16_t kProtection84 = 0x3FF0;
constexpr std::uint16_t kProtection87x = 0x3130;
constexpr std::uint16_t kProtectionAnyPart = 0x0010;

constexpr DeviceKind kDevices[] = {
    {kDeviceId16F84A, "PIC16F84A", 1024, kProtection84}, {0x0D00, "PIC16F870", 2048, kProtection87x},
    {0x0D20, "PIC16F871", 2048, kProtection87x},         {0x08E0, "PIC16F872", 2048, kProtection87x},
    {0x0960, "PIC16F873", 4096, kProtection87x},         {0x0920, "PIC16F874", 4096, kProtection87x},
    {0x09E0, "PIC16F876", 8192, kProtection87x},         {0x09A0, "PIC16F877", 8192, kProtection87x},
};

// The presence test's byte: programming voltage on, clock low, the data line high. Every frame
// ends in kLogicalProgram, the same with the data line low.
constexpr std::uint8_t kRestDataHigh = 0x0A;

}  // namespace

void EnterProgrammingLines(WriterLink& link) {
    link.Write(kLogicalHold);
    link.Write(kLogicalProgram);
}

void RunLines(WriterLink& link) { link.Write(kLogicalRun); }

void ModeCycle(WriterLink& link, ChipModes& modes, unsigned runWaitMs, unsigned programWaitMs) {
    modes.RunMode();
    link.WaitMs(runWaitMs);
    modes.ProgramMode();
    link.WaitMs(programWaitMs);
}

void LoadConfiguration(WriterLink& link, int word) {
    SendCommand(link, kCmdLoadConfiguration);
    SendData(link, word);
}

void LoadProgramData(WriterLink& link, int word) {
    SendCommand(link, kCmdLoadProgramData);
    SendData(link, word);
}

void LoadDataMemory(WriterLink& link, int byte) {
    SendCommand(link, kCmdLoadDataMemory);
    SendData(link, byte);
}

int ReadProgramWord(WriterLink& link) {
    SendCommand(link, kCmdReadProgramData);
    return ReadData(link);
}

int ReadDataByte(WriterLink& link) {
    SendCommand(link, kCmdReadDataMemory);
    return ReadData(link);
}

void IncrementAddress(WriterLink& link, int times) {
    for (int i = 0; i < times; ++i) SendCommand(link, kCmdIncrementAddress);
}

void BeginProgramming(WriterLink& link, unsigned cycleWaitMs) {
    SendCommand(link, kCmdBeginProgramming);
    link.WaitMs(cycleWaitMs);
}

Verified ProgramVerified(WriterLink& link, const VerifyRule& rule, std::int32_t want) {
    const auto read = [&] {
        SendCommand(link, rule.readCommand);
        return ReadData(link);
    };
    const auto differs = [&](int got) {
        return (static_cast<std::uint32_t>(got) & rule.mask) !=
               (static_cast<std::uint32_t>(want) & rule.mask);
    };
    Verified v{rule.first, read()};
    while (differs(v.read) && v.count < rule.limit) {
        SendCommand(link, rule.loadCommand);
        SendData(link, want);
        if (rule.loadWaitMs > 0) link.WaitMs(rule.loadWaitMs);
        BeginProgramming(link, rule.cycleWaitMs);
        v.read = read();
        ++v.count;
    }
    return v;
}

void ChipErase(WriterLink& link) {
    LoadConfiguration(link, kEraseConfiguration);
    IncrementAddress(link, kConfigWordOffset);
    SendCommand(link, kCmdEraseSetup1);
    SendCommand(link, kCmdEraseSetup7);
    LoadProgramData(link, kErasedWord);
    BeginProgramming(link, kEraseCycleMs);
    SendCommand(link, kCmdEraseSetup1);
    SendCommand(link, kCmdEraseSetup7);
}

int ReadDeviceId(WriterLink& link) {
    LoadConfiguration(link, 0);
    IncrementAddress(link, kDeviceIdOffset);
    return ReadProgramWord(link);
}

ChipIdentity ReadIdentity(WriterLink& link) {
    ChipIdentity chip{};
    chip.deviceId = ReadDeviceId(link);
    IncrementAddress(link);
    chip.configWord = ReadProgramWord(link);
    return chip;
}

bool WriterAnswers(WriterLink& link) {
    return !link.Lost() && SenseFollows(link, kRestDataHigh, kLogicalProgram) && !link.Lost();
}

bool CodeProtected(const ChipIdentity& chip) {
    const DeviceIdentity identity = IdentifyDevice(chip.deviceId);
    const std::uint16_t bits = identity.kind ? identity.kind->protectionBits
                               : identity.none ? kProtection84
                                               : kProtectionAnyPart;
    return (static_cast<std::uint16_t>(chip.configWord) & bits) != bits;
}

DeviceIdentity IdentifyDevice(int word) {
    DeviceIdentity identity;
    if (word == 0 || word == 0x3FFF) {
        identity.none = true;
        return identity;
    }
    for (const DeviceKind& kind : kDevices)
        if ((word & kDeviceIdMask) == kind.id) identity.kind = &kind;
    return identity;
}

}  // namespace zorvik
