// What the USB bit-bang adapter and the GPIO backends share: the board's six lines mapped to the
// adapter's pins, the printer-port addresses they stand in for, and the life of the device
// (opened on first use, tried again while it is missing, lost for good once it vanishes).
//
// Both put the printer port's data register on their output pins bit for bit (a bit set drives
// its pin high) and read the board's sense line on one input pin. The printer port shows that
// line inverted in status bit 7 (BUSY), so a high pin reads 0x7F and a low one 0xFF, exactly as
// the status register of a printer port with the board on it would.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace zorvik {

// The board's lines, in the order the pins= and lines= options list them. The first five are the
// data register's bits 0 to 4 (DB25 pins 2 to 6); the sense line is BUSY (DB25 pin 11).
enum : int { kWireData, kWireClock, kWireRelease, kWireVpp, kWireReset, kWireSense, kWires };
using PinMap = std::array<unsigned, kWires>;

// "a:b:c:d:e:f": six different numbers below `limit`, in the order above.
bool ParsePinMap(std::string_view text, unsigned limit, PinMap& map);
std::string PinMapText(const PinMap& map);

// The adapter answers where a PC/AT printer port would: data register at each of the three
// candidate addresses, status register just above. Never at the PC-98 port.
bool IsAdapterDataPort(std::uint16_t port);
bool IsAdapterStatusPort(std::uint16_t port);
constexpr std::uint8_t StatusForSense(bool high) { return high ? 0x7F : 0xFF; }
// What a lost or missing adapter reads as: an empty bus, and so a low data line.
constexpr std::uint8_t kEmptyBus = 0xFF;

enum class DeviceStatus { Ok, NotFound, NoAccess, Busy, Failed };
struct OpenResult {
    DeviceStatus status = DeviceStatus::Ok;
    std::string detail;  // the device it is about, or the library's own words
};

// When to try opening, and the one-line messages: one for a device that cannot be opened (told
// once per session), one for a device that went away.
class AdapterLife {
public:
    explicit AdapterLife(std::FILE* messages) : messages_(messages) {}

    bool IsOpen() const { return state_ == State::Open; }
    bool IsLost() const { return state_ == State::Lost; }
    // True while the device is open; else, when an attempt is due by `nowMs()`, `open()` tries
    // once and returns an OpenResult, and a failure is told as `message(result)`.
    template <class Now, class Open, class Message>
    bool Ready(Now&& nowMs, Open&& open, Message&& message) {
        if (IsOpen()) return true;
        if (!TryDue(nowMs())) return false;
        const OpenResult r = open();
        if (r.status != DeviceStatus::Ok) {
            OpenFailed(message(r));
            return false;
        }
        state_ = State::Open;
        return true;
    }
    // The device went away: every later access is void, and the program must be started again.
    void Lose(const std::string& message);

private:
    enum class State { Closed, Open, Lost };
    // Whether an attempt to open is due: at the first use, then at most once a second (a child
    // may plug the adapter in while the program searches for the writer).
    bool TryDue(std::uint64_t nowMs);
    void OpenFailed(const std::string& message);
    void Tell(const std::string& message);

    std::FILE* messages_;
    State state_ = State::Closed;
    bool tried_ = false;
    bool toldOpen_ = false;
    std::uint64_t lastTryMs_ = 0;
};

}  // namespace zorvik
