// The serial frames, byte by byte, against a recording backend.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "platform/RecordingPortIo.h"
#include "programmer/Link.h"

namespace zorvik {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bits a sequence of bit cells carries, first to last; fails on a malformed cell.
std::vector<int> CellBits(const Bytes& b) {
    std::vector<int> bits;
    EXPECT_EQ(b.size() % 2, 0u);
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        EXPECT_TRUE(b[i] == 0x08 || b[i] == 0x09) << i;
        EXPECT_EQ(b[i + 1], b[i] | 0x02) << i;  // the falling clock edge, data unchanged
        bits.push_back(b[i] == 0x08 ? 1 : 0);
    }
    return bits;
}

std::vector<int> FrameBits(unsigned word) {
    std::vector<int> bits{0};
    for (int i = 0; i < 14; ++i) bits.push_back((word >> i) & 1);
    bits.push_back(0);
    return bits;
}

struct Fixture {
    RecordingPortIo rec;
    WriterLink link{rec};
    explicit Fixture(std::uint8_t mask = 0) {
        link.PortBase = 0x378;
        link.PolarityMask = mask;
    }
};

TEST(Frames, CommandFourInBothPolarities) {
    const Bytes logical{0x09, 0x0B, 0x09, 0x0B, 0x08, 0x0A, 0x09, 0x0B, 0x09, 0x0B, 0x09, 0x0B};
    for (std::uint8_t mask : {0, 3}) {
        Fixture f(mask);
        SendCommand(f.link, 4);
        Bytes expected;
        for (auto b : logical) expected.push_back(b ^ mask);
        EXPECT_EQ(f.rec.Written(0x378), expected) << int(mask);
        EXPECT_EQ(f.rec.Count('R'), 0u);
    }
}

TEST(Frames, CommandsSendTheLowSixBitsLsbFirst) {
    for (int code : {0, 1, 2, 6, 7, 8, 0x18, 0x3F, 0x44}) {
        Fixture f;
        SendCommand(f.link, code);
        std::vector<int> expected;
        for (int i = 0; i < 6; ++i) expected.push_back((code >> i) & 1);
        EXPECT_EQ(CellBits(f.rec.Written()), expected) << code;
        if ((code & 0x20) == 0) {
            EXPECT_EQ(f.rec.Written().back(), 0x0B) << code;  // the resting byte
        }
    }
}

TEST(Frames, DataFramesCarryFourteenBitsBetweenZeroStartAndStop) {
    struct Case {
        int word;
        unsigned sent;
    };
    for (const Case& c : {Case{0x3FFF, 0x3FFF}, Case{0, 0}, Case{0x7FFF, 0x3FFF},
                          Case{0x1234, 0x1234}, Case{-1, 0x3FFF}}) {
        Fixture f;
        SendData(f.link, c.word);
        ASSERT_EQ(f.rec.Written().size(), 32u);
        EXPECT_EQ(CellBits(f.rec.Written()), FrameBits(c.sent)) << c.word;
        EXPECT_EQ(f.rec.Written().back(), 0x0B);
    }
}

// Answers the sense reads from a 16-bit frame as a chip drives it (bit 0 first; 1 = line high).
void DriveFrame(Fixture& f, unsigned frame) {
    auto bits = std::make_shared<std::deque<int>>();
    for (int i = 0; i < 16; ++i) bits->push_back((frame >> i) & 1);
    f.rec.answer = [bits](std::uint16_t port) -> std::uint8_t {
        EXPECT_EQ(port, 0x379);
        if (bits->empty()) return 0xFF;
        const int b = bits->front();
        bits->pop_front();
        return b ? 0x7F : 0xFF;  // bit 7 clear = line high
    };
}

TEST(Frames, ReadDataIgnoresStartAndStopBits) {
    struct Case {
        unsigned frame;
        int word;
    };
    const unsigned w = 0x2A5C;
    for (const Case& c : {Case{0xFFFF, 0x3FFF}, Case{0x0000, 0}, Case{w << 1, int(w)},
                          Case{(w << 1) | 0x8001, int(w)}, Case{0x8001, 0}, Case{0x7FFE, 0x3FFF}}) {
        Fixture f;
        DriveFrame(f, c.frame);
        EXPECT_EQ(ReadData(f.link), c.word) << std::hex << c.frame;
    }
}

TEST(Frames, ReadDataTraffic) {
    for (std::uint8_t mask : {0, 3}) {
        Fixture f(mask);
        DriveFrame(f, 0);
        ReadData(f.link);
        std::vector<RecordingPortIo::Access> expected{{'W', 0x378, std::uint8_t(0x0F ^ mask), 0}};
        for (int i = 0; i < 16; ++i) {
            expected.push_back({'W', 0x378, std::uint8_t(0x0D ^ mask), 0});
            expected.push_back({'R', 0x379, 0xFF, 0});
            expected.push_back({'W', 0x378, std::uint8_t(0x0F ^ mask), 0});
        }
        expected.push_back({'W', 0x378, std::uint8_t(0x0B ^ mask), 0});
        EXPECT_EQ(f.rec.log, expected) << int(mask);  // 34 writes, 16 reads, no waits
    }
}

}  // namespace
}  // namespace zorvik
