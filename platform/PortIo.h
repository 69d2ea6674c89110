// The one seam between the programs and the writer hardware.
//
// Both programs reach the printer port only through this interface, so that the same link code
// drives a real parallel port, raw x86 port I/O or the simulated board. Every wait around the chip
// goes through Sleep() as well: the simulator's virtual clock depends on it.
#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// One frame of the writer link: the bytes for the output register in the order they go out, and
// the points at which the sense input is read between them. No waits: those stay between frames.
struct PortFrame {
    static constexpr int kMaxBytes = 48;  // a read frame is 34, a data frame 32
    static constexpr int kMaxSamples = 16;

    std::uint16_t port = 0;       // the output register
    std::uint16_t sensePort = 0;  // the input register read at each sample point
    // The chip does nothing with these bits until more bits follow (a command that waits for its
    // data frame, a data frame that waits for Begin Programming, an address step), so a backend
    // may hold them back and send them together with the next frame, as long as nothing else
    // (a single access, a wait, the end of the session) comes between.
    bool mayWaitForNext = false;
    int count = 0;
    int samples = 0;
    std::uint8_t bytes[kMaxBytes] = {};
    std::uint8_t sampleAt[kMaxSamples] = {};  // sample i is read once sampleAt[i] bytes are out

    void Put(std::uint8_t b) {
        assert(count < kMaxBytes);
        bytes[count++] = b;
    }
    void Sample() {
        assert(samples < kMaxSamples);
        sampleAt[samples++] = static_cast<std::uint8_t>(count);
    }
};

class PortIo {
public:
    virtual ~PortIo() = default;

    // Byte out to / in from a 16-bit I/O port address.
    virtual void Out(std::uint16_t port, std::uint8_t value) = 0;
    virtual std::uint8_t In(std::uint16_t port) = 0;

    // Puts a whole frame on the port and stores the byte read at each sample point in
    // samples[0 .. frame.samples - 1]. By default one access after another through Out and In,
    // which is what a printer port does; a USB adapter makes it one transfer.
    virtual void RunFrame(const PortFrame& frame, std::uint8_t* samples);

    // The BIOS machine-model byte at physical 0xFFFFE (0xF0..0xFF: PC/AT compatible).
    virtual std::uint8_t ModelByte() = 0;

    // Blocking wait; handles no window messages.
    virtual void Sleep(unsigned ms) = 0;

    // True once the backend has lost its device for good: every later access is void.
    virtual bool Lost() const { return false; }

    // The writer's lines as the link last left them: its port, the last byte written there, and
    // the byte that lets the chip run at that port (programming voltage off, reset released,
    // clock and data low, in the board's polarity). The link keeps it up to date as it writes, so
    // that the end of the program, whichever way it comes, never leaves the programming voltage
    // on: ShutdownPortIo() and the handler of SIGINT, SIGTERM and SIGHUP put the run byte on the
    // lines when they are not there already. One lock-free word, so a signal handler can read it.
    struct RunState {
        bool known = false;  // nothing was written through the link yet
        std::uint16_t port = 0;
        std::uint8_t last = 0;
        std::uint8_t run = 0;
        // Whether the lines still need the run byte.
        bool Pending() const { return known && last != run; }
    };
    void NoteOutput(std::uint16_t port, std::uint8_t last, std::uint8_t run) {
        assert(port < 0x8000);  // the writer's addresses all are
        runState_.store(kKnown | std::uint32_t{port} << 16 | std::uint32_t{last} << 8 | run,
                        std::memory_order_relaxed);
    }
    RunState GetRunState() const {
        const std::uint32_t v = runState_.load(std::memory_order_relaxed);
        return {(v & kKnown) != 0, static_cast<std::uint16_t>((v >> 16) & 0x7FFF),
                static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    }
    // Puts the run byte on the lines through Out(), when they are not in run mode already.
    void LetChipRun();
    // The same from the handler of a terminating signal, with async-signal-safe calls only (no
    // allocation, no locks, no stdio), on the thread that drives the port. True when done; false
    // when the backend cannot act from a handler: it then lets the chip run at its next access
    // and ends the program by the signal (DeferredTerminatingSignal).
    virtual bool LetChipRunFromSignal() { return false; }

private:
    static constexpr std::uint32_t kKnown = 0x80000000u;
    std::atomic<std::uint32_t> runState_{0};
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
};

// One row of the table of writer backends that ZORVIK_WRITER names.
struct WriterBackend {
    const char* name;     // the value, or what comes before its first comma
    const char* options;  // what may follow the comma, for messages and help ("" takes none)
    bool builtIn;         // false: this build or machine cannot have it
    const char* without;  // why not, when it is not built in
    // Builds the backend from the text after "name," (empty without options); nullptr and a
    // one-line `error` on an option it does not take. Touches no port or device.
    std::unique_ptr<PortIo> (*make)(std::string_view options, std::string& error);
};
const std::vector<WriterBackend>& WriterBackends();

// Builds the backend named by a ZORVIK_WRITER value ("ppdev", "direct", "sim[,opt...]",
// "ftdi[,opt...]", "gpio[,opt...]").
// nullptr value means the variable is unset (ppdev). On an unknown value returns nullptr and sets
// `error` to a one-line message; no port has been touched then.
std::unique_ptr<PortIo> MakePortIo(const char* value, std::string& error);

// The process-wide backend, chosen once at program start from ZORVIK_WRITER. The programs'
// main() call InitPortIoFromEnvironment() first and exit with status 2 when it fails (after
// printing `error` on standard error).
// The first successful call also registers ShutdownPortIo with atexit, so a program that
// just returns from main() or calls exit() still lets the chip run, releases the port and saves
// the simulated chip; and it catches SIGINT, SIGTERM and SIGHUP (unless they are ignored), whose
// handler lets the chip run (LetChipRunFromSignal) before the signal ends the program. The
// thread that calls it is the one that drives the port; a signal that lands on another thread
// is passed on to it.
bool InitPortIoFromEnvironment(std::string& error);
// The backend. Before a successful start it tries the start itself (printing the error once);
// when there is none, or after ShutdownPortIo, it is an empty bus: reads 0xFF, writes vanish.
PortIo& ProcessPortIo();
// A terminating signal whose handler left the chip to the backend's next access (0: none). The
// handler notes it with DeferTerminatingSignal; if the backend makes no access within a second,
// the signal ends the program anyway.
int DeferredTerminatingSignal();
void DeferTerminatingSignal(int sig);
// Ends the program by `sig`, as it would have ended without a handler.
[[noreturn]] void EndByTerminatingSignal(int sig);

// Lets the chip run (LetChipRun), then releases the backend (ppdev release, simulator state save
// and stats). Safe to call twice.
void ShutdownPortIo();

}  // namespace zorvik
