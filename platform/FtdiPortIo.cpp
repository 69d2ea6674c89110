#include "platform/FtdiPortIo.h"

#include <algorithm>

#include "platform/OptionList.h"

namespace zorvik {

namespace {

// Reads that bring nothing back, one after another, before the adapter counts as gone. Each
// waits for the adapter's latency timer (1 ms), so this is about half a second of silence.
constexpr int kMaxIdleReads = 500;

std::string Describe(const FtdiConfig& c) {
    return c.serial.empty() ? std::string("the FTDI adapter") : "the FTDI adapter " + c.serial;
}

std::string OpenMessage(const FtdiConfig& c, const OpenResult& r) {
    const std::string what = Describe(c);
    switch (r.status) {
    case DeviceStatus::NotFound:
        return (c.serial.empty() ? std::string("no FTDI adapter (FT232R or FT232H) found")
                                 : "no FTDI adapter with serial " + c.serial + " found") +
               " for ZORVIK_WRITER=ftdi: plug it in";
    case DeviceStatus::NoAccess:
        return "no access to " + what + " (" + r.detail +
               "): install platform/udev/60-zorvik.rules as docs/writers.md says, join the group "
               "plugdev, then plug the adapter in again";
    case DeviceStatus::Busy:
        return what + " is in use by another program (" + r.detail + ")";
    default:
        return "cannot use " + what + ": " + r.detail;
    }
}

}  // namespace

bool ParseFtdiOptions(std::string_view list, FtdiConfig& config, std::string& error) {
    return ForEachOption(list, [&](const OptionItem& o) {
        if (o.key == "serial" && o.hasValue && !o.value.empty()) {
            config.serial = std::string(o.value);
        } else if (o.key == "pins" && o.hasValue) {
            if (!ParsePinMap(o.value, 8, config.pins)) {
                error.assign("ZORVIK_WRITER: ftdi option '").append(o.text).append(
                    "': expected six different pins 0-7, data:clock:release:vpp:reset:sense");
                return false;
            }
        } else {
            error.assign("ZORVIK_WRITER: unknown ftdi option '").append(o.text).append(
                "' (use serial=S, pins=a:b:c:d:e:f)");
            return false;
        }
        return true;
    });
}

FtdiPortIo::FtdiPortIo(std::unique_ptr<FtdiSystem> sys, FtdiConfig config, std::FILE* messages)
    : sys_(std::move(sys)), config_(std::move(config)), life_(messages) {
    held_.reserve(2 * kMaxTransfer);
}

FtdiPortIo::~FtdiPortIo() {
    Flush();
    if (life_.IsOpen()) sys_->Close();
}

bool FtdiPortIo::Ready() {
    return life_.Ready(
        [&] { return sys_->NowMs(); },
        [&] {
            std::uint8_t outputs = 0;
            for (int w = 0; w < kWireSense; ++w) outputs |= static_cast<std::uint8_t>(1u << config_.pins[w]);
            return sys_->Open(config_.serial, outputs);
        },
        [&](const OpenResult& r) { return OpenMessage(config_, r); });
}

std::uint8_t FtdiPortIo::Pins(std::uint8_t portByte) const {
    std::uint8_t pins = 0;
    for (int w = 0; w < kWireSense; ++w)
        if (portByte & (1u << w)) pins |= static_cast<std::uint8_t>(1u << config_.pins[w]);
    return pins;
}

bool FtdiPortIo::Exchange(std::vector<std::uint8_t>& back) {
    back.resize(held_.size());
    for (std::size_t at = 0; at < held_.size();) {
        const int n = static_cast<int>(std::min<std::size_t>(kMaxTransfer, held_.size() - at));
        ++transfers_;
        bytesOut_ += static_cast<std::uint64_t>(n);
        if (sys_->Write(held_.data() + at, n) != n) {
            Lose(Describe(config_) + " went away while writing: the chip was not written "
                 "completely; plug the adapter in again and restart the program");
            return false;
        }
        for (int got = 0, idle = 0; got < n;) {
            const int r = sys_->Read(back.data() + at + got, n - got);
            if (r < 0 || (r == 0 && ++idle > kMaxIdleReads)) {
                Lose(Describe(config_) + " went away (its pins no longer answer): plug it in "
                     "again and restart the program");
                return false;
            }
            if (r > 0) idle = 0;
            got += r;
        }
        at += static_cast<std::size_t>(n);
    }
    held_.clear();
    return true;
}

void FtdiPortIo::Lose(const std::string& message) {
    held_.clear();
    // A transfer that failed may have been a hiccup rather than a pulled plug: one last byte
    // that lets the chip run, so that an adapter still there is not left with the programming
    // voltage on. Whatever comes back is not waited for.
    const RunState s = GetRunState();
    if (s.known) {
        const std::uint8_t pins = Pins(s.run);
        sys_->Write(&pins, 1);
    }
    life_.Lose(message);
}

void FtdiPortIo::Flush() {
    if (held_.empty()) return;
    std::vector<std::uint8_t> back;
    Exchange(back);
}

void FtdiPortIo::EndIfSignalled() {
    const int sig = DeferredTerminatingSignal();
    if (sig == 0 || ending_) return;
    ending_ = true;
    LetChipRun();
    Flush();
    EndByTerminatingSignal(sig);
}

void FtdiPortIo::RunFrame(const PortFrame& f, std::uint8_t* samples) {
    RunFrameOnce(f, samples);
    EndIfSignalled();
}

void FtdiPortIo::RunFrameOnce(const PortFrame& f, std::uint8_t* samples) {
    const bool ours = IsAdapterDataPort(f.port) &&
                      (f.samples == 0 || f.sensePort == f.port + 1);
    if (!ours || !Ready()) {  // nothing there: an empty bus
        for (int i = 0; i < f.samples; ++i) samples[i] = kEmptyBus;
        return;
    }
    const std::size_t first = held_.size();
    for (int i = 0; i < f.count; ++i) held_.push_back(Pins(f.bytes[i]));
    if (f.count > 0) shadow_ = f.bytes[f.count - 1];
    if (f.samples == 0 && f.mayWaitForNext && held_.size() + PortFrame::kMaxBytes <= 2 * kMaxTransfer)
        return;
    // A sample after the frame's last byte comes back with one more byte that repeats it.
    if (f.samples > 0 && f.sampleAt[f.samples - 1] == f.count) held_.push_back(Pins(shadow_));
    std::vector<std::uint8_t> back;
    const bool ok = Exchange(back);
    for (int i = 0; i < f.samples; ++i)
        samples[i] = ok ? StatusForSense(SenseHigh(back[first + f.sampleAt[i]])) : kEmptyBus;
}

void FtdiPortIo::Out(std::uint16_t port, std::uint8_t value) {
    PortFrame f;
    f.port = port;
    f.Put(value);
    RunFrame(f, nullptr);
}

std::uint8_t FtdiPortIo::In(std::uint16_t port) {
    if (IsAdapterDataPort(port)) return Ready() ? shadow_ : kEmptyBus;
    if (!IsAdapterStatusPort(port)) return kEmptyBus;
    PortFrame f;
    f.port = static_cast<std::uint16_t>(port - 1);
    f.sensePort = port;
    f.Sample();
    std::uint8_t sample = kEmptyBus;
    RunFrame(f, &sample);
    return sample;
}

void FtdiPortIo::Sleep(unsigned ms) {
    Flush();  // the wait starts once the lines are where the link left them
    sys_->Sleep(ms);
    EndIfSignalled();
}

}  // namespace zorvik
