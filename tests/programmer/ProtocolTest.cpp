// What the word read at 0x2006 says about the part in the writer.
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

}  // namespace
}  // namespace zorvik
