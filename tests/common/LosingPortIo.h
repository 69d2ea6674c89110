// A backend that loses its device for good after a number of writes, as a USB adapter pulled
// from its socket does: from then on writes vanish, reads see an empty bus, and Lost() says so.
// Silent, it says nothing, as a printer port does when the board's cable is pulled.
#pragma once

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

}  // namespace zorvik::test
