/*
 * Checks how hex record lines become a program image: where each word lands, what a '#' marker
 * line records and which lines end a load. Tests of single lines start from Preset and pass them
 * through Load to one MainObjectReader, then compare the image's arrays, SystemEnd and
 * LastLoadedIndex with expected values. The last tests hand whole texts to ReadMainObjectText,
 * which brings line splitting into play. ResetImage comes before a load and leaves LastLoadedIndex
 * as the caller set it.
 */
#include "image/ProgramImage.h"
#include "ObjectTestUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace zorvik;
using zorvik::test::Record;

namespace {

// LastLoadedIndex is set by hand because ResetImage does not touch it; tests pass a nonzero value
// to see whether a load replaces or keeps it.
ProgramImage Preset(std::int32_t lastLoaded = 0) {
    ProgramImage image;
    image.LastLoadedIndex = lastLoaded;
    ResetImage(image);
    return image;
}

// Feeds lines to one reader; returns false at the first conversion error.
bool Load(ProgramImage& image, const std::vector<std::string>& lines, std::string* error = nullptr) {
    // One reader serves all lines, since the running address that a marker line stores carries
    // over from the record before it.
    MainObjectReader reader(image);
    for (const auto& line : lines) {
        if (!reader.ReadLine(line, error)) return false;
    }
    return true;
}

TEST(ResetImage, PresetsEverythingButLastLoadedIndex) {
    ProgramImage image;
    // The 7s and 99 differ from every preset value, so a field that ResetImage skipped would show.
    image.ImageWords.fill(7);
    image.ConfigWords.fill(7);
    image.SystemEnd = 99;
    image.LastLoadedIndex = 321;
    ResetImage(image);
    EXPECT_EQ(image.ImageWords[0], 0x0000);
    for (int i = 1; i < 1024; ++i) ASSERT_EQ(image.ImageWords[i], 0x3FFF) << i;
    for (int i = 0; i < 16; ++i) ASSERT_EQ(image.ConfigWords[i], 0x3FFF) << i;
    EXPECT_EQ(image.SystemEnd, 0);
    EXPECT_EQ(image.LastLoadedIndex, 321);
}

// Where one word lands, by the byte address of its record.
struct MapCase {
    // Records count in bytes and the image in words, so the index is half of this: 0x07FE is word
    // 1023, and 0x400E is word 0x2007, the configuration index 7.
    unsigned byteAddress;
    int imageIndex;   // -1: not in ImageWords
    int configIndex;  // -1: not in ConfigWords
};

TEST(MainObjectReader, AddressMap) {
    const MapCase cases[] = {
        {0x0000, 0, -1},    {0x0002, 1, -1},    {0x07FE, 1023, -1}, {0x0800, -1, -1},
        {0x3FFE, -1, -1},   {0x4000, -1, 0},    {0x400E, -1, 7},    {0x4010, -1, 8},
        {0x401E, -1, 15},   {0x4020, -1, -1},   {0x4200, -1, -1},   {0x427E, -1, -1},
        {0xFFFE, -1, -1},
        {0x0003, 1, -1},  // odd byte address: the word just below
    };
    for (const auto& c : cases) {
        ProgramImage image = Preset();
        ASSERT_TRUE(Load(image, {Record(c.byteAddress, {0x1234})}));
        // Whole arrays are compared with a fresh preset, so a word stored in a second, wrong place
        // fails as well. Addresses outside both areas must load without error and change nothing.
        ProgramImage expected = Preset();
        if (c.imageIndex >= 0) {
            expected.ImageWords[c.imageIndex] = 0x1234;
            expected.LastLoadedIndex = c.imageIndex;
        }
        if (c.configIndex >= 0) expected.ConfigWords[c.configIndex] = 0x1234;
        EXPECT_EQ(image.ImageWords, expected.ImageWords) << std::hex << c.byteAddress;
        EXPECT_EQ(image.ConfigWords, expected.ConfigWords) << std::hex << c.byteAddress;
        EXPECT_EQ(image.LastLoadedIndex, expected.LastLoadedIndex) << std::hex << c.byteAddress;
    }
}

TEST(MainObjectReader, RecordStraddlingTheEndOfProgramMemoryKeepsItsInRangeWords) {
    ProgramImage image = Preset();
    // Byte 0x07FC is word 1022, so the three words aim at 1022, 1023 and 1024. The range check
    // works per word: only the last is dropped, and the record is not refused.
    ASSERT_TRUE(Load(image, {Record(0x07FC, {0x0111, 0x0222, 0x0333})}));
    EXPECT_EQ(image.ImageWords[1022], 0x0111);
    EXPECT_EQ(image.ImageWords[1023], 0x0222);
    EXPECT_EQ(image.LastLoadedIndex, 1023);
}

// Type and checksum are never looked at; case does not matter; odd counts drop the last byte.
TEST(MainObjectReader, LoadsRecordsWhateverTheirTypeAndChecksum) {
    struct Case {
        const char* line;
        int address;
        std::int32_t value;
    };
    // Fields are count, address, type, data and checksum. ":02000200abcdxx" has two bytes at byte
    // address 2, which is word 1; the low byte comes first, giving 0xCDAB, and "xx" is never
    // converted.
    const Case cases[] = {
        {":020000040000FA", 0, 0x0000},          // extended-address record, taken as data
        {":0200020034127F", 1, 0x1234},
        {":0200020034120000", 1, 0x1234},        // wrong checksum
        {":02000200abcdxx", 1, 0xCDAB},          // lower case, garbage checksum
        {":030002003412FF7B", 1, 0x1234},        // odd count: last byte ignored
        {":02000200FFFF00", 1, 0xFFFF},          // above 14 bits, kept as read
    };
    for (const auto& c : cases) {
        ProgramImage image = Preset();
        std::string error;
        ASSERT_TRUE(Load(image, {c.line}, &error)) << c.line << ": " << error;
        EXPECT_EQ(image.ImageWords[c.address], c.value) << c.line;
    }
}

TEST(MainObjectReader, LaterRecordsOverwriteAndUnnamedWordsKeepThePreset) {
    ProgramImage image = Preset();
    // The first record fills words 8 and 9; the second starts at byte 0x12, which is word 9, and
    // replaces 0x2222.
    ASSERT_TRUE(Load(image, {Record(0x0010, {0x1111, 0x2222}), Record(0x0012, {0x3333})}));
    EXPECT_EQ(image.ImageWords[8], 0x1111);
    EXPECT_EQ(image.ImageWords[9], 0x3333);
    EXPECT_EQ(image.ImageWords[0], 0x0000);
    EXPECT_EQ(image.ImageWords[10], 0x3FFF);
}

// The running address is the word after the last record, whether or not its words were stored.
// Three words at byte 0x20 start at word 0x10 and leave 0x13; an end record with address 0 sets it
// back to 0.
TEST(MainObjectReader, MarkerLinesSetSystemEndToTheRunningAddress) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::int32_t systemEnd;
    };
    const std::vector<Case> cases = {
        {"no marker", {Record(0, {1, 2, 3})}, 0},
        {"marker before any record", {"#", Record(0x20, {1})}, 0},
        {"after a record", {Record(0x20, {1, 2, 3}), "#"}, 0x13},
        {"second marker wins", {Record(0, {1}), "#", Record(0x100, {1, 2}), "#"}, 0x82},
        {"after an end record", {Record(0x100, {1}), ":00000001FF", "#"}, 0},
        {"after a record without words", {":00004000C0", "#"}, 0x20},
        {"after an extended-address record", {":020000040000FA", "#"}, 1},
        {"skipped words still count", {Record(0x0800, {1, 2}), "#"}, 0x402},
        {"rest of the line ignored", {Record(0, {1}), "# system code ends here"}, 1},
        {"odd address", {Record(0x0005, {1}), "#"}, 3},
        {"not a marker unless first", {Record(0, {1}), " #"}, 0},
    };
    for (const auto& c : cases) {
        ProgramImage image = Preset();
        ASSERT_TRUE(Load(image, c.lines)) << c.name;
        EXPECT_EQ(image.SystemEnd, c.systemEnd) << c.name;
    }
}

