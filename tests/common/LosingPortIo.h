// A backend that loses its device for good after a number of writes, as a USB adapter pulled
// from its socket does: from then on writes vanish, reads see an empty bus, and Lost() says so.
// Silent, it says nothing, as a printer port does when the board's cable is pulled.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/PortIo.h"

namespace zorvik::test {

class LosingPortIo final : public PortIo {
public:
    // -1: never.
    LosingPortIo(PortIo& inner, long long writesBeforeLoss) : inner_(inner), left_(writesBeforeLoss) {}

    void Out(std::uint16_t port, std::uint8_t value) override {
        if (left_ == 0) lost_ = true;
        if (lost_) return;
        if (left_ > 0) --left_;
        inner_.Out(port, value);
    }
    std::uint8_t In(std::uint16_t port) override { return lost_ ? 0xFF : inner_.In(port); }
    std::uint8_t ModelByte() override { return inner_.ModelByte(); }
    void Sleep(unsigned ms) override { inner_.Sleep(ms); }
    bool Lost() const override { return (lost_ && !silent_) || inner_.Lost(); }

    void LoseAfter(long long writes, bool silently = false) {
        left_ = writes;
        silent_ = silently;
    }
    bool Gone() const { return lost_; }

private:
    PortIo& inner_;
    long long left_;
    bool lost_ = false;
    bool silent_ = false;
};

// A memory that a sequential write cut short leaves: the wanted contents up to some location,
// the old ones from there on. Returns how many locations were replaced, or -1 when the memory is
// anything else (a location out of order, or holding a third value).
inline int ReplacedPrefix(const std::vector<std::uint16_t>& got, const std::vector<std::uint16_t>& old,
                          const std::vector<std::uint16_t>& want) {
    std::size_t k = 0;
    while (k < got.size() && got[k] == want[k]) ++k;
    for (std::size_t i = k; i < got.size(); ++i)
        if (got[i] != old[i]) return -1;
    return static_cast<int>(k);
}

}  // namespace zorvik::test
