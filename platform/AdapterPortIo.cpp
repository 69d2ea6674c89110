#include "platform/AdapterPortIo.h"

#include <charconv>

#include "ports/PrinterPorts.h"

namespace zorvik {

bool ParsePinMap(std::string_view text, unsigned limit, PinMap& map) {
    PinMap out{};
    for (int i = 0; i < kWires; ++i) {
        const std::size_t colon = text.find(':');
        const std::string_view item = text.substr(0, colon);
        if (item.empty() || (i < kWires - 1) == (colon == std::string_view::npos)) return false;
        const char* end = item.data() + item.size();
        auto [p, ec] = std::from_chars(item.data(), end, out[i]);
        if (ec != std::errc() || p != end || out[i] >= limit) return false;
        for (int j = 0; j < i; ++j)
            if (out[j] == out[i]) return false;
        text = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
    }
    map = out;
    return true;
}

std::string PinMapText(const PinMap& map) {
    std::string s;
    for (int i = 0; i < kWires; ++i) s += (i ? ":" : "") + std::to_string(map[i]);
    return s;
}

bool IsAdapterDataPort(std::uint16_t port) { return IsPcAtPort(port); }

bool IsAdapterStatusPort(std::uint16_t port) {
    for (std::uint16_t data : kPortsPcAt)
        if (port == StatusPortOf(data)) return true;
    return false;
}

bool AdapterLife::TryDue(std::uint64_t nowMs) {
    if (state_ != State::Closed) return false;
    if (tried_ && nowMs - lastTryMs_ < 1000) return false;
    tried_ = true;
    lastTryMs_ = nowMs;
    return true;
}

void AdapterLife::OpenFailed(const std::string& message) {
    if (toldOpen_) return;
    toldOpen_ = true;
    Tell(message);
}

void AdapterLife::Lose(const std::string& message) {
    if (state_ == State::Lost) return;
    state_ = State::Lost;
    Tell(message);
}

void AdapterLife::Tell(const std::string& message) {
    if (!messages_) return;
    std::fprintf(messages_, "zorvik: %s\n", message.c_str());
    std::fflush(messages_);
}

}  // namespace zorvik
