#include "platform/ShiftJis.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(ShiftJis, LineEnds) {
    EXPECT_EQ(ToLfLines("a\r\nb\rc\nd"), "a\nb\nc\nd");
    EXPECT_EQ(ToLfLines("\r\n\r\n"), "\n\n");
    EXPECT_EQ(ToCrLfLines("a\nb\r\nc"), "a\r\nb\r\nc");
    EXPECT_EQ(ToCrLfLines("\n"), "\r\n");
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
