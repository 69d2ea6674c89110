// libftdi1 behind FtdiSystem. Built only when pkg-config finds libftdi1 (ZORVIK_HAVE_LIBFTDI).
#include "platform/FtdiPortIo.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "platform/HostClock.h"

#ifdef ZORVIK_HAVE_LIBFTDI
#include <ftdi.h>
#include <libusb.h>
#endif

namespace zorvik {

#ifdef ZORVIK_HAVE_LIBFTDI

namespace {

constexpr int kFtdiVendor = 0x0403;
constexpr int kProducts[] = {0x6001 /* FT232R */, 0x6014 /* FT232H */};
// ftdi_set_baudrate's value in bit-bang mode: a byte on the pins about every microsecond at
// most, no faster than a printer port's writes.
constexpr int kBitBangBaud = 62500;

class LibFtdiSystem final : public FtdiSystem {
public:
    ~LibFtdiSystem() override { Close(); }

    OpenResult Open(const std::string& serial, std::uint8_t outputs) override {
        Close();
        ctx_ = ftdi_new();
        if (!ctx_) return {DeviceStatus::Failed, "ftdi_new failed"};
        std::string denied;
        for (int product : kProducts) {
            ftdi_device_list* list = nullptr;
            if (ftdi_usb_find_all(ctx_, &list, kFtdiVendor, product) < 0) continue;
            OpenResult r{DeviceStatus::NotFound, ""};
            for (ftdi_device_list* d = list; d && r.status == DeviceStatus::NotFound; d = d->next)
                r = TryDevice(d->dev, serial, outputs, denied);
            ftdi_list_free(&list);
            if (r.status != DeviceStatus::NotFound) {
                if (r.status != DeviceStatus::Ok) Close();
                return r;
            }
        }
        Close();
        if (!denied.empty()) return {DeviceStatus::NoAccess, denied};
        return {DeviceStatus::NotFound, ""};
    }
    int Write(const std::uint8_t* bytes, int n) override {
        if (!ctx_) return -1;
        return ftdi_write_data(ctx_, bytes, n);
    }
    int Read(std::uint8_t* bytes, int n) override {
        if (!ctx_) return -1;
        return ftdi_read_data(ctx_, bytes, n);
    }
    void Close() override {
        if (!ctx_) return;
        // The pins keep driving the last byte: letting them float could raise Vpp on the board.
        if (open_) ftdi_usb_close(ctx_);
        ftdi_free(ctx_);
        ctx_ = nullptr;
        open_ = false;
    }
    void Sleep(unsigned ms) override { HostSleepMs(ms); }
    std::uint64_t NowMs() override { return HostNowMs(); }

private:
    // NotFound: not this one, look further.
    OpenResult TryDevice(libusb_device* dev, const std::string& serial, std::uint8_t outputs,
                         std::string& denied) {
        char path[40];
        std::snprintf(path, sizeof path, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(dev),
                      libusb_get_device_address(dev));
        if (::access(path, R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM)) {
            if (denied.empty()) denied = path;
            return {DeviceStatus::NotFound, ""};
        }
        if (!serial.empty()) {
            char text[128] = {};
            if (ftdi_usb_get_strings(ctx_, dev, nullptr, 0, nullptr, 0, text, sizeof text) < 0 ||
                serial != text)
                return {DeviceStatus::NotFound, ""};
        }
        const int rc = ftdi_usb_open_dev(ctx_, dev);
        if (rc == -5) return {DeviceStatus::Busy, path};
        if (rc < 0) return {DeviceStatus::Failed, std::string(path) + ": " + ftdi_get_error_string(ctx_)};
        open_ = true;
        if (ftdi_set_bitmode(ctx_, outputs, BITMODE_SYNCBB) < 0 ||
            ftdi_set_latency_timer(ctx_, 1) < 0 || ftdi_set_baudrate(ctx_, kBitBangBaud) < 0 ||
            ftdi_tcioflush(ctx_) < 0)
            return {DeviceStatus::Failed,
                    std::string(path) + ": no synchronous bit-bang: " + ftdi_get_error_string(ctx_)};
        return {DeviceStatus::Ok, path};
    }

    ftdi_context* ctx_ = nullptr;
    bool open_ = false;
};

}  // namespace

std::unique_ptr<FtdiSystem> MakeLibFtdiSystem() { return std::make_unique<LibFtdiSystem>(); }
bool LibFtdiBuiltIn() { return true; }

#else

std::unique_ptr<FtdiSystem> MakeLibFtdiSystem() { return nullptr; }
bool LibFtdiBuiltIn() { return false; }

#endif

}  // namespace zorvik
