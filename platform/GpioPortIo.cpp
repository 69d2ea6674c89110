#include "platform/GpioPortIo.h"

#include "platform/OptionList.h"

namespace zorvik {

namespace {

std::string OpenMessage(const GpioConfig& c, const OpenResult& r) {
    switch (r.status) {
    case DeviceStatus::NotFound:
        return "no GPIO chip " + c.chip + " for ZORVIK_WRITER=gpio (see gpiodetect)";
    case DeviceStatus::NoAccess:
        return "no access to the GPIO chip " + c.chip + " (" + r.detail +
               "): join the group gpio (Raspberry Pi OS) or install "
               "platform/udev/60-zorvik.rules and join plugdev, then log in again";
    case DeviceStatus::Busy:
        return "GPIO lines " + PinMapText(c.lines) + " of " + c.chip +
               " are in use by another program or driver (" + r.detail + ")";
    default:
        return "cannot use the GPIO chip " + c.chip + ": " + r.detail;
    }
}

}  // namespace

bool ParseGpioOptions(std::string_view list, GpioConfig& config, std::string& error) {
    return ForEachOption(list, [&](const OptionItem& o) {
        if (o.key == "chip" && o.hasValue && !o.value.empty()) {
            config.chip = std::string(o.value);
        } else if (o.key == "lines" && o.hasValue) {
            if (!ParsePinMap(o.value, 4096, config.lines)) {
                error.assign("ZORVIK_WRITER: gpio option '").append(o.text).append(
                    "': expected six different line numbers, data:clock:release:vpp:reset:sense");
                return false;
            }
        } else {
            error.assign("ZORVIK_WRITER: unknown gpio option '").append(o.text).append(
                "' (use chip=NAME, lines=a:b:c:d:e:f)");
            return false;
        }
        return true;
    });
}

GpioPortIo::GpioPortIo(std::unique_ptr<GpioSystem> sys, GpioConfig config, std::FILE* messages)
    : sys_(std::move(sys)), config_(std::move(config)), life_(messages) {}

GpioPortIo::~GpioPortIo() {
    // Released lines may float, or go back to inputs on some kernels: they are driven to run
    // mode first (pull-downs on the board keep the programming voltage off after that; see
    // docs/wiring.md).
    if (!life_.IsOpen()) return;
    const RunState s = GetRunState();
    if (s.known) sys_->Set(s.run & 0x1F);
    sys_->Close();
}

bool GpioPortIo::LetChipRunFromSignal() {
    const RunState s = GetRunState();
    if (s.Pending() && life_.IsOpen()) sys_->Set(s.run & 0x1F);
    return true;
}

bool GpioPortIo::Ready(std::uint8_t initial) {
    if (life_.IsOpen()) return true;
    if (!life_.Ready([&] { return sys_->NowMs(); },
                     [&] { return sys_->Open(config_.chip, config_.lines, initial & 0x1F); },
                     [&](const OpenResult& r) { return OpenMessage(config_, r); }))
        return false;
    shadow_ = initial;  // the request set the lines to it
    return true;
}

void GpioPortIo::Lose() {
    life_.Lose("the GPIO chip " + config_.chip +
               " went away: the writer is gone until the program starts again");
}

void GpioPortIo::Out(std::uint16_t port, std::uint8_t value) {
    if (!IsAdapterDataPort(port)) return;
    const bool fresh = !life_.IsOpen();
    if (!Ready(value)) return;
    shadow_ = value;
    if (fresh) return;  // the request itself set the lines to this byte
    if (!sys_->Set(value & 0x1F)) Lose();
}

std::uint8_t GpioPortIo::In(std::uint16_t port) {
    if (IsAdapterDataPort(port)) return Ready(shadow_) ? shadow_ : kEmptyBus;
    if (!IsAdapterStatusPort(port) || !Ready(shadow_)) return kEmptyBus;
    const int level = sys_->Get();
    if (level < 0) {
        Lose();
        return kEmptyBus;
    }
    return StatusForSense(level != 0);
}

}  // namespace zorvik
