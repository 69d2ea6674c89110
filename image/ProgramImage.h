// The main program's program-memory image and its object-file reader.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zorvik {

// One image per process: what the last load put into the chip's program memory.
struct ProgramImage {
    // Program memory, index = word address 0-1023. 0x3FFF is an erased (free) word; values are
    // kept as read, so a loaded word may exceed 14 bits.
    std::array<std::int32_t, 1024> ImageWords{};
    // Word addresses 0x2000-0x200F: 0-3 the ID locations, 7 the configuration word.
    std::array<std::int32_t, 16> ConfigWords{};
    // Word address where the system code ends (set by the object file's "#" line).
    std::int32_t SystemEnd = 0;
    // Highest program-word address the last load stored; the writer programs words 0 to it.
    std::int32_t LastLoadedIndex = 0;
};

// Presets the image before a load or translation. LastLoadedIndex is left alone on purpose: a
// load that stores no program word keeps the previous bound.
void ResetImage(ProgramImage& image);

// Reads one object file into the image, one line at a time. ResetImage must have run before the
// first line. One reader serves one load.
class MainObjectReader {
public:
    explicit MainObjectReader(ProgramImage& image);

    // Takes one line without its line end (a trailing CR or LF is tolerated). Returns false on a
    // conversion error, with the message to show in *error (when error is not null); the words
    // stored before the error stay in the image, and the load should end there.
    bool ReadLine(std::string_view line, std::string* error);

private:
    ProgramImage& image_;
    std::int32_t address_ = 0;    // running word address
    bool storedProgramWord_ = false;
};

// Splits text at CR LF, LF or a lone CR and feeds each line to a MainObjectReader, stopping at
// the first conversion error. Does not preset the image. `onLine`, when given, sees each line
// before it is read (the failing one too): the main window lists them as it loads.
bool ReadMainObjectText(std::string_view text, ProgramImage& image, std::string* error,
                        const std::function<void(std::string_view)>& onLine = {});

}  // namespace zorvik
