// The ppdev backend over a stand-in for the kernel: address mapping, claiming, errors.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/PpdevPortIo.h"
#include "programmer/Link.h"
#include "programmer/Protocol.h"
#include "tests/common/CapturedFile.h"
#include "tests/common/TempDir.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

// Devices by number; each a printer port with a writer whose drivers invert, or an error to
// give on open/claim.
struct FakeKernel {
    std::vector<ParportDevice> devices;
    std::map<int, int> openError;   // device number -> errno
    std::map<int, std::uint8_t> data;  // fd (= device number + 10) -> data register
    std::vector<std::string> calls;
    std::map<int, bool> writer;     // device number -> a writer answers there
    int ioctlsLeft = -1;            // register ioctls that still succeed; -1: all
};

class FakePpdev final : public PpdevSystem {
public:
    explicit FakePpdev(FakeKernel& k) : k_(k) {}
    std::vector<ParportDevice> Devices() override { return k_.devices; }
    int OpenAndClaim(int number, int& err) override {
        k_.calls.push_back("open " + std::to_string(number));
        if (k_.openError.count(number)) {
            err = k_.openError[number];
            return -1;
        }
        return number + 10;
    }
    void ReleaseAndClose(int fd) override { k_.calls.push_back("release " + std::to_string(fd)); }
    bool WriteData(int fd, std::uint8_t v, int& err) override {
        k_.calls.push_back("wdata " + std::to_string(fd));
        if (Gone(err)) return false;
        k_.data[fd] = v;
        return true;
    }
    bool ReadData(int fd, std::uint8_t& v, int& err) override {
        k_.calls.push_back("rdata " + std::to_string(fd));
        if (Gone(err)) return false;
        v = k_.data[fd];
        return true;
    }
    bool ReadStatus(int fd, std::uint8_t& v, int& err) override {
        k_.calls.push_back("rstatus " + std::to_string(fd));
        if (Gone(err)) return false;
        // Writer with inverting drivers: data bit 1 pulls the line low; BUSY shows low as 1.
        v = !k_.writer[fd - 10] ? 0x7F : (k_.data[fd] & 1) ? 0xFF : 0x7F;
        return true;
    }
    void Sleep(unsigned) override {}

private:
    // The port vanishes (a USB printer-port adapter pulled out) after `ioctlsLeft` ioctls.
    bool Gone(int& err) {
        if (k_.ioctlsLeft < 0 || k_.ioctlsLeft-- > 0) return false;
        err = ENODEV;
        return true;
    }
    FakeKernel& k_;
};

// A terminating signal with the programming voltage on: the handler's one ioctl on the claimed
// device puts the run byte there, in the board's polarity.
TEST(Ppdev, LetsTheChipRunFromASignal) {
    for (std::uint8_t mask : {std::uint8_t{0}, std::uint8_t{3}}) {
        FakeKernel k;
        k.devices = {{0, 0x378}};
        PpdevPortIo io(std::make_unique<FakePpdev>(k), nullptr);
        WriterLink link(io);
        link.PortBase = 0x378;
        link.PolarityMask = mask;
        EnterProgrammingLines(link);
        ASSERT_EQ(k.data[10], 0x0B ^ mask);
        k.calls.clear();
        EXPECT_TRUE(io.LetChipRunFromSignal());
        EXPECT_EQ(k.data[10], 0x03 ^ mask);
        EXPECT_EQ(k.calls, std::vector<std::string>{"wdata 10"});
    }
}

TEST(Ppdev, MapsPortAddressesToDevicesByBaseAddress) {
    FakeKernel k;
    k.devices = {{0, 0x278}, {1, 0x3BC}};
    test::CapturedFile m;
    {
        PpdevPortIo io(std::make_unique<FakePpdev>(k), m.file);
        io.Out(0x378, 0x01);  // no device: not even opened
        EXPECT_EQ(io.In(0x378), 0xFF);
        EXPECT_EQ(io.In(0x379), 0xFF);
        EXPECT_TRUE(k.calls.empty());
        io.Out(0x3BC, 0x55);
        EXPECT_EQ(io.In(0x3BC), 0x55);
        EXPECT_EQ(io.In(0x3BD), 0x7F);
        EXPECT_EQ(io.In(0x3BE), 0xFF);  // the control register is not ours
        EXPECT_EQ(io.In(0x279), 0x7F);  // status of device 0 claims it
        EXPECT_EQ(io.ModelByte(), 0xFC);
    }
    EXPECT_EQ(k.calls, (std::vector<std::string>{"open 1", "wdata 11", "rdata 11", "rstatus 11",
                                                 "open 0", "rstatus 10", "release 10",
                                                 "release 11"}));
    EXPECT_EQ(m.Text(), "");
}

