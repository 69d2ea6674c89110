// Translated programs run in gpsim on a PIC16F84; the tests watch the robot's pins.
// PORTB: bit 0/1 left motor forward/backward, bit 2/3 right motor forward/backward, bits 4-7 the
// connector pins 2-5.  One cycle is 1 us at 4 MHz.
#include <gtest/gtest.h>

#include <functional>

#include "tests/translator/TranslatorHarness.h"

namespace zorvik::testing {
namespace {

constexpr long kTenth = 100'000;  // cycles in 0.1 s

std::vector<int> RunProgram(const std::string& program, const std::vector<long>& cycles,
                     const std::function<void(Robot&)>& wire = {}, char gear = 'L') {
  ProgramDir dir;
  Translation t = dir.Translate(program, gear);
  EXPECT_EQ(t.ExitCode, 0) << (t.ErrorLines.empty() ? "" : t.ErrorLines[0]);
  if (t.ExitCode != 0) return {};
  Robot robot(t.ObjectLines);
  if (wire) wire(robot);
  std::vector<int> values = robot.PortBAt(cycles);
  EXPECT_EQ(values.size(), cycles.size()) << "gpsim did not answer every sample";
  return values;
}

int Motors(int portb) { return portb & 0x0F; }

struct MotionCase {
  const char* Line;
  int Pins;  // low nibble of PORTB
};

void PrintTo(const MotionCase& c, std::ostream* os) { *os << c.Line; }

class MotionWords : public ::testing::TestWithParam<MotionCase> {};

// At speed 7 the motors get full power, so the pins hold still.  A step without conditions
// keeps the robot doing what its actions started.
TEST_P(MotionWords, DriveTheMotorPins) {
  std::vector<int> b = RunProgram(std::string("：はじめのだん\n\t") + GetParam().Line + "\n", {50'000, 50'123, 250'077});
  ASSERT_EQ(b.size(), 3u);
  for (int v : b) EXPECT_EQ(Motors(v), GetParam().Pins) << GetParam().Line;
}

INSTANTIATE_TEST_SUITE_P(
    Words, MotionWords,
    ::testing::Values(MotionCase{"ぜんしん       ７、７", 0x05}, MotionCase{"こうしん       ７、７", 0x0A},
                      MotionCase{"みぎまわれ     ７、７", 0x09}, MotionCase{"ひだりまわれ   ７、７", 0x06},
                      MotionCase{"みぎよれ       ７", 0x01}, MotionCase{"ひだりよれ     ７", 0x04},
                      MotionCase{"みぎさがれ     ７", 0x08}, MotionCase{"ひだりさがれ   ７", 0x02},
                      MotionCase{"ぜんしん  ７ ， ７", 0x05}, MotionCase{"とまれ", 0x00},
                      MotionCase{"そのまま", 0x00}));

// The speed sets the share of time a motor is on; the gear letter picks the table.
TEST(RobotPins, SpeedAndGearSetTheDutyOfEachMotor) {
  std::vector<long> cycles;
  for (int i = 0; i < 800; ++i) cycles.push_back(100'000 + 37L * i);
  for (auto [gear, expected] : {std::pair{'L', 7.0 / 16}, std::pair{'H', 10.0 / 16}}) {
    std::vector<int> b = RunProgram("：はじめのだん\n\tぜんしん       ３、７\n", cycles, {}, gear);
    ASSERT_EQ(b.size(), cycles.size());
    int leftOn = 0;
    for (int v : b) {
      leftOn += v & 0x01;
      EXPECT_EQ(v & 0x0A, 0) << "nothing runs backward";
      EXPECT_EQ(v & 0x04, 0x04) << "speed 7 is full power";
    }
    EXPECT_NEAR(static_cast<double>(leftOn) / b.size(), expected, 0.04) << gear;
  }
}

// "じかん" counts tenths from the entry of its own step; the end step stops the motors but
// leaves the outputs as they are.
TEST(RobotPins, StepTimeRestartsInEveryStepAndTheEndStops) {
  std::vector<int> b = RunProgram(
      "：はじめのだん\n\tぜんしん       ７、７\n\tつけ           ５\n\tじかん５で：１のだん\n"
      "：１のだん\n\tこうしん       ７、７\n\tじかん５で：おわりのだん\n"
      "：おわりのだん\n",
      {4 * kTenth, 6 * kTenth, 9 * kTenth, 11 * kTenth, 20 * kTenth});
  ASSERT_EQ(b.size(), 5u);
  EXPECT_EQ(Motors(b[0]), 0x05);
  EXPECT_EQ(Motors(b[1]), 0x0A);
  EXPECT_EQ(Motors(b[2]), 0x0A);
  EXPECT_EQ(Motors(b[3]), 0x00);
  EXPECT_EQ(Motors(b[4]), 0x00);
  for (int v : b) EXPECT_EQ(v & 0x80, 0x80) << "output 5 stays on";
}

// Pattern digits stand for connector pins 5, 4, 3, 2; "Ｘ" or "X" takes either level.
TEST(RobotPins, InputPatternJumpsOnlyWhenEveryDigitMatches) {
  const char* program =
      "：はじめのだん\n\tとまれ\n\tにゅうりょく１Xx０で：１のだん\n"
      "：１のだん\n\tぜんしん       ７、７\n";
  for (bool pin2High : {false, true}) {
    std::vector<int> b = RunProgram(program, {2 * kTenth, 4 * kTenth}, [&](Robot& r) {
      r.Drive("portb7", false, {{3 * kTenth, true}});
      r.Drive("portb6", false, {{kTenth, true}});
      r.Drive("portb4", pin2High, {});
    });
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(Motors(b[0]), 0x00);
    EXPECT_EQ(Motors(b[1]), pin2High ? 0x00 : 0x05) << "pin 2 high: " << pin2High;
  }
}

// "つけ" and "けせ" switch a connector pin; "ふれ n、p" blinks it, (p + 1) tenths on and off.
TEST(RobotPins, OutputsSwitchAndBlink) {
  std::vector<long> cycles;
  for (int k = 0; k < 30; ++k) cycles.push_back(kTenth / 2 + k * kTenth);
  std::vector<int> b = RunProgram(
      "：はじめのだん\n\tつけ           ２\n\tふれ           ４、４\n\tじかん１０で：１のだん\n"
      "：１のだん\n\tけせ           ２\n",
      cycles);
  ASSERT_EQ(b.size(), cycles.size());
  for (int k = 0; k < 30; ++k) EXPECT_EQ((b[k] >> 4) & 1, k < 10 ? 1 : 0) << "pin 2 at tenth " << k;
  EXPECT_EQ(b[0] & 0x40, 0x40) << "blinking starts with the pin on";
  std::vector<int> runs{1};
  for (int k = 1; k < 30; ++k) {
    if (((b[k] ^ b[k - 1]) & 0x40) != 0) runs.push_back(0);
    ++runs.back();
  }
  ASSERT_GE(runs.size(), 5u);
  for (size_t i = 1; i + 1 < runs.size(); ++i) EXPECT_EQ(runs[i], 5) << "run " << i;
}

struct SensorCase {
  const char* Name;
  bool Left, Right, Steady;
  int Pins;
};

void PrintTo(const SensorCase& c, std::ostream* os) { *os << c.Name; }

class Sensors : public ::testing::TestWithParam<SensorCase> {};

// A receiver counts only light that follows the diodes; steady light is ignored.
TEST_P(Sensors, SeeOnlyTheDiodesReflection) {
  const SensorCase& c = GetParam();
  std::vector<int> b = RunProgram(
      "：はじめのだん\n\tとまれ\n\tまえだ：１のだん\n\tみぎだ：２のだん\n\tひだりだ：３のだん\n"
      "：１のだん\n\tぜんしん       ７、７\n"
      "：２のだん\n\tこうしん       ７、７\n"
      "：３のだん\n\tみぎよれ       ７\n",
      {kTenth}, [&](Robot& r) {
        if (c.Steady) {
          r.Drive("porta0", true, {});
          r.Drive("porta1", true, {});
        }
        std::vector<std::string> seeing;
        if (c.Left) seeing.push_back("porta0");
        if (c.Right) seeing.push_back("porta1");
        if (!seeing.empty()) r.Reflect(seeing);
      });
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(Motors(b[0]), c.Pins);
}

INSTANTIATE_TEST_SUITE_P(Cases, Sensors,
                         ::testing::Values(SensorCase{"Both", true, true, false, 0x05},
                                           SensorCase{"RightOnly", false, true, false, 0x0A},
                                           SensorCase{"LeftOnly", true, false, false, 0x01},
                                           SensorCase{"SteadyLight", false, false, true, 0x00}),
                         [](const auto& info) { return std::string(info.param.Name); });

// "！" turns a condition round: here the robot leaves at once because nothing is in front.
TEST(RobotPins, NegatedConditionHoldsWhenTheConditionDoesNot) {
  std::vector<int> b = RunProgram("：はじめのだん\n\t！まえだ：１のだん\n：１のだん\n\tぜんしん       ７、７\n", {kTenth});
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(Motors(b[0]), 0x05);
}

// A step's conditions are all tested against one look at the receivers.  The right receiver
// starts to see a wall again and again while the left one sees it all the time: each time the
// robot goes from "left only" to "in front", and the first line must win, never the last
// (the conditions in between read no receiver, so a change can fall between the two tests).
TEST(RobotPins, ConditionsOfAStepSeeOneMomentInTheirOrder) {
  std::vector<std::pair<long, bool>> hand;
  for (int k = 0; k < 20; ++k) {
    long open = 2 * kTenth + k * 40'037L;
    hand.push_back({open, true});
    hand.push_back({open + 20'000, false});
  }
  std::string program = "：はじめのだん\n\tじかん１で：３のだん\n：３のだん\n\tまえだ：１のだん\n";
  for (int i = 0; i < 4; ++i) program += "\tりもこん９で：２のだん\n";
  program += "\t！ひだりだ：２のだん\n"
             "：１のだん\n\tぜんしん       ７、７\n\tひだりだ：３のだん\n"
             "：２のだん\n\tつけ           ５\n";
  std::vector<int> b = RunProgram(program, {2 * kTenth + 15'000, 11 * kTenth}, [&](Robot& r) {
    r.Reflect({"porta0"}, {{"porta1", hand}});
  });
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(Motors(b[0]), 0x05) << "the wall in front is seen";
  EXPECT_EQ(b[1] & 0x80, 0) << "a later line won over the first one that held";
}

// The receivers have looked often enough before the first step starts: with a hand in front
// from the start, "！まえだ" never holds.
TEST(RobotPins, NegatedSensorDoesNotHoldBeforeTheReceiversHaveLooked) {
  std::vector<int> b = RunProgram("：はじめのだん\n\t！まえだ：１のだん\n：１のだん\n\tぜんしん       ７、７\n",
                                  {kTenth}, [](Robot& r) { r.Reflect({"porta0", "porta1"}); });
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(Motors(b[0]), 0x00);
}

struct RemoteCase {
  int Key;
  int Pins;
};

void PrintTo(const RemoteCase& c, std::ostream* os) { *os << "key " << c.Key; }

class RemoteKeys : public ::testing::TestWithParam<RemoteCase> {};

TEST_P(RemoteKeys, KeySelectsTheStep) {
  std::vector<int> b = RunProgram(
      "：はじめのだん\n\tとまれ\n\tりもこん３で：１のだん\n\tりもこん０で：２のだん\n"
      "：１のだん\n\tぜんしん       ７、７\n：２のだん\n\tこうしん       ７、７\n",
      {2 * kTenth}, [&](Robot& r) { r.RemoteKeys({{GetParam().Key, kTenth}}); });
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(Motors(b[0]), GetParam().Pins) << "key " << GetParam().Key;
}

INSTANTIATE_TEST_SUITE_P(Keys, RemoteKeys,
                         ::testing::Values(RemoteCase{3, 0x05}, RemoteCase{0, 0x0A}, RemoteCase{5, 0x00},
                                           RemoteCase{4, 0x00}),
                         [](const auto& info) { return "Key" + std::to_string(info.param.Key); });

// "りもこん０" forgets the last key, so the same key must be pressed again.
TEST(RobotPins, RemoteClearForgetsTheLastKey) {
  std::vector<int> b = RunProgram(
      "：はじめのだん\n\tりもこん３で：１のだん\n"
      "：１のだん\n\tぜんしん       ７、７\n\tりもこん０\n\tりもこん３で：２のだん\n"
      "：２のだん\n\tこうしん       ７、７\n",
      {2 * kTenth, 4 * kTenth}, [](Robot& r) { r.RemoteKeys({{3, kTenth}, {3, 3 * kTenth}}); });
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(Motors(b[0]), 0x05);
  EXPECT_EQ(Motors(b[1]), 0x0A);
}

// "そうじかん" counts seconds from the start, across steps, unless "そうじ０" sets it back.
TEST(RobotPins, TotalTimeRunsAcrossStepsUntilCleared) {
  for (bool cleared : {false, true}) {
    std::string program =
        "：はじめのだん\n\tぜんしん       ７、７\n\tそうじかん２で：おわりのだん\n\tじかん３で：１のだん\n"
        "：１のだん\n\tこうしん       ７、７\n";
    program += cleared ? "\tそうじ０\n" : "";
    program += "\tじかん３で：はじめのだん\n：おわりのだん\n";
    std::vector<int> b = RunProgram(program, {19 * kTenth + 50'000, 20 * kTenth + 50'000, 25 * kTenth});
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(Motors(b[0]), 0x05);
    EXPECT_EQ(Motors(b[1]), cleared ? 0x05 : 0x00);
    EXPECT_EQ(Motors(b[2]), cleared ? 0x05 : 0x00);
  }
}

}  // namespace
}  // namespace zorvik::testing
