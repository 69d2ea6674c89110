// The console writer's three memory buffers and its object-file reader and writer.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace zorvik {

// Word addresses 0x0000-0x1FFF plus one element (8192) that nothing writes.
constexpr int kProgramBufferElements = 8193;

struct ConsoleBuffers {
    std::array<std::uint16_t, 8193> ProgramBuffer{};  // program memory, index = word address
    std::array<std::uint16_t, 8> ConfigBuffer{};      // word addresses 0x2000-0x2007
    std::array<std::uint16_t, 64> DataBuffer{};       // data EEPROM, one byte per word
};

// Contents when the program is loaded: program words below 8192 := initialProgramValue,
// element 8192 := 0, configuration and data := 0.
void SetInitialContents(ConsoleBuffers& buffers, std::uint16_t initialProgramValue);

// The preset before every object-file load: words 0-1023 := 0x3FFF (higher words keep what they
// hold), configuration := 0x3FFF, data := 0x00FF.
void PresetForLoad(ConsoleBuffers& buffers);

// Reads an object file into the buffers, in lines of at most 199 characters, with lenient field
// conversions. Program words are kept below programSize (clamped to 0-8192). Does not preset the
// buffers and prints nothing.
void ReadConsoleObject(std::FILE* file, ConsoleBuffers& buffers, int programSize);

// The same rules on an object file held in memory.
void ReadConsoleObjectText(std::string_view text, ConsoleBuffers& buffers, int programSize);

// The record lines, each ended by CR LF: 128 program records for words 0-1023; in a build of
// more than 1024 words (programSize), one more for each block of eight words from 1024 up that
// holds a word other than 0x3FFF, so a backup of a larger chip keeps all of its program; one
// configuration record; eight data records. With every word above 1023 blank that is 137 lines in
// every build. A word above 0x3FFF is not written: onEmergencyStop is called once for it and its
// record ends just before it, with byte count and checksum matching what was written. Returns
// false if writing to the file failed.
bool WriteConsoleObject(std::FILE* file, const ConsoleBuffers& buffers,
                        const std::function<void()>& onEmergencyStop, int programSize = 1024);

// The same lines as text.
std::string FormatConsoleObject(const ConsoleBuffers& buffers,
                                const std::function<void()>& onEmergencyStop,
                                int programSize = 1024);

}  // namespace zorvik
