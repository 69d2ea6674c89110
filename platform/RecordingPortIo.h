// A port backend for tests: records every access in order and answers reads from a script,
// or passes everything on to another backend (the simulator) and records what went by.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/PortIo.h"

namespace zorvik {

class RecordingPortIo final : public PortIo {
public:
    struct Access {
        char kind;           // 'W' write, 'R' read, 'M' model byte, 'S' sleep
        std::uint16_t port;  // W, R
        std::uint8_t value;  // W: byte written; R: byte answered; M: model byte
        unsigned ms;         // S
        bool operator==(const Access&) const = default;
    };

    explicit RecordingPortIo(PortIo* inner = nullptr) : inner_(inner) {}

    void Out(std::uint16_t port, std::uint8_t value) override {
        log.push_back({'W', port, value, 0});
        if (inner_) inner_->Out(port, value);
    }
    std::uint8_t In(std::uint16_t port) override {
        const std::uint8_t v = inner_ ? inner_->In(port) : (answer ? answer(port) : 0xFF);
        log.push_back({'R', port, v, 0});
        return v;
    }
    // A frame goes on to the inner backend whole (so a USB adapter still gets it in one
    // transfer) and is logged access by access as a printer port would see it.
    void RunFrame(const PortFrame& f, std::uint8_t* samples) override {
        if (!inner_) {
            PortIo::RunFrame(f, samples);
            return;
        }
        inner_->RunFrame(f, samples);
        int s = 0;
        for (int i = 0; i <= f.count; ++i) {
            while (s < f.samples && f.sampleAt[s] == i) log.push_back({'R', f.sensePort, samples[s++], 0});
            if (i < f.count) log.push_back({'W', f.port, f.bytes[i], 0});
        }
    }
    std::uint8_t ModelByte() override {
        const std::uint8_t v = inner_ ? inner_->ModelByte() : model;
        log.push_back({'M', 0, v, 0});
        return v;
    }
    void Sleep(unsigned ms) override {
        log.push_back({'S', 0, 0, ms});
        if (inner_) inner_->Sleep(ms);
    }
    bool Lost() const override { return inner_ && inner_->Lost(); }

    // The bytes written, in order (to one port, or to all when port is 0).
    std::vector<std::uint8_t> Written(std::uint16_t port = 0) const {
        std::vector<std::uint8_t> out;
        for (const Access& a : log)
            if (a.kind == 'W' && (port == 0 || a.port == port)) out.push_back(a.value);
        return out;
    }
    std::size_t Count(char kind) const {
        std::size_t n = 0;
        for (const Access& a : log) n += a.kind == kind;
        return n;
    }

    std::vector<Access> log;
    std::function<std::uint8_t(std::uint16_t)> answer;  // reads without an inner backend
    std::uint8_t model = 0xFC;

private:
    PortIo* inner_;
};

}  // namespace zorvik
