// Stand-ins for libftdi1 and libgpiod with a simulated board on the far side of the pins: they
// record every byte the backend puts on the pins and answer with what the board's lines show.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/FtdiPortIo.h"
#include "platform/GpioPortIo.h"
#include "platform/SimPortIo.h"

namespace zorvik::test {

inline sim::Options ExactSim(sim::Options o = {}) {
    o.virtualClock = true;
    o.followRealTime = false;
    return o;
}

inline std::unique_ptr<SimPortIo> NewSim(const sim::Options& o = ExactSim()) {
    std::string error;
    auto io = MakeSimPortIo(o, error);
    if (!io) std::abort();
    return io;
}

// What the far side of an adapter sees; shared with the test after the backend owns the fake.
struct Wire {
    std::unique_ptr<SimPortIo> sim = NewSim();
    PinMap pins{0, 1, 2, 3, 4, 5};
    OpenResult open{};                // what the next Open answers
    int opens = 0;
    std::uint64_t nowMs = 0;          // advanced by Sleep and by the test
    long long bytesLeft = -1;         // the adapter vanishes after this many more bytes; -1 never
    bool readsFail = false;           // the adapter takes bytes but brings none back
    bool echo = false;                // each byte on the pins also told on standard error
    std::vector<std::uint8_t> portBytes;  // every byte on the pins, as a data-register byte
    std::uint64_t writes = 0;         // Write calls
    std::uint8_t outputs = 0;         // output pins asked for at Open

    // The board's data register from the adapter's pins, and back.
    std::uint8_t PortByte(std::uint8_t pinByte) const {
        std::uint8_t b = 0;
        for (int w = 0; w < kWireSense; ++w)
            if (pinByte & (1u << pins[w])) b |= static_cast<std::uint8_t>(1u << w);
        return b;
    }
    bool SenseHigh() { return (sim->Board().In(0x379) & 0x80) == 0; }
    void Put(std::uint8_t portByte) {
        if (echo) std::fprintf(stderr, "pins %02x\n", portByte);
        portBytes.push_back(portByte);
        sim->Board().Out(0x378, portByte);
    }
    // The host's wait: the board's time and the adapter's clock move on together.
    void Sleep(unsigned ms) {
        nowMs += ms;
        sim->Sleep(ms);
    }
    bool gone = false;
    bool Vanishes() {
        if (!gone && bytesLeft >= 0 && bytesLeft-- == 0) gone = true;
        return gone;
    }
};

class FakeFtdi final : public FtdiSystem {
public:
    explicit FakeFtdi(Wire& w) : w_(w) {}
    OpenResult Open(const std::string&, std::uint8_t outputs) override {
        ++w_.opens;
        w_.outputs = outputs;
        return w_.open;
    }
    // Synchronous bit-bang: the pins are read just before each byte goes out.
    int Write(const std::uint8_t* bytes, int n) override {
        ++w_.writes;
        for (int i = 0; i < n; ++i) {
            if (w_.Vanishes()) return -4;  // LIBUSB_ERROR_NO_DEVICE
            std::uint8_t pins = last_;
            pins &= static_cast<std::uint8_t>(~(1u << w_.pins[kWireSense]));
            if (w_.SenseHigh()) pins |= static_cast<std::uint8_t>(1u << w_.pins[kWireSense]);
            back_.push_back(pins);
            last_ = bytes[i];
            w_.Put(w_.PortByte(bytes[i]));
        }
        return n;
    }
    // Comes back a few bytes at a time, with an empty read now and then, as USB does.
    int Read(std::uint8_t* bytes, int n) override {
        if (w_.readsFail) return -1;
        if (++reads_ % 3 == 0) return 0;
        int k = 0;
        for (; k < n && k < 7 && !back_.empty(); ++k) {
            bytes[k] = back_.front();
            back_.pop_front();
        }
        return k;
    }
    void Close() override {}
    void Sleep(unsigned ms) override { w_.Sleep(ms); }
    std::uint64_t NowMs() override { return w_.nowMs; }

private:
    Wire& w_;
    std::deque<std::uint8_t> back_;
    std::uint8_t last_ = 0;
    int reads_ = 0;
};

class FakeGpio final : public GpioSystem {
public:
    explicit FakeGpio(Wire& w) : w_(w) {}
    OpenResult Open(const std::string&, const PinMap&, std::uint8_t initial) override {
        ++w_.opens;
        if (w_.open.status == DeviceStatus::Ok) w_.Put(initial);
        return w_.open;
    }
    bool Set(std::uint8_t levels) override {
        if (w_.Vanishes()) return false;
        w_.Put(levels);
        return true;
    }
    int Get() override { return w_.gone ? -1 : w_.SenseHigh() ? 1 : 0; }
    void Close() override {}
    void Sleep(unsigned ms) override { w_.Sleep(ms); }
    std::uint64_t NowMs() override { return w_.nowMs; }

private:
    Wire& w_;
};

}  // namespace zorvik::test
