// The USB bit-bang adapter and GPIO backends against stand-ins for their libraries, each with a
// simulated board on its pins: what reaches the board equals what the printer port puts there.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "platform/RecordingPortIo.h"
#include "programmer/ChipOps.h"
#include "tests/common/CapturedFile.h"
#include "tests/common/SearchingSession.h"
#include "tests/platform/FakeAdapters.h"

namespace zorvik {
namespace {

using test::Wire;

std::array<std::int32_t, 1024> Image() {
    std::array<std::int32_t, 1024> words;
    for (int a = 0; a < 1024; ++a) words[a] = (a * 0x2F1 + 0x155) & 0x3FFF;
    return words;
}

// A whole session through one backend: the search, a write of 40 words, a read back of the
// whole chip and an erase. The recorder logs every access as a printer port would see it.
struct SessionRun {
    std::vector<RecordingPortIo::Access> log;
    std::vector<std::string> lines;
    std::vector<ChipOutcome> outcomes;
    std::size_t probeAccesses = 0;
};

SessionRun RunSession(PortIo& io, long long* vanishAfter = nullptr, Wire* wire = nullptr) {
    SessionRun r;
    RecordingPortIo rec(&io);
    WriterLink link(rec);
    test::SearchingSession session(link);
    link.SetPort();
    r.probeAccesses = rec.log.size();
    if (vanishAfter && wire) wire->bytesLeft = *vanishAfter;
    std::array<std::int32_t, 16> config;
    config.fill(0x3FFF);
    config[7] = 0x3FF1;
    r.outcomes.push_back(WriteChip(link, session, Image(), config, 39));
    r.outcomes.push_back(ReadBackChip(link, session, r.lines));
    r.outcomes.push_back(EraseChip(link, session));
    r.log = rec.log;
    return r;
}

std::vector<std::uint8_t> WrittenAfter(const std::vector<RecordingPortIo::Access>& log, std::size_t from) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = from; i < log.size(); ++i)
        if (log[i].kind == 'W') out.push_back(log[i].value);
    return out;
}

TEST(Adapters, AWholeSessionPutsThePrinterPortsBytesOnThePins) {
    auto printerSim = test::NewSim();
    const SessionRun printer = RunSession(*printerSim);
    ASSERT_EQ(printer.outcomes, (std::vector<ChipOutcome>{ChipOutcome::Done, ChipOutcome::Done, ChipOutcome::Done}));
    const auto printerBytes = WrittenAfter(printer.log, printer.probeAccesses);

    struct Case {
        char backend;
        PinMap pins;
    };
    for (const Case& c : {Case{'f', {0, 1, 2, 3, 4, 5}}, Case{'f', {7, 6, 5, 4, 3, 0}},
                          Case{'g', {17, 27, 22, 23, 24, 25}}}) {
        SCOPED_TRACE(std::string(1, c.backend) + " " + PinMapText(c.pins));
        Wire wire;
        wire.pins = c.pins;
        std::unique_ptr<PortIo> io;
        if (c.backend == 'f') {
            FtdiConfig config;
            config.pins = c.pins;
            io = std::make_unique<FtdiPortIo>(std::make_unique<test::FakeFtdi>(wire), config);
        } else {
            GpioConfig config;
            config.lines = c.pins;
            io = std::make_unique<GpioPortIo>(std::make_unique<test::FakeGpio>(wire), config);
        }
        const SessionRun adapter = RunSession(*io);
        io.reset();  // whatever was held back goes out now
        // Every access, sample and wait as the link saw it, and the same chip at the end.
        EXPECT_EQ(adapter.log, printer.log);
        EXPECT_EQ(adapter.lines, printer.lines);
        EXPECT_EQ(adapter.outcomes, printer.outcomes);
        // On the pins: the probe (two bytes, each once more for its sample on the adapter),
        // then byte for byte what the printer port wrote.
        const std::vector<std::uint8_t> probe =
            c.backend == 'f' ? std::vector<std::uint8_t>{0x00, 0x00, 0x03, 0x03}
                             : std::vector<std::uint8_t>{0x00, 0x03};
        ASSERT_GE(wire.portBytes.size(), probe.size());
        EXPECT_EQ(std::vector<std::uint8_t>(wire.portBytes.begin(), wire.portBytes.begin() + probe.size()), probe);
        EXPECT_EQ(std::vector<std::uint8_t>(wire.portBytes.begin() + probe.size(), wire.portBytes.end()), printerBytes);
        EXPECT_EQ(wire.opens, 1);
        if (c.backend == 'f') {
            std::uint8_t outputs = 0;
            for (int w = 0; w < kWireSense; ++w) outputs |= 1u << c.pins[w];
            EXPECT_EQ(wire.outputs, outputs);  // the sense pin stays an input
        }
    }
}

