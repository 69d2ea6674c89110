#include <gtest/gtest.h>

#include "editor/ProgramText.h"
#include "editor/Vocabulary.h"

using namespace zorvik;

TEST(Kannum, WritesFullWidthDigitsWithoutLeadingZeros) {
    const struct { long long number; const char16_t* text; } cases[] = {
        {0, u"０"}, {7, u"７"}, {10, u"１０"}, {255, u"２５５"}, {1000, u"１０００"}, {-3, u"０"},
    };
    for (const auto& c : cases) EXPECT_EQ(kannum(c.number), QString::fromUtf16(c.text)) << c.number;
}

TEST(FindPlaceholder, FirstOpeningUpToTheFirstClosingAfterIt) {
    const struct { const char16_t* text; bool found; int start; int length; } cases[] = {
        {u"[[1-7]]", true, 0, 7},                     // at the very start of the text
        {u"\tぜんしん [[1-7]]、[[2-5]]", true, 6, 7},  // the first of two
        {u"a]]b[[x]]", true, 4, 5},                   // a "]]" before the "[[" does not count
        {u"[[]]", true, 0, 4},
        {u"[[a\n]]", true, 0, 6},                     // whatever stands between, line breaks too
        {u"[[[1-7]]", true, 0, 8},
        {u"[[1-7]", false, 0, 0},                     // no "]]" after it: no placeholder
        {u"x]][[1-7", false, 0, 0},
        {u"[1-7]", false, 0, 0},
        {u"", false, 0, 0},
    };
    for (const auto& c : cases) {
        const Placeholder p = FindPlaceholder(QString::fromUtf16(c.text));
        EXPECT_EQ(p.found, c.found) << QString::fromUtf16(c.text).toStdString();
        if (!c.found) continue;
        EXPECT_EQ(p.start, c.start) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(p.length, c.length) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(PlaceholderMaximum, ReadsTheBoundAfterTheMark) {
    const struct { const char* placeholder; int current; int maximum; } cases[] = {
        {"[[1-7]]", 100, 7},      {"[[0-15]]", 100, 15},   {"[[1-255]]", 100, 255},
        {"[[1.255]]", 100, 255},  {"[[0.9]]", 100, 9},     {"[[2-5]]", 100, 5},
        {"[[1-2.5]]", 100, 5},    // both marks: the reading after "." stays
        {"[[1.2-5]]", 100, 255},  // ... even when it is not a number
        {"[[12]]", 100, 100},     {"[[12]]", 9, 9},  // neither mark: unchanged
        {"[[1-x]]", 100, 255},    {"[[1-]]", 100, 255},    {"[[1- 7]]", 100, 255},
        {"[[1-７]]", 100, 255},   // full-width digits are no decimal number
        {"[[1-99999999999]]", 100, 255},
        {"[[1--5]]", 100, 0},     // a bound below 0 keeps the maximum at 0
        {"[[1-+8]]", 100, 8},
        {"[[-3]]", 100, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceholderMaximum(QString::fromUtf8(c.placeholder), c.current), c.maximum) << c.placeholder;
}

TEST(NewStepLabels, CollectsEachLabelLineOnceByExactText) {
    const QString text = QStringLiteral(
        "：はじめのだん\n"
        "\tぜんしん       ３、３\n"
        "：１のだん\n"
        "\tまえだ：２のだん\n"  // after a condition: the line does not begin with "："
        "：１のだん\n"
        "：１のだん \n"        // a trailing blank makes another label
        " ：３のだん\n"
        "：");
    EXPECT_EQ(NewStepLabels(text, StepLabelEntries()),
              QStringList({QStringLiteral("：１のだん"), QStringLiteral("：１のだん "), QStringLiteral("：")}));
    EXPECT_TRUE(NewStepLabels(text, StepLabelEntries() + NewStepLabels(text, StepLabelEntries())).isEmpty());
}

TEST(Vocabulary, ListsHoldTheirEntriesExactly) {
    ASSERT_EQ(ActionEntries().size(), 17);
    ASSERT_EQ(ConditionEntries().size(), 19);
    EXPECT_EQ(ActionEntries().first(), QStringLiteral("ぜんしん       [[1-7]]、[[1-7]]"));
    EXPECT_EQ(ActionEntries().last(), QString());
    EXPECT_EQ(ActionEntries()[15], QStringLiteral("ふれ           [[2-5]]、[[0-15]]"));
    EXPECT_EQ(ConditionEntries()[16], QStringLiteral("にゅうりょくＸＸ1Xで"));
    EXPECT_EQ(ConditionEntries()[18], QStringLiteral("にゅうりょく1ＸＸＸで"));
    EXPECT_EQ(kActionInitialText, QStringLiteral("ぜんしん  [[1-7]]、[[1-7]]"));

    // The blanks between word and first placeholder line the placeholders up.
    const int blanks[17] = {7, 7, -1, 7, 5, 5, 5, 3, 3, -1, -1, 9, -1, 11, 11, 11, -1};
    for (int i = 0; i < 17; ++i) {
        const QString& entry = ActionEntries()[i];
        const qsizetype open = entry.indexOf(QLatin1String("[["));
        if (blanks[i] < 0) {
            EXPECT_LT(open, 0) << i;
            continue;
        }
        qsizetype n = 0;
        while (entry[open - 1 - n] == u' ') ++n;
        EXPECT_EQ(n, blanks[i]) << i;
    }
}
