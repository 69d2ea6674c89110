#include "sim/HexState.h"

#include <cstdint>
#include <iterator>
#include <vector>

namespace zorvik::sim {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Plain character pushing: this also runs inside a signal handler, so no allocation.
struct Out {
    char* p;
    void Byte(unsigned b, unsigned& sum) {
        *p++ = kHex[(b >> 4) & 15];
        *p++ = kHex[b & 15];
        sum += b;
    }
    void Text(const char* t) {
        while (*t) *p++ = *t++;
    }
    // Data records of up to 8 words, low byte first.
    template <typename Get>
    void Words(unsigned byteAddress, std::uint32_t count, Get get) {
        for (std::uint32_t i = 0; i < count; i += 8) {
            const std::uint32_t n = count - i < 8 ? count - i : 8;
            unsigned sum = 0;
            const unsigned address = byteAddress + 2 * i;
            *p++ = ':';
            Byte(2 * n, sum);
            Byte((address >> 8) & 0xFF, sum);
            Byte(address & 0xFF, sum);
            Byte(0, sum);
            for (std::uint32_t k = i; k < i + n; ++k) {
                const unsigned w = get(k);
                Byte(w & 0xFF, sum);
                Byte((w >> 8) & 0xFF, sum);
            }
            Byte((0x100 - (sum & 0xFF)) & 0xFF, sum);
            Text("\r\n");
        }
    }
};

// A state file is some 50 KB of hex digits: each looked up, not compared against six limits.
struct HexDigits {
    signed char value[256];
    constexpr HexDigits() : value() {
        for (int c = 0; c < 256; ++c) value[c] = -1;
        for (int d = 0; d < 10; ++d) value['0' + d] = static_cast<signed char>(d);
        for (int d = 0; d < 6; ++d) {
            value['A' + d] = static_cast<signed char>(10 + d);
            value['a' + d] = static_cast<signed char>(10 + d);
        }
    }
};
constexpr HexDigits kHexDigits;

int HexDigit(char c) { return kHexDigits.value[static_cast<unsigned char>(c)]; }

}  // namespace

std::size_t HexCapacity(const PartInfo& part) {
    const std::size_t records = (part.programWords + 7) / 8 + 1 + (part.dataBytes + 7) / 8 + 1;
    return records * (1 + 8 + 32 + 2 + 2);
}

std::size_t WriteChipHex(const Chip& chip, char* buffer) {
    const PartInfo& part = chip.Part();
    Out out{buffer};
    const auto program = chip.ProgramMemory();
    const auto data = chip.DataMemory();
    out.Words(0, part.programWords, [&](std::uint32_t a) { return program[a]; });
    out.Words(0x4000, 8, [&](std::uint32_t i) { return chip.ConfigWord(i); });
    out.Words(0x4200, part.dataBytes, [&](std::uint32_t a) { return data[a]; });
    out.Text(":00000001FF\r\n");
    return static_cast<std::size_t>(out.p - buffer);
}

std::string ChipToHex(const Chip& chip) {
    std::string text(HexCapacity(chip.Part()), '\0');
    text.resize(WriteChipHex(chip, text.data()));
    return text;
}

bool ChipFromHex(Chip& chip, std::string_view text, std::string& error) {
    int lineNo = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ++lineNo;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.empty()) continue;
        auto fail = [&]() {
            error = "bad record in line " + std::to_string(lineNo);
            return false;
        };
        if (line[0] != ':' || line.size() < 11 || (line.size() - 1) % 2 != 0) return fail();
        // A record holds at most 255 data bytes and five more: no allocation for each line.
        std::uint8_t bytes[255 + 5];
        const std::size_t count = (line.size() - 1) / 2;
        if (count > std::size(bytes)) return fail();
        unsigned sum = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const int hi = HexDigit(line[1 + 2 * i]), lo = HexDigit(line[2 + 2 * i]);
            if ((hi | lo) < 0) return fail();
            bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
            sum += bytes[i];
        }
        if (count != bytes[0] + 5u || (sum & 0xFF) != 0) return fail();
        const unsigned type = bytes[3];
        if (type == 1) break;
        if (type != 0) return fail();
        chip.LoadImageBytes(bytes[1] * 256u + bytes[2], bytes + 4, bytes[0]);
    }
    return true;
}

}  // namespace zorvik::sim
