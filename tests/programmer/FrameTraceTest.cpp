// The port traffic of a whole write, read back and erase sequence, compared with the traffic the
// link produced before it handed whole frames to its backend (recorded then as a golden file).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/RecordingPortIo.h"
#include "programmer/Link.h"

#ifndef ZORVIK_GOLDEN_DIR
#error "ZORVIK_GOLDEN_DIR must name tests/programmer/golden"
#endif

namespace zorvik {
namespace {

// A chip that answers pseudo-random bits, so that every sample point shows in the trace.
std::uint8_t NoisyAnswer(std::uint16_t port, std::uint32_t& state) {
    state = state * 1103515245u + 12345u;
    const bool low = (state >> 16) & 1u;
    return static_cast<std::uint8_t>((port == 0x42 ? 0xFB : 0x7F) | (low ? (port == 0x42 ? 0x04 : 0x80) : 0));
}

// Every link operation both programs use, in the order a write, a read back and an erase use
// them, in both polarities and on both kinds of machine.
std::string RunSequence() {
    RecordingPortIo rec;
    std::uint32_t state = 1;
    rec.answer = [&](std::uint16_t port) { return NoisyAnswer(port, state); };
    std::ostringstream text;
    for (std::uint8_t model : {std::uint8_t{0xFC}, std::uint8_t{0x20}}) {
        rec.model = model;
        WriterLink link(rec);
        link.SetPort();
        link.PortBase = model == 0xFC ? kPortLpt1 : kPortPc98;
        for (std::uint8_t mask : {std::uint8_t{0}, std::uint8_t{3}}) {
            link.PolarityMask = mask;
            link.Write(kLogicalRun);
            link.WaitMs(50);
            link.Write(kLogicalHold);
            link.Write(kLogicalProgram);
            link.WaitMs(200);
            for (int word = 0; word < 6; ++word) {
                SendCommand(link, kCmdReadProgramData);
                text << std::hex << ReadData(link) << ' ';
                SendCommand(link, kCmdLoadProgramData);
                SendData(link, 0x1234 * word + 0x55);
                link.WaitMs(1);
                SendCommand(link, kCmdBeginProgramming);
                link.WaitMs(10);
                SendCommand(link, kCmdReadProgramData);
                text << ReadData(link) << ' ';
                SendCommand(link, kCmdIncrementAddress);
            }
            SendCommand(link, kCmdLoadConfiguration);
            SendData(link, 0x3FF1);
            SendCommand(link, kCmdReadDataMemory);
            text << ReadData(link) << ' ';
            SendCommand(link, kCmdEraseSetup1);
            SendCommand(link, kCmdEraseSetup7);
            SendCommand(link, kCmdLoadDataMemory);
            SendData(link, 0x7FFF);
            text << int(link.ReadSense()) << ' ';
            link.Write(kLogicalRun);
            link.ToggleLines();
            link.ToggleLines();
            text << link.ProbeWriter() << '\n';
        }
    }
    for (const RecordingPortIo::Access& a : rec.log) {
        char line[32];
        std::snprintf(line, sizeof line, "%c %04x %02x %u\n", a.kind, a.port, a.value, a.ms);
        text << line;
    }
    return text.str();
}

TEST(FrameTrace, WholeSequenceMatchesTheTrafficOfThePerAccessLink) {
    const std::string path = std::string(ZORVIK_GOLDEN_DIR) + "/link_sequence.trace";
    const std::string got = RunSequence();
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::stringstream want;
    want << in.rdbuf();
    // Line by line, so a difference names its place.
    std::istringstream a(got), b(want.str());
    std::string la, lb;
    for (int n = 1; std::getline(b, lb); ++n) {
        ASSERT_TRUE(std::getline(a, la)) << "trace ends early at line " << n;
        ASSERT_EQ(la, lb) << "line " << n;
    }
    EXPECT_FALSE(std::getline(a, la)) << "trace goes on past the golden file";
}

}  // namespace
}  // namespace zorvik
