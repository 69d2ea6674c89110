// libgpiod (v1 API) behind GpioSystem. Built only when pkg-config finds libgpiod
// (ZORVIK_HAVE_LIBGPIOD). libgpiod opens the chip with O_CLOEXEC and the kernel gives line
// requests close-on-exec descriptors, so the console's shell inherits none of them.
#include "platform/GpioPortIo.h"

#include <cerrno>
#include <cstring>

#include "platform/HostClock.h"

#ifdef ZORVIK_HAVE_LIBGPIOD
#include <gpiod.h>
#endif

namespace zorvik {

#ifdef ZORVIK_HAVE_LIBGPIOD

namespace {

constexpr const char* kConsumer = "zorvik";

class LibGpiodSystem final : public GpioSystem {
public:
    ~LibGpiodSystem() override { Close(); }

    OpenResult Open(const std::string& name, const PinMap& lines, std::uint8_t initial) override {
        Close();
        errno = 0;
        chip_ = gpiod_chip_open_lookup(name.c_str());
        if (!chip_) {
            const int err = errno;
            if (err == EACCES || err == EPERM) return {DeviceStatus::NoAccess, std::strerror(err)};
            return {DeviceStatus::NotFound, err ? std::strerror(err) : ""};
        }
        unsigned offsets[kWireSense];
        int values[kWireSense];
        for (int w = 0; w < kWireSense; ++w) {
            offsets[w] = lines[w];
            values[w] = (initial >> w) & 1;
        }
        if (gpiod_chip_get_lines(chip_, offsets, kWireSense, &outputs_) < 0 ||
            !(sense_ = gpiod_chip_get_line(chip_, lines[kWireSense])))
            return Fail(DeviceStatus::Failed, "a line number is not on this chip");
        if (gpiod_line_request_bulk_output(&outputs_, kConsumer, values) < 0)
            return Fail(errno == EBUSY ? DeviceStatus::Busy : DeviceStatus::Failed, std::strerror(errno));
        requested_ = true;
        if (gpiod_line_request_input(sense_, kConsumer) < 0)
            return Fail(errno == EBUSY ? DeviceStatus::Busy : DeviceStatus::Failed, std::strerror(errno));
        senseRequested_ = true;
        return {DeviceStatus::Ok, ""};
    }
    bool Set(std::uint8_t levels) override {
        int values[kWireSense];
        for (int w = 0; w < kWireSense; ++w) values[w] = (levels >> w) & 1;
        return requested_ && gpiod_line_set_value_bulk(&outputs_, values) == 0;
    }
    int Get() override { return senseRequested_ ? gpiod_line_get_value(sense_) : -1; }
    void Close() override {
        // The outputs are released as they stand; the kernel keeps driving them.
        if (senseRequested_) gpiod_line_release(sense_);
        if (requested_) gpiod_line_release_bulk(&outputs_);
        if (chip_) gpiod_chip_close(chip_);
        chip_ = nullptr;
        sense_ = nullptr;
        requested_ = senseRequested_ = false;
    }
    void Sleep(unsigned ms) override { HostSleepMs(ms); }
    std::uint64_t NowMs() override { return HostNowMs(); }

private:
    OpenResult Fail(DeviceStatus status, std::string detail) {
        Close();
        return {status, std::move(detail)};
    }

    gpiod_chip* chip_ = nullptr;
    gpiod_line_bulk outputs_{};
    gpiod_line* sense_ = nullptr;
    bool requested_ = false;
    bool senseRequested_ = false;
};

}  // namespace

std::unique_ptr<GpioSystem> MakeLibGpiodSystem() { return std::make_unique<LibGpiodSystem>(); }
bool LibGpiodBuiltIn() { return true; }

#else

std::unique_ptr<GpioSystem> MakeLibGpiodSystem() { return nullptr; }
bool LibGpiodBuiltIn() { return false; }

#endif

}  // namespace zorvik
