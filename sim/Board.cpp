#include "sim/Board.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <csignal>

#include <pthread.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ports/PrinterPorts.h"
#include "sim/HexState.h"

namespace zorvik::sim {

namespace {

// Holds off SIGINT, SIGTERM and SIGHUP for a step that their handler must not cut into (it would
// leave a scratch file behind, or write the trace twice); the signal comes as soon as it ends.
class TerminatingSignalsHeld {
public:
    TerminatingSignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &before_);
    }
    ~TerminatingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    TerminatingSignalsHeld(const TerminatingSignalsHeld&) = delete;
    TerminatingSignalsHeld& operator=(const TerminatingSignalsHeld&) = delete;

private:
    sigset_t before_;
};

// A trace line, "<µs> <W|R> <port> <byte>[ !]\n", made without stdio, so that the signal
// handler makes its lines the same way. Returns its length.
std::size_t TraceLine(char* out, std::uint64_t at, char kind, std::uint16_t port, std::uint8_t value,
                      bool fight) {
    static constexpr char kHex[] = "0123456789abcdef";
    char digits[20];
    int n = 0;
    do digits[n++] = static_cast<char>('0' + at % 10);
    while ((at /= 10) != 0);
    std::size_t k = 0;
    while (n > 0) out[k++] = digits[--n];
    out[k++] = ' ';
    out[k++] = kind;
    out[k++] = ' ';
    for (int shift = 12; shift >= 0; shift -= 4) out[k++] = kHex[(port >> shift) & 0xF];
    out[k++] = ' ';
    out[k++] = kHex[value >> 4];
    out[k++] = kHex[value & 0xF];
    if (fight) {
        out[k++] = ' ';
        out[k++] = '!';
    }
    out[k++] = '\n';
    return k;
}
constexpr std::size_t kTraceLineMax = 20 + 12;
constexpr std::size_t kTraceBufferSize = 64 * 1024;

// Writes all of it, or stops at the first error.
void WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Why a state file that is there cannot be the chip's: "" when it can (or is not there at all).
// It is never written over then: what it is, or what it holds, is not ours to lose.
std::string UnusableStateFile(const std::string& path) {
    // The largest real state file, a 16F877's, is some 50 KB of hex text.
    constexpr off_t kLargest = 1 << 20;
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return "";  // a fresh chip, saved there later
        return std::strerror(errno);
    }
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (st.st_size > kLargest) return "far larger than any state file (" + std::to_string(st.st_size) + " bytes)";
    return "";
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
        std::string why = UnusableStateFile(options.stateFile);
        std::ifstream in;
        if (why.empty()) in.open(options.stateFile, std::ios::binary);
        if (why.empty() && in) {
            std::ostringstream text;
            text << in.rdbuf();
            if (in.bad())
                why = "cannot be read";
            else
                ChipFromHex(*chip, text.str(), why);
        } else if (why.empty() && errno != ENOENT) {
            why = std::strerror(errno);  // there, but not for this user
        }
        if (!why.empty()) {
            error = "ZORVIK_WRITER: sim state file " + options.stateFile + ": " + why;
            board->finished_ = true;  // a failed start must not overwrite the file
            return nullptr;
        }
    }
    if (chip) {
        if (options.protect) chip->Protect();
        for (const auto& s : options.stubborn) chip->AddStubborn(s.address, s.attempts);
        if (!options.stateFile.empty()) {
            chip->onLeaveProgramming = [b = board.get()] { b->SaveState(); };
            board->scratchPath_ = CString(options.stateFile + ".XXXXXX");
            board->signalScratchPath_ = board->scratchPath_;
            const std::size_t slash = options.stateFile.rfind('/');
            board->folder_ = CString(slash == std::string::npos ? std::string(".")
                                     : slash == 0             ? std::string("/")
                                                              : options.stateFile.substr(0, slash));
            board->newFileMode_ = NewFileMode();
            board->signalBuffer_.resize(HexCapacity(chip->Part()));
        }
    }
    if (!options.traceFile.empty()) {
        // Not for child processes.
        board->traceFd_ = ::open(options.traceFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (board->traceFd_ < 0) {
            error = "ZORVIK_WRITER: sim trace file " + options.traceFile + ": " +
                    std::strerror(errno);
            board->finished_ = true;
            return nullptr;
        }
        board->traceBuffer_.resize(kTraceBufferSize);
    }
    return board;
}

