// The console writer's object-file reader on arbitrary file contents, and its 137-line writer on
// whatever the reader left in the buffers.
//
// Beyond memory safety: reading from a file gives what reading the same bytes from memory gives,
// the element after the largest program memory is never written, words above the build's program
// size keep their contents, and a save read back restores every word it wrote.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "image/ConsoleObject.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

constexpr int kBuildSizes[] = {1024, 2048, 4096, 8192};
constexpr std::uint16_t kMarker = 0x5A5A;

void Fill(zorvik::ConsoleBuffers& b) {
    b.ProgramBuffer.fill(kMarker);
    zorvik::PresetForLoad(b);
}

int Lines(std::string_view text) {
    int n = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2)) ++n;
    return n;
}

// The first word from `first` on that is no longer the marker; the buffer's size when none is.
// One comparison of the whole run: a loop checked word by word is most of an input's time.
int FirstOverwritten(const zorvik::ConsoleBuffers& b, int first) {
    static const auto kMarkers = [] {
        std::array<std::uint16_t, zorvik::kProgramBufferElements> m;
        m.fill(kMarker);
        return m;
    }();
    const std::size_t words = zorvik::kProgramBufferElements - static_cast<std::size_t>(first);
    if (std::memcmp(&b.ProgramBuffer[first], kMarkers.data(), words * sizeof kMarker) == 0)
        return zorvik::kProgramBufferElements;
    int a = first;
    while (b.ProgramBuffer[a] == kMarker) ++a;
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int programSize = kBuildSizes[data[0] % 4];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    static zorvik::ConsoleBuffers fromText;
    Fill(fromText);
    zorvik::ReadConsoleObjectText(text, fromText, programSize);
    const int overwritten = FirstOverwritten(fromText, programSize);
    FUZZ_CHECK(overwritten != 8192, "element 8192 written");
    FUZZ_CHECK(overwritten > 8192, "word %d beyond the build's %d", overwritten, programSize);

    static zorvik::ConsoleBuffers fromFile;
    Fill(fromFile);
    std::string copy(text);
    std::FILE* file = fmemopen(copy.empty() ? nullptr : copy.data(), copy.size(), "rb");
    if (copy.empty()) file = std::tmpfile();
    FUZZ_CHECK(file != nullptr, "no memory stream");
    zorvik::ReadConsoleObject(file, fromFile, programSize);
    std::fclose(file);
    FUZZ_CHECK(fromFile.ProgramBuffer == fromText.ProgramBuffer &&
                   fromFile.ConfigBuffer == fromText.ConfigBuffer &&
                   fromFile.DataBuffer == fromText.DataBuffer,
               "file and memory reads differ");

    int stops = 0;
    const std::string saved = zorvik::FormatConsoleObject(fromText, [&] { ++stops; });
    FUZZ_CHECK(Lines(saved) == 137, "%d lines", Lines(saved));
    int above = 0;
    for (int r = 0; r < 137; ++r) {
        const std::uint16_t* w = r < 128   ? &fromText.ProgramBuffer[8 * r]
                                 : r == 128 ? fromText.ConfigBuffer.data()
                                            : &fromText.DataBuffer[8 * (r - 129)];
        for (int i = 0; i < 8; ++i)
            if (w[i] > 0x3FFF) {
                ++above;
                break;
            }
    }
    FUZZ_CHECK(stops == above, "%d stops for %d records with a word above 0x3FFF", stops, above);

    static zorvik::ConsoleBuffers back;
    Fill(back);
    zorvik::ReadConsoleObjectText(saved, back, programSize);
    if (stops == 0) {
        if (std::memcmp(back.ProgramBuffer.data(), fromText.ProgramBuffer.data(), 1024 * sizeof kMarker) != 0)
            for (int a = 0; a < 1024; ++a)
                FUZZ_CHECK(back.ProgramBuffer[a] == fromText.ProgramBuffer[a], "word %d", a);
        FUZZ_CHECK(back.ConfigBuffer == fromText.ConfigBuffer, "configuration");
        FUZZ_CHECK(back.DataBuffer == fromText.DataBuffer, "data");
    } else {
        // A cut record still reads back as far as it goes.
        for (int a = 0; a < 1024; ++a)
            if (fromText.ProgramBuffer[a] <= 0x3FFF && back.ProgramBuffer[a] != 0x3FFF)
                FUZZ_CHECK(back.ProgramBuffer[a] == fromText.ProgramBuffer[a], "word %d", a);
    }
    return 0;
}
