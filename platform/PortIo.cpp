#include "platform/PortIo.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/DirectPortIo.h"
#include "platform/PpdevPortIo.h"
#include "platform/SimPortIo.h"

namespace zorvik {

std::unique_ptr<SimPortIo> MakeSimPortIo(const sim::Options& options, std::string& error) {
    auto board = sim::Board::Create(options, error);
    if (!board) return nullptr;
    return std::make_unique<SimPortIo>(std::move(board));
}

std::unique_ptr<SimPortIo> MakeSimPortIo(std::string_view list, std::string& error) {
    sim::Options options;
    if (!sim::ParseOptions(list, options, error)) return nullptr;
    return MakeSimPortIo(options, error);
}

sim::Board* SimBoardOf(PortIo& io) {
    auto* s = dynamic_cast<SimPortIo*>(&io);
    return s ? &s->Board() : nullptr;
}

std::unique_ptr<PortIo> MakePortIo(const char* value, std::string& error) {
    const std::string_view v = value ? value : "";
    if (v.empty() || v == "ppdev") return std::make_unique<PpdevPortIo>(MakeLinuxPpdevSystem());
    if (v == "direct") {
        if (!DirectPortIoAvailable()) {
            error = "ZORVIK_WRITER=direct: raw port I/O needs an x86 Linux machine";
            return nullptr;
        }
        return std::make_unique<DirectPortIo>(MakeLinuxDirectSystem());
    }
    if (v == "sim") return MakeSimPortIo(std::string_view{}, error);
    if (v.rfind("sim,", 0) == 0) return MakeSimPortIo(v.substr(4), error);
    error = "ZORVIK_WRITER=" + std::string(v) +
            ": unknown writer (use ppdev, direct or sim[,option,...])";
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
PortIo* g_io = nullptr;
bool g_shutDown = false;

}  // namespace

bool InitPortIoFromEnvironment(std::string& error) {
    if (g_io) return true;
    std::unique_ptr<PortIo> io = MakePortIo(std::getenv("ZORVIK_WRITER"), error);
    if (!io) return false;
    g_io = io.release();
    g_shutDown = false;
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(ShutdownPortIo);  // state file and stats also when main() just returns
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
    return g_io ? *g_io : *none;
}

void ShutdownPortIo() {
    PortIo* io = g_io;
    g_io = nullptr;
    g_shutDown = true;
    delete io;
}

}  // namespace zorvik
