#include "image/ConsoleObject.h"
#include "image/ProgramImage.h"
#include "ObjectTestUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace zorvik;
using zorvik::test::ReadFileBytes;
using zorvik::test::Record;

namespace {

const std::string kGolden = ZORVIK_IMAGE_GOLDEN_DIR;

ConsoleBuffers LoadPreset() {
    ConsoleBuffers b;
    SetInitialContents(b, 0x2AAA);
    PresetForLoad(b);
    return b;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// A record is well-formed when its byte count matches its data and all its bytes sum to 0.
bool WellFormed(const std::string& line) {
    if (line.size() < 11 || line[0] != ':' || line.size() % 2 == 0) return false;
    unsigned sum = 0;
    for (std::size_t i = 1; i < line.size(); i += 2) {
        sum += static_cast<unsigned>(std::stoul(line.substr(i, 2), nullptr, 16));
    }
    return sum % 256 == 0 && std::stoul(line.substr(1, 2), nullptr, 16) * 2 + 11 == line.size();
}

TEST(ConsoleBuffers, InitialContentsAndLoadPreset) {
    for (std::uint16_t initial : {std::uint16_t{0x3FFF}, std::uint16_t{0x0000}}) {
        ConsoleBuffers b;
        b.ConfigBuffer.fill(9);
        b.DataBuffer.fill(9);
        SetInitialContents(b, initial);
        for (int i = 0; i < 8192; ++i) ASSERT_EQ(b.ProgramBuffer[i], initial) << i;
        EXPECT_EQ(b.ProgramBuffer[8192], 0);
        EXPECT_EQ(b.ConfigBuffer, (std::array<std::uint16_t, 8>{}));
        EXPECT_EQ(b.DataBuffer, (std::array<std::uint16_t, 64>{}));

        PresetForLoad(b);
        for (int i = 0; i < 1024; ++i) ASSERT_EQ(b.ProgramBuffer[i], 0x3FFF) << i;
        // Above 1024 words the preset leaves what an earlier load or chip read put there.
        for (int i = 1024; i < 8192; ++i) ASSERT_EQ(b.ProgramBuffer[i], initial) << i;
        EXPECT_EQ(b.ProgramBuffer[8192], 0);
        for (auto w : b.ConfigBuffer) EXPECT_EQ(w, 0x3FFF);
        for (auto w : b.DataBuffer) EXPECT_EQ(w, 0x00FF);
    }
}

TEST(WriteConsoleObject, ErasedImageGivesTheKnownLines) {
    ConsoleBuffers b = LoadPreset();
    b.ProgramBuffer[1024] = 0x1111;  // never written: the file covers words 0-1023 only
    const std::string text = FormatConsoleObject(b, {});
    const auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 137u);
    EXPECT_EQ(lines[0], ":10000000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3F00");
    EXPECT_EQ(lines[1], ":10001000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3FF0");
    EXPECT_EQ(lines[127], ":1007F000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3F09");
    EXPECT_EQ(lines[128], ":10400000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3FC0");
    EXPECT_EQ(lines[129], ":10420000FF00FF00FF00FF00FF00FF00FF00FF00B6");
    EXPECT_EQ(lines[136], ":10427000FF00FF00FF00FF00FF00FF00FF00FF0046");
    for (const auto& line : lines) EXPECT_TRUE(WellFormed(line)) << line;
    EXPECT_EQ(lines, Lines(ReadFileBytes(kGolden + "/erased.obj")));
    EXPECT_EQ(text, ReadFileBytes(kGolden + "/erased.obj"));

    b.ProgramBuffer[0] = 0x0000;
    EXPECT_EQ(Lines(FormatConsoleObject(b, {}))[0], ":100000000000FF3FFF3FFF3FFF3FFF3FFF3FFF3F3E");
}

TEST(WriteConsoleObject, WordAboveFourteenBitsEndsItsRecordWellFormed) {
    ConsoleBuffers b = LoadPreset();
    b.ProgramBuffer[3] = 0x4000;   // ends record 0 after three words
    b.ProgramBuffer[8] = 0xFFFF;   // record 1 keeps no word at all
    b.ProgramBuffer[13] = 0x3FFF;  // the largest word that is still written
    b.ConfigBuffer[7] = 0x8000;
    b.DataBuffer[2] = 0x4001;
    b.DataBuffer[3] = 0x0123;      // after the stop in the same record: not written
    int stops = 0;
    const std::string text = FormatConsoleObject(b, [&] { ++stops; });
    EXPECT_EQ(stops, 4);
    const auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 137u);
    EXPECT_EQ(lines[0], ":06000000FF3FFF3FFF3F40");
    EXPECT_EQ(lines[1], ":00001000F0");
    EXPECT_EQ(lines[2], ":10002000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3FE0");
    EXPECT_EQ(lines[128], ":0E400000FF3FFF3FFF3FFF3FFF3FFF3FFF3F00");
    EXPECT_EQ(lines[129], ":04420000FF00FF00BC");
    for (const auto& line : lines) EXPECT_TRUE(WellFormed(line)) << line;
    EXPECT_EQ(lines, Lines(ReadFileBytes(kGolden + "/emergency-stop.obj")));
    EXPECT_EQ(text, ReadFileBytes(kGolden + "/emergency-stop.obj"));