TEST(Ppdev, TheLinkFindsAWriterOnTheThirdCandidateOnly) {
    FakeKernel k;
    k.devices = {{0, 0x278}};
    k.writer[0] = true;
    PpdevPortIo io(std::make_unique<FakePpdev>(k));
    WriterLink link(io);
    link.SetPort();
    EXPECT_EQ(link.PortBase, 0x278);
    EXPECT_EQ(link.PolarityMask, 0);
    EXPECT_EQ(k.calls.front(), "open 0");  // 0x378 and 0x3BC reached nothing
}

TEST(Ppdev, AnUnusableDeviceIsToldOnceAndDoesNotAnswer) {
    struct Case {
        int err;
        const char* hint;
    };
    for (const Case& c : {Case{EACCES, "group lp"}, Case{EBUSY, "another"},
                          Case{ENXIO, "modprobe ppdev"}}) {
        FakeKernel k;
        k.devices = {{0, 0x378}, {1, 0x278}};
        k.openError = {{0, c.err}, {1, c.err}};
        test::CapturedFile m;
        PpdevPortIo io(std::make_unique<FakePpdev>(k), m.file);
        WriterLink link(io);
        link.SetPort();
        link.SetPort();
        EXPECT_EQ(link.PortBase, kNoPort);
        const std::string text = m.Text();
        EXPECT_NE(text.find("/dev/parport0"), std::string::npos) << text;
        EXPECT_NE(text.find(c.hint), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        // Each device is tried once, never written.
        EXPECT_EQ(k.calls, (std::vector<std::string>{"open 0", "open 1"}));
    }
}

// The writer answers, then its port vanishes mid-frame: from then on the sense bit reads as a
// low data line (never as the last byte or a high line), nothing more reaches the kernel, and
// the user is told once.
TEST(Ppdev, AVanishedPortIsLostForGoodAndReadsAsALowLine) {
    FakeKernel k;
    k.devices = {{0, 0x378}};
    k.writer[0] = true;
    test::CapturedFile m;
    PpdevPortIo io(std::make_unique<FakePpdev>(k), m.file);
    WriterLink link(io);
    link.SetPort();
    ASSERT_EQ(link.PortBase, 0x378);
    EXPECT_FALSE(io.Lost());
    k.ioctlsLeft = 5;
    link.Write(0x00);  // data line high: sense 0 while the port lives
    EXPECT_EQ(link.ReadSense(), 0);
    EXPECT_EQ(ReadData(link), 0);  // dies at its first sample: every sample then reads low
    EXPECT_TRUE(io.Lost());
    const std::size_t calls = k.calls.size();
    link.Write(0x00);
    EXPECT_EQ(link.ReadSense(), 0x80);
    EXPECT_EQ(io.In(0x378), 0xFF);
    EXPECT_EQ(k.calls.size(), calls);
    const std::string text = m.Text();
    EXPECT_NE(text.find("/dev/parport0"), std::string::npos) << text;
    EXPECT_NE(text.find("stopped answering"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST(Ppdev, BaseAddrFiles) {
    struct Case {
        const char* text;
        std::optional<unsigned> base;
    };
    for (const Case& c : {Case{"888\t1912\n", 888u}, Case{"632\n", 632u}, Case{" 956", 956u},
                          Case{"", std::nullopt}, Case{"0x378\n", 0u}, Case{"x", std::nullopt}}) {
        EXPECT_EQ(ParseParportBaseAddr(c.text), c.base) << c.text;
    }

    const zorvik::test::TempDir temp("zorvik-parport");
    const fs::path root = temp.Path();
    for (const char* d : {"parport0", "parport2", "parportX", "default", "parport1"})
        fs::create_directories(root / d);
    std::ofstream(root / "parport0" / "base-addr") << "888\t1912\n";
    std::ofstream(root / "parport2" / "base-addr") << "632\t1656\n";
    std::ofstream(root / "parportX" / "base-addr") << "956\n";
    // parport1 has no base-addr file: left out.
    const auto devices = ListParportDevices(root.string());
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].number, 0);
    EXPECT_EQ(devices[0].base, 0x378u);
    EXPECT_EQ(devices[1].number, 2);
    EXPECT_EQ(devices[1].base, 0x278u);
    EXPECT_TRUE(ListParportDevices("/nonexistent-zorvik").empty());
}

}  // namespace
}  // namespace zorvik
