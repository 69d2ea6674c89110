// The PIC16F84A emulator fed arbitrary program memory, configuration words and pin inputs.
//
// Input: the configuration word (2 bytes, little endian), a count n (low four bits) of outside
// pin changes, n changes of 5 bytes each (cycles until it, 2 bytes; RA3:0 levels and RA3:0
// driven as two nibbles; RB levels, whose bits 0 and 1 also give RA4's level and drive; RB
// driven), then program words, 2 bytes each, from address 0 (the rest stays erased).
//
// Beyond memory safety: the run ends within its cycle budget (no hang, asleep or not), the state
// stays within the chip (PC below 1024, at most 8 stack levels, 5-bit PORTA/TRISA/PCLATH/EECON1,
// pins only where TRIS allows), Run stops on a pin change only after one, and the fast path and
// the reference path leave the same chip behind.

#include <array>
#include <cstdint>
#include <cstring>

#include "robot/Pic16F84A.h"
#include "tests/fuzz/FuzzCheck.h"

namespace zr = zorvik::robot;

namespace {

constexpr std::uint64_t kBudget = 20000;

struct Change {
    std::uint16_t after;
    std::uint8_t aLevels, aDriven, bLevels, bDriven;
};

void CheckBounds(const zr::Pic16F84A& pic) {
    FUZZ_CHECK(pic.Pc() < 1024, "pc %04x", pic.Pc());
    FUZZ_CHECK(pic.StackDepth() >= 0 && pic.StackDepth() <= 8, "stack depth %d", pic.StackDepth());
    FUZZ_CHECK(pic.File(0x05) <= 0x1F && pic.File(0x05, true) <= 0x1F, "PORTA/TRISA %02x/%02x",
               pic.File(0x05), pic.File(0x05, true));
    FUZZ_CHECK(pic.File(0x0A) <= 0x1F, "PCLATH %02x", pic.File(0x0A));
    FUZZ_CHECK(pic.File(0x08, true) <= 0x1F, "EECON1 %02x", pic.File(0x08, true));
    FUZZ_CHECK((pic.OutputsA() & ~(~pic.File(0x05, true) & 0x1F)) == 0, "RA driven %02x, TRISA %02x",
               pic.OutputsA(), pic.File(0x05, true));
    FUZZ_CHECK((pic.OutputsB() & pic.File(0x06, true)) == 0, "RB driven %02x, TRISB %02x",
               pic.OutputsB(), pic.File(0x06, true));
    FUZZ_CHECK(pic.LevelsA() <= 0x1F, "RA levels %02x", pic.LevelsA());
    for (unsigned a = 0x50; a < 0x80; ++a)
        FUZZ_CHECK(pic.File(static_cast<std::uint8_t>(a)) == 0, "unimplemented %02x reads %02x", a,
                   pic.File(static_cast<std::uint8_t>(a)));
}

// What a run leaves behind, and where each of its Run calls ended (cycle, PC, pins), folded.
struct Final {
    std::uint64_t cycles = 0, stops = 0;
    std::uint16_t pc = 0;
    std::uint8_t w = 0, depth = 0, outA = 0, outB = 0, levelA = 0, levelB = 0;
    bool sleeping = false;
    std::array<std::uint8_t, 0x50> bank0{}, bank1{};
    std::array<std::uint8_t, 64> eeprom{};
    bool operator==(const Final&) const = default;
};

Final Run(const zr::PicImage& image, const Change* changes, int n, zr::Pic16F84A::Path path) {
    zr::Pic16F84A pic(image, path);
    Final f;
    std::uint64_t at = 0;
    bool stop = false;
    for (int i = 0; i <= n; ++i) {
        const std::uint64_t until = i < n ? std::min(kBudget, at + changes[i].after) : kBudget;
        while (pic.Cycles() < until) {
            const std::uint64_t before = pic.Cycles();
            const std::uint8_t outA = pic.OutputsA(), outB = pic.OutputsB();
            const std::uint8_t levA = pic.LevelsA() & outA, levB = pic.LevelsB() & outB;
            const bool timedOut = !(pic.File(0x03) & 0x10);   // TO: the watchdog ran out
            const std::uint64_t end = pic.Run(until, stop);
            FUZZ_CHECK(end == pic.Cycles() && end >= before, "cycles %llu -> %llu",
                       static_cast<unsigned long long>(before), static_cast<unsigned long long>(end));
            // An instruction of two cycles, or a forced call after it, may pass the target.
            FUZZ_CHECK(end <= until + 3, "ran to %llu for %llu", static_cast<unsigned long long>(end),
                       static_cast<unsigned long long>(until));
            // A stop means a change since the previous instruction, which shows against the
            // state before this run unless a watchdog reset came between.
            if (stop && end < until && (timedOut || (pic.File(0x03) & 0x10)))
                FUZZ_CHECK(pic.OutputsA() != outA || pic.OutputsB() != outB ||
                               (pic.LevelsA() & pic.OutputsA()) != levA ||
                               (pic.LevelsB() & pic.OutputsB()) != levB,
                           "stopped without a pin change");
            CheckBounds(pic);
            f.stops = f.stops * 1000003 + (end << 24 | pic.Pc() << 16 | pic.LevelsA() << 8 | pic.LevelsB());
            stop = !stop;
        }
        if (i < n) {
            const Change& c = changes[i];
            pic.SetExternal(c.aLevels, c.aDriven, c.bLevels, c.bDriven);
            CheckBounds(pic);
            at = until;
        }
    }
    const int cycles = pic.Step();
    FUZZ_CHECK(cycles >= 1 && cycles <= 4, "a step of %d cycles", cycles);
    f.cycles = pic.Cycles();
    f.pc = pic.Pc();
    f.w = pic.W();
    f.depth = static_cast<std::uint8_t>(pic.StackDepth());
    f.outA = pic.OutputsA();
    f.outB = pic.OutputsB();
    f.levelA = pic.LevelsA();
    f.levelB = pic.LevelsB();
    f.sleeping = pic.Sleeping();
    for (unsigned a = 0; a < 64; ++a) f.eeprom[a] = pic.Eeprom(static_cast<std::uint8_t>(a));
    for (unsigned a = 1; a < 0x50; ++a) {
        f.bank0[a] = pic.File(static_cast<std::uint8_t>(a));
        f.bank1[a] = pic.File(static_cast<std::uint8_t>(a), true);
    }
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    zr::PicImage image;
    image.config = static_cast<std::uint16_t>((data[0] | data[1] << 8) & 0x3FFF);
    const int n = data[2] & 0x0F;
    std::size_t pos = 3;
    Change changes[16];
    int count = 0;
    for (; count < n && pos + 5 <= size; ++count, pos += 5) {
        changes[count].after = static_cast<std::uint16_t>(data[pos] | data[pos + 1] << 8);
        changes[count].aLevels = static_cast<std::uint8_t>((data[pos + 2] & 0x0F) | ((data[pos + 3] & 1) << 4));
        changes[count].aDriven = static_cast<std::uint8_t>((data[pos + 2] >> 4) | ((data[pos + 3] & 2) << 3));
        changes[count].bLevels = data[pos + 3];
        changes[count].bDriven = data[pos + 4];
    }
    for (std::size_t w = 0; w < 1024 && pos + 1 < size; ++w, pos += 2)
        image.program[w] = static_cast<std::uint16_t>((data[pos] | data[pos + 1] << 8) & 0x3FFF);
    const Final fast = Run(image, changes, count, zr::Pic16F84A::Path::Fast);
    FUZZ_CHECK(fast == Run(image, changes, count, zr::Pic16F84A::Path::Reference),
               "the fast path and the reference path ran differently");
    return 0;
}
