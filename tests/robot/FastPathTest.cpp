// The emulator's fast path against its reference path on random images, cycle for cycle: the
// same calls (runs to a cycle, stops on pin changes, single steps, outside pin changes) must
// leave the same chip behind, in every register, pin, the stack, the EEPROM and the cycle count.
// The fast path counts a block of straight words and the branch that ends it at once: the images
// have blocks of every length, cut or not, entered anywhere, and budgets ending inside them.
#include "robot/Pic16F84A.h"
#include "robot/PicImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

namespace zorvik::robot {
namespace {

using Path = Pic16F84A::Path;

// Program words that reach every kind the fast path resolves (the general purpose registers,
// STATUS, INTCON, PCL and PCLATH, literals, calls, returns and tables) as often as the rest:
// SFRs, INDF, OPTION and TRIS, SLEEP, interrupts, the EEPROM sequence and words no program uses.
std::uint16_t RandomWord(std::mt19937& rng, unsigned at) {
    auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    static const unsigned kFiles[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                      0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x2F, 0x4F, 0x50};
    const unsigned f = pick(3) ? 0x0C + pick(0x44) : kFiles[pick(16)];
    const auto near = [&] { return (at + 1024 + pick(33) - 16) & 0x3FF; };
    switch (pick(12)) {
    case 0: case 1: case 2: case 3:   // byte-oriented file register operations
        return static_cast<std::uint16_t>((pick(16) << 8) | (pick(2) << 7) | f);
    case 4: case 5:                   // bit operations
        return static_cast<std::uint16_t>(0x1000 | (pick(4) << 10) | (pick(8) << 7) | f);
    case 6:                           // literals, RETLW among them
        return static_cast<std::uint16_t>(0x3000 | (pick(16) << 8) | pick(256));
    case 7:                           // GOTO and CALL nearby, so that loops form
        return static_cast<std::uint16_t>((pick(2) ? 0x2800 : 0x2000) | near());
    case 8: {                         // computed jumps, and PCLATH set for them
        static const std::uint16_t kJumps[] = {0x0082, 0x0782, 0x008A, 0x0008, 0x0009, 0x0064};
        return kJumps[pick(6)];
    }
    case 9: {                         // OPTION, TRIS, SLEEP, interrupts on, EECON2 steps
        static const std::uint16_t kRare[] = {0x0062, 0x0065, 0x0066, 0x0063, 0x178B, 0x168B,
                                              0x1683, 0x1283, 0x0089, 0x1508, 0x1488};
        return kRare[pick(11)];
    }
    default: return static_cast<std::uint16_t>(pick(0x4000));
    }
}

struct World {
    PicImage image;
    std::vector<std::uint64_t> runs;   // cycles to run to, in turn
};

std::string Differences(const Pic16F84A& fast, const Pic16F84A& ref) {
    std::ostringstream d;
    auto check = [&](const char* what, unsigned a, unsigned b) {
        if (a != b) d << what << ": fast " << std::hex << a << " reference " << b << std::dec << "\n";
    };
    check("cycles", static_cast<unsigned>(fast.Cycles()), static_cast<unsigned>(ref.Cycles()));
    check("pc", fast.Pc(), ref.Pc());
    check("w", fast.W(), ref.W());
    check("outputs A", fast.OutputsA(), ref.OutputsA());
    check("outputs B", fast.OutputsB(), ref.OutputsB());
    check("levels A", fast.LevelsA(), ref.LevelsA());
    check("levels B", fast.LevelsB(), ref.LevelsB());
    check("pin change cycle", static_cast<unsigned>(fast.PinChangeCycle()),
          static_cast<unsigned>(ref.PinChangeCycle()));
    check("sleeping", fast.Sleeping(), ref.Sleeping());
    check("stack depth", static_cast<unsigned>(fast.StackDepth()), static_cast<unsigned>(ref.StackDepth()));
    for (unsigned a = 0; a < 0x80; ++a) {
        check("bank 0 register", fast.File(static_cast<std::uint8_t>(a)), ref.File(static_cast<std::uint8_t>(a)));
        check("bank 1 register", fast.File(static_cast<std::uint8_t>(a), true),
              ref.File(static_cast<std::uint8_t>(a), true));
        if (!d.str().empty()) {
            d << "at register 0x" << std::hex << a << "\n";
            return d.str();
        }
    }
    for (unsigned a = 0; a < 64; ++a) check("eeprom", fast.Eeprom(static_cast<std::uint8_t>(a)), ref.Eeprom(static_cast<std::uint8_t>(a)));
    return d.str();
}

TEST(FastPath, RunsRandomImagesAsTheReferencePathDoes) {
    constexpr int kImages = 400;
    for (unsigned seed = 1; seed <= kImages; ++seed) {
        std::mt19937 rng(seed);
        PicImage image;
        for (unsigned a = 0; a < 1024; ++a) image.program[a] = RandomWord(rng, a);
        if (seed % 4) {
            // Most images start with TMR0 on the instruction clock and its interrupt on (with
            // a random prescaler and the other interrupts), so that interrupts meet every kind.
            image.program[0] = 0x2805;                                             // goto 5
            image.program[5] = static_cast<std::uint16_t>(0x3000 | (rng() & 0xDF));   // movlw
            image.program[6] = 0x0062;                                             // option
            image.program[7] = static_cast<std::uint16_t>(0x30A0 | (rng() & 0x5F));   // movlw
            image.program[8] = 0x008B;                                             // movwf INTCON
        }
        if (seed % 5 == 0) {
            // A long stretch of straight words (erased ones among them), so that blocks are cut
            // and a stretch is entered anywhere along it, and ends in a branch or runs on.
            const unsigned from = rng() % 1024, length = 100 + rng() % 700, mixed = seed % 10;
            static const std::uint16_t kStraight[] = {0x3FFF, 0x0000, 0x3E01, 0x00A0, 0x0AA0, 0x1403};
            for (unsigned a = from; a < std::min(1024u, from + length); ++a)
                image.program[a] = !mixed || rng() % 8 ? kStraight[rng() % 6] : RandomWord(rng, a);
        }
        image.config = static_cast<std::uint16_t>(rng() & 1 ? 0x3FFF : 0x3FFB);   // watchdog on, off
        for (auto& cell : image.eeprom) cell = static_cast<std::uint8_t>(rng());
        Pic16F84A fast(image, Path::Fast), ref(image, Path::Reference);
        std::uint64_t until = 0;
        for (int call = 0; call < 300; ++call) {
            const unsigned what = rng() % 8;
            if (what == 0) {
                // Something outside changes the pins, now or during the last instruction.
                const auto a = static_cast<std::uint8_t>(rng()), ad = static_cast<std::uint8_t>(rng());
                const auto b = static_cast<std::uint8_t>(rng()), bd = static_cast<std::uint8_t>(rng());
                const std::uint64_t at = fast.Cycles() - (rng() % 2);
                fast.SetExternal(a, ad, b, bd, at);
                ref.SetExternal(a, ad, b, bd, at);
            } else if (what == 1) {
                ASSERT_EQ(fast.Step(), ref.Step());
            } else {
                until = std::max(until, fast.Cycles()) + 1 + rng() % (what == 2 ? 5000 : 300);
                const bool stop = what & 1;
                ASSERT_EQ(fast.Run(until, stop), ref.Run(until, stop));
            }
            const std::string d = Differences(fast, ref);
            ASSERT_EQ(d, "") << "seed " << seed << ", call " << call;
        }
    }
}

}  // namespace
}  // namespace zorvik::robot
