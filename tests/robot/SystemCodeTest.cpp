// The robot's system code with children's programs, translated by the shipped translator, in
// our emulator and in gpsim under the same inputs: the pin changes of PORTA and PORTB must be
// the same, at the same cycles, over a few simulated seconds.
#include "robot/Pic16F84A.h"
#include "robot/Remote.h"
#include "tests/robot/Gpsim.h"
#include "tests/translator/TranslatorHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace zorvik::robot {
namespace {

using testing::Gpsim;

constexpr std::uint64_t kSecond = 1'000'000;

// The remote control's frame for `key` on RA3, from cycle `start` (1 cycle = 1 us).
std::vector<std::pair<std::uint64_t, bool>> RemoteFrame(int key, std::uint64_t start) {
    std::vector<std::pair<std::uint64_t, bool>> edges;
    for (const RemoteControl::Edge& e : RemoteControl::Frame(key)) edges.push_back({start + e.offset, e.level});
    return edges;
}

struct Case {
    const char* name;
    const char* program;
    std::uint64_t cycles;
    std::function<void(Gpsim&)> world;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SystemCode : public ::testing::TestWithParam<Case> {};

TEST_P(SystemCode, PinChangesAgreeWithGpsim) {
    const Case& c = GetParam();
    zorvik::testing::ProgramDir dir;
    const auto t = dir.Translate(c.program, 'L');
    ASSERT_EQ(t.ExitCode, 0) << (t.ErrorLines.empty() ? "" : t.ErrorLines[0]);
    std::string hex;
    for (const auto& line : t.ObjectLines)
        if (!line.empty() && line[0] == ':') hex += line + "\n";
    if (const char* keep = std::getenv("PIC_KEEP_HEX")) std::ofstream(keep) << hex;
    Gpsim peer(hex);
    if (c.world) c.world(peer);
    const PicImage image = testing::ImageFromHex(hex);
    const auto theirs = peer.PinTrace(c.cycles);
    ASSERT_GT(theirs.size(), 100u) << "gpsim's run is too short to compare";
    EXPECT_EQ(testing::SameTrace(testing::PinTraceOf(image, peer, c.cycles), theirs), "");
    // And cycle for cycle: whole register files at quiet points of the same run.
    const auto stops = testing::QuietStops(image, peer, 1000, 4999, c.cycles);
    testing::Stimulated ours(image, peer);
    // The interrupt's prologue clears STATUS (0x06) and the first SUBWF sets C and DC (0x10).
    EXPECT_EQ(testing::Lockstep(ours, peer.At(stops), 0x07, 0x10), "");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SystemCode,
    ::testing::Values(
        // Driving, turning and backing away on timers, with a wall in front from 0.8 s on
        // for a while (both receivers tied to the diodes).
        Case{"timers_and_wall",
             "：はじめのだん\n\tぜんしん       ７、５\n\tじかん３で：１のだん\n\tまえだ：２のだん\n"
             "：１のだん\n\tひだりまわれ   ５、３\n\tじかん２で：はじめのだん\n"
             "：２のだん\n\tこうしん       ４、４\n\tじかん１で：１のだん\n",
             2 * kSecond, [](Gpsim& g) { g.Reflect({"porta0", "porta1"}); }},
        // The remote control, connector inputs, lamps and blinking.
        Case{"remote_and_inputs",
             "：はじめのだん\n\tつけ ２\n\tふれ ３、１\n\tりもこん３で：１のだん\n"
             "\tにゅうりょく１ＸＸＸで：２のだん\n"
             "：１のだん\n\tみぎよれ ６\n\tけせ ２\n\tりもこん０\n\tじかん４で：はじめのだん\n"
             "：２のだん\n\tひだりさがれ ２\n\t！にゅうりょく１ＸＸＸで：はじめのだん\n",
             3 * kSecond,
             [](Gpsim& g) {
                 auto frames = RemoteFrame(3, 300'000);
                 auto second = RemoteFrame(3, 345'000);
                 frames.insert(frames.end(), second.begin(), second.end());
                 g.Drive("porta3", true, frames);
                 g.Drive("portb7", false, {{1'500'000, true}, {2'200'000, false}});
                 g.Drive("porta0", false, {});
                 g.Drive("porta1", false, {});
             }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvik::robot
