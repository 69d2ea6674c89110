/*
 * Plain string scans over the program text, with no state kept between calls. The editor's scan
 * runs NewStepLabels and FindPlaceholder over the whole text, then passes the placeholder found,
 * brackets included, to PlaceholderMaximum, which reads its bounds through ReadDecimal. Input that
 * cannot be read gives a fallback or an empty result, not an error.
 */
#include "editor/ProgramText.h"

#include <QSet>
#include <QStringView>
#include <limits>

namespace zorvik {

namespace {
const QChar kFullWidthZero(0xFF10);
const QChar kFullWidthColon(0xFF1A);
constexpr int kUnreadableBound = 255;
}  // namespace

QString kannum(long long number) {
    if (number <= 0) return QString(kFullWidthZero);
    QString digits;
    while (number > 0) {
        // Digits come off the low end, so each goes in front: 255 adds ５, ５, then ２.
        digits.prepend(QChar(kFullWidthZero.unicode() + static_cast<char16_t>(number % 10)));
        number /= 10;
    }
    return digits;
}

Placeholder FindPlaceholder(const QString& text) {
    Placeholder result;
    const qsizetype open = text.indexOf(QLatin1String("[["));
    if (open < 0) return result;
    const qsizetype close = text.indexOf(QLatin1String("]]"), open + 2);
    if (close < 0) return result;
    result.found = true;
    result.start = static_cast<int>(open);
    result.length = static_cast<int>(close + 2 - open);
    return result;
}

long long ReadDecimal(QStringView text, long long fallback) {
    QStringView s = text;
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    if (s.isEmpty()) return fallback;
    long long value = 0;
    for (QChar c : s) {
        if (c < u'0' || c > u'9') return fallback;
        value = value * 10 + (c.unicode() - u'0');
        // Checked after each digit, so value cannot overflow long long however long the text is;
        // 2147483647 passes, 2147483648 gives the fallback.
        if (value > std::numeric_limits<int>::max()) return fallback;
    }
    return negative ? -value : value;
}

int PlaceholderMaximum(const QString& placeholder, int currentMaximum) {
    // The bound runs from the mark to the closing "]]".
    const qsizetype end = placeholder.endsWith(QLatin1String("]]")) ? placeholder.size() - 2
                                                                   : placeholder.size();
    long long maximum = currentMaximum;
    for (QChar mark : {QChar(u'-'), QChar(u'.')}) {
        const qsizetype at = placeholder.indexOf(mark);
        if (at < 0 || at >= end) continue;
        // For "[[1-20]]" the mark is at 3 and end is 6, so "20" is read. In "[[1-5.9]]" the "-"
        // gives "5.9", hence 255, and the "." then replaces that with 9.
        maximum = ReadDecimal(placeholder.mid(at + 1, end - at - 1), kUnreadableBound);
    }
    return maximum < 0 ? 0 : static_cast<int>(maximum);
}

QStringList NewStepLabels(const QString& text, const QStringList& known) {
    // Only a colon at a line's start begins a label: the text is searched for colons, not read
    // line by line, and the known labels are looked at once there is one.
    QSet<QString> seen;
    bool seeded = false;
    QStringList added;
    for (qsizetype at = text.indexOf(kFullWidthColon); at >= 0; at = text.indexOf(kFullWidthColon, at)) {
        qsizetype end = text.indexOf(u'\n', at);
        if (end < 0) end = text.size();
        const bool atLineStart = at == 0 || text[at - 1] == u'\n';
        const qsizetype from = at;
        // Moved on before the checks, so that each continue still makes progress; further colons
        // in the same line are passed over with it.
        at = end;
        if (!atLineStart) continue;
        if (!seeded) {
            seen = QSet<QString>(known.begin(), known.end());
            seeded = true;
        }
        const QString label = text.mid(from, end - from);
        if (seen.contains(label)) continue;
        seen.insert(label);
        added.append(label);
    }
    return added;
}

}  // namespace zorvik
