#include "platform/SimPortIo.h"

#include <charconv>

#include "platform/OptionList.h"
#include "ports/PrinterPorts.h"

namespace zorvik {

using sim::Options;
using sim::PartInfo;
using sim::SenseFault;

namespace {

bool ParseNumber(std::string_view text, int base, unsigned long long& value) {
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value, base);
    return ec == std::errc() && p == end;
}

bool ParseBool(std::string_view value, bool& out) {
    if (value.empty() || value == "on" || value == "1" || value == "yes") {
        out = true;
        return true;
    }
    if (value == "off" || value == "0" || value == "no") {
        out = false;
        return true;
    }
    return false;
}

bool ValidStubbornAddress(unsigned long long a) {
    return a < 0x2000 || (a >= 0x2000 && a <= 0x2007) || (a >= 0x2100 && a <= 0x21FF);
}

}  // namespace

bool ParseSimOptions(std::string_view list, Options& o, std::string& error) {
    return ForEachOption(list, [&](const OptionItem& option) {
        const std::string_view item = option.text, key = option.key, value = option.value;
        const bool hasValue = option.hasValue;
        auto bad = [&](const char* expected) {
            error.assign("ZORVIK_WRITER: sim option '").append(item).append("': ").append(expected);
            return false;
        };
        unsigned long long n = 0;

        if (key == "chip" && hasValue) {
            if (value == "none") {
                o.part = nullptr;
            } else if (const PartInfo* p = sim::FindPart(value)) {
                o.part = p;
            } else {
                return bad("expected 16F84, 16F84A, 16F870 to 16F874, 16F876, 16F877 or none");
            }
        } else if (key == "port" && hasValue) {
            if (value == "none") {
                o.board = false;
            } else if (ParseNumber(value, 16, n) && n <= 0xFFFF &&
                       (IsPcAtPort(static_cast<std::uint16_t>(n)) || n == kPortPc98)) {
                o.board = true;
                o.port = static_cast<std::uint16_t>(n);
            } else {
                return bad("expected 0x378, 0x3BC, 0x278, 0x40 or none");
            }
        } else if (key == "drivers" && hasValue) {
            if (value == "inverting")
                o.inverting = true;
            else if (value == "plain")
                o.inverting = false;
            else
                return bad("expected inverting or plain");
        } else if (key == "model" && hasValue) {
            if (!ParseNumber(value, 16, n) || n > 0xFF) return bad("expected a byte, 0xNN");
            o.model = static_cast<std::uint8_t>(n);
        } else if (key == "clock" && hasValue) {
            if (value == "real")
                o.virtualClock = false;
            else if (value == "virtual")
                o.virtualClock = true;
            else
                return bad("expected real or virtual");
        } else if (key == "state" && hasValue) {
            if (value.empty()) return bad("expected a file name");
            o.stateFile = std::string(value);
        } else if (key == "trace" && hasValue) {
            if (value.empty()) return bad("expected a file name");
            o.traceFile = std::string(value);
        } else if (key == "stats") {
            if (!ParseBool(value, o.stats)) return bad("expected stats, stats=on or stats=off");
        } else if (key == "protect") {
            if (!ParseBool(value, o.protect)) return bad("expected protect or protect=off");
        } else if (key == "sense" && hasValue) {
            if (value == "high")
                o.sense = SenseFault::High;
            else if (value == "low")
                o.sense = SenseFault::Low;
            else if (value == "ok")
                o.sense = SenseFault::None;
            else
                return bad("expected high, low or ok");
        } else if (key == "vanish" && hasValue) {
            if (!ParseNumber(value, 10, n) || n > (1ull << 62)) return bad("expected a count");
            o.vanishAfterWrites = static_cast<long long>(n);
        } else if (key == "stubborn" && hasValue) {
            const std::size_t colon = value.find(':');
            unsigned long long attempts = 0;
            if (colon == std::string_view::npos || !ParseNumber(value.substr(0, colon), 16, n) ||
                !ValidStubbornAddress(n) || !ParseNumber(value.substr(colon + 1), 10, attempts) ||
                attempts > 1000000)
                return bad("expected ADDR:N (hexadecimal chip address, attempt count)");
            o.stubborn.push_back({static_cast<std::uint32_t>(n), static_cast<unsigned>(attempts)});
        } else {
            error.assign("ZORVIK_WRITER: unknown sim option '").append(item).append("'");
            return false;
        }
        return true;
    });
}

std::unique_ptr<SimPortIo> MakeSimPortIo(const Options& options, std::string& error) {
    auto board = sim::Board::Create(options, error);
    if (!board) return nullptr;
    return std::make_unique<SimPortIo>(std::move(board));
}

std::unique_ptr<SimPortIo> MakeSimPortIo(std::string_view list, std::string& error) {
    Options options;
    if (!ParseSimOptions(list, options, error)) return nullptr;
    return MakeSimPortIo(options, error);
}

sim::Board* SimBoardOf(PortIo& io) {
    auto* s = dynamic_cast<SimPortIo*>(&io);
    return s ? &s->Board() : nullptr;
}

}  // namespace zorvik
