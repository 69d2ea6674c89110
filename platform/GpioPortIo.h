// The writer board on the GPIO lines of a single-board computer, through the Linux GPIO
// character device (libgpiod, its v1 API as Debian 12 ships it):
// ZORVIK_WRITER=gpio[,chip=NAME][,lines=a:b:c:d:e:f].
//
// Setting lines is one system call that changes the five outputs together, as one write of the
// printer port's data register does, so a frame runs access by access as on the printer port.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/AdapterPortIo.h"
#include "platform/PortIo.h"

namespace zorvik {

// The library calls the backend makes; tests replace them with a recording stand-in.
class GpioSystem {
public:
    virtual ~GpioSystem() = default;
    // Opens the chip (a name, number, path or label, as gpiod_chip_open_lookup takes it) and
    // requests the five output lines at the levels of bits 0 to 4 of `initial` and the sense line
    // as an input.
    virtual OpenResult Open(const std::string& chip, const PinMap& lines, std::uint8_t initial) = 0;
    // The five outputs at once from bits 0 to 4; false when the chip is gone.
    virtual bool Set(std::uint8_t levels) = 0;
    // The sense line: 1 high, 0 low, negative when the chip is gone.
    virtual int Get() = 0;
    virtual void Close() = 0;
    virtual void Sleep(unsigned ms) = 0;
    virtual std::uint64_t NowMs() = 0;
};

// libgpiod's calls, or nullptr when this build has no libgpiod.
std::unique_ptr<GpioSystem> MakeLibGpiodSystem();
bool LibGpiodBuiltIn();

struct GpioConfig {
    std::string chip = "gpiochip0";
    // A Raspberry Pi's header by BCM number: GPIO17 (header pin 11) data, GPIO27 (13) clock,
    // GPIO22 (15) release, GPIO23 (16) Vpp, GPIO24 (18) reset, GPIO25 (22) sense.
    PinMap lines{17, 27, 22, 23, 24, 25};
};
bool ParseGpioOptions(std::string_view list, GpioConfig& config, std::string& error);

class GpioPortIo final : public PortIo {
public:
    GpioPortIo(std::unique_ptr<GpioSystem> sys, GpioConfig config, std::FILE* messages = stderr);
    ~GpioPortIo() override;

    void Out(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t In(std::uint16_t port) override;
    std::uint8_t ModelByte() override { return 0xFC; }
    void Sleep(unsigned ms) override { sys_->Sleep(ms); }
    bool Lost() const override { return life_.IsLost(); }
    // The line request's set-values ioctl (libgpiod v1 builds its argument on the stack).
    bool LetChipRunFromSignal() override;

private:
    bool Ready(std::uint8_t initial);
    void Lose();

    std::unique_ptr<GpioSystem> sys_;
    GpioConfig config_;
    AdapterLife life_;
    std::uint8_t shadow_ = 0;
};

}  // namespace zorvik
