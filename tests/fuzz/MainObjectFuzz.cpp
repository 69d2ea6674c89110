// The main program's object-file reader on arbitrary file contents.
//
// The main window's loader reads through ReadMainObjectText with its listing callback.
//
// Beyond memory safety: the bound the writer uses stays inside the image, feeding the lines one by
// one gives what the whole-text reader gives, the listing holds the lines up to the failing one, and on a file whose records are well formed the
// strict reader and the console writer's lenient one agree word for word.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/ConsoleObject.h"
#include "image/ProgramImage.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int Hex2(std::string_view s) {
    auto d = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    return d(s[0]) * 16 + d(s[1]);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
        if (pos < text.size() && text[pos] == '\r') {
            ++pos;
            if (pos < text.size() && text[pos] == '\n') ++pos;
        } else if (pos < text.size()) {
            ++pos;
        }
    }
    return lines;
}

// A record line both readers must read alike: every field it announces is there, in hex digits,
// and the line fits the console reader's 199-character buffer.
bool WellFormed(std::string_view line) {
    if (line.size() > 199) return false;
    if (line.empty() || line[0] != ':') return true;
    if (line.size() < 9) return false;
    for (std::size_t i = 1; i < 7; ++i)
        if (!IsHex(line[i])) return false;
    const std::size_t end = 9 + 4 * static_cast<std::size_t>(Hex2(line.substr(1, 2)) / 2);
    if (line.size() < end) return false;
    for (std::size_t i = 9; i < end; ++i)
        if (!IsHex(line[i])) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    zorvik::ProgramImage whole;
    zorvik::ResetImage(whole);
    whole.LastLoadedIndex = 5;
    std::string error;
    // The main window reads through this with its listing: every line up to the failing one.
    std::vector<std::string_view> listed;
    const bool ok = zorvik::ReadMainObjectText(text, whole, &error,
                                               [&](std::string_view line) { listed.push_back(line); });
    FUZZ_CHECK(ok || !error.empty(), "a failed load gave no message");
    FUZZ_CHECK(whole.LastLoadedIndex >= 0 && whole.LastLoadedIndex < 1024, "bound %d",
               whole.LastLoadedIndex);
    for (std::int32_t w : whole.ImageWords) FUZZ_CHECK(w >= 0 && w <= 0xFFFF, "word %d", w);
    for (std::int32_t w : whole.ConfigWords) FUZZ_CHECK(w >= 0 && w <= 0xFFFF, "word %d", w);
    for (char c : error) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F,
                                    "control character in the message");

    const std::vector<std::string_view> lines = SplitLines(text);
    zorvik::ProgramImage byLine;
    zorvik::ResetImage(byLine);
    byLine.LastLoadedIndex = 5;
    zorvik::MainObjectReader reader(byLine);
    bool lineOk = true;
    for (std::string_view line : lines) {
        std::string lineError;
        if (!reader.ReadLine(line, &lineError)) {
            lineOk = false;
            FUZZ_CHECK(lineError == error, "messages differ");
            break;
        }
    }
    FUZZ_CHECK(lineOk == ok, "line by line %d, whole text %d", lineOk, ok);
    FUZZ_CHECK(listed.size() <= lines.size() && std::equal(listed.begin(), listed.end(), lines.begin()),
               "listing differs from the lines");
    FUZZ_CHECK(!ok || listed.size() == lines.size(), "a clean load listed %zu of %zu lines",
               listed.size(), lines.size());
    FUZZ_CHECK(byLine.ImageWords == whole.ImageWords && byLine.ConfigWords == whole.ConfigWords &&
                   byLine.SystemEnd == whole.SystemEnd &&
                   byLine.LastLoadedIndex == whole.LastLoadedIndex,
               "line by line and whole text differ");

    if (!ok || text.find('\0') != std::string_view::npos) return 0;
    for (std::string_view line : lines)
        if (!WellFormed(line)) return 0;
    zorvik::ConsoleBuffers console;
    zorvik::PresetForLoad(console);
    zorvik::ReadConsoleObjectText(text, console, 1024);
    // Word 0 differs by design when no record names it: the main image presets it to a NOP.
    for (int a = 1; a < 1024; ++a)
        FUZZ_CHECK(whole.ImageWords[a] == console.ProgramBuffer[a], "word %d: main %04x console %04x",
                   a, whole.ImageWords[a], console.ProgramBuffer[a]);
    for (int i = 0; i < 8; ++i)
        FUZZ_CHECK(whole.ConfigWords[i] == console.ConfigBuffer[i], "config %d", i);
    return 0;
}
