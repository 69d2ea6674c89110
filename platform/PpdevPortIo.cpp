#include "platform/PpdevPortIo.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/HostClock.h"

#if defined(__linux__)
#include <linux/parport.h>
#include <linux/ppdev.h>
#endif

namespace zorvik {

std::optional<unsigned> ParseParportBaseAddr(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    unsigned value = 0;
    const char* first = text.data() + i;
    auto [p, ec] = std::from_chars(first, text.data() + text.size(), value, 10);
    if (ec != std::errc() || p == first) return std::nullopt;
    return value;
}

std::vector<ParportDevice> ListParportDevices(const std::string& procRoot) {
    std::vector<ParportDevice> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(procRoot, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("parport", 0) != 0 || name.size() == 7) continue;
        int number = 0;
        auto [p, e] = std::from_chars(name.data() + 7, name.data() + name.size(), number);
        if (e != std::errc() || p != name.data() + name.size()) continue;
        std::ifstream f(entry.path() / "base-addr");
        std::stringstream text;
        text << f.rdbuf();
        if (auto base = ParseParportBaseAddr(text.str())) out.push_back({number, *base});
    }
    std::sort(out.begin(), out.end(),
              [](const ParportDevice& a, const ParportDevice& b) { return a.number < b.number; });
    return out;
}

namespace {

class LinuxPpdevSystem final : public PpdevSystem {
#if defined(__linux__)
    static constexpr unsigned long kWriteData = PPWDATA, kReadData = PPRDATA, kReadStatus = PPRSTATUS;
#else
    static constexpr unsigned long kWriteData = 0, kReadData = 0, kReadStatus = 0;
#endif
    static bool Ioctl(int fd, unsigned long request, unsigned char* v, int& err) {
#if defined(__linux__)
        int rc;
        do rc = ::ioctl(fd, request, v);
        while (rc != 0 && errno == EINTR);
        if (rc == 0) return true;
        err = errno;
#else
        (void)fd, (void)request, (void)v;
        err = ENOSYS;
#endif
        return false;
    }

public:
    std::vector<ParportDevice> Devices() override {
        return ListParportDevices("/proc/sys/dev/parport");
    }
    int OpenAndClaim(int number, int& err) override {
#if defined(__linux__)
        const std::string path = "/dev/parport" + std::to_string(number);
        // Close-on-exec: the console writer's shell and the programs it starts must not hold
        // the claimed port.
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            err = errno;
            return -1;
        }
        if (::ioctl(fd, PPCLAIM) != 0) {
            err = errno;
            ::close(fd);
            return -1;
        }
        return fd;
#else
        (void)number;
        err = ENOSYS;
        return -1;
#endif
    }
    void ReleaseAndClose(int fd) override {
#if defined(__linux__)
        ::ioctl(fd, PPRELEASE);
#endif
        ::close(fd);
    }
    bool WriteData(int fd, std::uint8_t value, int& err) override {
        unsigned char v = value;
        return Ioctl(fd, kWriteData, &v, err);
    }
    bool ReadData(int fd, std::uint8_t& value, int& err) override {
        return Ioctl(fd, kReadData, &value, err);
    }
    bool ReadStatus(int fd, std::uint8_t& value, int& err) override {
        return Ioctl(fd, kReadStatus, &value, err);
    }
    void Sleep(unsigned ms) override { HostSleepMs(ms); }
};

}  // namespace

std::unique_ptr<PpdevSystem> MakeLinuxPpdevSystem() { return std::make_unique<LinuxPpdevSystem>(); }

PpdevPortIo::PpdevPortIo(std::unique_ptr<PpdevSystem> sys, std::FILE* messages)
    : sys_(std::move(sys)), messages_(messages) {
    for (const ParportDevice& d : sys_->Devices()) devices_.push_back({d});
}

PpdevPortIo::~PpdevPortIo() {
    for (Device& d : devices_)
        if (d.fd >= 0) sys_->ReleaseAndClose(d.fd);
}

PpdevPortIo::Device* PpdevPortIo::Claimed(unsigned base) {
    for (Device& d : devices_) {
        if (d.info.base != base) continue;
        if (d.fd >= 0) return &d;
        if (d.failed) return nullptr;
        int err = 0;
        d.fd = sys_->OpenAndClaim(d.info.number, err);
        if (d.fd >= 0) return &d;
        d.failed = true;
        if (!told_ && messages_) {
            told_ = true;
            const char* hint = "";
            if (err == EACCES || err == EPERM)
                hint = " (the user must be in the group lp: sudo adduser $USER lp, then log in again)";
            else if (err == EBUSY)
                hint = " (another driver or program holds the port)";
            else if (err == ENOENT || err == ENXIO || err == ENODEV)
                hint = " (load the ppdev module: sudo modprobe ppdev)";
            std::fprintf(messages_, "zorvik: cannot use /dev/parport%d for the writer at 0x%03x: %s%s\n",
                         d.info.number, d.info.base, std::strerror(err), hint);
        }
        return nullptr;
    }
    return nullptr;
}

void PpdevPortIo::Lose(const Device& d, int err) {
    if (lost_) return;
    lost_ = true;
    if (messages_)
        std::fprintf(messages_,
                     "zorvik: /dev/parport%d (the writer at 0x%03x) stopped answering: %s; the "
                     "writer is gone until the program starts again\n",
                     d.info.number, d.info.base, std::strerror(err));
}

bool PpdevPortIo::LetChipRunFromSignal() {
    const RunState s = GetRunState();
    if (!s.Pending() || lost_) return true;
    // Only a device claimed already: opening one is no work for a signal handler.
    for (const Device& d : devices_) {
        int err = 0;
        if (d.info.base == s.port && d.fd >= 0) sys_->WriteData(d.fd, s.run, err);
    }
    return true;
}

void PpdevPortIo::Out(std::uint16_t port, std::uint8_t value) {
    if (lost_) return;
    int err = 0;
    if (Device* d = Claimed(port); d && !sys_->WriteData(d->fd, value, err)) Lose(*d, err);
}

std::uint8_t PpdevPortIo::In(std::uint16_t port) {
    if (lost_) return 0xFF;
    std::uint8_t v = 0xFF;
    int err = 0;
    if (Device* d = Claimed(port)) {
        if (!sys_->ReadData(d->fd, v, err)) Lose(*d, err);
        return lost_ ? 0xFF : v;
    }
    if (port > 0) {
        // Only look for a status register when a device sits just below; a data register
        // candidate must not open the device above it.
        for (const Device& dev : devices_) {
            if (dev.info.base + 1 != port) continue;
            if (Device* d = Claimed(dev.info.base); d && !sys_->ReadStatus(d->fd, v, err))
                Lose(*d, err);
            break;
        }
    }
    return lost_ ? 0xFF : v;
}

}  // namespace zorvik