TEST(MainObjectReader, LastLoadedIndexIsTheHighestProgramWordStored) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::int32_t before;
        std::int32_t after;
    };
    // The bound is a maximum within one load, not across loads: after 500, a single word at byte
    // 0x10 brings it down to 8. Only words stored in program memory count, so configuration and
    // skipped words leave the old value.
    const std::vector<Case> cases = {
        {"ascending", {Record(0, {1, 2}), Record(0x40, {3, 4})}, 0, 0x21},
        // A reset vector written after the code must not cut the write short.
        {"reset vector last", {Record(0x20, {1, 2, 3, 4}), Record(0, {0x2810})}, 0, 0x13},
        {"lower overwrite after higher", {Record(0x7FE, {1}), Record(0x10, {2})}, 0, 1023},
        // A new load starts its own bound, even below the previous one.
        {"lower than the previous load", {Record(0x10, {1})}, 500, 8},
        {"no program word keeps previous", {Record(0x400E, {0x3FF1}), "#", ""}, 500, 500},
        {"skipped words keep previous", {Record(0x0800, {1}), Record(0x4200, {1})}, 77, 77},
        {"empty file keeps previous", {}, 12, 12},
    };
    for (const auto& c : cases) {
        ProgramImage image = Preset(c.before);
        ASSERT_TRUE(Load(image, c.lines)) << c.name;
        EXPECT_EQ(image.LastLoadedIndex, c.after) << c.name;
    }
}

