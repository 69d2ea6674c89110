// What the program says when a file cannot be read or written: the path, and the reason in words
// a child reads (hiragana), never the system's English error text.
#pragma once

#include <QString>

namespace zorvik {

// The reason for an errno value; 0 gives an empty text (no reason known).
QString FileErrorReason(int error);

// "「path」を ひらけません。" or "「path」に かきこめません。", and the reason on a line of
// its own when one is known.
QString OpenFailedText(const QString& path, int error);
QString WriteFailedText(const QString& path, int error);
// The same with the reason already in words (FileErrorReason's, or one of the caller's own).
QString OpenFailedText(const QString& path, const QString& reason);
QString WriteFailedText(const QString& path, const QString& reason);

}  // namespace zorvik
