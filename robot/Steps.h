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

struct StepInfo {
    std::uint16_t address = 0;   // word address of the step's first table entry
    std::uint16_t end = 0;       // one past its last entry
    std::string name;            // as the source writes it, else the address in hex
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

// Follows the chip's step pointer from one look to the next. Where the pointer may be half
// moved (inside the interrupt, the table fetch, or a jump to a new step) a look cannot tell, and
// the previous answer stands: the simulation looks again a little later.
class StepTracker {
public:
    explicit StepTracker(const StepMap* map) : map_(map), current_(map ? map->StartStep() : -1) {}
    bool Look(const Pic16F84A& cpu);    // false when the chip was where a look cannot tell
    int Current() const { return current_; }   // index into map->Steps(), or -1

private:
    const StepMap* map_;
    int current_;
};

}  // namespace zorvik::robot