Board::~Board() { Finish(); }

void Board::EndFromSignal(bool writeRun, std::uint16_t port, std::uint8_t run) {
    const int saved = errno;
    if (writeRun && Present() && port == options_.port) output_ = run;
    if (traceFd_ >= 0) {
        // The lines the handler may have cut short were never counted: the trace stays whole.
        if (writeRun) {
            if (traceUsed_ + kTraceLineMax > traceBuffer_.size()) WriteTrace();
            traceUsed_ += TraceLine(traceBuffer_.data() + traceUsed_, clock_.NowUs(), 'W', port, run, false);
        }
        WriteTrace();
    }
    if (chip_ && !signalBuffer_.empty())
        WriteStateFile(signalBuffer_.data(), WriteChipHex(*chip_, signalBuffer_.data()), signalScratchPath_, true);
    errno = saved;
}

int Board::OpenScratch(std::vector<char>& scratch, bool inSignal) {
    char* path = scratch.data();
    char* x = path + scratch.size() - 7;  // the six characters before the end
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

int Board::WriteStateFile(const char* text, std::size_t size, std::vector<char>& scratch, bool inSignal) {
    // A scratch file of our own (O_EXCL: no planted name or link can stand in for it), synced,
    // then renamed over the state file, so a session killed mid-save keeps the previous state.
    // It takes the permissions of the file it replaces.
    const int fd = OpenScratch(scratch, inSignal);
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
    if (error == 0 && ::rename(scratch.data(), target) != 0) error = errno;
    if (error != 0) {
        ::unlink(scratch.data());
        return error;
    }
    const int dir = ::open(folder_.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

void Board::Out(std::uint16_t port, std::uint8_t value) {
    const std::uint64_t at = traceFd_ >= 0 ? clock_.NowUs() : 0;
    clock_.Access();
    ++writes_;
    if (Present() && port == options_.port) {
        if (options_.vanishAfterWrites >= 0 && boardWrites_ >= options_.vanishAfterWrites) {
            gone_ = true;
        } else {
            ++boardWrites_;
            output_ = value;
            Drive();
        }
    }
    Access(at, 'W', port, value);
}

std::uint8_t Board::In(std::uint16_t port) {
    const std::uint8_t value = Read(port);
    const std::uint64_t at = traceFd_ >= 0 ? clock_.NowUs() : 0;
    clock_.Access();
    ++reads_;
    Access(at, 'R', port, value);
    return value;
}

void Board::RunFrame(std::uint16_t port, const std::uint8_t* bytes, int count,
                     std::uint16_t sensePort, const std::uint8_t* sampleAt, int samples,
                     std::uint8_t* read) {
    int s = 0;
    for (int i = 0; i <= count; ++i) {
        while (s < samples && sampleAt[s] == i) read[s++] = In(sensePort);
        if (i < count) Out(port, bytes[i]);
    }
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
    if (traceUsed_ + kTraceLineMax > traceBuffer_.size()) WriteTrace();
    traceUsed_ += TraceLine(traceBuffer_.data() + traceUsed_, at, kind, port, value, fight);
}

void Board::WriteTrace() {
    const TerminatingSignalsHeld held;  // else the handler would write these lines again
    WriteAll(traceFd_, traceBuffer_.data(), traceUsed_);
    traceUsed_ = 0;
}

bool Board::SaveState() {
    if (!chip_ || options_.stateFile.empty()) return true;
    const std::string text = ChipToHex(*chip_);
    // Held off until the scratch file is renamed or gone: the handler saves then with its own.
    const TerminatingSignalsHeld held;
    const int error = WriteStateFile(text.data(), text.size(), scratchPath_, false);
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
    if (traceFd_ >= 0) {
        WriteTrace();
        ::close(traceFd_);
        traceFd_ = -1;
    }
}

}  // namespace zorvik::sim
