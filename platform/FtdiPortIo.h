// The writer board on a USB adapter in synchronous bit-bang mode (FTDI FT232R or FT232H,
// through libftdi1): ZORVIK_WRITER=ftdi[,serial=S][,pins=a:b:c:d:e:f].
//
// A whole frame of the link is one synchronous transfer: its bytes are written to the pins one
// after another at the bit-bang rate, and the pins come back sampled. The chip reads its pins
// just before it puts out each byte (FTDI AN232R-01, "Synchronous Bit Bang Mode"), so the
// sample after byte i is the byte read back for byte i + 1; a sample after the last byte of a
// frame costs one more byte that repeats it, which leaves every line as it is. Waits stay waits
// of the host, between transfers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AdapterPortIo.h"
#include "platform/PortIo.h"

namespace zorvik {

// The library calls the backend makes; tests replace them with a recording stand-in.
class FtdiSystem {
public:
    virtual ~FtdiSystem() = default;
    // Finds the adapter (the one with `serial`, or the first FT232R or FT232H when it is
    // empty), opens it and starts synchronous bit-bang with `outputs` as the output pins.
    virtual OpenResult Open(const std::string& serial, std::uint8_t outputs) = 0;
    // ftdi_write_data and ftdi_read_data: the bytes taken or read (read: 0 while none has come
    // back yet), negative when the adapter is gone.
    virtual int Write(const std::uint8_t* bytes, int n) = 0;
    virtual int Read(std::uint8_t* bytes, int n) = 0;
    virtual void Close() = 0;
    virtual void Sleep(unsigned ms) = 0;
    virtual std::uint64_t NowMs() = 0;
};

// libftdi1's calls, or nullptr when this build has no libftdi1.
std::unique_ptr<FtdiSystem> MakeLibFtdiSystem();
bool LibFtdiBuiltIn();

struct FtdiConfig {
    std::string serial;
    // Default: D0 to D4 (FT232R: TXD, RXD, RTS#, CTS#, DTR#; FT232H: ADBUS0 to 4) carry data,
    // clock, release, Vpp and reset; D5 (FT232R: DSR#; FT232H: ADBUS5) reads the sense line.
    PinMap pins{0, 1, 2, 3, 4, 5};
};
// The options after "ftdi,"; false and a one-line `error` on one it does not take.
bool ParseFtdiOptions(std::string_view list, FtdiConfig& config, std::string& error);

class FtdiPortIo final : public PortIo {
public:
    // Bytes in one transfer at most: the FT232R keeps 128 bytes of pin samples for the host.
    static constexpr int kMaxTransfer = 64;

    FtdiPortIo(std::unique_ptr<FtdiSystem> sys, FtdiConfig config, std::FILE* messages = stderr);
    ~FtdiPortIo() override;

    void Out(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t In(std::uint16_t port) override;
    std::uint8_t ModelByte() override { return 0xFC; }
    void Sleep(unsigned ms) override;
    void RunFrame(const PortFrame& frame, std::uint8_t* samples) override;
    bool Lost() const override { return life_.IsLost(); }
    // libusb allocates and takes locks, so not from a handler: the run byte goes out at the
    // next transfer or wait instead, which then ends the program by the signal.
    bool LetChipRunFromSignal() override { return false; }

    // Synchronous transfers made and bytes put on the pins, for the benchmark.
    std::uint64_t Transfers() const { return transfers_; }
    std::uint64_t BytesOut() const { return bytesOut_; }

private:
    bool Ready();
    void RunFrameOnce(const PortFrame& frame, std::uint8_t* samples);
    std::uint8_t Pins(std::uint8_t portByte) const;
    bool SenseHigh(std::uint8_t pins) const { return (pins >> config_.pins[kWireSense]) & 1u; }
    // Sends the held bytes and then `extra`, reading the pins back into `back`; false when the
    // adapter is gone (it is then lost).
    bool Exchange(std::vector<std::uint8_t>& back);
    // A transfer failed: the adapter is lost for good, after a last try to let the chip run.
    void Lose(const std::string& message);
    void Flush();
    // After a terminating signal left to us: the run byte, then the end by that signal.
    void EndIfSignalled();

    std::unique_ptr<FtdiSystem> sys_;
    FtdiConfig config_;
    AdapterLife life_;
    std::uint8_t shadow_ = 0;         // the data register as last written
    std::vector<std::uint8_t> held_;  // pin bytes not yet sent (frames that may wait)
    bool ending_ = false;
    std::uint64_t transfers_ = 0;
    std::uint64_t bytesOut_ = 0;
};

}  // namespace zorvik
