// Whole runs of the simulated robot, pinned to the last bit: every snapshot of a run (pose,
// efforts, diodes, echoes, pins, step, the program's view, trail, goal) goes into one digest,
// recorded when every pin change still stopped the chip. A way of running the robot that
// stops the chip less must give the same digests; a change meant to alter what the robot does
// records them anew (the test prints each run's digest).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/WallFollower.h"
#include "image/ProgramImage.h"
#include "robot/Simulation.h"
#include "tests/translator/TranslatorHarness.h"

namespace zorvik::robot {
namespace {

PicImage Translated(const std::string& program, char gear) {
    zorvik::testing::ProgramDir dir;
    const zorvik::testing::Translation t = dir.Translate(program, gear);
    EXPECT_EQ(t.ExitCode, 0) << (t.ErrorLines.empty() ? "" : t.ErrorLines[0]);
    ProgramImage loaded;
    ResetImage(loaded);
    std::string error;
    EXPECT_TRUE(ReadMainObjectText(t.ObjectText(), loaded, &error)) << error;
    return ImageFromProgram(loaded);
}

class Digest {
public:
    template <typename T>
    void Add(const T& value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char b : bytes) hash_ = (hash_ ^ b) * 0x100000001b3ull;
    }
    std::uint64_t Value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

void AddSnapshot(Digest& d, const SimulationSnapshot& s) {
    d.Add(s.timeUs);
    for (double v : {s.pose.x, s.pose.y, s.pose.headingDeg, s.leftEffort, s.rightEffort, s.leftEcho, s.rightEcho})
        d.Add(v);
    for (bool b : {s.diodesLit, s.diodesFlashing, s.leftSees, s.rightSees, s.pressing, s.program.ended}) d.Add(b);
    for (int v : {int(s.connectorLevels), int(s.connectorOutputs), s.stepIndex, int(s.stepAddress), s.stepLine,
                  int(s.program.seen), s.program.stepTenths, s.program.totalTenths, s.program.need,
                  int(s.program.entries), s.program.firedStep, s.program.firedCondition, s.firedLine})
        d.Add(v);
    d.Add(s.trail.size());
    if (!s.trail.empty()) {
        d.Add(s.trail.back().x);
        d.Add(s.trail.back().y);
    }
    d.Add(s.goalUs.value_or(~std::uint64_t{0}));
}

struct RecordedRun {
    const char* name;
    std::string program;
    const char* course;
    char gear;
    std::optional<Pose> start;
    std::vector<std::uint64_t> slices;   // us per Advance, taken in turn
    std::uint64_t duration;              // us
    // What the user does, each before the first Advance that starts at or after its time.
    std::vector<std::pair<std::uint64_t, std::function<void(Simulation&)>>> user;
    std::uint64_t digest;
};

const std::string kEscape =
    "：はじめのだん\n\tぜんしん ５、５\n\tまえだ：にげるのだん\n\tひだりだ：にげるのだん\n\tみぎだ：にげるのだん\n"
    "：にげるのだん\n\tこうしん ５、５\n\tじかん５で：まわるのだん\n"
    "：まわるのだん\n\tみぎまわれ ５、５\n\tかんど ６\n\tじかん６で：はじめのだん\n";

// Keys, the connector both ways, blinking, both clocks and the end step.
const std::string kRemote =
    "：はじめのだん\n\tぜんしん ３、３\n\tふれ ２、１\n\tりもこん３で：１のだん\n\tにゅうりょく１Ｘ０Ｘで：２のだん\n"
    "\tそうじかん６で：おわりのだん\n"
    "：１のだん\n\tみぎよれ ６\n\tつけ ５\n\tじかん４で：はじめのだん\n\tりもこん０で：２のだん\n"
    "：２のだん\n\tひだりさがれ ４\n\tけせ ５\n\tりもこん０\n\tじかん３で：はじめのだん\n"
    "：おわりのだん\n\tとまれ\n\tつけ ４\n";

// Sees a hand that comes and goes, blinded now and then by a lamp.
const std::string kHand =
    "：はじめのだん\n\tとまれ\n\tかんど ２\n\tまえだ：みえたのだん\n\tひだりだ：みえたのだん\n"
    "：みえたのだん\n\tこうしん ２、２\n\t！まえだ：はじめのだん\n";

// Every quarter second: the hand in front at another distance, or away; now and then the lamp.
std::vector<std::pair<std::uint64_t, std::function<void(Simulation&)>>> HandComingAndGoing() {
    std::vector<std::pair<std::uint64_t, std::function<void(Simulation&)>>> user;
    for (int phase = 0; phase < 16; ++phase) {
        user.emplace_back(phase * 250'000, [phase](Simulation& sim) {
            const double gap = 40 + 10.0 * (phase % 7);
            const Point at{1500 + 60 + gap + kHandSize / 2, 1500 + 5.0 * (phase % 5)};
            EXPECT_TRUE(sim.SetHand(phase % 3 == 1 ? std::optional<Point>(at) : std::nullopt));
            sim.SetLamp(phase % 8 == 6);
        });
    }
    return user;
}

std::vector<RecordedRun> Runs() {
    std::vector<RecordedRun> runs;
    // As robotsim and bench-pic run it: 10 ms at a time.
    runs.push_back({"wall follower, box", zorvik::bench::kWallFollower, "box", 'L', Pose{300, 150, 0}, {10'000},
                    30'000'000, {}, 0x14f2144b47c6abe3ull});
    // As the robot window runs it: a millisecond at a time; the box pushed, the robot picked up.
    runs.push_back({"wall follower, room", zorvik::bench::kWallFollower, "room", 'L', std::nullopt, {1'000},
                    12'000'000,
                    {{4'000'000, [](Simulation& sim) { EXPECT_TRUE(sim.MoveObstacle(0, {1900, 500})); }},
                     {8'000'000, [](Simulation& sim) { EXPECT_TRUE(sim.SetPose({700, 900, 200})); }}},
                    0x68d33d1f7b607b91ull});
    runs.push_back({"escape, box, fast gear", kEscape, "box", 'H', Pose{200, 200, 225}, {7'000, 333, 2'500},
                    15'000'000, {}, 0xe3531f009478050bull});
    runs.push_back({"remote and connector, corridor", kRemote, "corridor", 'L', std::nullopt, {10'000, 1'000},
                    8'000'000,
                    {{500'000, [](Simulation& sim) { sim.HoldRemoteKey(3); }},
                     {600'000, [](Simulation& sim) { sim.ReleaseRemoteKey(); }},
                     {1'800'000, [](Simulation& sim) { sim.SetConnectorInputs(0x9); }},
                     {2'100'000, [](Simulation& sim) { sim.SetConnectorInputs(0x0); }},
                     {2'600'000, [](Simulation& sim) { sim.HoldRemoteKey(0); }},
                     {3'500'000, [](Simulation& sim) { sim.ReleaseRemoteKey(); }},
                     {4'000'000, [](Simulation& sim) { sim.HoldRemoteKey(3); }},
                     {4'100'000, [](Simulation& sim) { sim.HoldRemoteKey(0); }},
                     {4'300'000, [](Simulation& sim) { sim.ReleaseRemoteKey(); }}},
                    0x5a7be230d4e1f59cull});
    runs.push_back({"hand and lamp, open", kHand, "open", 'L', Pose{1500, 1500, 0}, {1'000, 3'000},
                    4'000'000,
                    HandComingAndGoing(),
                    0x9ab11e0bfe9c3a13ull});
    return runs;
}

std::uint64_t DigestOf(const RecordedRun& r) {
    Simulation sim(Translated(r.program, r.gear), [&] {
        Course c;
        EXPECT_TRUE(BuiltinCourse(r.course, c));
        return c;
    }(), r.gear, r.start);
    EXPECT_TRUE(sim.SetSource(StepsOfSource(r.program)));
    Digest d;
    std::uint64_t now = 0;
    std::size_t done = 0;
    for (std::size_t i = 0; now < r.duration; ++i) {
        for (; done < r.user.size() && r.user[done].first <= now; ++done) r.user[done].second(sim);
        const std::uint64_t slice = r.slices[i % r.slices.size()];
        sim.Advance(slice);
        now += slice;
        AddSnapshot(d, sim.Snapshot());
    }
    return d.Value();
}

TEST(Simulation, WholeRunsAreAsRecorded) {
    for (const RecordedRun& r : Runs()) {
        const std::uint64_t got = DigestOf(r);
        std::printf("%s: 0x%016llxull\n", r.name, static_cast<unsigned long long>(got));
        EXPECT_EQ(got, r.digest) << r.name;
    }
}

}  // namespace
}  // namespace zorvik::robot
