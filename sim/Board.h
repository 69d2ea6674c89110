// The simulated writer board on a printer port, with a chip in its socket.
//
// The host sees four operations, the same as a real port: write a byte to a port, read one, the
// BIOS model byte, and a wait. Each written byte is decoded into the board's lines through its
// drivers, and the chip follows the lines; the sense input shows the data line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sim/Chip.h"
#include "sim/Clock.h"
#include "sim/Options.h"

namespace zorvik::sim {

class Board {
public:
    // Loads the state file and opens the trace; nullptr with a one-line `error` when either
    // fails. Nothing has reached any port then.
    static std::unique_ptr<Board> Create(const Options& options, std::string& error);
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    void Out(std::uint16_t port, std::uint8_t value);
    std::uint8_t In(std::uint16_t port);
    // A frame of writes to `port`, the input at `sensePort` read into `read[s]` once
    // `sampleAt[s]` of the bytes are out: the same accesses as one Out or In after another, in
    // one call, since a whole-chip read is some half a million of them.
    void RunFrame(std::uint16_t port, const std::uint8_t* bytes, int count, std::uint16_t sensePort,
                  const std::uint8_t* sampleAt, int samples, std::uint8_t* read);
    std::uint8_t ModelByte() const { return options_.model; }
    void Sleep(unsigned ms) { clock_.Wait(ms); }

    // nullptr when the socket is empty.
    Chip* GetChip() { return chip_.get(); }
    Clock& GetClock() { return clock_; }
    const Options& GetOptions() const { return options_; }

    // Fault switches that can also be thrown while running.
    void SetSenseFault(SenseFault f) { options_.sense = f; }
    // Counted from now: the next n writes reach the board, later ones do not.
    void VanishAfterWrites(long long n) {
        options_.vanishAfterWrites = n < 0 ? -1 : boardWrites_ + n;
    }

    // What the lines are doing now.
    std::uint8_t OutputRegister() const { return output_; }
    bool DataLineHigh() const;
    bool ClockLineHigh() const;
    bool Gone() const { return gone_; }
    // The writer drives the data line (its release bit clear) while the chip drives it too.
    bool Contended() const;

    std::uint64_t Writes() const { return writes_; }
    std::uint64_t Reads() const { return reads_; }
    // Accesses to the board made while the data line was contended.
    std::uint64_t Contentions() const { return contentions_; }

    // Writes the state file now (if any); false and a message on stderr when it cannot. A
    // terminating signal waits until the save is whole, so it never leaves a scratch file.
    bool SaveState();
    // The end of a session: state saved, the stats line, the trace closed. Safe to call twice.
    void Finish();
    // What the handler of SIGINT, SIGTERM and SIGHUP does before the signal ends the program,
    // with nothing but system calls (no allocation, no stdio, no lock): when `writeRun`, the
    // byte `run` written to `port` (taken into the output register and the trace; the chip,
    // which the handler may have interrupted, is not driven), then the trace written out whole
    // and the state file saved.
    void EndFromSignal(bool writeRun, std::uint16_t port, std::uint8_t run);

private:
    explicit Board(const Options& options);
    bool Present() const { return options_.board && !gone_; }
    std::uint8_t Read(std::uint16_t port) const;
    void Drive();
    void Access(std::uint64_t at, char kind, std::uint16_t port, std::uint8_t value) {
        const bool fight = (port == options_.port || port == sensePort_) && Contended();
        if (fight) ++contentions_;
        if (traceFd_ >= 0) Trace(at, kind, port, value, fight);
    }
    // A trace line into the trace buffer, written out when full; the line counts only once it
    // is whole in the buffer, so a signal handler can write out what is there at any moment.
    void Trace(std::uint64_t at, char kind, std::uint16_t port, std::uint8_t value, bool fight);
    void WriteTrace();
    // The state file replaced by `text` through a scratch file named in `scratch`; with only
    // system calls, so the signal handler can use it. 0, or the errno of the step that failed.
    int WriteStateFile(const char* text, std::size_t size, std::vector<char>& scratch, bool inSignal);
    int OpenScratch(std::vector<char>& scratch, bool inSignal);

    Options options_;
    Clock clock_;
    std::unique_ptr<Chip> chip_;
    std::uint16_t sensePort_;
    std::uint8_t senseMask_;
    std::uint8_t output_ = 0;
    bool gone_ = false;
    long long boardWrites_ = 0;
    std::uint64_t writes_ = 0;
    std::uint64_t reads_ = 0;
    std::uint64_t contentions_ = 0;
    int traceFd_ = -1;
    std::vector<char> traceBuffer_;
    std::size_t traceUsed_ = 0;
    bool finished_ = false;
    // The state file is written to a fresh scratch file beside it, then renamed over it:
    // "<state>.XXXXXX", made in these buffers each time (so the signal handler need not
    // allocate), one for the program and one for the handler, which may interrupt it.
    std::vector<char> scratchPath_;
    std::vector<char> signalScratchPath_;
    std::vector<char> folder_;         // the state file's folder, synced after the rename
    unsigned newFileMode_ = 0644;      // a state file made new: 0666 less the umask
    std::vector<char> signalBuffer_;   // room for the whole hex text, made at the start
    bool saveFailedReported_ = false;
};

}  // namespace zorvik::sim
