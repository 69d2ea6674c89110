// The simulated writer behind the port seam.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/PortIo.h"
#include "sim/Board.h"

namespace zorvik {

class SimPortIo final : public PortIo {
public:
    explicit SimPortIo(std::unique_ptr<sim::Board> board) : board_(std::move(board)) {}
    ~SimPortIo() override { board_->Finish(); }

    void Out(std::uint16_t port, std::uint8_t value) override { board_->Out(port, value); }
    std::uint8_t In(std::uint16_t port) override { return board_->In(port); }
    void RunFrame(const PortFrame& frame, std::uint8_t* samples) override {
        board_->RunFrame(frame.port, frame.bytes, frame.count, frame.sensePort, frame.sampleAt,
                         frame.samples, samples);
    }
    std::uint8_t ModelByte() override { return board_->ModelByte(); }
    void Sleep(unsigned ms) override { board_->Sleep(ms); }
    // A vanished board is lost for good, as a pulled USB adapter is.
    bool Lost() const override { return board_->Gone(); }
    // The run byte into the board's register and trace, the trace written out, the state saved.
    bool LetChipRunFromSignal() override {
        const RunState s = GetRunState();
        board_->EndFromSignal(s.Pending(), s.port, s.run);
        return true;
    }

    sim::Board& Board() { return *board_; }

private:
    std::unique_ptr<sim::Board> board_;
};

// Parses the comma-separated options that follow "sim," in ZORVIK_WRITER (may be empty). On an
// unknown option or value returns false with a one-line message in `error`.
bool ParseSimOptions(std::string_view list, sim::Options& options, std::string& error);

// `options` is what follows "sim," in ZORVIK_WRITER (may be empty).
std::unique_ptr<SimPortIo> MakeSimPortIo(std::string_view options, std::string& error);
std::unique_ptr<SimPortIo> MakeSimPortIo(const sim::Options& options, std::string& error);

// The simulated board behind a backend, nullptr when it is real hardware. Lets tests of whole
// programs throw the fault switches on ProcessPortIo().
sim::Board* SimBoardOf(PortIo& io);

}  // namespace zorvik