    // Without a caller to tell, the records are cut all the same.
    EXPECT_EQ(FormatConsoleObject(b, {}), text);
}

TEST(WriteConsoleObject, FileOutputMatchesTextAndFailuresAreReported) {
    ConsoleBuffers b = LoadPreset();
    b.ProgramBuffer[5] = 0x4242;
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    int stops = 0;
    EXPECT_TRUE(WriteConsoleObject(f, b, [&] { ++stops; }));
    EXPECT_EQ(stops, 1);
    std::rewind(f);
    std::string written;
    for (int c; (c = std::fgetc(f)) != EOF;) written += static_cast<char>(c);
    std::fclose(f);
    EXPECT_EQ(written, FormatConsoleObject(b, {}));

    if (std::FILE* full = std::fopen("/dev/full", "w")) {
        EXPECT_FALSE(WriteConsoleObject(full, b, {}));
        std::fclose(full);
    }
    const std::string path = ::testing::TempDir() + "/read-only.obj";
    std::fclose(std::fopen(path.c_str(), "w"));
    std::FILE* readOnly = std::fopen(path.c_str(), "r");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(WriteConsoleObject(readOnly, b, {}));
    std::fclose(readOnly);
}

// Where one word lands, by the byte address of its record and the build's program size.
TEST(ReadConsoleObject, AddressMap) {
    enum Area { kNone, kProgram, kConfig, kData };
    struct Case {
        unsigned byteAddress;
        int programSize;
        Area area;
        int index;
    };
    const Case cases[] = {
        {0x0000, 1024, kProgram, 0},     {0x0003, 1024, kProgram, 1},
        {0x07FE, 1024, kProgram, 1023},  {0x0800, 1024, kNone, 0},
        {0x0800, 2048, kProgram, 1024},  {0x0FFE, 2048, kProgram, 2047},
        {0x1000, 2048, kNone, 0},        {0x1FFE, 4096, kProgram, 4095},
        {0x2000, 4096, kNone, 0},        {0x3FFE, 8192, kProgram, 8191},
        {0x4000, 8192, kConfig, 0},      {0x400E, 1024, kConfig, 7},
        {0x4010, 8192, kNone, 0},        {0x401E, 8192, kNone, 0},
        {0x4200, 1024, kData, 0},        {0x427E, 4096, kData, 63},
        {0x4280, 1024, kNone, 0},        {0xFFFE, 8192, kNone, 0},
        // A size beyond the buffer must not reach element 8192 or the configuration words.
        {0x4000, 100000, kConfig, 0},    {0x0000, 0, kNone, 0},
        {0x0000, -5, kNone, 0},
    };
    for (const auto& c : cases) {
        ConsoleBuffers b = LoadPreset();
        ReadConsoleObjectText(Record(c.byteAddress, {0x1234}) + "\r\n", b, c.programSize);
        ConsoleBuffers expected = LoadPreset();
        if (c.area == kProgram) expected.ProgramBuffer[c.index] = 0x1234;
        if (c.area == kConfig) expected.ConfigBuffer[c.index] = 0x1234;
        if (c.area == kData) expected.DataBuffer[c.index] = 0x1234;
        const auto where = ::testing::Message() << std::hex << c.byteAddress << " size "
                                                << std::dec << c.programSize;
        EXPECT_EQ(b.ProgramBuffer, expected.ProgramBuffer) << where;
        EXPECT_EQ(b.ConfigBuffer, expected.ConfigBuffer) << where;
        EXPECT_EQ(b.DataBuffer, expected.DataBuffer) << where;
    }
}

