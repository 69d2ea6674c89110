// The program text as the editor reads it: numbers in full-width digits and the "[[lower-upper]]"
// placeholders that the number pad fills. Offsets are UTF-16 units of the plain text with "\n"
// line breaks, the same unit QTextDocument positions use, so a found offset is a selection start.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace zorvik {

// A non-negative number in full-width digits, most significant first: 0 -> "０", 255 -> "２５５".
// A negative number is written as 0.
QString kannum(long long number);

// The first placeholder of a text: from its first "[[" up to and including the first "]]" after
// it. found is false when there is no "[[", or no "]]" after the first one.
struct Placeholder {
    bool found = false;
    int start = 0;
    int length = 0;
};
Placeholder FindPlaceholder(const QString& text);

// The number pad's maximum for a placeholder: the bound after its first "-", then the bound after
// its first "." (that reading stays when both occur); a bound that is not a decimal integer reads
// as 255; with neither mark the maximum stays `currentMaximum`. Never below 0.
int PlaceholderMaximum(const QString& placeholder, int currentMaximum);

// A decimal integer with an optional sign, nothing else; `fallback` otherwise (also on overflow).
long long ReadDecimal(QStringView text, long long fallback);

// Lines of the text that begin with "：" and are not in `known` yet, in the order they stand,
// each once.
QStringList NewStepLabels(const QString& text, const QStringList& known);

}  // namespace zorvik
