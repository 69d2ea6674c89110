// Raw x86 port I/O (ioperm, inb, outb), for root.
//
// Each port is asked for with ioperm on its first use; a port the kernel refuses does not
// answer (reads 0xFF, writes go nowhere) and the reason is told once on standard error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/PortIo.h"

namespace zorvik {

class DirectSystem {
public:
    virtual ~DirectSystem() = default;
    virtual int Ioperm(std::uint16_t port) = 0;  // 0, or an errno code
    virtual void Outb(std::uint16_t port, std::uint8_t value) = 0;
    virtual std::uint8_t Inb(std::uint16_t port) = 0;
    // The byte at a physical address through /dev/mem; false when it cannot be read.
    virtual bool ReadPhysical(std::uint32_t address, std::uint8_t& value) = 0;
    virtual void Sleep(unsigned ms) = 0;
};

// Whether raw port I/O exists on this machine at all (x86 Linux).
bool DirectPortIoAvailable();
std::unique_ptr<DirectSystem> MakeLinuxDirectSystem();

class DirectPortIo final : public PortIo {
public:
    explicit DirectPortIo(std::unique_ptr<DirectSystem> sys, std::FILE* messages = stderr);

    void Out(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t In(std::uint16_t port) override;
    // From /dev/mem at 0xFFFFE when readable, else PC/AT's 0xFC.
    std::uint8_t ModelByte() override;
    void Sleep(unsigned ms) override { sys_->Sleep(ms); }
    // One outb to a port already granted: an instruction, no call at all.
    bool LetChipRunFromSignal() override;

private:
    bool Allowed(std::uint16_t port);

    std::unique_ptr<DirectSystem> sys_;
    std::FILE* messages_;
    std::vector<std::uint8_t> state_;  // per port: 0 not asked, 1 granted, 2 refused
    bool told_ = false;
    int model_ = -1;
};

}  // namespace zorvik