// One synchronous transfer per frame with samples, with the frames that only wait for more
// bits folded in; a wait or a single access sends what is held first.
TEST(Adapters, FtdiTransfersPerFrame) {
    Wire wire;
    FtdiPortIo io(std::make_unique<test::FakeFtdi>(wire), FtdiConfig{});
    WriterLink link(io);
    link.PortBase = 0x378;
    struct Step {
        const char* what;
        void (*run)(WriterLink&);
        std::uint64_t transfers;  // made by this step
    };
    const Step steps[] = {
        {"read word", [](WriterLink& l) { SendCommand(l, kCmdReadProgramData), ReadData(l); }, 1},
        {"increment + read word",
         [](WriterLink& l) { SendCommand(l, kCmdIncrementAddress), SendCommand(l, kCmdReadProgramData), ReadData(l); }, 1},
        {"load data (held)", [](WriterLink& l) { SendCommand(l, kCmdLoadProgramData), SendData(l, 0x1234); }, 0},
        {"wait", [](WriterLink& l) { l.WaitMs(1); }, 1},
        {"begin programming", [](WriterLink& l) { SendCommand(l, kCmdBeginProgramming); }, 1},
        {"output write", [](WriterLink& l) { l.Write(kLogicalRun); }, 1},
        {"sense read", [](WriterLink& l) { l.ReadSense(); }, 1},
        {"output read back", [](WriterLink& l) { l.ReadOutput(); }, 0},
        {"increment (held), then an output write", [](WriterLink& l) { SendCommand(l, kCmdIncrementAddress), l.Write(0x0B); }, 1},
    };
    for (const Step& s : steps) {
        const std::uint64_t before = io.Transfers();
        s.run(link);
        EXPECT_EQ(io.Transfers() - before, s.transfers) << s.what;
    }
    EXPECT_EQ(wire.writes, io.Transfers());
}

