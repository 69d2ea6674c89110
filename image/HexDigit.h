// The value of one hexadecimal digit of an object-file record, either case; -1 for anything else.
#pragma once

#include <array>

namespace zorvik {

// A table rather than ranges: the readers look up every character of a file.
inline constexpr std::array<signed char, 256> kHexDigitValues = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    for (int c = 0; c < 10; ++c) values['0' + c] = static_cast<signed char>(c);
    for (int c = 0; c < 6; ++c) {
        values['A' + c] = static_cast<signed char>(10 + c);
        values['a' + c] = static_cast<signed char>(10 + c);
    }
    return values;
}();

inline int HexDigit(char c) { return kHexDigitValues[static_cast<unsigned char>(c)]; }

}  // namespace zorvik
