// The one seam between the programs and the writer hardware.
//
// Both programs reach the printer port only through this interface, so that the same link code
// drives a real parallel port, raw x86 port I/O or the simulated board. Every wait around the chip
// goes through Sleep() as well: the simulator's virtual clock depends on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zorvik {

class PortIo {
public:
    virtual ~PortIo() = default;

    // Byte out to / in from a 16-bit I/O port address.
    virtual void Out(std::uint16_t port, std::uint8_t value) = 0;
    virtual std::uint8_t In(std::uint16_t port) = 0;

    // The BIOS machine-model byte at physical 0xFFFFE (0xF0..0xFF: PC/AT compatible).
    virtual std::uint8_t ModelByte() = 0;

    // Blocking wait; handles no window messages.
    virtual void Sleep(unsigned ms) = 0;

    // True once the backend has lost its device for good: every later access is void.
    virtual bool Lost() const { return false; }
};

// Builds the backend named by a ZORVIK_WRITER value ("ppdev", "direct", "sim[,opt...]").
// nullptr value means the variable is unset (ppdev). On an unknown value returns nullptr and sets
// `error` to a one-line message; no port has been touched then.
std::unique_ptr<PortIo> MakePortIo(const char* value, std::string& error);

// The process-wide backend, chosen once at program start from ZORVIK_WRITER. The programs'
// main() call InitPortIoFromEnvironment() first and exit with status 2 when it fails (after
// printing `error` on standard error).
// The first successful call also registers ShutdownPortIo with atexit, so a program that
// just returns from main() or calls exit() still releases the port and saves the simulated
// chip (the simulator also saves it on SIGINT, SIGTERM and SIGHUP).
bool InitPortIoFromEnvironment(std::string& error);
// The backend. Before a successful start it tries the start itself (printing the error once);
// when there is none, or after ShutdownPortIo, it is an empty bus: reads 0xFF, writes vanish.
PortIo& ProcessPortIo();
// Releases the backend (ppdev release, simulator state save and stats). Safe to call twice.
void ShutdownPortIo();

}  // namespace zorvik
