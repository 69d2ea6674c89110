#include "sim/HexState.h"

#include <cstdint>
#include <vector>

namespace zorvik::sim {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void PutByte(std::string& out, unsigned b, unsigned& sum) {
    out += kHex[(b >> 4) & 15];
    out += kHex[b & 15];
    sum += b;
}

// One data record of up to 16 bytes.
void PutRecord(std::string& out, unsigned address, const std::uint8_t* bytes, unsigned count) {
    unsigned sum = 0;
    out += ':';
    PutByte(out, count, sum);
    PutByte(out, (address >> 8) & 0xFF, sum);
    PutByte(out, address & 0xFF, sum);
    PutByte(out, 0, sum);
    for (unsigned i = 0; i < count; ++i) PutByte(out, bytes[i], sum);
    PutByte(out, (0x100 - (sum & 0xFF)) & 0xFF, sum);
    out += "\r\n";
}

void PutWords(std::string& out, unsigned byteAddress, const std::vector<std::uint16_t>& words) {
    for (std::size_t i = 0; i < words.size(); i += 8) {
        std::uint8_t bytes[16];
        unsigned n = 0;
        for (std::size_t k = i; k < words.size() && k < i + 8; ++k) {
            bytes[n++] = words[k] & 0xFF;
            bytes[n++] = (words[k] >> 8) & 0xFF;
        }
        PutRecord(out, byteAddress + static_cast<unsigned>(2 * i), bytes, n);
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string ChipToHex(const Chip& chip) {
    const PartInfo& part = chip.Part();
    std::string out;
    std::vector<std::uint16_t> words(part.programWords);
    for (std::uint32_t a = 0; a < part.programWords; ++a) words[a] = chip.ProgramWord(a);
    PutWords(out, 0, words);
    words.assign(8, 0);
    for (unsigned i = 0; i < 8; ++i) words[i] = chip.ConfigWord(i);
    PutWords(out, 0x4000, words);
    words.assign(part.dataBytes, 0);
    for (std::uint32_t a = 0; a < part.dataBytes; ++a) words[a] = chip.DataByte(a);
    PutWords(out, 0x4200, words);
    out += ":00000001FF\r\n";
    return out;
}

bool ChipFromHex(Chip& chip, std::string_view text, std::string& error) {
    const PartInfo& part = chip.Part();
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
        std::vector<unsigned> bytes;
        for (std::size_t i = 1; i + 1 < line.size(); i += 2) {
            const int hi = HexDigit(line[i]), lo = HexDigit(line[i + 1]);
            if (hi < 0 || lo < 0) return fail();
            bytes.push_back(static_cast<unsigned>(hi * 16 + lo));
        }
        unsigned sum = 0;
        for (unsigned b : bytes) sum += b;
        if (bytes.size() != bytes[0] + 5u || (sum & 0xFF) != 0) return fail();
        const unsigned type = bytes[3];
        if (type == 1) break;
        if (type != 0) return fail();
        const unsigned base = bytes[1] * 256 + bytes[2];
        for (unsigned i = 0; i < bytes[0]; ++i) {
            const unsigned b = base + i;
            const unsigned w = b / 2;
            const unsigned v = bytes[4 + i];
            auto merge = [&](std::uint16_t old) {
                return static_cast<std::uint16_t>((b & 1) ? (old & 0x00FF) | (v << 8)
                                                          : (old & 0xFF00) | v);
            };
            if (w < 0x2000) {
                if (w < part.programWords) chip.SetProgramWord(w, merge(chip.ProgramWord(w)));
            } else if (w < 0x2008) {
                chip.SetConfigWord(w - 0x2000, merge(chip.ConfigWord(w - 0x2000)));
            } else if (w >= 0x2100 && w < 0x2100 + part.dataBytes) {
                if ((b & 1) == 0) chip.SetDataByte(w - 0x2100, static_cast<std::uint8_t>(v));
            }
        }
    }
    return true;
}

}  // namespace zorvik::sim