TEST(MainObjectReader, EmptyAndOtherLinesCarryNoData) {
    ProgramImage image = Preset(5);
    // The explicit length 4 keeps the leading NUL, which would otherwise make an empty string. A
    // space or NUL before the colon means the line is no record.
    ASSERT_TRUE(Load(image, {"", "; comment", " :0200000034127F", std::string("\0:02", 4), "", ""}));
    ProgramImage expected = Preset(5);
    EXPECT_EQ(image.ImageWords, expected.ImageWords);
    EXPECT_EQ(image.ConfigWords, expected.ConfigWords);
    EXPECT_EQ(image.SystemEnd, 0);
    EXPECT_EQ(image.LastLoadedIndex, 5);
}

// Strict conversion: a bad digit or a record cut short ends the load; the words stored before
// stay, and the error names the offending field.
TEST(MainObjectReader, ConversionErrorsEndTheLoadKeepingWhatWasStored) {
    struct Case {
        std::string line;
        // Words are stored as they are converted, not after the whole record has been checked. In
        // ":0400000034121Z00" the first word, 0x1234, is in the image before "1Z" fails, so the
        // count is 1.
        int wordsStored;         // words 0.. of the record that reached the image
        const char* errorPart;   // expected in the message
    };
    // Signs and blanks, which strtol would accept, must be refused here. In the last case the
    // split literals matter: "\0" followed directly by 12 would read as one octal escape, and two
    // question marks before a quote can form a trigraph. NUL bytes appear as '?' in the message.
    const Case cases[] = {
        {":0G00000034127F", 0, "'0G'"},
        {":02000G0034127F", 0, "'000G'"},
        {":02 0000034127F", 0, "' 000'"},
        {":0400000034121Z00", 1, "'1Z'"},
        {":04000000341200-100", 1, "'-1'"},
        {":04000000 3412000", 0, "' 3'"},
        {":04000000341200", 1, "ends before"},   // second word missing
        {":0400000034120", 1, "ends before"},    // second word cut inside
        {":04000", 0, "ends before"},            // address cut
        {":", 0, "ends before"},
        {std::string(":02000000\0\0" "12FF", 15), 0, "'?" "?'"},
    };
    for (const auto& c : cases) {
        ProgramImage image = Preset(9);
        ProgramImage before = image;
        std::string error;
        // The bad line sits between two good records, at words 0x20 and 0x28, to show that the
        // first survives and the second is never reached.
        ASSERT_FALSE(Load(image, {Record(0x40, {0x0ABC}), c.line, Record(0x50, {1})}, &error))
            << c.line;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.line << " -> " << error;
        EXPECT_EQ(image.ImageWords[0x20], 0x0ABC) << "earlier records stay: " << c.line;
        EXPECT_EQ(image.ImageWords[0x28], 0x3FFF) << "later records are not read: " << c.line;
        EXPECT_EQ(image.ImageWords[0], c.wordsStored >= 1 ? 0x1234 : before.ImageWords[0]) << c.line;
        EXPECT_EQ(image.ImageWords[1], 0x3FFF) << c.line;
    }
}

