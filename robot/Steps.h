// Which step of the child's program the robot is in. The translator appends the program as a
// table of RETLW bytes behind the system code (its format is at the top of translator/zor200.asm);
// the system code walks it with a pointer in RAM. Both the table's place and the pointer's come
// from the assembled system code (SystemSymbols.h, made from gpasm's listing at build time), and
// an image whose system code is not that one gets no step at all rather than a wrong one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "robot/PicImage.h"

namespace zorvik::robot {

class Pic16F84A;

// One condition line as the table holds it.
struct ConditionInfo {
    std::uint16_t address = 0;   // word address of its code
    std::uint8_t op = 0;         // 1-7, bit 7 set when negated ("！")
    std::uint8_t args[2] = {0, 0};
    std::uint16_t target = 0;    // the address of the step it goes to
    int line = -1;               // in the source, from 1; -1 without a source
};

struct StepInfo {
    std::uint16_t address = 0;     // word address of the step's first table entry
    std::uint16_t conditions = 0;  // of its first condition's code (the end step has none)
    std::uint16_t end = 0;         // one past its last entry
    bool endStep = false;          // "：おわりのだん": its actions, then the program has ended
    std::string name;              // as the source writes it, else the address in hex
    int line = -1;                 // of its "：NAME" line in the source, from 1; -1 without one
    std::vector<ConditionInfo> conditionList;
};

// A step as the source writes it: its name, the line of its "：NAME" line and those of its
// condition lines (from 1), in order.
struct SourceStep {
    std::string name;
    int line = 0;
    std::vector<int> conditionLines;
};

class StepMap {
public:
    StepMap() = default;
    // Walks the table of the image. Empty when the system code differs from the one this
    // program was built with, or the table is not well formed.
    static StepMap FromImage(const PicImage& image);

    // Names the steps in table order (the order of the source's step lines). Ignored unless
    // there is exactly one name per step, so a stale source never puts wrong names on.
    bool SetNames(const std::vector<std::string>& names);
    // Names and source lines from the source's steps: the lines only when every step has as
    // many condition lines as the table has conditions.
    bool SetSource(const std::vector<SourceStep>& source);

    const std::vector<StepInfo>& Steps() const { return steps_; }
    int StartStep() const { return start_; }
    int Find(std::uint32_t tableAddress) const;   // the step holding that entry, or -1

private:
    std::vector<StepInfo> steps_;
    int start_ = -1;
};

// The step names of a program's source (UTF-8, as the editor shows it): every line that starts
// with "：" (or ":"), without it and without blanks, in order.
std::vector<std::string> StepNamesOfSource(std::string_view utf8Source);
// The steps of a source as the translator reads them: a line that starts with "：" is a step's
// line, any other line with a "：" in it a condition line of the step above it.
std::vector<SourceStep> StepsOfSource(std::string_view utf8Source);

// What the system code's registers say, as its conditions see them.
struct ProgramView {
    std::uint8_t seen = 0;       // its last look: bit 0 left, bit 1 right receiver
    bool ended = false;          // in the end step, its actions done
    int stepTenths = 0;          // what "じかん" counts: tenths since the step was entered (to 255)
    int totalTenths = 0;         // what "そうじかん" counts, in tenths (seconds to 255)
    int need = 5;                // of the last 8 flashes, 9 - "かんど"
    std::uint32_t entries = 0;   // steps entered by a condition since the start
    int firedStep = -1;          // the step that held the condition of the last entry
    int firedCondition = -1;     // its index in that step's conditionList, -1 when unknown
};

// Follows the chip's step pointer from one look to the next. Where the pointer may be half
// moved (inside the interrupt, the table fetch, or a jump to a new step) a look cannot tell, and
// the previous answer stands: the simulation looks again a little later.
// Inside the interrupt the main line stands still: the look is at the place it returns to.
class StepTracker {
public:
    explicit StepTracker(const StepMap* map) : map_(map), current_(map ? map->StartStep() : -1) {}
    bool Look(const Pic16F84A& cpu);    // false when the chip was where a look cannot tell
    int Current() const { return current_; }   // index into map->Steps(), or -1
    const ProgramView& View() const { return view_; }

private:
    // A round's snapshot, as the system code takes it before testing a step's conditions.
    struct Round {
        std::uint8_t seen = 0, inputs = 0, key = 0xFF, stepTenths = 0, totalSeconds = 0;
        bool valid = false;
    };
    void ReadRegisters(const Pic16F84A& cpu, std::uint16_t pc);
    // `ticksBefore`: the step clock the program left, run on from the last look to this one.
    void Entered(int step, const Pic16F84A& cpu, std::uint64_t ticksBefore);
    static Round RoundInRegisters(const Pic16F84A& cpu);
    int FirstHolding(const StepInfo& step, const Round& round) const;

    const StepMap* map_;
    int current_;
    ProgramView view_;
    std::uint32_t ticksInStep_ = 0;   // the step clock's interrupt ticks since the entry
    std::uint64_t readAt_ = 0;        // the chip's cycle when that was read
    Round round_;                     // the last one seen of the current step
};

}  // namespace zorvik::robot
