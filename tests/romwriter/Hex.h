// Small INHX8M helpers for the tests: records to feed the writer, and files read back as words.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zorvik::test {

// A data record for `words` starting at word address `word`, CR LF ended.
inline std::string Record(unsigned word, const std::vector<std::uint16_t>& words) {
    // The count and address fields are in bytes, so both double: word 0x2100 goes out as address
    // 4200. The two-digit count limits `words` to 127 entries, and the four-digit address needs
    // `word` below 0x8000.
    const unsigned count = static_cast<unsigned>(words.size()) * 2;
    const unsigned byteAddress = word * 2;
    unsigned sum = count + (byteAddress >> 8) + (byteAddress & 0xFF);
    char buf[16];
    std::snprintf(buf, sizeof buf, ":%02X%04X00", count, byteAddress & 0xFFFF);
    std::string line = buf;
    for (std::uint16_t w : words) {
        std::snprintf(buf, sizeof buf, "%02X%02X", w & 0xFF, w >> 8);
        line += buf;
        sum += (w & 0xFF) + (w >> 8);
    }
    // Two's complement of the sum; the outer mask turns 0x100 into 00 when the sum's low byte is
    // zero. Word 0x0001 at address 0 sums to 2 + 1 = 3, giving FD.
    std::snprintf(buf, sizeof buf, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + buf;
}

struct ParsedHex {
    std::map<unsigned, std::uint16_t> words;  // word address -> word
    // Counts malformed records and those of other types too.
    int records = 0;
    int malformed = 0;  // wrong length, checksum or characters
};

// Reads every type-00 record; counts records that are not well-formed.
inline ParsedHex ParseHex(const std::string& text) {
    ParsedHex out;
    std::istringstream in(text);
    std::string line;
    // Clears `ok` on a bad digit or a short line but never sets it, so one flag covers a whole
    // record.
    auto byteAt = [&](std::size_t i, bool& ok) -> unsigned {
        if (i + 2 > line.size()) {
            ok = false;
            return 0;
        }
        unsigned v = 0;
        for (std::size_t k = i; k < i + 2; ++k) {
            const char c = line[k];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= c - '0';
            else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
            else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
            else ok = false;
        }
        return v;
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] != ':') continue;
        ++out.records;
        bool ok = true;
        const unsigned count = byteAt(1, ok);
        const unsigned address = (byteAt(3, ok) << 8) | byteAt(5, ok);
        const unsigned type = byteAt(7, ok);
        unsigned sum = count + (address >> 8) + (address & 0xFF) + type;
        std::vector<unsigned> bytes;
        for (unsigned k = 0; k < count; ++k) bytes.push_back(byteAt(9 + 2 * k, ok));
        for (unsigned b : bytes) sum += b;
        sum += byteAt(9 + 2 * count, ok);
        // 11 is the colon, eight header digits and two checksum digits; with the checksum added, a
        // good record sums to zero modulo 256.
        if (!ok || line.size() != 11 + 2 * count || (sum & 0xFF) != 0) {
            ++out.malformed;
            continue;
        }
        if (type != 0) continue;
        // `k + 1 < size` drops an odd last byte and copes with an empty record. Low byte first: 34
        // 12 becomes 0x1234.
        for (unsigned k = 0; k + 1 < bytes.size(); k += 2)
            out.words[address / 2 + k / 2] = static_cast<std::uint16_t>(bytes[k] | bytes[k + 1] << 8);
    }
    return out;
}

}  // namespace zorvik::test
