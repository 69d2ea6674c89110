#include "programmer/ChipOps.h"

#include <cstdio>

namespace zorvik {

namespace {

constexpr int kConfigWordIndex = 7;  // 0x2007
constexpr int kDeviceIdIndex = 6;    // 0x2006: fixed in the silicon, read but never programmed
constexpr int kProtectionBit = 0x10;  // clear: code protection on

// Entering programming mode, after which the chip's address is 0. False when the search that
// ProgramMode runs for an unknown writer found none; the program is then put back into run mode
// (which writes nothing while no writer is known) and nothing reaches any port.
bool EnterProgramming(WriterLink& link, ChipSession& session, unsigned runWaitMs,
                      unsigned programWaitMs) {
    session.RunMode();
    link.WaitMs(runWaitMs);
    session.ProgramMode();
    if (link.PortBase == kNoPort) {
        session.RunMode();
        return false;
    }
    link.WaitMs(programWaitMs);
    return true;
}

int ReadWord(WriterLink& link) {
    SendCommand(link, kCmdReadProgramData);
    return ReadData(link);
}

void Increment(WriterLink& link) { SendCommand(link, kCmdIncrementAddress); }

void LoadConfiguration(WriterLink& link, int word) {
    SendCommand(link, kCmdLoadConfiguration);
    SendData(link, word);
}

void LoadProgramData(WriterLink& link, int word) {
    SendCommand(link, kCmdLoadProgramData);
    SendData(link, word);
}

// One erase-and-program cycle of the addressed location; the chip needs 10 ms for it.
void BeginProgramming(WriterLink& link) {
    SendCommand(link, kCmdBeginProgramming);
    link.WaitMs(10);
}

}  // namespace

ChipOutcome WriteChip(WriterLink& link, ChipSession& session,
                      const std::array<std::int32_t, 1024>& words,
                      const std::array<std::int32_t, 16>& config, std::int32_t lastLoadedIndex) {
    if (!EnterProgramming(link, session, 50, 200)) return ChipOutcome::NoWriter;

    // Protection test on the configuration word. A protected chip would read 0 everywhere and
    // every word would "fail": say so plainly instead, and leave it in programming mode.
    LoadConfiguration(link, 0);
    for (int i = 0; i < kConfigWordIndex; ++i) Increment(link);
    if ((ReadWord(link) & kProtectionBit) == 0) return ChipOutcome::Protected;

    // Back to address 0.
    session.RunMode();
    link.WaitMs(50);
    session.ProgramMode();
    link.WaitMs(50);

    bool failed = false;
    for (int j = 0; j < 1024; ++j) {
        if ((j & 8) == 0) session.GaugeStep(j);
        if (j > lastLoadedIndex) continue;  // the gauge still runs to the end
        if (j % 32 == 0) session.BlinkWriteButton();
        // A word that already reads back right is not programmed at all; each differing word
        // gets its own erase-and-program cycle, so the chip is never erased as a whole.
        const std::int32_t want = words[static_cast<std::size_t>(j)];
        int got = ReadWord(link);
        int attempts = 0;
        while (got != want && attempts < kProgramAttempts) {
            LoadProgramData(link, want);
            link.WaitMs(1);
            BeginProgramming(link);
            got = ReadWord(link);
            ++attempts;
        }
        Increment(link);
        if (attempts >= kFailedAttempts) {
            failed = true;
            break;
        }
    }

    // The configuration locations, also after a failure above. The ID locations and the rest
    // never fail the write, but a configuration word that did not take leaves a chip that does
    // not run as meant (oscillator, watchdog, protection), so the write is not reported as done.
    LoadConfiguration(link, 0);
    for (int k = 0; k < 8; ++k) {
        const std::int32_t want = config[static_cast<std::size_t>(k)];
        int got = ReadWord(link);
        int attempts = 0;
        while (k != kDeviceIdIndex && got != want && attempts < kConfigAttempts) {
            LoadProgramData(link, want);
            BeginProgramming(link);
            got = ReadWord(link);
            ++attempts;
        }
        Increment(link);
        if (k == kConfigWordIndex && got != want) failed = true;
    }
    session.RunMode();
    return failed ? ChipOutcome::VerifyFailed : ChipOutcome::Done;
}

ChipOutcome ReadBackChip(WriterLink& link, ChipSession& session, std::vector<std::string>& lines) {
    lines.clear();
    if (!EnterProgramming(link, session, 50, 50)) return ChipOutcome::NoWriter;
    const auto readLine = [&](int address) {
        char text[8];
        std::snprintf(text, sizeof text, "%04X:", address & 0xFFFF);
        std::string line = text;
        for (int k = 0; k < 8; ++k) {
            std::snprintf(text, sizeof text, " %04X", ReadWord(link));
            line += text;
            Increment(link);
        }
        lines.push_back(std::move(line));
    };
    lines.reserve(129);
    for (int i = 0; i < 128; ++i) readLine(i * 8);
    LoadConfiguration(link, 0);
    readLine(0x2000);
    session.RunMode();
    return ChipOutcome::Done;
}

ChipOutcome EraseChip(WriterLink& link, ChipSession& session) {
    if (!EnterProgramming(link, session, 10, 10)) return ChipOutcome::NoWriter;
    LoadConfiguration(link, 0x0010);
    for (int i = 0; i < kConfigWordIndex; ++i) Increment(link);
    SendCommand(link, kCmdEraseSetup1);
    SendCommand(link, kCmdEraseSetup7);
    LoadProgramData(link, 0x3FFF);
    BeginProgramming(link);
    SendCommand(link, kCmdEraseSetup1);
    SendCommand(link, kCmdEraseSetup7);
    session.RunMode();
    return ChipOutcome::Done;
}

}  // namespace zorvik
