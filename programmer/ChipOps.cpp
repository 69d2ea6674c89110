#include "programmer/ChipOps.h"

#include <cstdio>

namespace zorvik {

namespace {

constexpr int kConfigWordIndex = 7;  // 0x2007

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

// The system code is made for the PIC16F84A: on another part it would drive the motor bridges
// wrongly. A chip without a device ID (the PIC16F84) is taken as before.
bool SystemCodeFits(int deviceId) {
    const DeviceIdentity identity = IdentifyDevice(deviceId);
    return identity.none || (identity.kind && identity.kind->id == kDeviceId16F84A);
}

}  // namespace

ChipOutcome WriteChip(WriterLink& link, ChipSession& session,
                      const std::array<std::int32_t, 1024>& words,
                      const std::array<std::int32_t, 16>& config, std::int32_t lastLoadedIndex) {
    if (!EnterProgramming(link, session, 50, 200)) return ChipOutcome::NoWriter;

    // The device ID at 0x2006 and the configuration word after it. A writer that is gone reads 0
    // for both, which would look like a protected chip: so it is ruled out before anything they
    // say counts. A protected chip would read 0 everywhere and every word would "fail": say so
    // plainly instead, and leave it in programming mode.
    const ChipIdentity chip = ReadIdentity(link);
    if (!WriterAnswers(link)) {
        session.RunMode();
        return ChipOutcome::Lost;
    }
    if (!SystemCodeFits(chip.deviceId)) {
        session.RunMode();
        return link.Lost() ? ChipOutcome::Lost : ChipOutcome::WrongPart;
    }
    if (CodeProtected(chip)) return ChipOutcome::Protected;

    // Back to address 0.
    ModeCycle(link, session, 50, 50);

    bool failed = false;
    for (int j = 0; j < 1024; ++j) {
        if ((j & 8) == 0) session.GaugeStep(j);
        if (j > lastLoadedIndex) continue;  // the gauge still runs to the end
        if (j % 32 == 0) session.BlinkWriteButton();
        // A word that already reads back right is not programmed at all; each differing word
        // gets its own erase-and-program cycle, so the chip is never erased as a whole.
        const Verified v = ProgramVerified(link, kMainProgram, words[static_cast<std::size_t>(j)]);
        IncrementAddress(link);
        if (v.count >= kFailedAttempts) {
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
        // The device ID at 0x2006 is fixed in the silicon: read, never programmed.
        const Verified v = ProgramVerified(link, k == kDeviceIdOffset ? kMainReadOnly : kMainConfig, want);
        IncrementAddress(link);
        if (k == kConfigWordIndex && v.read != want) failed = true;
    }
    // Words that read back right from a writer that was no longer there verified nothing.
    const bool answered = WriterAnswers(link);
    session.RunMode();
    if (!answered || link.Lost()) return ChipOutcome::Lost;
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
            std::snprintf(text, sizeof text, " %04X", ReadProgramWord(link));
            line += text;
            IncrementAddress(link);
        }
        lines.push_back(std::move(line));
    };
    lines.reserve(129);
    for (int i = 0; i < 128; ++i) readLine(i * 8);
    LoadConfiguration(link, 0);
    readLine(0x2000);
    const bool answered = WriterAnswers(link);
    session.RunMode();
    if (!answered || link.Lost()) {
        lines.clear();  // what a vanished writer "read" is no listing of any chip
        return ChipOutcome::Lost;
    }
    return ChipOutcome::Done;
}

ChipOutcome EraseChip(WriterLink& link, ChipSession& session) {
    if (!EnterProgramming(link, session, 10, 10)) return ChipOutcome::NoWriter;
    ChipErase(link);
    // A cable pulled before the erase reached the chip looks, without this, like an erase done.
    const bool answered = WriterAnswers(link);
    session.RunMode();
    return !answered || link.Lost() ? ChipOutcome::Lost : ChipOutcome::Done;
}

}  // namespace zorvik
