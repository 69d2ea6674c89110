#include "sim/Board.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ports/PrinterPorts.h"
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

// What a file made new gets: 0666 less the umask, read where Linux shows it, since asking with
// umask() would change it for a moment under the program's other threads.
unsigned NewFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return 0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8);
    }
    return 0644;
}

std::vector<char> CString(const std::string& s) { return {s.c_str(), s.c_str() + s.size() + 1}; }

}  // namespace

Board::Board(const Options& options)
    : options_(options), clock_(options.virtualClock, options.followRealTime),
      sensePort_(options.port == kPortPc98 ? kPortPc98Sense : StatusPortOf(options.port)),
      senseMask_(options.port == kPortPc98 ? kSensePc98 : kSensePcAt) {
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
            board->scratchPath_ = CString(options.stateFile + ".XXXXXX");
            const std::size_t slash = options.stateFile.rfind('/');
            board->folder_ = CString(slash == std::string::npos ? std::string(".")
                                     : slash == 0             ? std::string("/")
                                                              : options.stateFile.substr(0, slash));
            board->newFileMode_ = NewFileMode();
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
    const int saved = errno;
    WriteStateFile(signalBuffer_.data(), WriteChipHex(*chip_, signalBuffer_.data()), true);
    errno = saved;
}

int Board::OpenScratch(bool inSignal) {
    char* path = scratchPath_.data();
    char* x = path + scratchPath_.size() - 7;  // the six characters before the end
    if (!inSignal) {
        std::memcpy(x, "XXXXXX", 6);
        return ::mkostemp(path, O_CLOEXEC);
    }
    // mkstemp is not async-signal-safe: the same exclusive creation by hand, named by the pid.
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
    const unsigned pid = static_cast<unsigned>(::getpid());
    for (unsigned attempt = 0; attempt < 64; ++attempt) {
        unsigned n = pid * 64 + attempt;
        for (int i = 0; i < 6; ++i, n >>= 5) x[i] = kDigits[n & 31];
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

int Board::WriteStateFile(const char* text, std::size_t size, bool inSignal) {
    // A scratch file of our own (O_EXCL: no planted name or link can stand in for it), synced,
    // then renamed over the state file, so a session killed mid-save keeps the previous state.
    // It takes the permissions of the file it replaces.
    const int fd = OpenScratch(inSignal);
    if (fd < 0) return errno;
    struct stat st{};
    const char* target = options_.stateFile.c_str();
    const mode_t mode = ::lstat(target, &st) == 0 && S_ISREG(st.st_mode)
                            ? st.st_mode & 07777
                            : static_cast<mode_t>(newFileMode_);
    int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    while (error == 0 && size > 0) {
        const ssize_t w = ::write(fd, text, size);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            error = w < 0 ? errno : EIO;
            break;
        }
        text += w;
        size -= static_cast<std::size_t>(w);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(scratchPath_.data(), target) != 0) error = errno;
    if (error != 0) {
        ::unlink(scratchPath_.data());
        return error;
    }
    const int dir = ::open(folder_.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

bool Board::ClockLineHigh() const {
    const bool bit = output_ & 0x02;
    return options_.inverting ? !bit : bit;
}

bool Board::Contended() const {
    return Present() && !(output_ & 0x04) && chip_ && chip_->DrivesData();
}

bool Board::DataLineHigh() const {
    const bool writerDrives = !(output_ & 0x04);
    const bool chipDrives = chip_ && chip_->DrivesData();
    bool high = true;  // released and undriven: the pull-up holds it high
    if (writerDrives) {
        const bool bit = output_ & 0x01;
        high = options_.inverting ? !bit : bit;
    }
    // Both driving: the board's TTL-type driver sinks far more than it sources, and so does
    // the chip's RB7, so whichever side pulls low wins (the line reads as a wired AND).
    if (chipDrives) high = high && chip_->DrivenLevel();
    return high;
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

void Board::Trace(std::uint64_t at, char kind, std::uint16_t port, std::uint8_t value,
                  bool fight) {
    std::fprintf(trace_, "%llu %c %04x %02x%s\n", static_cast<unsigned long long>(at), kind,
                 port, value, fight ? " !" : "");
}

bool Board::SaveState() {
    if (!chip_ || options_.stateFile.empty()) return true;
    const std::string text = ChipToHex(*chip_);
    const int error = WriteStateFile(text.data(), text.size(), false);
    if (error != 0 && !saveFailedReported_) {
        std::fprintf(stderr, "sim: cannot save the chip state to %s: %s\n",
                     options_.stateFile.c_str(), std::strerror(error));
        saveFailedReported_ = true;
    }
    return error == 0;
}

void Board::Finish() {
    if (finished_) return;
    finished_ = true;
    SaveState();
    if (options_.stats) {
        std::fprintf(stderr,
                     "sim: device_ms=%llu writes=%llu reads=%llu cycles=%llu contention=%llu\n",
                     static_cast<unsigned long long>(clock_.NowUs() / 1000),
                     static_cast<unsigned long long>(writes_),
                     static_cast<unsigned long long>(reads_),
                     static_cast<unsigned long long>(chip_ ? chip_->Cycles() : 0),
                     static_cast<unsigned long long>(contentions_));
    }
    if (trace_) {
        std::fclose(trace_);
        trace_ = nullptr;
    }
}

}  // namespace zorvik::sim
