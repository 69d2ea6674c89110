// Our emulator against gpsim, cycle for cycle: our own test programs (tests/robot/asm) with pin
// stimuli, compared as whole register files at many points of their run.
#include "robot/Pic16F84A.h"
#include "tests/robot/Gpsim.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

namespace zorvik::robot {
namespace {

using testing::Gpsim;

std::string ReadAsm(const std::string& name) {
    std::ifstream f(std::string(ZORVIK_PIC_ASM_DIR) + "/" + name);
    std::stringstream s;
    s << f.rdbuf();
    if (s.str().empty()) throw std::runtime_error("missing " + name);
    return s.str();
}

struct Program {
    const char* file;
    std::uint64_t cycles;   // how long to run
    std::uint64_t every;    // snapshot spacing
    std::function<void(Gpsim&)> stimulus;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.file; }

// pins.asm's outside world: INT pulses, changes on RB5 and RB7, a clock on RA4 and then a level.
void PinStimulus(Gpsim& g) {
    g.Drive("portb0", false, {{300, true}, {500, false}, {900, true}, {1300, false},
                              {3300, true}, {3700, false}, {4400, true}, {5000, false}});
    g.Drive("portb5", false, {{700, true}, {1100, false}, {4700, true}});
    g.Drive("portb7", true, {{3500, false}});
    std::vector<std::pair<std::uint64_t, bool>> clock;
    for (std::uint64_t c = 100; c < 700; c += 20) clock.push_back({c, ((c - 100) / 20) % 2 == 0});
    clock.push_back({1200, true});
    g.Drive("porta4", false, clock);
    g.Drive("porta0", true, {});
}

class OwnPrograms : public ::testing::TestWithParam<Program> {};

TEST_P(OwnPrograms, AgreeWithGpsim) {
    const Program& p = GetParam();
    const std::string hex = testing::Assemble(ReadAsm(p.file));
    Gpsim peer(hex);
    if (p.stimulus) p.stimulus(peer);
    const PicImage image = testing::ImageFromHex(hex);
    // Odd spacing, so that stops fall on both cycles of two-cycle instructions.
    const auto stops = testing::QuietStops(image, peer, 3, p.every, p.cycles);
    const auto theirs = peer.At(stops);
    ASSERT_EQ(theirs.size(), stops.size()) << "gpsim stopped short";
    testing::Stimulated ours(image, peer);
    EXPECT_EQ(testing::Lockstep(ours, theirs), "");
    // Every program ends in "done goto done"; a program that never gets there tests little.
    ours.RunTo(p.cycles, false);
    const Pic16F84A& pic = ours.Pic();
    EXPECT_EQ(image.program[pic.Pc()], 0x2800 | pic.Pc()) << "not at its end";
}

INSTANTIATE_TEST_SUITE_P(
    Programs, OwnPrograms,
    ::testing::Values(Program{"alu.asm", 20000, 97, {}},
                      Program{"memory.asm", 12000, 41, {}},
                      Program{"timer.asm", 4000, 23, {}},
                      Program{"interrupt.asm", 60000, 89, {}},
                      Program{"eeprom.asm", 1500, 17, {}},
                      Program{"sleep.asm", 200000, 997, {}},
                      Program{"pins.asm", 6000, 29, PinStimulus}),
    [](const auto& info) {
        std::string n = info.param.file;
        return n.substr(0, n.find('.'));
    });

}  // namespace
}  // namespace zorvik::robot

#ifdef ZORVIK_GPSIM_IT_DIR
namespace zorvik::robot {
namespace {

// gpsim's self-checking instruction test, assembled for the 16F84A: it must get to "done"
// without passing "failed", in the same number of cycles as in gpsim, agreeing all the way.
TEST(GpsimInstructionTest, PassesItsOwnChecks) {
    const std::string dir = ZORVIK_GPSIM_IT_DIR;
    std::ifstream hexFile(dir + "/it.hex"), mapFile(dir + "/it.map");
    std::stringstream hexText;
    hexText << hexFile.rdbuf();
    std::map<std::string, std::uint16_t> symbols;
    static const std::regex line(R"(^\s*(\w+)\s+0x([0-9a-f]+)\s+program)");
    std::smatch m;
    for (std::string l; std::getline(mapFile, l);)
        if (std::regex_search(l, m, line))
            symbols[m[1].str()] = static_cast<std::uint16_t>(std::stoul(m[2].str(), nullptr, 16));
    ASSERT_TRUE(symbols.count("done") && symbols.count("failed")) << "no map from gplink";
    const std::uint16_t done = symbols["done"], failed = symbols["failed"];

    const PicImage image = testing::ImageFromHex(hexText.str());
    Pic16F84A pic(image, Pic16F84A::Path::Fast, Pic16F84A::Timing::Gpsim);
    while (pic.Pc() != done && pic.Pc() != failed && pic.Cycles() < 20000) pic.Step();
    EXPECT_EQ(pic.Pc(), done) << "stopped at " << std::hex << pic.Pc();

    Gpsim peer(hexText.str());
    EXPECT_EQ(peer.CyclesTo(done, 20000), pic.Cycles());
    const auto stops = testing::QuietStops(image, peer, 2, 13, pic.Cycles());
    testing::Stimulated ours(image, peer);
    EXPECT_EQ(testing::Lockstep(ours, peer.At(stops)), "");
}

}  // namespace
}  // namespace zorvik::robot
#else
TEST(GpsimInstructionTest, PassesItsOwnChecks) {
    GTEST_SKIP() << "gpsim's examples/instructions_14bit is not installed (or gplink is missing)";
}
#endif