// The adapter is pulled out in the middle of the write: the write fails, the backend is lost
// for good (nothing more reaches the pins), and the user is told once.
TEST(Adapters, AVanishedAdapterFailsTheWrite) {
    for (char backend : {'f', 'g'}) {
        SCOPED_TRACE(backend);
        Wire wire;
        test::CapturedFile m;
        std::unique_ptr<PortIo> io;
        if (backend == 'f')
            io = std::make_unique<FtdiPortIo>(std::make_unique<test::FakeFtdi>(wire), FtdiConfig{}, m.file);
        else
            io = std::make_unique<GpioPortIo>(std::make_unique<test::FakeGpio>(wire), GpioConfig{}, m.file);
        long long after = 3000;  // a few words into the write
        const SessionRun r = RunSession(*io, &after, &wire);
        // A failure of some kind (no word verifies once the lines read low), never Done.
        EXPECT_NE(r.outcomes[0], ChipOutcome::Done);
        EXPECT_NE(r.outcomes[0], ChipOutcome::NoWriter);
        EXPECT_TRUE(io->Lost());
        const std::size_t bytes = wire.portBytes.size();
        io->Out(0x378, 0x03);
        EXPECT_EQ(io->In(0x379), 0xFF);  // a low line: no word ever verifies
        EXPECT_EQ(wire.portBytes.size(), bytes);
        const std::string text = m.Text();
        EXPECT_NE(text.find("went away"), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        // The chip got only part of the image.
        EXPECT_NE(wire.sim->Board().GetChip()->ProgramWord(39), Image()[39]);
    }
}

// No adapter, no access, in use: one line naming the way out, the writer not found; the adapter
// plugged in later is found by a search a second on.
// The USB adapter marked lost after a failed transfer still gets one byte that lets the chip
// run, in case it is there after all; GPIO lines are driven to run mode before they are
// released, since they may float then.
TEST(Adapters, TheChipIsLetRunBeforeTheAdapterIsGivenUp) {
    {
        Wire wire;
        FtdiPortIo io(std::make_unique<test::FakeFtdi>(wire), FtdiConfig{}, nullptr);
        WriterLink link(io);
        link.PortBase = 0x378;
        EnterProgrammingLines(link);
        wire.readsFail = true;
        ReadData(link);
        EXPECT_TRUE(io.Lost());
        ASSERT_FALSE(wire.portBytes.empty());
        EXPECT_EQ(wire.portBytes.back(), kLogicalRun);
    }
    Wire wire;
    {
        GpioPortIo io(std::make_unique<test::FakeGpio>(wire), GpioConfig{}, nullptr);
        WriterLink link(io);
        link.PortBase = 0x378;
        link.PolarityMask = 3;
        EnterProgrammingLines(link);
        ASSERT_EQ(wire.portBytes.back(), kLogicalProgram ^ 3);
        EXPECT_TRUE(io.LetChipRunFromSignal());
        EXPECT_EQ(wire.portBytes.back(), kLogicalRun ^ 3);
        EnterProgrammingLines(link);
    }
    EXPECT_EQ(wire.portBytes.back(), kLogicalRun ^ 3);
}

// A terminating signal the USB adapter could not act on in its handler: its next access puts
// the run byte on the pins, and then the signal ends the program.
TEST(AdaptersDeathTest, FtdiLetsTheChipRunAtItsNextAccessAfterASignal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Wire wire;
            FtdiPortIo io(std::make_unique<test::FakeFtdi>(wire), FtdiConfig{}, nullptr);
            WriterLink link(io);
            link.PortBase = 0x378;
            EnterProgrammingLines(link);
            ReadData(link);
            wire.echo = true;
            if (!io.LetChipRunFromSignal()) DeferTerminatingSignal(SIGTERM);
            SendCommand(link, kCmdIncrementAddress);  // held back for the next frame
            ReadData(link);
            std::exit(0);
        },
        testing::KilledBySignal(SIGTERM), "pins 03\n$");
}

TEST(Adapters, OpenFailuresAreToldOnceAndRetriedAfterASecond) {
    struct Case {
        char backend;
        DeviceStatus status;
        const char* hint;
    };
    for (const Case& c : {Case{'f', DeviceStatus::NotFound, "plug it in"},
                          Case{'f', DeviceStatus::NoAccess, "60-zorvik.rules"},
                          Case{'f', DeviceStatus::Busy, "in use"},
                          Case{'g', DeviceStatus::NotFound, "no GPIO chip gpiochip0"},
                          Case{'g', DeviceStatus::NoAccess, "group gpio"},
                          Case{'g', DeviceStatus::Busy, "in use"}}) {
        SCOPED_TRACE(std::string(1, c.backend) + " " + c.hint);
        Wire wire;
        wire.open = {c.status, "/dev/bus/usb/001/007"};
        test::CapturedFile m;
        std::unique_ptr<PortIo> io;
        if (c.backend == 'f')
            io = std::make_unique<FtdiPortIo>(std::make_unique<test::FakeFtdi>(wire), FtdiConfig{}, m.file);
        else
            io = std::make_unique<GpioPortIo>(std::make_unique<test::FakeGpio>(wire), GpioConfig{}, m.file);
        WriterLink link(*io);
        link.SetPort();
        link.SetPort();  // within the same second: not tried again
        EXPECT_EQ(link.PortBase, kNoPort);
        EXPECT_FALSE(io->Lost());
        const int tries = wire.opens;
        EXPECT_LE(tries, 2);  // the probe's own waits make up one second at most
        wire.nowMs += 1000;
        wire.open = {};
        link.SetPort();
        EXPECT_EQ(link.PortBase, kPortLpt1);
        const std::string text = m.Text();
        EXPECT_NE(text.find(c.hint), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
}

}  // namespace
}  // namespace zorvik
