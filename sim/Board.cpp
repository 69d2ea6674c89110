#include "sim/Board.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "sim/HexState.h"

namespace zorvik::sim {

namespace {

// The board whose state a terminating signal saves (the latest made with a state file).
Board* volatile g_signalBoard = nullptr;

extern "C" void OnTerminatingSignal(int sig) {
    if (Board* b = g_signalBoard) b->SaveStateFromSignal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Takes only signals nobody else handles, so a program's own handlers stay in charge.
void CatchTerminatingSignals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old{};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
        struct sigaction sa{};
        sa.sa_handler = OnTerminatingSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

}  // namespace

Board::Board(const Options& options)
    : options_(options), clock_(options.virtualClock, options.followRealTime),
      sensePort_(options.port == 0x40 ? 0x42 : static_cast<std::uint16_t>(options.port + 1)),
      senseMask_(options.port == 0x40 ? 0x04 : 0x80) {
    if (options_.part) chip_ = std::make_unique<Chip>(*options_.part, clock_);
}

std::unique_ptr<Board> Board::Create(const Options& options, std::string& error) {
    std::unique_ptr<Board> board(new Board(options));
    Chip* chip = board->chip_.get();
    if (chip && !options.stateFile.empty()) {
        std::ifstream in(options.stateFile, std::ios::binary);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            std::string why;
            if (!ChipFromHex(*chip, text.str(), why)) {
                error = "ZORVIK_WRITER: sim state file " + options.stateFile + ": " + why;
                board->finished_ = true;  // a failed start must not overwrite the file
                return nullptr;
            }
        }
    }
    if (chip) {
        if (options.protect) chip->Protect();
        for (const auto& s : options.stubborn) chip->AddStubborn(s.address, s.attempts);
        if (!options.stateFile.empty()) {
            chip->onLeaveProgramming = [b = board.get()] { b->SaveState(); };
            board->tempPath_ = options.stateFile + ".tmp";
            board->signalBuffer_.resize(HexCapacity(chip->Part()));
            g_signalBoard = board.get();
            CatchTerminatingSignals();
        }
    }
    if (!options.traceFile.empty()) {
        board->trace_ = std::fopen(options.traceFile.c_str(), "we");  // not for child processes
        if (!board->trace_) {
            error = "ZORVIK_WRITER: sim trace file " + options.traceFile + ": " +
                    std::strerror(errno);
            board->finished_ = true;
            return nullptr;
        }
    }
    return board;
}

Board::~Board() {
    if (g_signalBoard == this) g_signalBoard = nullptr;
    Finish();
}

void Board::SaveStateFromSignal() {
    if (!chip_ || signalBuffer_.empty()) return;
    std::size_t n = WriteChipHex(*chip_, signalBuffer_.data());
    const int fd = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return;
    const char* p = signalBuffer_.data();
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            ::close(fd);
            ::unlink(tempPath_.c_str());
            return;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    if (::close(fd) == 0) ::rename(tempPath_.c_str(), options_.stateFile.c_str());
}

bool Board::ClockLineHigh() const {
    const bool bit = output_ & 0x02;
    return options_.inverting ? !bit : bit;
}

bool Board::DataLineHigh() const {
    if (!(output_ & 0x04)) {  // the writer drives the line
        const bool bit = output_ & 0x01;
        return options_.inverting ? !bit : bit;
    }
    if (chip_ && chip_->DrivesData()) return chip_->DrivenLevel();
    return true;  // released and undriven: the pull-up holds it high
}

void Board::Drive() {
    Mclr mclr = Mclr::Vdd;
    if (output_ & 0x10)
        mclr = Mclr::Low;
    else if (output_ & 0x08)
        mclr = Mclr::Vpp;
    if (chip_) chip_->Pins(mclr, ClockLineHigh(), DataLineHigh());
}

std::uint8_t Board::Read(std::uint16_t port) const {
    if (!Present()) return 0xFF;  // an empty bus
    if (port == options_.port) return output_;  // the data register reads back what was written
    if (port == sensePort_) {
        bool high = DataLineHigh();
        if (options_.sense == SenseFault::High) high = true;
        if (options_.sense == SenseFault::Low) high = false;
        // The sense input shows the line inverted (BUSY on PC/AT): 0 = high. The other input
        // bits are pulled up.
        return static_cast<std::uint8_t>((0xFF & ~senseMask_) | (high ? 0 : senseMask_));
    }
    return 0xFF;
}

void Board::Trace(char kind, std::uint16_t port, std::uint8_t value) {
    std::fprintf(trace_, "%llu %c %04x %02x\n", static_cast<unsigned long long>(clock_.NowUs()),
                 kind, port, value);
}

bool Board::SaveState() {
    if (!chip_ || options_.stateFile.empty()) return true;
    const std::string text = ChipToHex(*chip_);
    // Written beside and renamed over, so a session killed mid-save keeps the previous state.
    const std::string& temp = tempPath_;
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), options_.stateFile.c_str()) != 0) ok = false;
    if (!ok) {
        if (f) std::remove(temp.c_str());
        if (!saveFailedReported_) {
            std::fprintf(stderr, "sim: cannot save the chip state to %s: %s\n",
                         options_.stateFile.c_str(), std::strerror(errno));
            saveFailedReported_ = true;
        }
    }
    return ok;
}

void Board::Finish() {
    if (finished_) return;
    finished_ = true;
    SaveState();
    if (options_.stats) {
        std::fprintf(stderr, "sim: device_ms=%llu writes=%llu reads=%llu cycles=%llu\n",
                     static_cast<unsigned long long>(clock_.NowUs() / 1000),
                     static_cast<unsigned long long>(writes_),
                     static_cast<unsigned long long>(reads_),
                     static_cast<unsigned long long>(chip_ ? chip_->Cycles() : 0));
    }
    if (trace_) {
        std::fclose(trace_);
        trace_ = nullptr;
    }
}

}  // namespace zorvik::sim
