// Choosing the backend from ZORVIK_WRITER.
#include <gtest/gtest.h>

#include "platform/DirectPortIo.h"
#include "platform/PortIo.h"
#include "platform/PpdevPortIo.h"
#include "platform/SimPortIo.h"

namespace zorvik {
namespace {

TEST(PortIoChoice, KnownValues) {
    struct Case {
        const char* value;
        char kind;  // p ppdev, d direct, s sim
    };
    for (const Case& c : {Case{nullptr, 'p'}, Case{"", 'p'}, Case{"ppdev", 'p'},
                          Case{"direct", 'd'}, Case{"sim", 's'}, Case{"sim,", 's'},
                          Case{"sim,chip=16F877,clock=virtual", 's'}}) {
        if (c.kind == 'd' && !DirectPortIoAvailable()) continue;
        std::string error;
        auto io = MakePortIo(c.value, error);
        ASSERT_TRUE(io) << (c.value ? c.value : "(unset)") << ": " << error;
        EXPECT_EQ(dynamic_cast<PpdevPortIo*>(io.get()) != nullptr, c.kind == 'p');
        EXPECT_EQ(dynamic_cast<DirectPortIo*>(io.get()) != nullptr, c.kind == 'd');
        EXPECT_EQ(SimBoardOf(*io) != nullptr, c.kind == 's');
    }
    std::string error;
    auto io = MakePortIo("sim,chip=16F877,port=0x278", error);
    ASSERT_TRUE(io);
    EXPECT_STREQ(SimBoardOf(*io)->GetChip()->Part().name, "16F877");
    EXPECT_EQ(SimBoardOf(*io)->GetOptions().port, 0x278);
}

TEST(PortIoChoice, UnknownValuesGiveOneLine) {
    for (const char* value : {"PPDEV", "ppdev,fast", "direct,", "simulator", " sim", "sim,chip",
                              "sim,port=0x300", "lpt1"}) {
        std::string error;
        EXPECT_FALSE(MakePortIo(value, error)) << value;
        EXPECT_FALSE(error.empty()) << value;
        EXPECT_NE(error.find("ZORVIK_WRITER"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace zorvik
