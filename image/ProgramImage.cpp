#include "image/ProgramImage.h"

#include "image/HexDigit.h"

#include <optional>

namespace zorvik {
namespace {

constexpr std::int32_t kErased = 0x3FFF;
constexpr std::int32_t kProgramWords = 1024;
constexpr std::int32_t kConfigFirst = 0x2000;
constexpr std::int32_t kConfigWords = 16;

// Strict: every character must be a hex digit.
std::optional<std::int32_t> ParseHex(std::string_view field) {
    std::int32_t value = 0;
    for (char c : field) {
        const int d = HexDigit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + d;
    }
    return value;
}

// The field quoted in an error message, with control characters shown as '?' so that a binary
// file cannot garble the message box.
std::string Printable(std::string_view field) {
    std::string out;
    for (char c : field) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F) ? '?' : c;
    }
    return out;
}

bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

bool InvalidValue(std::string* error, std::string_view field) {
    return Fail(error, "'" + Printable(field) + "' is not a valid integer value");
}

bool TooShort(std::string* error, std::string_view line) {
    return Fail(error, "Record line ends before its data (" + std::to_string(line.size()) +
                           " characters)");
}

}  // namespace

void ResetImage(ProgramImage& image) {
    image.SystemEnd = 0;
    image.ImageWords.fill(kErased);
    image.ConfigWords.fill(kErased);
    // Word 0 is a NOP so that every write starts with a defined instruction at the reset vector.
    image.ImageWords[0] = 0x0000;
}

MainObjectReader::MainObjectReader(ProgramImage& image) : image_(image) {}

bool MainObjectReader::ReadLine(std::string_view line, std::string* error) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) return true;
    if (line[0] == '#') {
        image_.SystemEnd = address_;
        return true;
    }
    if (line[0] != ':') return true;

    // A record that stops short of what its LL announces is a damaged file: report it rather
    // than load half a record without a word.
    if (line.size() < 7) return TooShort(error, line);
    const auto count = ParseHex(line.substr(1, 2));
    if (!count) return InvalidValue(error, line.substr(1, 2));
    const auto byteAddress = ParseHex(line.substr(3, 4));
    if (!byteAddress) return InvalidValue(error, line.substr(3, 4));

    address_ = *byteAddress / 2;
    const std::int32_t words = *count / 2;
    for (std::int32_t k = 0; k < words; ++k, ++address_) {
        const std::size_t at = 9 + 4 * static_cast<std::size_t>(k);
        if (line.size() < at + 4) return TooShort(error, line);
        const auto low = ParseHex(line.substr(at, 2));
        if (!low) return InvalidValue(error, line.substr(at, 2));
        const auto high = ParseHex(line.substr(at + 2, 2));
        if (!high) return InvalidValue(error, line.substr(at + 2, 2));
        const std::int32_t value = *high * 256 + *low;

        if (address_ < kProgramWords) {
            image_.ImageWords[address_] = value;
            // The highest address, not the last in file order: records need not be ascending
            // (a reset vector written after the code), and the writer must reach every word.
            if (!storedProgramWord_ || address_ > image_.LastLoadedIndex) {
                image_.LastLoadedIndex = address_;
            }
            storedProgramWord_ = true;
        } else if (address_ >= kConfigFirst && address_ < kConfigFirst + kConfigWords) {
            image_.ConfigWords[address_ - kConfigFirst] = value;
        }
    }
    return true;
}

bool ReadMainObjectText(std::string_view text, ProgramImage& image, std::string* error,
                        const std::function<void(std::string_view)>& onLine) {
    MainObjectReader reader(image);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        const std::string_view line = text.substr(pos, stop - pos);
        if (onLine) onLine(line);
        if (!reader.ReadLine(line, error)) return false;
        pos = stop;
        if (pos < text.size() && text[pos] == '\r') {
            ++pos;
            if (pos < text.size() && text[pos] == '\n') ++pos;
        } else if (pos < text.size()) {
            ++pos;  // LF
        }
    }
    return true;
}

}  // namespace zorvik
