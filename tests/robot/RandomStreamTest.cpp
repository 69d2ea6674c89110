// Random instruction streams (seeded, reproducible), run in our emulator and in gpsim, compared
// as whole register files at many points and as the pin changes they make.
#include "robot/Pic16F84A.h"
#include "tests/robot/Gpsim.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace zorvik::robot {
namespace {

using testing::Gpsim;

// A random program: a preamble that gives every register a known value, then a body of random
// instructions run 24 times round a loop. The body keeps to what gpsim models as the data sheet
// does: no results into STATUS from flag-setting instructions, no writes to PCL, PCLATH, OPTION,
// INTCON, FSR (except to a GPR) or the EEPROM registers, and RP0 tracked so that PORT writes never
// land in TRIS. Pins: every port an output, RA4 (open drain) pulled to 0 from outside.
std::string RandomProgram(unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    std::ostringstream s;
    s << "        processor 16f84a\n        include <p16f84a.inc>\n        errorlevel -302, -224\n"
         "        __config _XT_OSC & _WDT_OFF & _PWRTE_OFF & _CP_OFF\n"
         "        org 0\n"
         "        movlw 0x" << std::hex << (pick(8)) << "\n        option\n"   // TMR0 1:2 .. 1:256
         "        clrw\n        tris PORTA\n        tris PORTB\n";
    for (unsigned a = 0x0C; a < 0x4F; ++a)
        s << "        movlw 0x" << pick(256) << "\n        movwf 0x" << a << "\n";
    s << "        movlw 0x" << pick(256) << "\n        movwf TMR0\n"
      << "        movlw 0x" << pick(256) << "\n        movwf PORTB\n"
      << "        movlw 0x" << (0x0C + pick(0x43)) << "\n        movwf FSR\n"
      << "        movlw d'24'\n        movwf 0x4F\n"
      << "        movlw 0x" << pick(256) << "\nbody\n";

    static const char* const kFileOps[] = {"subwf", "decf", "iorwf", "andwf", "xorwf", "addwf",
                                           "movf", "comf", "incf", "rrf", "rlf"};
    static const char* const kLiteralOps[] = {"movlw", "iorlw", "andlw", "xorlw", "sublw", "addlw"};
    bool bank1 = false;
    int label = 0;
    // A register the body may use as f: GPRs (not the loop counter), INDF, TMR0, PORTA/B in
    // bank 0, and reads of the others.
    auto fileReg = [&](bool write) -> unsigned {
        for (;;) {
            const unsigned r = pick(8) < 5 ? 0x0C + pick(0x43) : pick(12);
            if (r == 0x02 || r == 0x04 || r == 0x07 || r == 0x08 || r == 0x09) {
                if (write || r == 0x07 || r == 0x09 || (r == 0x08 && bank1)) continue;
                return r;
            }
            if (r == 0x0A || r == 0x0B || r == 0x03) {
                if (write) continue;
                return r;
            }
            if (r == 0x01 && bank1 && write) continue;   // OPTION
            if ((r == 0x05 || r == 0x06) && bank1 && write) continue;   // TRIS
            return r;
        }
    };
    for (int i = 0; i < 160; ++i) {
        switch (pick(12)) {
        case 0: case 1: case 2: case 3: {
            const bool toFile = pick(2);
            s << "        " << kFileOps[pick(11)] << " 0x" << fileReg(toFile) << "," << (toFile ? "F" : "W") << "\n";
            break;
        }
        case 4: s << "        " << kLiteralOps[pick(6)] << " 0x" << pick(256) << "\n"; break;
        case 5: s << "        movwf 0x" << fileReg(true) << "\n"; break;
        case 6: {
            const bool toFile = pick(2);
            const char* op = pick(3) == 0 ? "swapf" : (pick(2) ? "decfsz" : "incfsz");
            s << "        " << op << " 0x" << fileReg(toFile) << "," << (toFile ? "F" : "W") << "\n";
            break;
        }
        case 7: {
            const bool test = pick(2);
            if (!test && pick(4) == 0) {   // the flags, and the bank bit
                const unsigned bit = pick(4);
                const bool set = pick(2);
                s << "        " << (set ? "bsf" : "bcf") << " STATUS," << (bit == 3 ? 5 : bit) << "\n";
                if (bit == 3) bank1 = set;
            } else {
                const char* op = test ? (pick(2) ? "btfsc" : "btfss") : (pick(2) ? "bsf" : "bcf");
                s << "        " << op << " 0x" << fileReg(!test) << "," << pick(8) << "\n";
            }
            break;
        }
        case 8: s << "        " << (pick(2) ? "clrf 0x" : "clrw ;") << fileReg(true) << "\n"; break;
        case 9:   // a short jump forward
            s << "        goto l" << label << "\n";
            for (unsigned k = pick(3); k > 0; --k) s << "        incf 0x" << (0x0C + pick(0x43)) << ",F\n";
            s << "l" << label++ << "\n";
            break;
        case 10: s << "        call " << (pick(2) ? "sub1" : "sub2") << "\n"; break;
        default:   // FSR to another GPR, in either bank view
            s << "        movwf 0x4E\n        movlw 0x" << ((0x0C + pick(0x42)) | (pick(2) ? 0x80 : 0))
              << "\n        movwf FSR\n        movf 0x4E,W\n";
            break;
        }
    }
    if (bank1) s << "        bcf STATUS,5\n";
    s << "        decfsz 0x4F,F\n        goto body\ndone    goto done\n"
         "sub1    addlw 0x" << pick(256) << "\n        return\n"
         "sub2    retlw 0x" << pick(256) << "\n        end\n";
    return s.str();
}

class RandomStreams : public ::testing::TestWithParam<unsigned> {};

TEST_P(RandomStreams, AgreeWithGpsim) {
    const std::string source = RandomProgram(GetParam());
    const std::string hex = testing::Assemble(source);
    const PicImage image = testing::ImageFromHex(hex);
    Gpsim peer(hex);
    peer.Drive("porta4", false, {});
    constexpr std::uint64_t kCycles = 12000;
    const auto stops = testing::QuietStops(image, peer, 400, 61, kCycles);
    testing::Stimulated ours(image, peer);
    EXPECT_EQ(testing::Lockstep(ours, peer.At(stops)), "") << "seed " << GetParam();

    const auto theirs = peer.PinTrace(kCycles);
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(testing::SameTrace(testing::PinTraceOf(image, peer, kCycles), theirs), "") << "seed " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomStreams, ::testing::Range(1u, 41u));

}  // namespace
}  // namespace zorvik::robot
