// The console writer's "pw" on a USB adapter or GPIO lines that vanish part way through: the
// run reports the failure and never a clean write.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "romwriter/Device.h"
#include "tests/common/CapturedFile.h"
#include "tests/platform/FakeAdapters.h"

namespace zorvik {
namespace {

std::string ProgramThrough(PortIo& io, test::Wire& wire, long long vanishAfterBytes) {
    WriterLink link(io);
    ConsoleBuffers buffers;
    PresetForLoad(buffers);
    for (int a = 0; a < 1024; ++a) buffers.ProgramBuffer[a] = static_cast<std::uint16_t>((a * 0x2F1 + 0x155) & 0x3FFF);
    buffers.ConfigBuffer[7] = 0x3FF1;
    test::CapturedFile out;
    Device d{link, buffers, 1024, out.file};
    link.PortBase = FindWriter(d);
    wire.bytesLeft = vanishAfterBytes;
    ProgramChip(d);
    return out.Text();
}

TEST(AdapterWrite, VanishingMidWriteIsReportedByTheConsoleWriter) {
    for (char backend : {'f', 'g'}) {
        SCOPED_TRACE(backend);
        test::Wire wire;
        std::unique_ptr<PortIo> io;
        if (backend == 'f')
            io = std::make_unique<FtdiPortIo>(std::make_unique<test::FakeFtdi>(wire), FtdiConfig{}, nullptr);
        else
            io = std::make_unique<GpioPortIo>(std::make_unique<test::FakeGpio>(wire), GpioConfig{}, nullptr);
        // Past the data memory, a few program words in.
        const std::string text = ProgramThrough(*io, wire, 64 * 60 + 3000);
        EXPECT_NE(text.find("ERR> Please check a writer.(Pmem)"), std::string::npos) << text;
        EXPECT_NE(text.find("ERR3>"), std::string::npos) << text;
        EXPECT_TRUE(io->Lost());
    }
}

TEST(AdapterWrite, AnAdapterThatStaysWritesTheChip) {
    test::Wire wire;
    FtdiPortIo io(std::make_unique<test::FakeFtdi>(wire), FtdiConfig{}, nullptr);
    const std::string text = ProgramThrough(io, wire, -1);
    EXPECT_EQ(text.find("ERR"), std::string::npos) << text;
    for (int a : {0, 511, 1023})
        EXPECT_EQ(wire.sim->Board().GetChip()->ProgramWord(a), (a * 0x2F1 + 0x155) & 0x3FFF) << a;
}

}  // namespace
}  // namespace zorvik
