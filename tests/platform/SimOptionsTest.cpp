// The sim options of ZORVIK_WRITER.
#include <gtest/gtest.h>

#include "platform/SimPortIo.h"

namespace zorvik {
namespace {

using sim::Options;
using sim::SenseFault;

TEST(SimOptions, Defaults) {
    Options o;
    std::string error;
    ASSERT_TRUE(ParseSimOptions("", o, error));
    EXPECT_STREQ(o.part->name, "16F84A");
    EXPECT_TRUE(o.board);
    EXPECT_EQ(o.port, 0x378);
    EXPECT_TRUE(o.inverting);
    EXPECT_EQ(o.model, 0xFC);
    EXPECT_FALSE(o.virtualClock);
    EXPECT_TRUE(o.stateFile.empty());
    EXPECT_FALSE(o.stats);
    EXPECT_TRUE(o.traceFile.empty());
    EXPECT_EQ(o.sense, SenseFault::None);
    EXPECT_EQ(o.vanishAfterWrites, -1);
    EXPECT_FALSE(o.protect);
}

TEST(SimOptions, AcceptedValues) {
    Options o;
    std::string error;
    ASSERT_TRUE(ParseSimOptions("chip=16f877,port=0x3bc,drivers=plain,model=0x00,clock=virtual,"
                             "state=/tmp/a b.hex,stats,trace=t.txt,stubborn=0x10:9,"
                             "stubborn=2007:0,sense=low,vanish=100,protect,,",
                             o, error))
        << error;
    EXPECT_STREQ(o.part->name, "16F877");
    EXPECT_EQ(o.port, 0x3BC);
    EXPECT_FALSE(o.inverting);
    EXPECT_EQ(o.model, 0x00);
    EXPECT_TRUE(o.virtualClock);
    EXPECT_EQ(o.stateFile, "/tmp/a b.hex");
    EXPECT_TRUE(o.stats);
    EXPECT_EQ(o.traceFile, "t.txt");
    ASSERT_EQ(o.stubborn.size(), 2u);
    EXPECT_EQ(o.stubborn[0].address, 0x10u);
    EXPECT_EQ(o.stubborn[0].attempts, 9u);
    EXPECT_EQ(o.stubborn[1].address, 0x2007u);
    EXPECT_EQ(o.sense, SenseFault::Low);
    EXPECT_EQ(o.vanishAfterWrites, 100);
    EXPECT_TRUE(o.protect);

    Options none;
    ASSERT_TRUE(ParseSimOptions("chip=none,port=none", none, error));
    EXPECT_EQ(none.part, nullptr);
    EXPECT_FALSE(none.board);
    for (const char* part : {"16F84", "16F84A", "16F870", "16F871", "16F872", "16F873",
                             "16F874", "16F876", "16F877"}) {
        Options p;
        EXPECT_TRUE(ParseSimOptions(std::string("chip=") + part, p, error)) << part;
    }
}

TEST(SimOptions, RejectedValuesNameTheOption) {
    for (const char* bad : {"chip=16F628", "chip=", "port=0x379", "port=378x", "drivers=odd",
                            "model=0x100", "model=", "clock=fast", "state=", "trace=",
                            "stubborn=0x10", "stubborn=0x2008:1", "stubborn=0x10:x",
                            "sense=middle", "vanish=-1", "stats=maybe", "colour=red", "chip"}) {
        Options o;
        std::string error;
        EXPECT_FALSE(ParseSimOptions(bad, o, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace zorvik