// The console reads fields leniently where the main program refuses the line; the rows show both.
TEST(ReadConsoleObject, LenientWhereTheMainReaderIsStrict) {
    struct Case {
        std::string line;
        int consoleWord0;  // -1: word 0 untouched
        int mainWord0;     // -1: the main reader reports a conversion error
    };
    const Case cases[] = {
        {":02000000341200", 0x1234, 0x1234},
        {":02000000abCD00", 0xCDAB, 0xCDAB},
        {":020000003412", 0x1234, 0x1234},     // no checksum at all
        {":0300000034125600", 0x1234, 0x1234}, // odd count: the last byte is dropped
        {":020000040000FA", 0x0000, 0x0000},   // extended-address record, taken as data
        {":0G000000341200", -1, -1},           // LL reads as 0: no words
        {":2 000000341200", 0x1234, -1},       // LL "2"
        {": 2000000341200", 0x1234, -1},       // blank skipped, LL "20"; the line ends first
        {":-2000000341200", 0x1234, -1},       // a negative count, bounded by the line
        {":0200G000341200", 0x1234, -1},       // AAAA "00"
        {":02zzzz00341200", -1, -1},           // no address: the record is skipped
        {":020000003G1200", 0x1203, -1},       // low byte "3"
        {":02000000zz1200", 0x1200, -1},       // low byte unreadable: keeps its last value (0)
        {":02000000 F3F00", 0x3FF3, -1},       // blank skipped, low byte "F3"
        {":02000000+F1200", 0x120F, -1},
        {":02000000-11200", 0x11FF, -1},       // 0x12 * 256 + (-1)
        {":0200000034", -1, -1},               // the line ends inside the word
    };
    for (const auto& c : cases) {
        ConsoleBuffers b = LoadPreset();
        ReadConsoleObjectText(c.line, b, 1024);
        EXPECT_EQ(b.ProgramBuffer[0], c.consoleWord0 < 0 ? 0x3FFF : c.consoleWord0) << c.line;
        EXPECT_EQ(b.ProgramBuffer[1], 0x3FFF) << c.line;

        ProgramImage image;
        ResetImage(image);
        MainObjectReader reader(image);
        std::string error;
        const bool ok = reader.ReadLine(c.line, &error);
        EXPECT_EQ(ok, c.mainWord0 >= 0) << c.line;
        if (ok) {
            EXPECT_EQ(image.ImageWords[0], c.mainWord0) << c.line;
        }
    }
}

TEST(ReadConsoleObject, UnreadableFieldsRepeatThePreviousValues) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<int, int>> words;  // address, expected value
    };
    const std::vector<Case> cases = {
        {"LL of the first record reads as 0", ":zz0000003412\n", {{0, 0x3FFF}}},
        {"LL repeats the previous record's",
         Record(0, {0x0001, 0x0002}) + "\n:zz00100011112222333300\n",
         {{8, 0x1111}, {9, 0x2222}, {10, 0x3FFF}}},
        {"bytes repeat the previous word's",
         Record(0, {0x7856}) + "\n:04001000zzzz0A0B00\n",
         {{8, 0x7856}, {9, 0x0B0A}}},
        {"only the unreadable byte repeats",
         Record(0, {0x7856}) + "\n:02001000zz9900\n", {{8, 0x9956}}},
        {"a skipped record still sets LL",
         Record(0, {1}) + "\n:04zzzz00\n:xx00100011112222\n", {{8, 0x1111}, {9, 0x2222}}},
    };
    for (const auto& c : cases) {
        ConsoleBuffers b = LoadPreset();
        ReadConsoleObjectText(c.text, b, 1024);
        for (auto [address, value] : c.words) {
            EXPECT_EQ(b.ProgramBuffer[address], value) << c.name << " @" << address;
        }
    }
}

TEST(ReadConsoleObject, LinesAreReadInPiecesOf199Characters) {
    // 48 words: the first piece holds words 0-46 whole, word 47 runs past character 199.
    std::string longRecord = ":60000000";
    for (int k = 0; k < 48; ++k) {
        char word[5];
        std::snprintf(word, sizeof word, "%02X%02X", k, 0x10);
        longRecord += word;
    }
    longRecord += "00";
    ConsoleBuffers b = LoadPreset();
    ReadConsoleObjectText(longRecord + "\r\n", b, 1024);
    EXPECT_EQ(b.ProgramBuffer[46], 0x102E);
    EXPECT_EQ(b.ProgramBuffer[47], 0x3FFF);
    ProgramImage image;
    ResetImage(image);
    ASSERT_TRUE(ReadMainObjectText(longRecord, image, nullptr));
    EXPECT_EQ(image.ImageWords[47], 0x102F);  // the main program has no line limit

    // A ':' at character 199 of a long line starts a line of its own.
    for (auto [junk, loaded] : {std::pair{198, false}, {199, true}, {200, false}, {398, true}}) {
        ConsoleBuffers c = LoadPreset();
        ReadConsoleObjectText(std::string(junk, 'x') + Record(0x20, {0x4321}) + "\r\n", c, 1024);
        EXPECT_EQ(c.ProgramBuffer[16], loaded ? 0x4321 : 0x3FFF) << junk;
    }
}

