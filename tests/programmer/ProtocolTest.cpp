// What the words read at 0x2006 and 0x2007 say about the part in the writer.
#include <gtest/gtest.h>

#include <string>

#include "programmer/Protocol.h"

namespace zorvik {
namespace {

TEST(DeviceId, NamesThePartWhateverItsRevision) {
    struct Case {
        int word;
        const char* name;  // nullptr: no part of the table
        int words;
        bool none;
    } cases[] = {
        {0x0560, "PIC16F84A", 1024, false}, {0x057F, "PIC16F84A", 1024, false},  // revision 31
        {0x0D00, "PIC16F870", 2048, false}, {0x0D21, "PIC16F871", 2048, false},
        {0x08E0, "PIC16F872", 2048, false}, {0x0963, "PIC16F873", 4096, false},
        {0x0920, "PIC16F874", 4096, false}, {0x09E0, "PIC16F876", 8192, false},
        {0x09A5, "PIC16F877", 8192, false},
        {0x0000, nullptr, 0, true},  {0x3FFF, nullptr, 0, true},  // no device ID, or nothing answers
        {0x07C0, nullptr, 0, false},  // a part this system does not know
        {0x0580, nullptr, 0, false},  // one ID step beyond the 16F84A is another part
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const DeviceIdentity id = IdentifyDevice(c.word);
        EXPECT_EQ(id.none, c.none);
        ASSERT_EQ(id.kind != nullptr, c.name != nullptr);
        if (c.name) {
            EXPECT_EQ(std::string(id.kind->name), c.name);
            EXPECT_EQ(id.kind->programWords, c.words);
        }
    }
}

// Code protection by the configuration word, as each part's document lays its bits out: any
// protection bit clear is a chip whose protected locations read 0.
TEST(DeviceId, CodeProtectionByThePartsOwnBits) {
    struct Case {
        int id;
        int config;
        bool protectedChip;
    } cases[] = {
        {0x0560, 0x3FFF, false}, {0x0560, 0x3FEF, true},   // 84A: CP bits 13 to 4, bit 4
        {0x0560, 0x1FFF, true},  {0x0560, 0x000F, true},   // bit 13; all of them
        {0x3FFF, 0x3FF1, false}, {0x3FFF, 0x3FDF, true},   // 16F84 (no ID): the same bits
        {0x09A0, 0x3FFF, false}, {0x09A0, 0x2FEF, true},   // 877: CP1:CP0 10, the last 256 words
        {0x09A0, 0x1FDF, true},  {0x09A0, 0x3EFF, true},   // CP1:CP0 01, the upper half; CPD
        {0x09A0, 0x3DFF, false}, {0x09A0, 0x37FF, false},  // WRT and DEBUG protect nothing
        {0x07C0, 0x3FEF, true},  {0x07C0, 0x3FDF, false},  // an unknown part: bit 4 only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.config));
        EXPECT_EQ(CodeProtected({c.id, c.config}), c.protectedChip);
    }
}

}  // namespace
}  // namespace zorvik
