#include "tests/robot/Gpsim.h"
#include "tests/common/TempDir.h"
#include "tests/translator/TranslatorHarness.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace zorvik::robot::testing {
namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

using zorvik::testing::RunCapture;

// Both traces keep a pin state only where it differs from the last one kept (the cycle aside),
// starting from the first state that drives anything.
void AppendChange(std::vector<PinState>& trace, PinState& last, const PinState& p) {
    PinState cmp = p;
    cmp.cycle = last.cycle;
    if (trace.empty() ? (p.drivenA || p.drivenB) : !(cmp == last)) {
        trace.push_back(p);
        last = p;
    }
}

int HexAt(const std::string& s, size_t pos, size_t n) {
    return static_cast<int>(std::stoul(s.substr(pos, n), nullptr, 16));
}

// Fills one dump row ("0080:  00 ff 01 ...") into the snapshot.
void DumpRow(Snapshot& s, unsigned base, const std::string& cells) {
    std::istringstream in(cells);
    std::string cell;
    for (unsigned i = 0; i < 16 && in >> cell; ++i) {
        const unsigned addr = base + i;
        const std::uint8_t v = cell == "--" ? 0 : static_cast<std::uint8_t>(std::stoul(cell, nullptr, 16));
        if (addr < 0x50) s.bank0[addr] = v;
        else if (addr >= 0x80 && addr < 0xD0) s.bank1[addr - 0x80] = v;
    }
}

std::vector<Snapshot> ParseSnapshots(const std::string& out) {
    static const std::regex row(R"(^([0-9a-f]{4}):\s+((?:[0-9a-f-]{2} ){15}[0-9a-f-]{2}))");
    static const std::regex regs(R"(PC\s+=\s+([0-9a-f]+).*\sW\s+=\s+([0-9a-f]+))");
    static const std::regex cycles(R"(^(\d+) = 0x[0-9a-fA-F]+\s*$)");
    std::vector<Snapshot> result;
    Snapshot s;
    std::istringstream in(out);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, row)) {
            DumpRow(s, static_cast<unsigned>(std::stoul(m[1].str(), nullptr, 16)), m[2].str());
        } else if (std::regex_search(line, m, regs)) {
            s.pc = static_cast<std::uint16_t>(std::stoul(m[1].str(), nullptr, 16));
            s.w = static_cast<std::uint8_t>(std::stoul(m[2].str(), nullptr, 16));
        } else if (std::regex_search(line, m, cycles)) {
            s.cycle = std::stoull(m[1].str());
            result.push_back(s);
            s = Snapshot{};
        }
    }
    return result;
}

std::string Hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x", v & 0xFF);
    return buf;
}

}  // namespace

std::string Assemble(const std::string& source) {
    zorvik::test::TempDir temp("zorvik-pic");
    const fs::path dir = temp.Path();
    std::ofstream(dir / "t.asm") << source;
    const std::string out = RunCapture("cd '" + dir.string() +
                                       "' && timeout 30 gpasm -q -o t.hex t.asm </dev/null 2>&1");
    if (!fs::exists(dir / "t.hex")) throw std::runtime_error("gpasm: " + out);
    return ReadAll(dir / "t.hex");
}

PicImage ImageFromHex(const std::string& hex) {
    PicImage image;
    std::istringstream in(hex);
    std::string line;
    unsigned upper = 0;
    while (std::getline(in, line)) {
        if (line.size() < 11 || line[0] != ':') continue;
        const int count = HexAt(line, 1, 2);
        const unsigned addr = static_cast<unsigned>(HexAt(line, 3, 4));
        const int type = HexAt(line, 7, 2);
        if (type == 4) upper = static_cast<unsigned>(HexAt(line, 9, 4)) << 16;
        if (type != 0) continue;
        for (int i = 0; i + 1 < count; i += 2) {
            const unsigned byteAddr = upper + addr + static_cast<unsigned>(i);
            const unsigned word = static_cast<unsigned>(HexAt(line, 9 + 2 * i, 2) |
                                                        (HexAt(line, 11 + 2 * i, 2) << 8));
            const unsigned wordAddr = byteAddr / 2;
            if (wordAddr < 1024) image.program[wordAddr] = static_cast<std::uint16_t>(word & 0x3FFF);
            else if (wordAddr == 0x2007) image.config = static_cast<std::uint16_t>(word & 0x3FFF);
            else if (wordAddr >= 0x2100 && wordAddr < 0x2140)
                image.eeprom[wordAddr - 0x2100] = static_cast<std::uint8_t>(word);
        }
    }
    return image;
}

