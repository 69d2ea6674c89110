// Object files from gputils, the PIC world's own assembler, go into both readers word for word,
// and gputils' disassembler reads back what the console writer saves.
#include "image/ConsoleObject.h"
#include "image/ProgramImage.h"
#include "ObjectTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

using namespace zorvik;
using zorvik::test::ReadFileBytes;

namespace {

// The tool paths and the source directory are fixed at compile time by macros; SetUp fails the
// test when a tool path is empty, before any command is built from it.
const std::string kGpasm = ZORVIK_GPASM;
const std::string kGpdasm = ZORVIK_GPDASM;
const std::string kSources = ZORVIK_IMAGE_ASM_DIR;

// Single quotes keep spaces and dollar signs literal for the shell that popen starts, so the
// string itself must not contain one.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Reads the pipe to its end before closing it, so a tool with long output cannot block on a full
// pipe. A failure is recorded on the test, but the text gathered so far is still returned.
std::string RunTool(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
        // returning void.
        EXPECT_EQ(pclose(p), 0) << command;
    } else {
        ADD_FAILURE() << "cannot run " << command;
    }
    return out;
}

// Word address -> word, for program memory and the configuration area, as gpdasm shows them.
std::map<unsigned, unsigned> Disassemble(const std::string& hexFile) {
    std::map<unsigned, unsigned> words;
    const std::string listing = RunTool(Quote(kGpdasm) + " -p16f84 " + Quote(hexFile));
    // The multiline flag lets ^ match at every line start, so one pass finds all words and skips
    // headings and labels. A line starting "0005:  3055  " yields words[0x005] = 0x3055.
    static const std::regex line(R"(^([0-9a-f]{4}):  ([0-9a-f]{4})  )", std::regex::multiline);
    for (std::sregex_iterator it(listing.begin(), listing.end(), line), end; it != end; ++it) {
        const unsigned address = std::stoul((*it)[1], nullptr, 16);
        // Word addresses from 0x2100 up are data EEPROM on this chip and are checked separately
        // through Source::eeprom.
        if (address < 0x2100) words[address] = std::stoul((*it)[2], nullptr, 16);
    }
    return words;
}

struct Source {
    const char* file;
    // Keyed by word address, with the configuration area from 0x2000. The list may be partial:
    // idlocs.asm names only program word 0, though its highest is 2.
    std::map<unsigned, unsigned> known;      // words the source spells out
    std::map<unsigned, unsigned> eeprom;     // data EEPROM bytes
    unsigned highestProgramWord;
};

const Source kSourcesTable[] = {
    {"vectors.asm",
     {{0x000, 0x2805}, {0x004, 0x0009}, {0x005, 0x3055}, {0x007, 0x1234}, {0x008, 0x3FFE},
      {0x3FF, 0x2ABC}, {0x2007, 0x3FF1}},
     {{0, 1}, {1, 2}, {2, 0xAB}},
     0x3FF},
    {"idlocs.asm",
     {{0x000, 0x0186}, {0x2000, 1}, {0x2001, 2}, {0x2002, 3}, {0x2003, 4}, {0x2007, 0x3FF2}},
     {},
     2},
    {"blocks.asm",
     {{0x001, 0x2900}, {0x100, 0x2200}, {0x103, 0x2900}, {0x201, 0x345A}, {0x240, 0x345A},
      {0x2FF, 0x0000}, {0x2007, 0x3FFB}},
     {},
     0x2FF},
};

// The parameter is a string of gpasm options, so each test runs once per hex format.
class GputilsInterop : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_FALSE(kGpasm.empty()) << "gpasm not found: install gputils";
        ASSERT_FALSE(kGpdasm.empty()) << "gpdasm not found: install gputils";
        // A parameterized test's name contains a slash, as in "Test/Default". Replacing it gives
        // each test and format one flat directory, so runs do not overwrite each other's files.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) if (c == '/') c = '_';
        dir_ = ::testing::TempDir() + "/gputils-" + name;
        std::filesystem::create_directories(dir_);
    }

    // Assembles one source with the given gpasm options; returns the hex file's path.
    std::string Assemble(const std::string& source, const std::string& options) {
        const std::string hex = dir_ + "/" + std::filesystem::path(source).stem().string() + ".hex";
        // The options stay unquoted because "-a inhx8m -n" must reach gpasm as three arguments.
        const std::string command = Quote(kGpasm) + " -q -p16f84 " + options + " -o " + Quote(hex) +
                                    " " + Quote(kSources + "/" + source) + " 2>&1";
        RunTool(command);
        return hex;
    }

    std::string dir_;
};

