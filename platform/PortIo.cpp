#include "platform/PortIo.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/DirectPortIo.h"
#include "platform/FtdiPortIo.h"
#include "platform/GpioPortIo.h"
#include "platform/PpdevPortIo.h"
#include "platform/SimPortIo.h"

namespace zorvik {

void PortIo::LetChipRun() {
    const RunState s = GetRunState();
    if (s.Pending()) Out(s.port, s.run);
}

void PortIo::RunFrame(const PortFrame& frame, std::uint8_t* samples) {
    int s = 0;
    for (int i = 0; i <= frame.count; ++i) {
        while (s < frame.samples && frame.sampleAt[s] == i) samples[s++] = In(frame.sensePort);
        if (i < frame.count) Out(frame.port, frame.bytes[i]);
    }
}

namespace {

std::unique_ptr<PortIo> MakePpdev(std::string_view, std::string&) {
    return std::make_unique<PpdevPortIo>(MakeLinuxPpdevSystem());
}

std::unique_ptr<PortIo> MakeDirect(std::string_view, std::string&) {
    return std::make_unique<DirectPortIo>(MakeLinuxDirectSystem());
}

std::unique_ptr<PortIo> MakeSim(std::string_view options, std::string& error) {
    return MakeSimPortIo(options, error);
}

std::unique_ptr<PortIo> MakeFtdi(std::string_view options, std::string& error) {
    FtdiConfig config;
    if (!ParseFtdiOptions(options, config, error)) return nullptr;
    return std::make_unique<FtdiPortIo>(MakeLibFtdiSystem(), std::move(config));
}

std::unique_ptr<PortIo> MakeGpio(std::string_view options, std::string& error) {
    GpioConfig config;
    if (!ParseGpioOptions(options, config, error)) return nullptr;
    return std::make_unique<GpioPortIo>(MakeLibGpiodSystem(), std::move(config));
}

std::string KnownWriters() {
    std::string s;
    const auto& rows = WriterBackends();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        s += i == 0 ? "" : i + 1 == rows.size() ? " or " : ", ";
        s += rows[i].name;
        if (*rows[i].options) s += "[,option,...]";
    }
    return s;
}

}  // namespace

const std::vector<WriterBackend>& WriterBackends() {
    static const std::vector<WriterBackend> rows{
        {"ppdev", "", true, "", MakePpdev},
        {"direct", "", DirectPortIoAvailable(), "raw port I/O needs an x86 Linux machine", MakeDirect},
        {"sim", "chip=,port=,drivers=,model=,clock=,state=,stats,trace=,stubborn=,sense=,vanish=,protect",
         true, "", MakeSim},
        {"ftdi", "serial=S,pins=a:b:c:d:e:f", LibFtdiBuiltIn(),
         "this build has no libftdi1: install libftdi1-dev and build again", MakeFtdi},
        {"gpio", "chip=NAME,lines=a:b:c:d:e:f", LibGpiodBuiltIn(),
         "this build has no libgpiod: install libgpiod-dev and build again", MakeGpio},
    };
    return rows;
}

std::unique_ptr<PortIo> MakePortIo(const char* value, std::string& error) {
    const std::string_view v = value && *value ? value : "ppdev";
    const std::size_t comma = v.find(',');
    const std::string_view name = v.substr(0, comma);
    const bool hasOptions = comma != std::string_view::npos;
    for (const WriterBackend& b : WriterBackends()) {
        if (name != b.name) continue;
        if (hasOptions && !*b.options) break;  // takes none: "ppdev,fast" is not a writer
        if (!b.builtIn) {
            error = "ZORVIK_WRITER=" + std::string(name) + ": not built in (" + b.without + ")";
            return nullptr;
        }
        return b.make(hasOptions ? v.substr(comma + 1) : std::string_view{}, error);
    }
    error = "ZORVIK_WRITER=" + std::string(v) + ": unknown writer (use " + KnownWriters() + ")";
    return nullptr;
}