Snapshot SnapshotOf(const Pic16F84A& pic) {
    Snapshot s;
    s.cycle = pic.Cycles();
    s.pc = pic.Pc();
    s.w = pic.W();
    for (unsigned a = 1; a < 0x50; ++a) {
        s.bank0[a] = pic.File(static_cast<std::uint8_t>(a), false);
        s.bank1[a] = pic.File(static_cast<std::uint8_t>(a), true);
    }
    return s;
}

std::string Diff(const Snapshot& ours, const Snapshot& gpsim) {
    std::ostringstream d;
    if (ours.cycle != gpsim.cycle) d << "cycle: ours " << ours.cycle << " gpsim " << gpsim.cycle << "\n";
    if (ours.pc != gpsim.pc) d << "pc: ours " << std::hex << ours.pc << " gpsim " << gpsim.pc << std::dec << "\n";
    if (ours.w != gpsim.w) d << "w: ours " << Hex2(ours.w) << " gpsim " << Hex2(gpsim.w) << "\n";
    for (unsigned bank = 0; bank < 2; ++bank) {
        const auto& a = bank ? ours.bank1 : ours.bank0;
        const auto& b = bank ? gpsim.bank1 : gpsim.bank0;
        for (unsigned r = 1; r < 0x50; ++r) {
            std::uint8_t x = a[r], y = b[r];
            // Nothing at 0x07, EECON2 is no register, and gpsim's dump shows PCL one ahead of
            // its PC between instructions (the PC itself is compared above).
            if (r == 0x07 || r == 0x02 || (bank && r == 0x09)) continue;
            if (bank && r == 0x05) { x &= 0x1F; y &= 0x1F; }  // gpsim keeps a sixth TRISA bit
            // gpsim leaves GIE set while it serves an interrupt; the chip clears it.
            if (r == 0x0B && !(x & 0x80) && (y & 0x80)) y &= 0x7F;
            if (x != y)
                d << "bank" << bank << " 0x" << Hex2(r) << ": ours " << Hex2(x) << " gpsim " << Hex2(y) << "\n";
        }
    }
    return d.str();
}

std::string Format(const PinState& p) {
    std::ostringstream s;
    s << p.cycle << ": A " << Hex2(p.levelA) << "/" << Hex2(p.drivenA) << " B " << Hex2(p.levelB)
      << "/" << Hex2(p.drivenB);
    return s.str();
}

std::string SameTrace(const std::vector<PinState>& ours, const std::vector<PinState>& gpsim) {
    auto same = [](PinState o, const PinState& g) {
        if (o.cycle + 1 == g.cycle) o.cycle = g.cycle;
        return o == g;
    };
    std::size_t i = 0;
    while (i < ours.size() && i < gpsim.size() && same(ours[i], gpsim[i])) ++i;
    if (i == ours.size() && i == gpsim.size()) return "";
    std::ostringstream d;
    d << "pin changes part at entry " << i << " of " << gpsim.size() << ":\n";
    for (std::size_t k = i > 3 ? i - 3 : 0; k < i + 3; ++k)
        d << "  ours  " << (k < ours.size() ? Format(ours[k]) : "-") << "\n  gpsim "
          << (k < gpsim.size() ? Format(gpsim[k]) : "-") << "\n";
    return d.str();
}

Gpsim::Gpsim(std::string hex) : hex_(std::move(hex)) {}

namespace {
// "porta3" -> ('a', 3)
std::pair<char, int> PinOf(const std::string& pin) {
    if (pin.size() != 6 || pin.rfind("port", 0) != 0) throw std::invalid_argument("pin " + pin);
    return {pin[4], pin[5] - '0'};
}
}  // namespace

void Gpsim::Drive(const std::string& pin, bool initial,
                  std::vector<std::pair<std::uint64_t, bool>> edges) {
    const auto [port, bit] = PinOf(pin);
    (port == 'a' ? drivenA_ : drivenB_) |= static_cast<std::uint8_t>(1u << bit);
    edges_.push_back({0, port, bit, initial});
    for (const auto& [c, level] : edges) edges_.push_back({c, port, bit, level});
    std::stable_sort(edges_.begin(), edges_.end(),
                     [](const Edge& x, const Edge& y) { return x.cycle < y.cycle; });
    if (edges.empty()) edges.push_back({1, initial});   // gpsim needs at least one point
    const std::string name = "s" + std::to_string(++nodes_);
    std::ostringstream s;
    s << "stimulus asynchronous_stimulus\ninitial_state " << (initial ? 1 : 0)
      << "\nstart_cycle 0\n{ ";
    for (size_t i = 0; i < edges.size(); ++i)
        s << (i ? ", " : "") << edges[i].first << ", " << (edges[i].second ? 1 : 0);
    s << " }\nname " << name << "\nend\nnode n" << name << "\nattach n" << name << " " << name
      << " " << pin << "\n";
    setup_ += s.str();
}

