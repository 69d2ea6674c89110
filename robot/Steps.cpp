#include "robot/Steps.h"

#include <algorithm>
#include <cstdio>

#include "robot/Pic16F84A.h"
#include "robot/SystemSymbols.h"

namespace zorvik::robot {

namespace {

// Argument bytes after an action's code (01-08); -1 for a code the system code does not know.
int ActionArgs(int op) {
    switch (op) {
        case 1: case 7: return 2;
        case 2: case 3: case 8: return 0;
        case 4: case 5: case 6: return 1;
        default: return -1;
    }
}

// Bytes after a condition's code (bit 7 = negated), the two-byte target included.
int ConditionArgs(int op) {
    switch (op & 0x7F) {
        case 1: case 2: case 3: return 2;
        case 4: case 5: case 6: return 3;
        case 7: return 4;
        default: return -1;
    }
}

std::string Hex(unsigned address) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", address & 0xFFFF);
    return text;
}

}  // namespace

StepMap StepMap::FromImage(const PicImage& image) {
    if (!std::equal(sys::kWords.begin(), sys::kWords.end(), image.program.begin())) return {};
    std::uint32_t at = sys::kTableBase;
    // A table entry is RETLW k (11 01xx kkkk kkkk); anything else ends the table.
    const auto byte = [&](std::uint32_t a) -> int {
        if (a >= image.program.size() || (image.program[a] & 0x3C00) != 0x3400) return -1;
        return image.program[a] & 0xFF;
    };
    if (byte(at) < 0 || byte(at + 1) < 0 || byte(at + 2) < 0) return {};
    const std::uint32_t start = byte(at + 1) * 256u + byte(at + 2);
    at += 3;
    StepMap map;
    while (byte(at) >= 0) {
        StepInfo step;
        step.address = static_cast<std::uint16_t>(at);
        bool ended = false;
        for (int op; !ended;) {  // actions, up to 00 (conditions follow) or 08 (the end step)
            if ((op = byte(at++)) < 0 || (ActionArgs(op) < 0 && op != 0)) return {};
            if (op == 8) ended = true;
            if (op == 0) break;
            at += ActionArgs(op);
        }
        for (int op; !ended;) {
            if ((op = byte(at++)) < 0 || (ConditionArgs(op) < 0 && op != 0)) return {};
            if (op == 0) break;
            at += ConditionArgs(op);
        }
        step.end = static_cast<std::uint16_t>(at);
        step.name = Hex(step.address);
        map.steps_.push_back(step);
        if (at > image.program.size()) return {};
    }
    map.start_ = map.Find(start);
    if (map.start_ < 0 || map.steps_[map.start_].address != start) return {};
    return map;
}

bool StepMap::SetNames(const std::vector<std::string>& names) {
    if (names.size() != steps_.size() || steps_.empty()) return false;
    for (std::size_t i = 0; i < names.size(); ++i) steps_[i].name = names[i];
    return true;
}

int StepMap::Find(std::uint32_t tableAddress) const {
    const auto it = std::upper_bound(steps_.begin(), steps_.end(), tableAddress,
                                     [](std::uint32_t a, const StepInfo& s) { return a < s.address; });
    if (it == steps_.begin()) return -1;
    const StepInfo& s = *(it - 1);
    return tableAddress < s.end ? static_cast<int>(it - 1 - steps_.begin()) : -1;
}

std::vector<std::string> StepNamesOfSource(std::string_view text) {
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string line;
        // Blanks do not count anywhere in a line: ASCII ones and the ideographic space.
        for (std::size_t i = pos; i < end;) {
            if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r') { ++i; continue; }
            if (text.compare(i, 3, "\u3000") == 0) { i += 3; continue; }
            line += text[i++];
        }
        if (line.rfind("\uFF1A", 0) == 0) names.push_back(line.substr(3));
        else if (line.rfind(":", 0) == 0) names.push_back(line.substr(1));
        pos = end + 1;
    }
    return names;
}

bool StepTracker::Look(const Pic16F84A& cpu) {
    if (!map_ || map_->Steps().empty()) return true;
    const std::uint16_t pc = cpu.Pc();
    const auto in = [pc](std::uint16_t from, std::uint16_t to) { return pc >= from && pc < to; };
    // From reset until the first step is entered (the receivers' first looks take some ms) the
    // pointer is still being set up, and the robot is about to do the start step.
    if (pc < sys::kIsr || in(sys::kStart, sys::kEnterStep)) {
        current_ = map_->StartStep();
        return true;
    }
    // Inside the interrupt (its code runs from the vector up to the dispatch tables) the main
    // line's place is unknown, its pointer perhaps half moved. In the main line the pointer is
    // half moved only in the fetch routine and while a jump to a new step is taken; the interrupt
    // switch-off right behind the fetch is called both with the pointer on a new step's first
    // entry and just past an entry of the current one. Any of these: the last answer stands.
    // (The interrupt enable bit tells nothing: the main line holds interrupts off for each
    // round's snapshot.)
    if (in(sys::kIsr, sys::kActDispatch) || in(sys::kFetch, sys::kStart) || in(sys::kCondDone, sys::kTableBase))
        return false;
    const auto word = [&cpu](std::uint16_t high, std::uint16_t low) {
        return cpu.File(static_cast<std::uint8_t>(high)) * 256u + cpu.File(static_cast<std::uint8_t>(low));
    };
    std::uint32_t entry = word(sys::kPtrH, sys::kPtrL) - 1;   // just past the entry last fetched
    if (in(sys::kEnterStep, sys::kActLoop + 1))
        entry += 1;   // entering, and at each action's fetch: on the entry to fetch next
    else if (in(sys::kCondRestart, sys::kCondDone))
        entry = word(sys::kCondH, sys::kCondL);   // each round sets the pointer back to this, the step's own
    const int found = map_->Find(entry);
    if (found >= 0) current_ = found;
    return true;
}

}  // namespace zorvik::robot
