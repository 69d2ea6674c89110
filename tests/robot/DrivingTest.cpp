// Children's programs, translated by the shipped translator, drive the simulated robot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/ProgramImage.h"
#include "robot/Simulation.h"
#include "tests/translator/TranslatorHarness.h"

namespace zorvik::robot {
namespace {

constexpr std::uint64_t kMs = 1000;

PicImage Translated(const std::string& program, char gear = 'L') {
    zorvik::testing::ProgramDir dir;
    const zorvik::testing::Translation t = dir.Translate(program, gear);
    EXPECT_EQ(t.ExitCode, 0) << (t.ErrorLines.empty() ? "" : t.ErrorLines[0]);
    const std::string text = t.ObjectText();
    ProgramImage loaded;
    ResetImage(loaded);
    std::string error;
    EXPECT_TRUE(ReadMainObjectText(text, loaded, &error)) << error;
    return ImageFromProgram(loaded);
}

Course Named(std::string_view name) {
    Course c;
    EXPECT_TRUE(BuiltinCourse(name, c));
    return c;
}

std::unique_ptr<Simulation> Start(const std::string& program, std::string_view course = "open",
                                  std::optional<Pose> at = {}, char gear = 'L') {
    auto sim = std::make_unique<Simulation>(Translated(program, gear), Named(course), gear, at);
    EXPECT_TRUE(sim->SetStepNames(StepNamesOfSource(program)));
    return sim;
}

std::string StepOf(Simulation& sim) { return std::string(sim.Snapshot().stepName); }

// Simulated seconds until the program is in `step`, looked at every millisecond; -1 if never.
double SecondsUntil(Simulation& sim, const std::string& step, double limit) {
    while (sim.Now() < limit * 1e6) {
        sim.Advance(kMs);
        if (StepOf(sim) == step) return sim.Now() / 1e6;
    }
    return -1;
}

double HeadingChange(double from, double to) { return std::remainder(to - from, 360.0); }

struct StraightCase {
    const char* line;
    char gear;
    double effort;   // sixteenths the translator gives that speed
};

TEST(Driving, EqualSpeedsGoStraight) {
    const StraightCase cases[] = {{"ぜんしん ７、７", 'L', 16}, {"ぜんしん ４、４", 'L', 9},
                                  {"ぜんしん １、１", 'H', 6},  {"こうしん ３、３", 'L', -7}};
    for (const StraightCase& c : cases) {
        auto sim = Start(std::string("：はじめのだん\n\t") + c.line + "\n", "open", Pose{1500, 1500, 0}, c.gear);
        sim->Advance(3000 * kMs);
        const Pose p = sim->Snapshot().pose;
        const double expected = WheelSpeed(GearFor(c.gear), c.effort) * (3 - kWheelLag);
        EXPECT_NEAR(p.x - 1500, expected, std::fabs(expected) * 0.03) << c.line;
        EXPECT_NEAR(p.y, 1500, 0.5) << c.line;
        EXPECT_NEAR(HeadingChange(0, p.headingDeg), 0, 0.2) << c.line;
    }
}

// The slower wheel is on the inside of the curve; the turning rate is the wheels' difference
// over the track width.
TEST(Driving, CurvesBendTowardTheSlowerWheel) {
    for (bool rightSlower : {true, false}) {
        auto sim = Start(std::string("：はじめのだん\n\tぜんしん ") + (rightSlower ? "７、４" : "４、７") + "\n",
                         "open", Pose{1500, 1500, 90});
        sim->Advance(1000 * kMs);
        const Pose p = sim->Snapshot().pose;
        const double rate = (WheelSpeed(kLowGear, 16) - WheelSpeed(kLowGear, 9)) / kTrackWidth * 180 / kPi;
        const double turned = HeadingChange(90, p.headingDeg);
        EXPECT_NEAR(std::fabs(turned), rate * (1 - kWheelLag), rate * 0.05);
        EXPECT_EQ(turned < 0, rightSlower) << "clockwise when the right wheel is slower";
        EXPECT_EQ(p.x > 1500, rightSlower);
    }
}

TEST(Driving, TurnsOnTheSpot) {
    for (const char* line : {"みぎまわれ ５、５", "ひだりまわれ ５、５"}) {
        auto sim = Start(std::string("：はじめのだん\n\t") + line + "\n", "open", Pose{1500, 1500, 0});
        sim->Advance(500 * kMs);
        const double h1 = sim->Snapshot().pose.headingDeg;
        sim->Advance(500 * kMs);
        const Pose p = sim->Snapshot().pose;
        EXPECT_NEAR(p.x, 1500, 0.01) << line;
        EXPECT_NEAR(p.y, 1500, 0.01) << line;
        const double rate = 2 * WheelSpeed(kLowGear, 11) / kTrackWidth * 180 / kPi;
        const double turned = HeadingChange(h1, p.headingDeg);
        EXPECT_NEAR(std::fabs(turned), rate * 0.5, rate * 0.5 * 0.02) << line;
        EXPECT_EQ(turned < 0, line[0] == "み"[0] && line[1] == "み"[1] && line[2] == "み"[2]) << line;
    }
}

// "まえだ" sees the wall in time: the robot stops short of it and stays there.
TEST(Driving, StopsBeforeAWall) {
    auto sim = Start("：はじめのだん\n\tぜんしん ７、７\n\tまえだ：１のだん\n：１のだん\n\tとまれ\n", "box",
                     Pose{300, 600, 0});
    EXPECT_GT(SecondsUntil(*sim, "１のだん", 15), 8);
    sim->Advance(500 * kMs);
    const double x = sim->Snapshot().pose.x;
    sim->Advance(3000 * kMs);
    EXPECT_EQ(sim->Snapshot().pose.x, x) << "it stays stopped";
    const double gap = 1800 - x - kBodyRadius;
    EXPECT_GT(gap, 5);
    EXPECT_LT(gap, kReceiverRange);
}

// "かんど" says how many of the last 8 flashes must come back (9 - かんど); farther walls send back
// fewer, spread evenly, so 9 - かんど of 8 first come back where the share is above (8 - かんど) / 8.
// The robot creeping toward a wall stops there (and rolls on some 2 mm while its wheels stop).
TEST(Driving, SensitivitySetsHowFarAWallIsSeen) {
    double gaps[8] = {};
    for (int k : {1, 4, 7}) {
        const char* digits[] = {"", "１", "２", "３", "４", "５", "６", "７"};
        auto sim = Start(std::string("：はじめのだん\n\tかんど ") + digits[k] +
                             "\n\tぜんしん ２、２\n\tまえだ：１のだん\n：１のだん\n\tとまれ\n",
                         "box", Pose{1200, 600, 0});
        ASSERT_GT(SecondsUntil(*sim, "１のだん", 20), 0) << k;
        sim->Advance(500 * kMs);
        gaps[k] = 1800 - kBodyRadius - sim->Snapshot().pose.x;
        // The receivers sit a little behind the chassis' front, on its rim.
        const double behind = kBodyRadius * (1 - std::cos(kReceiverMount * kPi / 180));
        const double seen = kReceiverRange - (kReceiverRange - kReceiverFullRange) * (8 - k) / 8.0;
        EXPECT_NEAR(gaps[k], seen - behind - 2, 2) << "かんど " << k;
    }
    EXPECT_GT(gaps[7], gaps[4]);
    EXPECT_GT(gaps[4], gaps[1]);
}

std::vector<Segment> Solids(const Course& c) {
    std::vector<Segment> s = c.walls;
    for (const Block& b : c.blocks) b.AppendEdges(s);
    for (const Block& b : c.obstacles) b.AppendEdges(s);
    return s;
}

// A right-hand wall follower (curve toward the wall until the right receiver sees it, then
// away until it does not; turn left at a wall ahead) goes round the walled box along its walls,
// close to them and never touching one.
TEST(Driving, FollowsTheWallsRoundTheBox) {
    auto sim = Start(
        "：はじめのだん\n\tぜんしん ７、５\n\tまえだ：まわるのだん\n\tみぎだ：はなれるのだん\n"
        "：はなれるのだん\n\tぜんしん ５、７\n\tまえだ：まわるのだん\n\t！みぎだ：はじめのだん\n"
        "：まわるのだん\n\tひだりまわれ ５、５\n\t！まえだ：はじめのだん\n",
        "box", Pose{300, 150, 0});
    const std::vector<Segment> solids = Solids(sim->GetCourse());
    int sides = 0;   // bit per wall the robot has run along: bottom, right, top, left
    for (int i = 0; i < 4500; ++i) {
        sim->Advance(10 * kMs);
        const Pose p = sim->Snapshot().pose;
        const double clearance = Clearance({p.x, p.y}, solids) - kBodyRadius;
        ASSERT_GE(clearance, -1e-6) << "at " << sim->Now() / 1e6 << " s";
        ASSERT_LT(clearance, 200) << "it keeps to the wall, at " << sim->Now() / 1e6 << " s";
        if (p.x > 600 && p.x < 1200) sides |= p.y < 600 ? 1 : 4;
        if (p.y > 400 && p.y < 800) sides |= p.x > 900 ? 2 : 8;
    }
    EXPECT_EQ(sides, 15);
}

// Driven into a corner, a program that backs off and turns gets out again.
TEST(Driving, EscapesACorner) {
    auto sim = Start(
        "：はじめのだん\n\tぜんしん ５、５\n\tまえだ：にげるのだん\n\tひだりだ：にげるのだん\n\tみぎだ：にげるのだん\n"
        "：にげるのだん\n\tこうしん ５、５\n\tじかん５で：まわるのだん\n"
        "：まわるのだん\n\tみぎまわれ ５、５\n\tじかん６で：はじめのだん\n",
        "box", Pose{200, 200, 225});
    double farthest = 0;
    for (int i = 0; i < 2000; ++i) {
        sim->Advance(10 * kMs);
        const Pose p = sim->Snapshot().pose;
        farthest = std::max(farthest, std::hypot(p.x, p.y));
    }
    EXPECT_GT(farthest, 800);
}

struct KeyCase {
    int key;
    const char* step;
};

// The step changes as soon as the frame's command bits are in, about 12 ms after the press.
TEST(Remote, KeysChangeTheStepAtTheRightTime) {
    const char* program =
        "：はじめのだん\n\tとまれ\n\tりもこん３で：１のだん\n\tりもこん０で：２のだん\n"
        "：１のだん\n\tぜんしん ７、７\n：２のだん\n\tこうしん ７、７\n";
    for (const KeyCase& c : {KeyCase{3, "１のだん"}, KeyCase{0, "２のだん"}, KeyCase{5, "はじめのだん"}}) {
        auto sim = Start(program);
        sim->Advance(1000 * kMs);
        sim->HoldRemoteKey(c.key);
        sim->Advance(100 * kMs);
        sim->ReleaseRemoteKey();
        EXPECT_EQ(StepOf(*sim), c.step) << c.key;
        if (c.step == std::string("はじめのだん")) continue;
        auto again = Start(program);
        again->Advance(1000 * kMs);
        again->HoldRemoteKey(c.key);
        const double t = SecondsUntil(*again, c.step, 2);
        EXPECT_GT(t, 1.008) << c.key;
        EXPECT_LT(t, 1.020) << c.key;
    }
}

TEST(Remote, AHeldKeyRepeatsEvery45Ms) {
    RemoteControl remote;
    remote.Hold(7, 1000);
    std::vector<std::uint64_t> frameStarts;
    bool level = true;
    for (std::uint64_t t = 0; t < 200'000; ++t) {
        if (t == 100'000) remote.Release();
        remote.Fire(t);
        if (level && !remote.Level() && (frameStarts.empty() || t - frameStarts.back() > 40'000))
            frameStarts.push_back(t);
        level = remote.Level();
    }
    EXPECT_EQ(frameStarts, (std::vector<std::uint64_t>{1000, 46'000, 91'000}));
    EXPECT_TRUE(remote.Level()) << "idle high once released";
}

TEST(Connector, InputsChangeTheStepAndOutputsShow) {
    const char* program =
        "：はじめのだん\n\tつけ ３\n\tにゅうりょく０１Ｘ１で：１のだん\n：１のだん\n\tぜんしん ７、７\n";
    auto sim = Start(program);
    sim->Advance(200 * kMs);
    SimulationSnapshot s = sim->Snapshot();
    EXPECT_EQ(s.connectorOutputs, 0x02) << "pin 3 is an output, the others inputs";
    EXPECT_EQ(s.connectorLevels, 0x02) << "inputs nothing drives read 0";
    sim->SetConnectorInputs(0x0C);   // pin 5 and 4 high: no match
    sim->Advance(300 * kMs);
    EXPECT_EQ(StepOf(*sim), "はじめのだん");
    sim->SetConnectorInputs(0x05);   // 0101: pin 4 and 2 high
    const double t = SecondsUntil(*sim, "１のだん", 1);
    EXPECT_GT(t, 0.5);
    EXPECT_LT(t, 0.503) << "the step is looked at every millisecond";
    EXPECT_EQ(sim->Snapshot().connectorLevels, 0x07) << "pin 3 still on, pins 4 and 2 from outside";
}

struct TimeCase {
    const char* condition;
    double seconds;
};

// "じかん" counts from the step's entry (here 0.5 s after the start), "そうじかん" from the start.
TEST(Clocks, StepAndTotalTimeWithinOnePercent) {
    const TimeCase cases[] = {{"じかん２０で", 2.0}, {"じかん５で", 0.5}, {"じかん２５５で", 25.5},
                              {"そうじかん３で", 3.0}, {"そうじかん１で", 1.0}};
    for (const TimeCase& c : cases) {
        const bool total = std::string(c.condition).rfind("そう", 0) == 0;
        auto sim = Start(std::string("：はじめのだん\n\tじかん５で：１のだん\n：１のだん\n\tぜんしん １、１\n\t") +
                         c.condition + "：おわりのだん\n：おわりのだん\n");
        const double entered = SecondsUntil(*sim, "１のだん", 1);
        const double t = SecondsUntil(*sim, "おわりのだん", c.seconds * 1.1 + 1);
        EXPECT_NEAR(t - (total ? 0 : entered), c.seconds, c.seconds * 0.01) << c.condition;
    }
}

// The receivers see a hand held in front only by the diodes' own light; a steady lamp blinds them.
TEST(Sight, AHandIsSeenAndALampBlinds) {
    const char* program = "：はじめのだん\n\tとまれ\n\tまえだ：１のだん\n：１のだん\n\tぜんしん ７、７\n";
    for (bool lamp : {false, true}) {
        auto sim = Start(program, "open", Pose{1500, 1500, 0});
        sim->Advance(300 * kMs);
        EXPECT_FALSE(sim->Snapshot().leftSees);
        sim->SetLamp(lamp);
        sim->SetHand(Point{1500 + kBodyRadius + 80, 1500});
        sim->Advance(300 * kMs);
        const SimulationSnapshot s = sim->Snapshot();
        EXPECT_TRUE(s.leftSees && s.rightSees);
        EXPECT_TRUE(s.diodesFlashing);
        EXPECT_EQ(s.stepName, lamp ? "はじめのだん" : "１のだん") << "lamp " << lamp;
    }
}

// The same hand, held in front of a stopped robot from 300 ms on, in gpsim and in the emulator:
// the receivers follow the diodes from then on (an AND gate in gpsim), and the motors start in
// the same 200 us. (The emulator runs gpsim's reading of the interrupt entry here, as in the
// lockstep tests: the data sheet's costs the main line a cycle more per interrupt.)
TEST(Sight, AHandSeenWhileStoppedStartsTheMotorsAsOnTheChip) {
    const std::string program = "：はじめのだん\n\tとまれ\n\tまえだ：１のだん\n：１のだん\n\tぜんしん ７、７\n";
    constexpr long kHand = 300'000;
    std::vector<long> cycles;
    for (long c = kHand - 1000; c <= kHand + 6000; c += 200) cycles.push_back(c);

    zorvik::testing::ProgramDir dir;
    const zorvik::testing::Translation t = dir.Translate(program);
    zorvik::testing::Robot chip(t.ObjectLines);
    chip.Reflect({}, {{"porta0", {{kHand, true}}}, {"porta1", {{kHand, true}}}});
    const std::vector<int> expected = chip.PortBAt(cycles);
    ASSERT_EQ(expected.size(), cycles.size()) << "gpsim did not answer every sample";

    Pic16F84A cpu(Translated(program), Pic16F84A::Path::Fast, Pic16F84A::Timing::Gpsim);
    const auto wire = [&cpu] {
        const bool lit = (cpu.LevelsA() & 0x04) && cpu.Cycles() >= kHand;
        cpu.SetExternal(lit ? 0x03 : 0, 0x03, 0, 0);
    };
    wire();
    std::vector<int> got;
    for (long c : cycles) {
        while (cpu.Run(c, true) < static_cast<std::uint64_t>(c)) wire();
        wire();
        got.push_back(cpu.LevelsB());
    }
    for (std::size_t i = 0; i < cycles.size(); ++i)
        EXPECT_EQ(got[i] & 0x0F, expected[i] & 0x0F) << "at cycle " << cycles[i];
    EXPECT_EQ(expected.back() & 0x0F, 0x05) << "the step was taken";
}

// Nothing puts the robot inside a solid: not a drag, not a moved obstacle, not the hand.
TEST(Simulation, RefusesToOverlapTheRobotWithASolid) {
    auto sim = Start("：はじめのだん\n\tとまれ\n", "room", Pose{1200, 200, 90});
    const Course& room = sim->GetCourse();
    ASSERT_FALSE(room.obstacles.empty());
    const Point box = room.obstacles[0].center;
    EXPECT_FALSE(sim->SetPose({30, 600, 0})) << "against the border";
    EXPECT_FALSE(sim->SetPose({box.x, box.y, 0})) << "inside the obstacle";
    EXPECT_FALSE(sim->MoveObstacle(0, {1200, 250}));
    EXPECT_FALSE(sim->SetHand(Point{1200, 200}));
    EXPECT_FALSE(sim->MoveObstacle(7, {0, 0}));
    EXPECT_EQ(sim->GetCourse().obstacles[0].center.x, box.x);
    EXPECT_TRUE(sim->MoveObstacle(0, {1200, 400}));
    EXPECT_TRUE(sim->SetPose({900, 1500, 0}));
    EXPECT_TRUE(sim->SetHand(Point{1000, 1500 - kHandSize / 2 - kBodyRadius - 1}));
    EXPECT_TRUE(sim->SetHand(std::nullopt));
    const SimulationSnapshot s = sim->Snapshot();
    EXPECT_EQ(s.pose.x, 900);
    ASSERT_EQ(s.trail.size(), 1u) << "a drag starts a new trail";
}

// Same program, same inputs at the same simulated times: the same trail, to the last bit.
TEST(Simulation, IsDeterministic) {
    const char* program =
        "：はじめのだん\n\tぜんしん ７、５\n\tまえだ：１のだん\n\tりもこん２で：１のだん\n"
        "：１のだん\n\tみぎまわれ ３、３\n\tじかん７で：はじめのだん\n";
    std::vector<double> runs[2];
    for (auto& run : runs) {
        auto sim = Start(program, "room");
        for (int i = 0; i < 600; ++i) {
            if (i == 100) sim->HoldRemoteKey(2);
            if (i == 110) sim->ReleaseRemoteKey();
            sim->Advance(10 * kMs);
            const SimulationSnapshot s = sim->Snapshot();
            run.insert(run.end(), {s.pose.x, s.pose.y, s.pose.headingDeg, s.leftEffort, double(s.stepIndex)});
        }
        EXPECT_LE(sim->Now() - 6'000'000, 2u) << "the chip's overshoot does not add up over 600 calls";
    }
    EXPECT_EQ(runs[0], runs[1]);
}

// Two steps that hand over every tenth of a second, with long condition lists to keep the
// table pointer busy: looked at every millisecond, the step changes only at the handovers.
TEST(Steps, TheStepShownChangesOnlyWhenTheProgramMoves) {
    auto sim = Start(
        "：はじめのだん\n\tぜんしん ３、３\n\tまえだ：２のだん\n\tりもこん５で：２のだん\n\tじかん１で：１のだん\n"
        "：１のだん\n\tこうしん ３、３\n\tにゅうりょく１１１１で：２のだん\n\tじかん１で：はじめのだん\n"
        "：２のだん\n");
    std::vector<double> changes;
    std::string last = StepOf(*sim);
    while (sim->Now() < 2'000'000) {
        sim->Advance(kMs);
        const std::string now = StepOf(*sim);
        ASSERT_TRUE(now == "はじめのだん" || now == "１のだん") << now << " at " << sim->Now();
        if (now != last) changes.push_back(sim->Now() / 1e6);
        last = now;
    }
    ASSERT_EQ(changes.size(), 19u);
    for (std::size_t i = 1; i < changes.size(); ++i) EXPECT_NEAR(changes[i] - changes[i - 1], 0.1, 0.003) << i;
}

// The tracker asked after every instruction: the start step is not the table's first, and every
// round of conditions holds interrupts off for its snapshot. One wrong answer, even for a single
// instruction, would show as an extra change; the answer is never long in coming.
TEST(Steps, TheTrackerAnswersRightAtEveryInstruction) {
    const PicImage image = Translated(
        "：１のだん\n\tこうしん ３、３\n\tまえだ：２のだん\n\tじかん１で：はじめのだん\n"
        "：はじめのだん\n\tぜんしん ３、３\n\tりもこん５で：２のだん\n\tにゅうりょく１１１１で：２のだん\n"
        "\tじかん１で：１のだん\n：２のだん\n");
    const StepMap map = StepMap::FromImage(image);
    ASSERT_EQ(map.Steps().size(), 3u);
    ASSERT_EQ(map.StartStep(), 1);
    StepTracker tracker(&map);
    Pic16F84A cpu(image);
    std::vector<std::pair<double, int>> changes;
    std::uint64_t lastAnswer = 0, longestWait = 0;
    int current = tracker.Current();
    while (cpu.Cycles() < 650'000) {
        cpu.Step();
        if (tracker.Look(cpu)) {
            longestWait = std::max(longestWait, cpu.Cycles() - lastAnswer);
            lastAnswer = cpu.Cycles();
        }
        if (tracker.Current() != current) changes.emplace_back(cpu.Cycles() / 1e6, current = tracker.Current());
    }
    ASSERT_EQ(changes.size(), 6u);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].second, i % 2 == 0 ? 0 : 1) << i;
        // The first step starts after the receivers' 4 ms of looking; each then lasts a tenth.
        EXPECT_NEAR(changes[i].first, 0.004 + 0.1 * (i + 1), 0.004) << i;
    }
    EXPECT_LT(longestWait, 200u) << "cycles without an answer";
}

// Two lines go to the same step: the one that held is named, from the round that decided it.
// A step that goes to itself is entered again each time (its clock starts from 0).
TEST(Steps, TheLineThatFiredIsTheOneThatHeld) {
    const std::string program =
        "：はじめのだん\n\tとまれ\n\tにゅうりょく０００１で：２のだん\n\tじかん５で：２のだん\n"
        "：２のだん\n\tとまれ\n\tじかん１で：はじめのだん\n";
    auto sim = std::make_unique<Simulation>(Translated(program), Named("open"), 'L');
    ASSERT_TRUE(sim->SetSource(StepsOfSource(program)));
    std::vector<std::pair<std::string, int>> entries;   // step, fired line
    std::uint32_t seenEntries = 0;
    while (sim->Now() < 1'400'000) {
        if (sim->Now() == 200'000) sim->SetConnectorInputs(1);
        if (sim->Now() == 250'000) sim->SetConnectorInputs(0);
        sim->Advance(kMs);
        const SimulationSnapshot s = sim->Snapshot();
        EXPECT_EQ(s.stepLine, s.stepName == "はじめのだん" ? 1 : 5);
        if (s.program.entries != seenEntries) {
            ASSERT_EQ(s.program.entries, seenEntries + 1) << "one entry at a time, at " << sim->Now();
            entries.emplace_back(std::string(s.stepName), s.firedLine);
            seenEntries = s.program.entries;
        }
    }
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, int>>{
                           {"２のだん", 3}, {"はじめのだん", 7}, {"２のだん", 4}, {"はじめのだん", 7}}));

    const std::string again = "：はじめのだん\n\tとまれ\n\tじかん２で：はじめのだん\n";
    Simulation loop(Translated(again), Named("open"), 'L');
    ASSERT_TRUE(loop.SetSource(StepsOfSource(again)));
    int maxTenths = 0;
    while (loop.Now() < 1'100'000) {
        loop.Advance(kMs);
        maxTenths = std::max(maxTenths, loop.Snapshot().program.stepTenths);
    }
    const SimulationSnapshot s = loop.Snapshot();
    EXPECT_EQ(s.program.entries, 5u) << "every 0.2 s from 4 ms on";
    EXPECT_EQ(s.firedLine, 3);
    EXPECT_LE(maxTenths, 2) << "its clock starts again as it reaches 2";
    EXPECT_GE(maxTenths, 1);
}

// A step whose first round decides at once may pass between two looks: the line that left it is
// the one named, and both entries are counted.
TEST(Steps, AStepPassedThroughAtOnceStillNamesItsLine) {
    const std::string program =
        "：はじめのだん\n\tとまれ\n\tりもこん１で：まつのだん\n：まつのだん\n\tとまれ\n\t！まえだ：よけるのだん\n"
        "：よけるのだん\n\tとまれ\n";
    Simulation sim(Translated(program), Named("open"), 'L');
    ASSERT_TRUE(sim.SetSource(StepsOfSource(program)));
    sim.Advance(100'000);
    sim.HoldRemoteKey(1);
    sim.Advance(100'000);
    const SimulationSnapshot s = sim.Snapshot();
    EXPECT_EQ(s.stepName, "よけるのだん");
    EXPECT_EQ(s.program.entries, 2u);
    EXPECT_EQ(s.firedLine, 6);
}

// What the receivers show is what the conditions test: with a hand coming and going in front,
// "まえだ" takes the program on exactly while the last look saw both, "！まえだ" back otherwise.
TEST(Steps, TheLookShownIsTheOneTheConditionsTest) {
    const std::string program =
        "：はじめのだん\n\tとまれ\n\tまえだ：みえたのだん\n：みえたのだん\n\tとまれ\n\t！まえだ：はじめのだん\n";
    auto sim = std::make_unique<Simulation>(Translated(program), Named("open"), 'L', Pose{1500, 1500, 0});
    ASSERT_TRUE(sim->SetSource(StepsOfSource(program)));
    int agree = 0, changes = 0;
    std::string last = "はじめのだん";
    while (sim->Now() < 2'000'000) {
        const bool handIn = (sim->Now() / 100'000) % 3 == 1;
        sim->SetHand(handIn ? std::optional<Point>(Point{1500 + 60 + 50 + kHandSize / 2, 1500}) : std::nullopt);
        sim->Advance(kMs);
        const SimulationSnapshot s = sim->Snapshot();
        const std::string step(s.stepName);
        if (step != last) ++changes;
        last = step;
        // A round takes well under a millisecond: the step follows the look at once.
        if ((s.program.seen == 3) == (step == "みえたのだん")) ++agree;
    }
    EXPECT_GE(changes, 12);
    EXPECT_GE(agree, 1990) << "of 2000 looks";
}

// The pose is that of the moment asked, not of the last PWM period's end.
TEST(Simulation, ThePoseIsOfTheMomentAsked) {
    auto sim = Start("：はじめのだん\n\tぜんしん ７、７\n", "open", Pose{100, 100, 0});
    sim->Advance(1'000'000);   // at full speed by now
    double x = sim->Snapshot().pose.x;
    for (int i = 0; i < 40; ++i) {
        sim->Advance(kMs);
        const double next = sim->Snapshot().pose.x;
        EXPECT_NEAR(next - x, 0.150, 0.01) << "150 mm/s, every millisecond, at " << sim->Now();
        x = next;
    }
}

TEST(Steps, NamesComeFromTheSourceOrTheTableAddress) {
    const std::string program = "：はじめのだん\n\tじかん５で：　さがす　のだん\n: さがすのだん\n\tとまれ\n";
    EXPECT_EQ(StepNamesOfSource(program), (std::vector<std::string>{"はじめのだん", "さがすのだん"}));
    const PicImage image = Translated(program);
    Simulation named(image, Named("box"), 'L');
    EXPECT_FALSE(named.SetStepNames({"one"})) << "a name for every step, or none";
    ASSERT_TRUE(named.SetStepNames(StepNamesOfSource(program)));
    EXPECT_EQ(SecondsUntil(named, "さがすのだん", 1) > 0.49, true);

    Simulation bare(image, Named("box"), 'L');
    ASSERT_EQ(bare.Steps().size(), 2u);
    const std::uint16_t first = bare.Steps()[0].address;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", first);
    EXPECT_EQ(StepOf(bare), hex);

    // Another system code: its pointer may be anywhere, so no step is shown.
    PicImage other = image;
    other.program[5] ^= 1;
    Simulation foreign(other, Named("box"), 'L');
    EXPECT_TRUE(foreign.Steps().empty());
    EXPECT_EQ(foreign.Snapshot().stepIndex, -1);
}

}  // namespace
}  // namespace zorvik::robot
