// Choosing the backend from ZORVIK_WRITER.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <fcntl.h>
#include <unistd.h>

#include "platform/DirectPortIo.h"
#include "platform/FtdiPortIo.h"
#include "platform/GpioPortIo.h"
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

// Every row of the table: its bare name builds it (or says plainly that this build has not got
// it), a backend without options refuses any, and an option no backend takes is refused in one
// line naming the variable.
TEST(PortIoChoice, EveryBackendInTheTable) {
    const auto& rows = WriterBackends();
    ASSERT_GE(rows.size(), 5u);
    for (const WriterBackend& b : rows) {
        SCOPED_TRACE(b.name);
        std::string error;
        auto io = MakePortIo(b.name, error);
        if (b.builtIn) {
            EXPECT_TRUE(io) << error;
        } else {
            EXPECT_FALSE(io);
            EXPECT_NE(error.find("not built in"), std::string::npos) << error;
            EXPECT_NE(error.find(b.without), std::string::npos) << error;
        }
        for (const std::string& value : {std::string(b.name) + ",nonsense=1", std::string(b.name) + "x"}) {
            std::string e;
            EXPECT_FALSE(MakePortIo(value.c_str(), e)) << value;
            EXPECT_NE(e.find("ZORVIK_WRITER"), std::string::npos) << e;
            EXPECT_EQ(e.find('\n'), std::string::npos) << e;
        }
        std::string e;
        const bool takesOptions = *b.options != '\0';
        auto comma = MakePortIo((std::string(b.name) + ",").c_str(), e);
        EXPECT_EQ(comma != nullptr, takesOptions && b.builtIn) << e;
    }
    std::string error;
    EXPECT_FALSE(MakePortIo("usb", error));
    for (const WriterBackend& b : rows) EXPECT_NE(error.find(b.name), std::string::npos) << error;
}

std::set<int> OpenDescriptors() {
    std::set<int> fds;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec))
        fds.insert(std::stoi(e.path().filename().string()));
    std::erase_if(fds, [](int fd) { return ::fcntl(fd, F_GETFD) < 0; });  // the listing's own
    return fds;
}

// The console writer's shell and the programs it starts must not inherit the writer: every
// descriptor a backend keeps open is close-on-exec (here the simulator's trace, and whatever the
// real libraries keep after looking for a device that is not there).
TEST(PortIoChoice, DescriptorsTheBackendsKeepAreCloseOnExec) {
    if (!std::filesystem::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc/self/fd";
    const std::string trace = ::testing::TempDir() + "zorvik-cloexec-trace";
    const std::set<int> before = OpenDescriptors();
    std::vector<std::unique_ptr<PortIo>> ios;
    for (const std::string& value : {"sim,trace=" + trace, std::string("ftdi"), std::string("gpio"),
                                    std::string("ppdev")}) {
        std::string error;
        auto io = MakePortIo(value.c_str(), error);
        if (!io) continue;  // not built in
        io->Out(0x378, 0x03);
        io->In(0x379);
        ios.push_back(std::move(io));
    }
    int kept = 0;
    for (int fd : OpenDescriptors()) {
        if (before.count(fd)) continue;
        const int flags = ::fcntl(fd, F_GETFD);
        ++kept;
        EXPECT_TRUE(flags & FD_CLOEXEC) << "descriptor " << fd;
    }
    EXPECT_GE(kept, 1);  // at least the trace file
    ios.clear();
    std::remove(trace.c_str());
}

TEST(PortIoChoice, AdapterOptions) {
    struct Case {
        const char* value;
        bool ok;
    };
    for (const Case& c : {Case{"ftdi,serial=A10K3,pins=7:6:5:4:3:0", true}, Case{"ftdi,pins=0:1:2:3:4:5", true},
                          Case{"ftdi,serial=", false}, Case{"ftdi,pins=0:1:2:3:4", false},
                          Case{"ftdi,pins=0:1:2:3:4:4", false}, Case{"ftdi,pins=0:1:2:3:4:8", false},
                          Case{"ftdi,pins=0:1:2:3:4:5:6", false}, Case{"ftdi,pins=0::2:3:4:5", false},
                          Case{"ftdi,chip=gpiochip0", false},
                          Case{"gpio,chip=gpiochip4,lines=5:6:13:19:26:21", true}, Case{"gpio,chip=1", true},
                          Case{"gpio,lines=", false}, Case{"gpio,chip=", false}, Case{"gpio,lines=17:27:22:23:24:-1", false},
                          Case{"gpio,serial=1", false}}) {
        FtdiConfig f;
        GpioConfig g;
        std::string error;
        const std::string_view v = c.value;
        const bool ok = v.substr(0, 4) == "ftdi" ? ParseFtdiOptions(v.substr(5), f, error)
                                                 : ParseGpioOptions(v.substr(5), g, error);
        EXPECT_EQ(ok, c.ok) << c.value << ": " << error;
        if (!ok) {
            EXPECT_NE(error.find("ZORVIK_WRITER"), std::string::npos) << error;
        }
    }
    FtdiConfig f;
    std::string error;
    ASSERT_TRUE(ParseFtdiOptions("serial=A10K3,pins=7:6:5:4:3:0", f, error));
    EXPECT_EQ(f.serial, "A10K3");
    EXPECT_EQ(f.pins, (PinMap{7, 6, 5, 4, 3, 0}));
    GpioConfig g;
    ASSERT_TRUE(ParseGpioOptions("", g, error));
    EXPECT_EQ(g.chip, "gpiochip0");
    EXPECT_EQ(g.lines, (PinMap{17, 27, 22, 23, 24, 25}));
}

}  // namespace
}  // namespace zorvik