TEST(MainObjectReader, LinesMayBeOfAnyLength) {
    // FE is 254 bytes, the largest even count two digits can hold, so 127 words fill indexes 0 to
    // 126. The long tail lies beyond the record and must be ignored.
    std::string line = ":FE000000";
    for (int k = 0; k < 127; ++k) line += "3412";
    line += "00";
    line += std::string(100000, 'x');
    ProgramImage image = Preset();
    ASSERT_TRUE(Load(image, {line}));
    EXPECT_EQ(image.ImageWords[126], 0x1234);
    EXPECT_EQ(image.ImageWords[127], 0x3FFF);
    EXPECT_EQ(image.LastLoadedIndex, 126);
}

TEST(ReadMainObjectText, AcceptsEveryLineEndAndAFinalLineWithoutOne) {
    const std::string a = Record(0x10, {0x1111}), b = Record(0x20, {0x2222});
    // Doubled separators produce empty lines between records, which must not disturb the running
    // address: one word at byte 0x10 is word 8, so the marker still stores 9.
    for (const std::string sep : {"\r\n", "\n", "\r", "\r\n\r\n", "\n\n"}) {
        ProgramImage image = Preset();
        std::string text = a + sep + "#" + sep + b;
        ASSERT_TRUE(ReadMainObjectText(text, image, nullptr));
        EXPECT_EQ(image.ImageWords[8], 0x1111);
        EXPECT_EQ(image.ImageWords[16], 0x2222);
        EXPECT_EQ(image.SystemEnd, 9);
    }
}

// Random bytes from an alphabet rich in record characters: every outcome must be defined, and
// a file without ':' lines must leave the preset alone.
TEST(ReadMainObjectText, SurvivesGarbage) {
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng(2024);
    std::string alphabet = ":#0123456789abcdefABCDEFG -+\r\n\x80\xff";
    // NUL is appended separately because building the string from a literal stops at the first
    // one.
    alphabet += '\0';
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int n = static_cast<int>(rng() % 400);
        for (int i = 0; i < n; ++i) text += alphabet[rng() % alphabet.size()];
        ProgramImage image = Preset();
        std::string error;
        ReadMainObjectText(text, image, &error);
        ASSERT_GE(image.LastLoadedIndex, 0);
        ASSERT_LE(image.LastLoadedIndex, 1023);
        ASSERT_GE(image.SystemEnd, 0);
        // The highest start is byte 0xFFFF, word 0x7FFF, and a count of FF holds 127 whole words,
        // which bounds the running address.
        ASSERT_LE(image.SystemEnd, 0x7FFF + 127);
    }
    std::string binary;
    for (int i = 0; i < 5000; ++i) {
        const char c = static_cast<char>(rng() % 256);
        // Replacing both characters everywhere ensures that no line can start a record or a
        // marker, wherever random CR or LF bytes split the text.
        binary += (c == ':' || c == '#') ? '\0' : c;
    }
    ProgramImage image = Preset(3);
    EXPECT_TRUE(ReadMainObjectText(binary, image, nullptr));
    EXPECT_EQ(image.ImageWords, Preset().ImageWords);
    EXPECT_EQ(image.LastLoadedIndex, 3);
}

}  // namespace