TEST(ReadConsoleObject, LineEndsEmptyLinesAndEmptyFiles) {
    const std::string a = Record(0x10, {0x1111}), b = Record(0x20, {0x2222});
    for (const std::string sep : {"\r\n", "\n", "\r", "\r\n\r\n", "\n\r"}) {
        ConsoleBuffers buf = LoadPreset();
        ReadConsoleObjectText(sep + a + sep + sep + b + sep, buf, 1024);
        EXPECT_EQ(buf.ProgramBuffer[8], 0x1111);
        EXPECT_EQ(buf.ProgramBuffer[16], 0x2222);
    }
    ConsoleBuffers empty = LoadPreset();
    ReadConsoleObjectText("", empty, 1024);
    ReadConsoleObjectText("\r\n\r\n", empty, 1024);
    EXPECT_EQ(empty.ProgramBuffer, LoadPreset().ProgramBuffer);
    EXPECT_EQ(empty.ConfigBuffer, LoadPreset().ConfigBuffer);
    EXPECT_EQ(empty.DataBuffer, LoadPreset().DataBuffer);
}

TEST(ReadConsoleObject, WriteThenReadGivesTheSameBuffersInBothReaders) {
    std::mt19937 rng(7);
    ConsoleBuffers written = LoadPreset();
    for (int i = 0; i < 1024; ++i) written.ProgramBuffer[i] = rng() % 0x4000;
    for (auto& w : written.ConfigBuffer) w = rng() % 0x4000;
    for (auto& w : written.DataBuffer) w = rng() % 0x100;
    const std::string text = FormatConsoleObject(written, {});

    // Loading many times in one run works every time, from a file as from memory.
    const std::string path = ::testing::TempDir() + "/round-trip.obj";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(WriteConsoleObject(out, written, {}));
    std::fclose(out);
    ConsoleBuffers read = LoadPreset();
    for (int round = 0; round < 3; ++round) {
        PresetForLoad(read);
        std::FILE* in = std::fopen(path.c_str(), "rb");
        ReadConsoleObject(in, read, 8192);
        std::fclose(in);
        EXPECT_EQ(read.ProgramBuffer, written.ProgramBuffer);
        EXPECT_EQ(read.ConfigBuffer, written.ConfigBuffer);
        EXPECT_EQ(read.DataBuffer, written.DataBuffer);
    }

    ProgramImage image;
    image.LastLoadedIndex = 0;
    ResetImage(image);
    ASSERT_TRUE(ReadMainObjectText(text, image, nullptr));
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(image.ImageWords[i], written.ProgramBuffer[i]) << i;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(image.ConfigWords[i], written.ConfigBuffer[i]) << i;
    EXPECT_EQ(image.ConfigWords[8], 0x3FFF);
    EXPECT_EQ(image.LastLoadedIndex, 1023);
}

// Garbage, NUL bytes included, gives the same defined result from a file and from memory.
TEST(ReadConsoleObject, GarbageReadsTheSameFromFileAndMemory) {
    std::mt19937 rng(11);
    std::string alphabet = ":0123456789abcdefABCDEFG -+\r\n\x80\xff";
    alphabet += '\0';
    for (int round = 0; round < 100; ++round) {
        std::string text;
        const int n = static_cast<int>(rng() % 3000);
        for (int i = 0; i < n; ++i) {
            text += round % 2 ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
        }
        ConsoleBuffers fromText = LoadPreset(), fromFile = LoadPreset();
        ReadConsoleObjectText(text, fromText, 8192);
        std::FILE* f = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), f);
        std::rewind(f);
        ReadConsoleObject(f, fromFile, 8192);
        std::fclose(f);
        ASSERT_EQ(fromText.ProgramBuffer, fromFile.ProgramBuffer) << round;
        ASSERT_EQ(fromText.ConfigBuffer, fromFile.ConfigBuffer) << round;
        ASSERT_EQ(fromText.DataBuffer, fromFile.DataBuffer) << round;
        ASSERT_EQ(fromText.ProgramBuffer[8192], 0) << round;
    }
}

}  // namespace