void Gpsim::Reflect(const std::vector<std::string>& pins) {
    const std::string node = "r" + std::to_string(++nodes_);
    setup_ += "node " + node + "\nattach " + node + " porta2";
    for (const auto& pin : pins) {
        const auto [port, bit] = PinOf(pin);
        (port == 'a' ? reflectA_ : reflectB_) |= static_cast<std::uint8_t>(1u << bit);
        setup_ += " " + pin;
    }
    setup_ += "\n";
}

std::string Gpsim::Run(const std::string& commands) const {
    zorvik::test::TempDir temp("zorvik-pic");
    const fs::path dir = temp.Path();
    std::ofstream(dir / "image.hex") << hex_;
    std::ofstream(dir / "run.stc")
        << "load pic16f84 " << (dir / "image.hex").string() << "\nfrequency 4000000\n"
        << setup_ << commands << "quit\n";
    std::string out = RunCapture("cd '" + dir.string() +
                                 "' && timeout 60 gpsim -i -c run.stc </dev/null 2>&1");
    if (fs::exists(dir / "gpsim.log")) out += "\n<log>\n" + ReadAll(dir / "gpsim.log");
    return out;
}

std::vector<Snapshot> Gpsim::At(const std::vector<std::uint64_t>& cycles) const {
    std::string commands;
    for (std::uint64_t c : cycles) commands += "break c " + std::to_string(c) + "\nrun\ndump\ncycles\n";
    return ParseSnapshots(Run(commands));
}

std::vector<Snapshot> Gpsim::Steps(int count) const {
    std::string commands;
    for (int i = 0; i < count; ++i) commands += "step\ndump\ncycles\n";
    return ParseSnapshots(Run(commands));
}

std::uint64_t Gpsim::CyclesTo(std::uint16_t address, std::uint64_t maxCycles) const {
    const auto s = ParseSnapshots(Run("break e " + std::to_string(address) + "\nbreak c " +
                                      std::to_string(maxCycles) + "\nrun\ndump\ncycles\n"));
    return s.empty() ? 0 : s.back().cycle;
}

std::vector<PinState> Gpsim::PinTrace(std::uint64_t cycles) const {
    const std::string out = Run("log on gpsim.log\nlog w porta\nlog w portb\nlog w trisa\n"
                                "log w trisb\nbreak c " + std::to_string(cycles) +
                                "\nrun\nlog off\n");
    const auto at = out.find("\n<log>\n");
    std::istringstream in(at == std::string::npos ? std::string() : out.substr(at));
    static const std::regex instr(R"(^0x([0-9A-Fa-f]+) p16f84 )");
    static const std::regex wrote(R"(Wrote: 0x([0-9A-Fa-f]+) to \w+\(0x([0-9A-Fa-f]+)\))");
    std::vector<PinState> trace;
    std::uint8_t latchA = 0, latchB = 0, trisA = 0x1F, trisB = 0xFF;
    std::uint64_t cycle = 0;
    PinState last;
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, instr)) {
            // The log stamps an instruction with the cycle it starts in, or (after a taken
            // skip has left its count behind) one before: PinState::cycle is the later one.
            cycle = std::stoull(m[1].str(), nullptr, 16) + 1;
            continue;
        }
        if (!std::regex_search(line, m, wrote)) continue;
        const auto v = static_cast<std::uint8_t>(std::stoul(m[1].str(), nullptr, 16));
        switch (std::stoul(m[2].str(), nullptr, 16)) {
        case 0x05: latchA = v & 0x1F; break;
        case 0x06: latchB = v; break;
        case 0x85: trisA = v & 0x1F; break;
        case 0x86: trisB = v; break;
        default: continue;
        }
        PinState p;
        p.cycle = cycle;
        p.drivenA = static_cast<std::uint8_t>(~trisA & 0x0F);
        p.levelA = latchA & p.drivenA;
        p.drivenB = static_cast<std::uint8_t>(~trisB);
        p.levelB = latchB & p.drivenB;
        AppendChange(trace, last, p);
    }
    return trace;
}

Stimulated::Stimulated(const PicImage& image, const Gpsim& peer)
    : pic_(image, Pic16F84A::Path::Fast, Pic16F84A::Timing::Gpsim), peer_(peer) {
    Apply();
}

