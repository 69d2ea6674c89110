// Real boards through Linux's ppdev (/dev/parportN).
//
// A PC/AT port address maps to the parport device whose base address it is; the status
// register is read at that address + 1. Addresses without a device do not answer: reads give
// 0xFF (an empty bus) and writes go nowhere. A device whose ioctls fail is lost for good: the
// same from then on, told once on standard error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PortIo.h"

namespace zorvik {

struct ParportDevice {
    int number;     // N of /dev/parportN
    unsigned base;  // I/O base address
};

// The first number of a base-addr file ("888\t1912\n" -> 888), which the kernel writes in decimal.
std::optional<unsigned> ParseParportBaseAddr(std::string_view text);
// The devices listed under procRoot (normally /proc/sys/dev/parport), by number.
std::vector<ParportDevice> ListParportDevices(const std::string& procRoot);

// The system calls the backend makes; tests replace them.
class PpdevSystem {
public:
    virtual ~PpdevSystem() = default;
    virtual std::vector<ParportDevice> Devices() = 0;
    // Opens and claims /dev/parportN: an fd, or -1 with errno-style code in `err`.
    virtual int OpenAndClaim(int number, int& err) = 0;
    virtual void ReleaseAndClose(int fd) = 0;
    // The register ioctls: false (errno-style code in `err`) when the device no longer answers.
    virtual bool WriteData(int fd, std::uint8_t value, int& err) = 0;
    virtual bool ReadData(int fd, std::uint8_t& value, int& err) = 0;
    virtual bool ReadStatus(int fd, std::uint8_t& value, int& err) = 0;
    virtual void Sleep(unsigned ms) = 0;
};

std::unique_ptr<PpdevSystem> MakeLinuxPpdevSystem();

class PpdevPortIo final : public PortIo {
public:
    explicit PpdevPortIo(std::unique_ptr<PpdevSystem> sys, std::FILE* messages = stderr);
    ~PpdevPortIo() override;

    void Out(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t In(std::uint16_t port) override;
    std::uint8_t ModelByte() override { return 0xFC; }  // ppdev is PC/AT only
    void Sleep(unsigned ms) override { sys_->Sleep(ms); }
    bool Lost() const override { return lost_; }
    // One PPWDATA ioctl on the claimed device: a system call and nothing else.
    bool LetChipRunFromSignal() override;

private:
    struct Device {
        ParportDevice info;
        int fd = -1;
        bool failed = false;
    };
    // The claimed device at `base`, nullptr when none exists or it cannot be used.
    Device* Claimed(unsigned base);
    // A register ioctl failed: the port (a USB printer-port adapter, say) has gone away, and
    // from now on reads give an empty bus (a low data line), never a stale or high one.
    void Lose(const Device& d, int err);

    std::unique_ptr<PpdevSystem> sys_;
    std::FILE* messages_;
    std::vector<Device> devices_;
    bool told_ = false;
    bool lost_ = false;
};

}  // namespace zorvik