namespace {

// Answers like an empty bus; stands in before start-up or after shut-down.
class NoPortIo final : public PortIo {
public:
    void Out(std::uint16_t, std::uint8_t) override {}
    std::uint8_t In(std::uint16_t) override { return 0xFF; }
    std::uint8_t ModelByte() override { return 0xFC; }
    void Sleep(unsigned) override {}
};

// Deliberately a plain pointer: the backend must outlive every static destructor that might
// still touch the port, and is ended by ShutdownPortIo (registered with atexit).
PortIo* volatile g_io = nullptr;
bool g_shutDown = false;
// The thread that drives the port (the one that started the backend).
volatile pid_t g_portThread = 0;

pid_t ThisThread() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// SIGINT, SIGTERM, SIGHUP: the chip is let run, then the signal ends the program as it would
// have without us (the simulated board also keeps its state and trace). Only the port's thread
// may touch the port, and a process signal lands on any thread, so another thread hands it on;
// then the handler interrupts the port's own work and nothing else drives the lines meanwhile.
volatile sig_atomic_t g_deferredSignal = 0;

extern "C" void OnTerminatingSignal(int sig) {
    const int saved = errno;
    const pid_t port = g_portThread;
    if (port != 0 && ThisThread() != port) {
        ::syscall(SYS_tgkill, ::getpid(), port, sig);
        errno = saved;
        return;
    }
    if (const int deferred = g_deferredSignal) {
        if (sig == SIGALRM) EndByTerminatingSignal(deferred);  // no access came: end anyway
        errno = saved;
        return;  // already ending
    }
    PortIo* io = g_io;
    if (io && !io->LetChipRunFromSignal()) {
        DeferTerminatingSignal(sig);
        errno = saved;
        return;
    }
    EndByTerminatingSignal(sig);
}

void CatchTerminatingSignals() {
    for (int sig : kTerminatingSignals) {
        struct sigaction old{};
        // A signal the program was started with ignored (nohup) stays ignored.
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction sa{};
        sa.sa_handler = OnTerminatingSignal;
        sigemptyset(&sa.sa_mask);
        for (int other : kTerminatingSignals) sigaddset(&sa.sa_mask, other);
        sa.sa_flags = SA_RESTART;
        ::sigaction(sig, &sa, nullptr);
    }
}

}  // namespace

int DeferredTerminatingSignal() { return g_deferredSignal; }

void DeferTerminatingSignal(int sig) {
    g_deferredSignal = sig;
    struct sigaction sa{};
    sa.sa_handler = OnTerminatingSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGALRM, &sa, nullptr);
    ::alarm(1);
}

void EndByTerminatingSignal(int sig) {
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // also from inside a handler
    ::raise(sig);
    ::_exit(128 + sig);  // not reached
}

bool InitPortIoFromEnvironment(std::string& error) {
    if (g_io) return true;
    std::unique_ptr<PortIo> io = MakePortIo(std::getenv("ZORVIK_WRITER"), error);
    if (!io) return false;
    g_portThread = ThisThread();
    g_io = io.release();
    g_shutDown = false;
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(ShutdownPortIo);  // state file and stats also when main() just returns
        CatchTerminatingSignals();
    }
    return true;
}

PortIo& ProcessPortIo() {
    static NoPortIo* const none = new NoPortIo;  // never destroyed: usable from any destructor
    if (!g_io && !g_shutDown) {
        std::string error;
        if (!InitPortIoFromEnvironment(error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            g_shutDown = true;
        }
    }
    PortIo* io = g_io;
    return io ? *io : *none;
}

void ShutdownPortIo() {
    PortIo* io = g_io;
    if (io) io->LetChipRun();
    g_io = nullptr;  // a signal from here on finds no backend to touch
    g_shutDown = true;
    delete io;
}

}  // namespace zorvik