void Stimulated::Apply() {
    const auto& edges = peer_.Edges();
    // gpsim's stimulus at cycle c is seen from the instruction after the one at c on.
    std::uint64_t at = pic_.Cycles();
    while (next_ < edges.size() && edges[next_].cycle < pic_.Cycles()) {
        const Gpsim::Edge& e = edges[next_++];
        at = e.cycle + 1;
        std::uint8_t& ext = e.port == 'a' ? extA_ : extB_;
        ext = static_cast<std::uint8_t>(e.level ? ext | (1u << e.bit) : ext & ~(1u << e.bit));
    }
    // The receivers see the diodes' own level while they are tied to RA2.
    const std::uint8_t lit = (pic_.LevelsA() & 0x04) ? 0xFF : 0x00;
    const auto a = static_cast<std::uint8_t>((extA_ & ~peer_.ReflectA()) | (lit & peer_.ReflectA()));
    const auto b = static_cast<std::uint8_t>((extB_ & ~peer_.ReflectB()) | (lit & peer_.ReflectB()));
    pic_.SetExternal(a, peer_.DrivenA() | peer_.ReflectA(), b, peer_.DrivenB() | peer_.ReflectB(), at);
}

void Stimulated::RunTo(std::uint64_t cycle, bool stopOnPinChange) {
    const auto& edges = peer_.Edges();
    while (pic_.Cycles() < cycle) {
        const std::uint64_t until =
            next_ < edges.size() ? std::min<std::uint64_t>(edges[next_].cycle + 1, cycle) : cycle;
        pic_.Run(until, true);
        const bool changed = pic_.Cycles() < until;
        Apply();
        if (changed && stopOnPinChange) return;
    }
}

std::vector<PinState> PinTraceOf(const PicImage& image, const Gpsim& peer, std::uint64_t cycles) {
    Stimulated ours(image, peer);
    Pic16F84A& pic = ours.Pic();
    std::vector<PinState> trace;
    PinState last;
    while (pic.Cycles() < cycles) {
        ours.RunTo(cycles, true);
        PinState p;
        p.cycle = pic.PinChangeCycle();
        p.drivenA = pic.OutputsA() & 0x0F;
        p.levelA = pic.LevelsA() & p.drivenA;
        p.drivenB = pic.OutputsB();
        p.levelB = pic.LevelsB() & p.drivenB;
        AppendChange(trace, last, p);
    }
    return trace;
}

std::vector<std::uint64_t> QuietStops(const PicImage& image, const Gpsim& peer,
                                      std::uint64_t first, std::uint64_t every, std::uint64_t end) {
    constexpr std::uint64_t kMargin = 4;
    Stimulated probe(image, peer);
    std::vector<std::uint64_t> stops;
    for (std::uint64_t c = std::max(first, kMargin); c + kMargin < end; c += every) {
        if (probe.Pic().Cycles() > c - kMargin) continue;
        probe.RunTo(c - kMargin, false);
        const std::uint8_t before = probe.Pic().File(0x01);
        const bool flagBefore = probe.Pic().File(0x0B) & 0x04;
        // One-cycle instructions at c - 1 and c: gpsim stops after the one at c.
        probe.RunTo(c - 1, false);
        bool boundary = probe.Pic().Cycles() == c - 1;
        probe.RunTo(c, false);
        boundary = boundary && probe.Pic().Cycles() == c;
        probe.RunTo(c + 1, false);
        boundary = boundary && probe.Pic().Cycles() == c + 1;
        probe.RunTo(c + kMargin, false);
        const std::uint8_t after = probe.Pic().File(0x01);
        const bool flagAfter = probe.Pic().File(0x0B) & 0x04;
        if (!boundary || after < before || (flagAfter && !flagBefore)) continue;
        stops.push_back(c);
    }
    return stops;
}

std::string Lockstep(Stimulated& ours, const std::vector<Snapshot>& theirs,
                     std::uint16_t carryFrom, std::uint16_t carryTo) {
    for (const Snapshot& t : theirs) {
        ours.RunTo(t.cycle, false);
        Snapshot o = SnapshotOf(ours.Pic());
        if (o.pc >= carryFrom && o.pc <= carryTo) {
            o.bank0[0x03] = static_cast<std::uint8_t>((o.bank0[0x03] & ~0x03) | (t.bank0[0x03] & 0x03));
            o.bank1[0x03] = o.bank0[0x03];
        }
        const std::string d = Diff(o, t);
        // The first disagreement is the one to read; later ones follow from it.
        if (!d.empty()) {
            std::ostringstream report;
            report << "at gpsim cycle " << t.cycle << " (pc " << std::hex << t.pc << std::dec << "):\n" << d;
            return report.str();
        }
    }
    return "";
}

}  // namespace zorvik::robot::testing
