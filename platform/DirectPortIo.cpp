#include "platform/DirectPortIo.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/HostClock.h"

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <sys/io.h>
#define ZORVIK_HAVE_PORT_IO 1
#endif

namespace zorvik {

namespace {

class LinuxDirectSystem final : public DirectSystem {
public:
    int Ioperm(std::uint16_t port) override {
#ifdef ZORVIK_HAVE_PORT_IO
        return ::ioperm(port, 1, 1) == 0 ? 0 : errno;
#else
        (void)port;
        return ENOSYS;
#endif
    }
    void Outb(std::uint16_t port, std::uint8_t value) override {
#ifdef ZORVIK_HAVE_PORT_IO
        ::outb(value, port);
#else
        (void)port, (void)value;
#endif
    }
    std::uint8_t Inb(std::uint16_t port) override {
#ifdef ZORVIK_HAVE_PORT_IO
        return ::inb(port);
#else
        (void)port;
        return 0xFF;
#endif
    }
    bool ReadPhysical(std::uint32_t address, std::uint8_t& value) override {
        const int fd = ::open("/dev/mem", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool ok = ::pread(fd, &value, 1, static_cast<off_t>(address)) == 1;
        ::close(fd);
        return ok;
    }
    void Sleep(unsigned ms) override { HostSleepMs(ms); }
};

}  // namespace

bool DirectPortIoAvailable() {
#ifdef ZORVIK_HAVE_PORT_IO
    return true;
#else
    return false;
#endif
}

std::unique_ptr<DirectSystem> MakeLinuxDirectSystem() {
    return std::make_unique<LinuxDirectSystem>();
}

DirectPortIo::DirectPortIo(std::unique_ptr<DirectSystem> sys, std::FILE* messages)
    : sys_(std::move(sys)), messages_(messages), state_(0x10000, 0) {}

bool DirectPortIo::Allowed(std::uint16_t port) {
    std::uint8_t& s = state_[port];
    if (s == 0) {
        const int err = sys_->Ioperm(port);
        s = err == 0 ? 1 : 2;
        if (err != 0 && !told_ && messages_) {
            told_ = true;
            std::fprintf(messages_,
                         "zorvik: no access to I/O port 0x%03x: %s (ZORVIK_WRITER=direct needs "
                         "root; use ppdev otherwise)\n",
                         port, std::strerror(err));
        }
    }
    return s == 1;
}

bool DirectPortIo::LetChipRunFromSignal() {
    const RunState s = GetRunState();
    if (s.Pending() && state_[s.port] == 1) sys_->Outb(s.port, s.run);
    return true;
}

void DirectPortIo::Out(std::uint16_t port, std::uint8_t value) {
    if (Allowed(port)) sys_->Outb(port, value);
}

std::uint8_t DirectPortIo::In(std::uint16_t port) {
    return Allowed(port) ? sys_->Inb(port) : 0xFF;
}

std::uint8_t DirectPortIo::ModelByte() {
    if (model_ < 0) {
        std::uint8_t v = 0;
        model_ = sys_->ReadPhysical(0xFFFFE, v) ? v : 0xFC;
    }
    return static_cast<std::uint8_t>(model_);
}

}  // namespace zorvik