TEST_P(GputilsInterop, BothReadersTakeExactlyTheAssemblersWords) {
    for (const Source& src : kSourcesTable) {
        SCOPED_TRACE(std::string(src.file) + " " + GetParam());
        const std::string hex = Assemble(src.file, GetParam());
        // The disassembler's listing is the reference for both readers; the words known from the
        // source are checked first, so a misparsed listing cannot pass as the expectation.
        const auto words = Disassemble(hex);
        ASSERT_FALSE(words.empty());
        for (auto [address, value] : src.known) {
            ASSERT_EQ(words.count(address), 1u) << std::hex << address;
            EXPECT_EQ(words.at(address), value) << std::hex << address;
        }

        ProgramImage image;
        image.LastLoadedIndex = 0;
        ResetImage(image);
        std::string error;
        ASSERT_TRUE(ReadMainObjectText(ReadFileBytes(hex), image, &error)) << error;

        ConsoleBuffers buffers;
        SetInitialContents(buffers, 0x3FFF);
        PresetForLoad(buffers);
        std::FILE* f = std::fopen(hex.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        ReadConsoleObject(f, buffers, 1024);
        std::fclose(f);

        for (unsigned a = 0; a < 1024; ++a) {
            // Words the assembler did not emit must stay blank. The fallback does not fit word 0,
            // which ResetImage presets to 0x0000, so every source has to assemble something there.
            const unsigned expected = words.count(a) ? words.at(a) : 0x3FFF;
            ASSERT_EQ(static_cast<unsigned>(image.ImageWords[a]), expected) << std::hex << a;
            ASSERT_EQ(buffers.ProgramBuffer[a], expected) << std::hex << a;
        }
        for (unsigned i = 0; i < 8; ++i) {
            const unsigned expected = words.count(0x2000 + i) ? words.at(0x2000 + i) : 0x3FFF;
            EXPECT_EQ(static_cast<unsigned>(image.ConfigWords[i]), expected) << i;
            EXPECT_EQ(buffers.ConfigBuffer[i], expected) << i;
        }
        for (unsigned i = 0; i < 64; ++i) {
            // An unwritten EEPROM byte reads 0x00FF, not the 0x3FFF of a blank program word.
            const unsigned expected = src.eeprom.count(i) ? src.eeprom.at(i) : 0x00FF;
            EXPECT_EQ(buffers.DataBuffer[i], expected) << i;
        }
        EXPECT_EQ(image.LastLoadedIndex, static_cast<std::int32_t>(src.highestProgramWord));
    }
}

// Loads an assembled file, saves it with the console writer and lets gpdasm judge the result, so
// the writer is not checked only by its own reader.
TEST_P(GputilsInterop, DisassemblerReadsTheConsoleWritersFile) {
    for (const Source& src : kSourcesTable) {
        SCOPED_TRACE(std::string(src.file) + " " + GetParam());
        ConsoleBuffers buffers;
        SetInitialContents(buffers, 0x3FFF);
        PresetForLoad(buffers);
        std::FILE* in = std::fopen(Assemble(src.file, GetParam()).c_str(), "rb");
        ASSERT_NE(in, nullptr);
        ReadConsoleObject(in, buffers, 1024);
        std::fclose(in);

        const std::string saved = dir_ + "/saved.obj";
        std::FILE* out = std::fopen(saved.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(WriteConsoleObject(out, buffers, {}));
        // Closing flushes the buffered output; gpdasm opens the file by name next and would
        // otherwise see it cut short.
        std::fclose(out);

        const auto words = Disassemble(saved);
        std::size_t program = 0;
        for (auto [address, value] : words) {
            if (address < 0x2000) {
                ++program;
                // Fatal, because the address indexes ProgramBuffer on the next line.
                ASSERT_LT(address, 1024u);
                EXPECT_EQ(value, buffers.ProgramBuffer[address]) << std::hex << address;
            } else {
                ASSERT_LT(address, 0x2008u);
                EXPECT_EQ(value, buffers.ConfigBuffer[address - 0x2000]) << std::hex << address;
            }
        }
        // The writer saves blank words too. Map keys are unique and bounded above, so 1024 program
        // words plus 8 configuration words mean that no address is missing.
        EXPECT_EQ(program, 1024u);
        EXPECT_EQ(words.size(), 1024u + 8u);
        for (auto [address, value] : src.known) EXPECT_EQ(words.at(address), value) << std::hex << address;
    }
}

// gpasm's default output (with its extended-address record) and plain INHX8M with DOS line ends.
INSTANTIATE_TEST_SUITE_P(Formats, GputilsInterop, ::testing::Values("", "-a inhx8m -n"),
                         [](const auto& info) { return info.index == 0 ? "Default" : "Inhx8mDos"; });

}  // namespace
