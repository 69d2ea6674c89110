#include "robot/Steps.h"

#include <algorithm>
#include <cstdio>

#include "robot/Pic16F84A.h"
#include "robot/SystemSymbols.h"

namespace zorvik::robot {

namespace {

// The system code's clocks tick in its interrupt, once per TMR0 overflow; a tenth of a second
// is 391 ticks.
constexpr std::uint64_t kTickCycles = 256;
constexpr int kTicksPerTenth = 391;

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
        for (int op; !step.endStep;) {  // actions, up to 00 (conditions follow) or 08 (the end step)
            if ((op = byte(at++)) < 0 || (ActionArgs(op) < 0 && op != 0)) return {};
            if (op == 8) step.endStep = true;
            if (op == 0) break;
            at += ActionArgs(op);
        }
        step.conditions = static_cast<std::uint16_t>(at);
        for (int op; !step.endStep;) {
            ConditionInfo c;
            c.address = static_cast<std::uint16_t>(at);
            if ((op = byte(at++)) < 0 || (ConditionArgs(op) < 0 && op != 0)) return {};
            if (op == 0) break;
            const int args = ConditionArgs(op) - 2;
            for (int i = 0; i < args; ++i) c.args[i] = static_cast<std::uint8_t>(std::max(0, byte(at + i)));
            const int high = byte(at + args), low = byte(at + args + 1);
            if (high < 0 || low < 0) return {};
            c.op = static_cast<std::uint8_t>(op);
            c.target = static_cast<std::uint16_t>(high * 256 + low);
            step.conditionList.push_back(c);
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

bool StepMap::SetSource(const std::vector<SourceStep>& source) {
    std::vector<std::string> names;
    for (const SourceStep& s : source) names.push_back(s.name);
    if (!SetNames(names)) return false;
    const bool fits = std::equal(source.begin(), source.end(), steps_.begin(), [](const SourceStep& s, const StepInfo& t) {
        return s.conditionLines.size() == t.conditionList.size();
    });
    for (std::size_t i = 0; fits && i < source.size(); ++i) {
        steps_[i].line = source[i].line;
        for (std::size_t c = 0; c < source[i].conditionLines.size(); ++c)
            steps_[i].conditionList[c].line = source[i].conditionLines[c];
    }
    return true;
}

int StepMap::Find(std::uint32_t tableAddress) const {
    const auto it = std::upper_bound(steps_.begin(), steps_.end(), tableAddress,
                                     [](std::uint32_t a, const StepInfo& s) { return a < s.address; });
    if (it == steps_.begin()) return -1;
    const StepInfo& s = *(it - 1);
    return tableAddress < s.end ? static_cast<int>(it - 1 - steps_.begin()) : -1;
}

std::vector<SourceStep> StepsOfSource(std::string_view text) {
    std::vector<SourceStep> steps;
    std::size_t pos = 0;
    for (int number = 1; pos < text.size(); ++number) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string line;
        // Blanks do not count anywhere in a line: ASCII ones and the ideographic space.
        for (std::size_t i = pos; i < end;) {
            if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r') { ++i; continue; }
            if (text.compare(i, 3, "\u3000") == 0) { i += 3; continue; }
            line += text[i++];
        }
        pos = end + 1;
        const bool wide = line.rfind("\uFF1A", 0) == 0;
        if (wide || line.rfind(":", 0) == 0) {
            steps.push_back({line.substr(wide ? 3 : 1), number, {}});
        } else if (!steps.empty() && (line.find("\uFF1A") != std::string::npos || line.find(':') != std::string::npos)) {
            steps.back().conditionLines.push_back(number);
        }
    }
    return steps;
}

std::vector<std::string> StepNamesOfSource(std::string_view text) {
    std::vector<std::string> names;
    for (SourceStep& s : StepsOfSource(text)) names.push_back(std::move(s.name));
    return names;
}

bool StepTracker::Look(const Pic16F84A& cpu) {
    if (!map_ || map_->Steps().empty()) return true;
    std::uint16_t pc = cpu.Pc();
    const auto in = [&pc](std::uint16_t from, std::uint16_t to) { return pc >= from && pc < to; };
    // The interrupt's code runs from the vector up to the dispatch tables; meanwhile the main
    // line waits where it was, and is looked at there.
    if (in(sys::kIsr, sys::kActDispatch) && cpu.StackDepth() > 0) pc = cpu.StackTop();
    // From reset until the first step is entered (the receivers' first looks take some ms) the
    // pointer is still being set up, and the robot is about to do the start step.
    if (pc < sys::kIsr || in(sys::kStart, sys::kEnterStep)) {
        current_ = map_->StartStep();
        return true;
    }
    // In the main line the pointer is half moved only in the fetch routine and while a jump to
    // a new step is taken; the interrupt switch-off right behind the fetch is called both with
    // the pointer on a new step's first entry and just past an entry of the current one. Any of
    // these: the last answer stands. (The interrupt enable bit tells nothing: the main line
    // holds interrupts off for each round's snapshot.)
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
    // Mostly still in the step it was in.
    const StepInfo* here = current_ >= 0 ? &map_->Steps()[current_] : nullptr;
    const int found = here && entry >= here->address && entry < here->end ? current_ : map_->Find(entry);
    // While the step's clock is being set going (interrupts are off there) it tells nothing.
    const std::uint32_t before = ticksInStep_;
    const std::uint64_t beforeAt = readAt_;
    if (!in(sys::kEnterStep, sys::kActLoop)) ReadRegisters(cpu, pc);
    // A new step, or the same one entered again: its clock started anew.
    const bool restarted = found >= 0 && found == current_ && ticksInStep_ < before && view_.stepTenths < 255;
    if (found >= 0 && (found != current_ || restarted))
        Entered(found, cpu, before + (cpu.Cycles() - beforeAt) / kTickCycles);
    if (found >= 0) current_ = found;
    // The current step's round, for telling which of its conditions takes it on.
    if (current_ >= 0 && word(sys::kCondH, sys::kCondL) == map_->Steps()[current_].conditions &&
        !in(sys::kCondRestart, sys::kCondNext)) {
        round_ = RoundInRegisters(cpu);
    }
    return true;
}

void StepTracker::ReadRegisters(const Pic16F84A& cpu, std::uint16_t pc) {
    // The sightings are being worked out while a round takes its snapshot: the last stand.
    if (pc < sys::kCondRestart || pc >= sys::kCondNext) view_.seen = cpu.File(sys::kSeen) & 3;
    view_.ended = pc >= sys::kAHalt && pc <= sys::kHalted;
    view_.need = cpu.File(sys::kNeed);
    // The step clock counts a tenth in 391 ticks: StLow from 135 down with StHigh at 2, then
    // 256 more with StHigh at 1.
    readAt_ = cpu.Cycles();
    const int low = cpu.File(sys::kStLow), high = cpu.File(sys::kStHigh);
    const int inTenth = high >= 2 ? 135 - low : 135 + ((256 - low) & 0xFF);
    view_.stepTenths = cpu.File(sys::kStepTime);
    ticksInStep_ = static_cast<std::uint32_t>(view_.stepTenths * kTicksPerTenth + std::max(0, inTenth));
    view_.totalTenths = cpu.File(sys::kTotalTime) * 10 + cpu.File(sys::kTenths);
}

StepTracker::Round StepTracker::RoundInRegisters(const Pic16F84A& cpu) {
    return {cpu.File(sys::kSeen), cpu.File(sys::kInSnap), cpu.File(sys::kKeySnap), cpu.File(sys::kStSnap),
            cpu.File(sys::kTtSnap), true};
}

int StepTracker::FirstHolding(const StepInfo& step, const Round& round) const {
    for (std::size_t i = 0; i < step.conditionList.size(); ++i) {
        const ConditionInfo& c = step.conditionList[i];
        bool holds = false;
        switch (c.op & 0x7F) {
            case 1: holds = round.seen == 3; break;
            case 2: holds = round.seen == 2; break;
            case 3: holds = round.seen == 1; break;
            case 4: holds = round.stepTenths >= c.args[0]; break;
            case 5: holds = round.totalSeconds >= c.args[0]; break;
            case 6: holds = round.key == c.args[0]; break;
            case 7: holds = (round.inputs & c.args[0]) == c.args[1]; break;
        }
        if (holds != ((c.op & 0x80) != 0)) return static_cast<int>(i);
    }
    return -1;
}

// The condition that took the program on is the first of the old step's to hold in the round
// that did it. Its snapshot is still in the registers until the new step's actions are done;
// later, the last round seen before stands in. Failing both, the first line that goes there.
void StepTracker::Entered(int step, const Pic16F84A& cpu, std::uint64_t ticksBefore) {
    ++view_.entries;
    view_.firedStep = current_;
    view_.firedCondition = -1;
    if (current_ < 0) return;
    const StepInfo& from = map_->Steps()[current_];
    const std::uint16_t to = map_->Steps()[step].address;
    const auto goesThere = [&](int i) { return i >= 0 && from.conditionList[i].target == to; };
    const Round now = RoundInRegisters(cpu);
    const bool unchanged = cpu.File(sys::kCondH) * 256u + cpu.File(sys::kCondL) == from.conditions;
    const Round* last = round_.valid ? &round_ : nullptr;
    for (const Round* r : {unchanged && step != current_ ? &now : nullptr, last}) {
        if (r && goesThere(FirstHolding(from, *r))) {
            view_.firedCondition = FirstHolding(from, *r);
            break;
        }
    }
    // Both missed the round that did it (it came and went between two looks): the last round
    // seen stands in with the clocks as they must have been then.
    if (view_.firedCondition < 0 && round_.valid) {
        Round late = round_;
        late.stepTenths = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, ticksBefore / kTicksPerTenth));
        late.totalSeconds = cpu.File(sys::kTotalTime);
        if (goesThere(FirstHolding(from, late))) view_.firedCondition = FirstHolding(from, late);
    }
    for (int i = 0; view_.firedCondition < 0 && i < static_cast<int>(from.conditionList.size()); ++i)
        if (goesThere(i)) view_.firedCondition = i;
    // A step passed through between two looks (its actions done and its first round deciding at
    // once): the program went on from the step one of the old step's lines goes to.
    for (const ConditionInfo& c : from.conditionList) {
        if (view_.firedCondition >= 0) break;
        const int via = map_->Find(c.target);
        if (via < 0) continue;
        const auto& list = map_->Steps()[via].conditionList;
        const auto next = std::find_if(list.begin(), list.end(), [to](const ConditionInfo& d) { return d.target == to; });
        if (next == list.end()) continue;
        ++view_.entries;
        view_.firedStep = via;
        view_.firedCondition = static_cast<int>(next - list.begin());
    }
    round_.valid = false;
}

}  // namespace zorvik::robot
