// Small helpers shared by the object-file tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace zorvik::test {

// A data record built independently of the writer under test, for fixtures.
inline std::string Record(unsigned byteAddress, std::initializer_list<unsigned> words,
                          unsigned type = 0) {
    char buf[8];
    unsigned count = 2 * static_cast<unsigned>(words.size());
    // The checksum covers count, both address bytes, type and data.
    unsigned sum = count + (byteAddress >> 8) + (byteAddress & 0xFF) + type;
    std::snprintf(buf, sizeof buf, "%02X", count);
    std::string line = std::string(":") + buf;
    std::snprintf(buf, sizeof buf, "%04X", byteAddress);
    line += buf;
    std::snprintf(buf, sizeof buf, "%02X", type);
    line += buf;
    for (unsigned w : words) {
        // Low byte first: 0x1234 is written as "3412".
        std::snprintf(buf, sizeof buf, "%02X%02X", w & 0xFF, (w >> 8) & 0xFF);
        line += buf;
        sum += (w & 0xFF) + ((w >> 8) & 0xFF);
    }
    // Two's complement of the sum: Record(2, {0x1234}) sums to 0x4A and ends in B6. The outer
    // modulo turns 0x100 into 00.
    std::snprintf(buf, sizeof buf, "%02X", (0x100 - sum % 256) % 256);
    return line + buf;
}

inline std::string ReadFileBytes(const std::string& path) {
    // Binary mode keeps CR LF pairs intact for the readers. A file that cannot be opened gives an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace zorvik::test
