#include "platform/ShiftJis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace zorvik;

namespace {

struct RoundTrip {
    const char* utf8;
    std::string cp932;
};

// "ぜんしん" and the full-width digit "７" in CP932, and the step label mark "：".
const RoundTrip kRoundTrips[] = {
    {"", ""},
    {"abc", "abc"},
    {"ぜんしん", "\x82\xba\x82\xf1\x82\xb5\x82\xf1"},
    {"７", "\x82\x56"},
    {"：はじめのだん", "\x81\x46\x82\xcd\x82\xb6\x82\xdf\x82\xcc\x82\xbe\x82\xf1"},
    {"ｱ", "\xb1"},  // half-width katakana is a single byte
};

TEST(ShiftJis, RoundTripsKnownText) {
    for (const auto& c : kRoundTrips) {
        EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.utf8;
        EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8) << c.utf8;
    }
}

TEST(ShiftJis, UndecodableBytesDoNotLoseTheRest) {
    // A lead byte without a valid trail byte: only that byte is replaced.
    EXPECT_EQ(Cp932ToUtf8("a\x82 bc"), "a\xEF\xBF\xBD bc");
    EXPECT_EQ(Cp932ToUtf8("\xA0\x82\xA0"), "\xEF\xBF\xBD\xE3\x81\x82");  // 0x82A0 is a pair
    // A truncated lead byte at the very end.
    EXPECT_EQ(Cp932ToUtf8("xyz\x82"), "xyz\xEF\xBF\xBD");
    // NUL bytes are kept.
    EXPECT_EQ(Cp932ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(ShiftJis, UnencodableCharactersBecomeQuestionMarks) {
    int bad = 0;
    EXPECT_EQ(Utf8ToCp932("a\xF0\x9F\x98\x80" "b", &bad), "a?b");  // an emoji
    EXPECT_EQ(bad, 1);
    EXPECT_EQ(Utf8ToCp932("a\xFF" "b", &bad), "a?b");  // not UTF-8 at all
    EXPECT_EQ(bad, 1);
}

// Texts far longer than a window of the converter, with every kind of character at every place
// where one window ends and the next begins: each converts as it would alone.
TEST(ShiftJis, LongTextsConvertCharacterByCharacter) {
    struct Character {
        const char* utf8;
        const char* cp932;  // "?" for one CP932 cannot hold
    };
    const Character kinds[] = {
        {"a", "a"}, {"\xE3\x81\x82", "\x82\xA0"} /* あ */, {"\xEF\xBD\xB1", "\xB1"} /* ｱ */,
        {"\xEF\xBF\xBD", "?"}, {"\xF0\x9F\x98\x80", "?"}, {"\xE2\x82\xAC", "?"} /* € */,
    };
    for (unsigned stride : {1u, 2u, 3u, 5u, 7u}) {
        // `damaged` has a stray lead byte before every 13th character, which alone is undecodable.
        std::string text, cp932, back, damaged, damagedBack;
        std::vector<std::string> expectedWhich;
        for (unsigned i = 0; text.size() < 20000; ++i) {
            const Character& c = kinds[(i * stride + i / 97) % std::size(kinds)];
            const bool lacking = std::string(c.cp932) == "?";
            text += c.utf8;
            cp932 += c.cp932;
            back += lacking ? "?" : c.utf8;
            if (lacking) expectedWhich.push_back(c.utf8);
            if (i % 13 == 0) {
                damaged += "\x82 ";
                damagedBack += "\xEF\xBF\xBD ";
            }
            damaged += c.cp932;
            damagedBack += lacking ? "?" : c.utf8;
        }
        int unencodable = 0;
        std::vector<std::string> which;
        EXPECT_TRUE(Utf8ToCp932(text, &unencodable, &which) == cp932) << stride;
        EXPECT_EQ(unencodable, static_cast<int>(expectedWhich.size())) << stride;
        EXPECT_TRUE(which == expectedWhich) << stride;
        EXPECT_TRUE(Cp932ToUtf8(cp932) == back) << stride;
        std::string undecodable;
        EXPECT_TRUE(Cp932ToUtf8(damaged, &undecodable) == damagedBack) << stride;
        EXPECT_EQ(undecodable, std::string(undecodable.size(), '\x82')) << stride;
        EXPECT_EQ(undecodable.size(), static_cast<std::size_t>(std::count(damaged.begin(), damaged.end(), ' ')));
    }
}

TEST(ShiftJis, LineEnds) {
    EXPECT_EQ(ToLfLines("a\r\nb\rc\nd"), "a\nb\nc\nd");
    EXPECT_EQ(ToLfLines("\r\n\r\n"), "\n\n");
    EXPECT_EQ(ToLfLines("\r"), "\n");
    EXPECT_EQ(ToLfLines("\n\r\r\nx\r"), "\n\n\nx\n");
    EXPECT_EQ(ToCrLfLines("a\nb\r\nc"), "a\r\nb\r\nc");
    EXPECT_EQ(ToCrLfLines("\n"), "\r\n");
    EXPECT_EQ(ToCrLfLines("\n\nx\r\n\n"), "\r\n\r\nx\r\n\r\n");
}

}  // namespace

namespace {

struct Encoding {
    const char* what;
    std::string bytes;
    bool utf8;
};

std::string Program(const char* utf8) { return ToCrLfLines(utf8); }

const Encoding kEncodings[] = {
    {"a program saved as UTF-8", Program("：はじめのだん\n\tぜんしん ３、３\n"), true},
    {"the same program in Shift-JIS", Utf8ToCp932(Program("：はじめのだん\n\tぜんしん ３、３\n")), false},
    {"Shift-JIS with everyday kanji", Utf8ToCp932("前に進む ぜんしん\n"), false},
    {"a UTF-8 byte order mark alone", "\xEF\xBB\xBF" "zenshin\n", true},
    {"an emoji", "a\xF0\x9F\x98\x80\n", true},
    {"plain ASCII", "zenshin 3,3\n", false},
    {"empty", "", false},
    // "ﾃｽ" in Shift-JIS is also the valid UTF-8 of "ý": the system's encoding wins.
    {"half-width katakana that is valid UTF-8 too", "\xC3\xBD\r\n", false},
    {"an overlong NUL", "a\xC0\x80", false},
    {"a surrogate", "\xED\xA0\x80", false},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
    {"a sequence cut off at the end", "あ\xE3\x81", false},
    {"UTF-8 of kana with a stray Shift-JIS byte", "あ\x82", false},
};

TEST(ShiftJis, LooksLikeUtf8) {
    for (const Encoding& e : kEncodings) EXPECT_EQ(LooksLikeUtf8(e.bytes), e.utf8) << e.what;
}

}  // namespace
