/*
 * Builds three fixed word lists, each on the first call of its function and kept until the program
 * ends. Later calls return a reference to the same const list, so a caller that adds entries does
 * so in its own copy. Ranges such as [[1-7]] are plain text here; nothing in these functions
 * parses them.
 */
#include "editor/Vocabulary.h"

namespace zorvik {

// Blanks line the placeholders up in a column; the counts are part of each entry.
const QStringList& ActionEntries() {
    // With a kana two columns wide, ぜんしん (8) plus 7 blanks and ひだりさがれ (12) plus 3 both put the
    // placeholder after column 15.
    static const QStringList entries = {
        QStringLiteral("ぜんしん       [[1-7]]、[[1-7]]"),
        QStringLiteral("こうしん       [[1-7]]、[[1-7]]"),
        QStringLiteral("とまれ"),
        QStringLiteral("みぎよれ       [[1-7]]"),
        QStringLiteral("みぎさがれ     [[1-7]]"),
        QStringLiteral("みぎまわれ     [[1-7]]、[[1-7]]"),
        QStringLiteral("ひだりよれ     [[1-7]]"),
        QStringLiteral("ひだりさがれ   [[1-7]]"),
        QStringLiteral("ひだりまわれ   [[1-7]]、[[1-7]]"),
        QStringLiteral("そのまま"),
        QStringLiteral("そうじ０"),
        QStringLiteral("かんど         [[1-7]]"),
        QStringLiteral("りもこん０"),
        QStringLiteral("つけ           [[2-5]]"),
        QStringLiteral("けせ           [[2-5]]"),
        QStringLiteral("ふれ           [[2-5]]、[[0-15]]"),
        QStringLiteral(""),
    };
    return entries;
}

const QStringList& ConditionEntries() {
    // The first entry is the same text as kConditionInitialText, so a change to one needs the
    // other.
    static const QStringList entries = {
        QStringLiteral("まえだ"),
        QStringLiteral("みぎだ"),
        QStringLiteral("ひだりだ"),
        QStringLiteral("！まえだ"),
        QStringLiteral("！みぎだ"),
        QStringLiteral("！ひだりだ"),
        QStringLiteral("じかん[[1.255]]で"),
        QStringLiteral("そうじかん[[1.255]]で"),
        QStringLiteral("！そうじかん[[1.255]]で"),
        QStringLiteral("りもこん[[0.9]]で"),
        QStringLiteral("！りもこん[[0.9]]で"),
        QStringLiteral("にゅうりょく０００１で"),
        QStringLiteral("にゅうりょく００１０で"),
        QStringLiteral("にゅうりょく０１００で"),
        QStringLiteral("にゅうりょく１０００で"),
        QStringLiteral("にゅうりょくＸＸＸ１で"),
        QStringLiteral("にゅうりょくＸＸ1Xで"),
        QStringLiteral("にゅうりょくＸ1XXで"),
        QStringLiteral("にゅうりょく1ＸＸＸで"),
    };
    return entries;
}

const QStringList& StepLabelEntries() {
    // kStepLabelInitialText is the first entry with its placeholder replaced by a full-width １.
    static const QStringList entries = {
        QStringLiteral("：[[1-255]]のだん"),
        QStringLiteral("：はじめのだん"),
        QStringLiteral("：おわりのだん"),
    };
    return entries;
}

}  // namespace zorvik

