// A simulated board driven through the writer link, on an exact virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "platform/SimPortIo.h"
#include "programmer/Protocol.h"
#include "tests/common/TempDir.h"

namespace zorvik::test {

inline sim::Options Exact(sim::Options o = {}) {
    o.virtualClock = true;
    o.followRealTime = false;  // device time = waits + 1 µs per access, nothing else
    return o;
}

inline sim::Options ForPart(const char* part) {
    sim::Options o = Exact();
    o.part = sim::FindPart(part);
    return o;
}

struct Rig {
    explicit Rig(const sim::Options& options = Exact()) : io(Make(options)), link(*io) {
        link.PortBase = options.port;
        link.MachineKind = options.port == kPortPc98 ? 1 : 0;
        link.PolarityMask = options.inverting ? 0 : 3;
    }

    sim::Board& board() { return io->Board(); }
    sim::Chip& chip() { return *io->Board().GetChip(); }

    void Run() { RunLines(link); }
    void Enter() {
        Run();
        EnterProgrammingLines(link);
    }
    void Cmd(int code) { SendCommand(link, code); }
    int Read() { return ReadProgramWord(link); }
    int ReadDataMemory() { return ReadDataByte(link); }
    void Inc(int n = 1) { IncrementAddress(link, n); }
    void LoadConfig(int word = 0) { LoadConfiguration(link, word); }
    // Load Data, Begin Programming (or another command in its place), then the wait (the cycle
    // time of the part by default).
    void Program(int word, int waitMs = 10, int command = kCmdBeginProgramming) {
        LoadProgramData(link, word);
        Cmd(command);
        link.WaitMs(static_cast<unsigned>(waitMs));
    }
    void ProgramData(int byte, int waitMs = 10) {
        LoadDataMemory(link, byte);
        BeginProgramming(link, static_cast<unsigned>(waitMs));
    }

    static std::unique_ptr<SimPortIo> Make(const sim::Options& options) {
        std::string error;
        auto io = MakeSimPortIo(options, error);
        if (!io) {
            std::fprintf(stderr, "simulator: %s\n", error.c_str());
            std::abort();
        }
        return io;
    }

    std::unique_ptr<SimPortIo> io;
    WriterLink link;
};

}  // namespace zorvik::test
