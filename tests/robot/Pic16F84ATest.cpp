#include "robot/Pic16F84A.h"
#include "tests/robot/Gpsim.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zorvik::robot {
namespace {

using testing::Assemble;
using testing::Gpsim;
using testing::ImageFromHex;
using testing::SnapshotOf;

// Probe: steps a source file given in PIC_PROBE in both simulators and prints each difference.
TEST(Probe, StepByStep) {
    const char* path = std::getenv("PIC_PROBE");
    if (!path) GTEST_SKIP() << "PIC_PROBE not set";
    std::ifstream f(path);
    std::stringstream src;
    src << f.rdbuf();
    const std::string text = src.str();
    const std::string hex = text.rfind(":", 0) == 0 ? text : Assemble(text);
    Gpsim peer(hex);
    if (std::getenv("PIC_REFLECT")) peer.Reflect({"porta0", "porta1"});
    if (std::getenv("PIC_PINS")) {
        peer.Drive("portb0", false, {{300, true}, {500, false}, {900, true}, {1300, false},
                                  {3300, true}, {3700, false}, {4400, true}, {5000, false}});
        peer.Drive("portb5", false, {{700, true}, {1100, false}, {4700, true}});
        peer.Drive("portb7", true, {{1501, false}});
        std::vector<std::pair<std::uint64_t, bool>> clock;
        for (std::uint64_t c = 100; c < 700; c += 20) clock.push_back({c, ((c - 100) / 20) % 2 == 0});
        clock.push_back({1200, true});
        peer.Drive("porta4", false, clock);
        peer.Drive("porta0", true, {});
    }
    if (const char* from = std::getenv("PIC_TRACE")) {
        Pic16F84A pic(ImageFromHex(hex));
        const std::uint64_t a = std::strtoull(from, nullptr, 10);
        pic.Run(a, false);
        for (int i = 0; i < 40; ++i) {
            std::printf("%llu pc %03x w %02x c %02x t %02x i %02x\n", static_cast<unsigned long long>(pic.Cycles()), pic.Pc(), pic.W(), pic.File(0x0E), pic.File(1), pic.File(0x0B));
            pic.Step();
        }
        return;
    }
    if (const char* range = std::getenv("PIC_STOPS")) {
        unsigned long long a = 0, b = 0, step = 1;
        std::sscanf(range, "%llu:%llu:%llu", &a, &b, &step);
        const auto stops = testing::QuietStops(ImageFromHex(hex), peer, a, step, b);
        const auto theirs = peer.At(stops);
        testing::Stimulated ours(ImageFromHex(hex), peer);
        for (const auto& t : theirs) {
            ours.RunTo(t.cycle, false);
            std::string d = testing::Diff(SnapshotOf(ours.Pic()), t);
            for (char& ch : d) if (ch == '\n') ch = ';';
            std::printf("STOP %llu %03x %llu %03x %s\n", static_cast<unsigned long long>(t.cycle), t.pc,
                        static_cast<unsigned long long>(ours.Pic().Cycles()), ours.Pic().Pc(), d.c_str());
        }
        return;
    }
    if (const char* at = std::getenv("PIC_AT")) {
        const std::uint64_t c = std::strtoull(at, nullptr, 10);
        const auto theirs = peer.At({c});
        ASSERT_EQ(theirs.size(), 1u);
        Pic16F84A pic(ImageFromHex(hex));
        pic.Run(c + 1, false);
        EXPECT_EQ(testing::Diff(SnapshotOf(pic), theirs[0]), "");
        return;
    }
    const int steps = std::getenv("PIC_STEPS") ? std::atoi(std::getenv("PIC_STEPS")) : 50;
    const auto theirs = peer.Steps(steps);
    ASSERT_EQ(theirs.size(), static_cast<std::size_t>(steps));
    Pic16F84A pic(ImageFromHex(hex));
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        pic.Step();
        const std::string d = testing::Diff(SnapshotOf(pic), theirs[i]);
        if (!d.empty()) ADD_FAILURE() << "after step " << i + 1 << " (pc " << std::hex << theirs[i].pc << ")\n" << d;
    }
}

}  // namespace
}  // namespace zorvik::robot
