// Raw port I/O over a stand-in for the kernel.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "platform/DirectPortIo.h"
#include "programmer/Protocol.h"

namespace zorvik {
namespace {

struct FakeMachine {
    std::set<std::uint16_t> allowed;
    std::vector<std::string> calls;
    int model = -1;  // -1: /dev/mem unreadable
};

class FakeDirect final : public DirectSystem {
public:
    explicit FakeDirect(FakeMachine& m) : m_(m) {}
    int Ioperm(std::uint16_t port) override {
        m_.calls.push_back("ioperm " + std::to_string(port));
        return m_.allowed.count(port) ? 0 : EPERM;
    }
    void Outb(std::uint16_t port, std::uint8_t v) override {
        m_.calls.push_back("out " + std::to_string(port) + " " + std::to_string(v));
    }
    std::uint8_t Inb(std::uint16_t port) override {
        m_.calls.push_back("in " + std::to_string(port));
        return 0x42;
    }
    bool ReadPhysical(std::uint32_t address, std::uint8_t& v) override {
        m_.calls.push_back("mem " + std::to_string(address));
        if (m_.model < 0) return false;
        v = static_cast<std::uint8_t>(m_.model);
        return true;
    }
    void Sleep(unsigned) override {}

private:
    FakeMachine& m_;
};

// A terminating signal with the programming voltage on: one outb of the run byte; none when the
// lines are in run mode already, and none to a port never granted.
TEST(Direct, LetsTheChipRunFromASignal) {
    FakeMachine m;
    m.allowed = {0x378};
    DirectPortIo io(std::make_unique<FakeDirect>(m), nullptr);
    WriterLink link(io);
    link.PortBase = 0x378;
    EnterProgrammingLines(link);
    m.calls.clear();
    EXPECT_TRUE(io.LetChipRunFromSignal());
    EXPECT_EQ(m.calls, std::vector<std::string>{"out 888 3"});
    RunLines(link);
    m.calls.clear();
    io.LetChipRunFromSignal();
    EXPECT_TRUE(m.calls.empty());
    link.PortBase = 0x3BC;  // refused
    EnterProgrammingLines(link);
    m.calls.clear();
    io.LetChipRunFromSignal();
    EXPECT_TRUE(m.calls.empty());
}

TEST(Direct, AsksForEachPortOnceAndRefusedPortsDoNotAnswer) {
    FakeMachine m;
    m.allowed = {0x378, 0x379};
    std::FILE* messages = std::tmpfile();
    DirectPortIo io(std::make_unique<FakeDirect>(m), messages);
    io.Out(0x378, 3);
    io.Out(0x378, 4);
    EXPECT_EQ(io.In(0x379), 0x42);
    EXPECT_EQ(io.In(0x3BD), 0xFF);
    io.Out(0x3BC, 1);
    io.Out(0x278, 1);
    EXPECT_EQ(m.calls, (std::vector<std::string>{"ioperm 888", "out 888 3", "out 888 4",
                                                 "ioperm 889", "in 889", "ioperm 957",
                                                 "ioperm 956", "ioperm 632"}));
    std::fflush(messages);
    std::rewind(messages);
    char line[300] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, messages));
    EXPECT_NE(std::string(line).find("root"), std::string::npos) << line;
    EXPECT_FALSE(std::fgets(line, sizeof line, messages));  // told once
    std::fclose(messages);
}

TEST(Direct, ModelByteFromPhysicalMemoryElsePcAt) {
    for (int model : {0xFE, 0x00, -1}) {
        FakeMachine m;
        m.model = model;
        DirectPortIo io(std::make_unique<FakeDirect>(m), nullptr);
        EXPECT_EQ(io.ModelByte(), model < 0 ? 0xFC : model);
        EXPECT_EQ(io.ModelByte(), model < 0 ? 0xFC : model);
        EXPECT_EQ(m.calls, (std::vector<std::string>{"mem " + std::to_string(0xFFFFE)}));
    }
}

}  // namespace
}  // namespace zorvik
