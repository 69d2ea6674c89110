// File names as the design's file functions saw them, with "/" the only folder delimiter here,
// and the few text conversions the forms share with them.
#pragma once

#include <QString>

namespace zorvik {

QString ExtractFileExt(const QString& path);   // from the last "." of the name, "" when none
QString ExtractFileName(const QString& path);  // after the last "/"
QString ExtractFileDir(const QString& path);   // before the last "/"
QString ExtractFilePath(const QString& path);  // up to and with the last "/"
QString ChangeFileExt(const QString& path, const QString& ext);
// The name without its folder and extension.
QString NameWithoutExt(const QString& path);

// The dialog filter "name|patterns|name|patterns..." (patterns separated by ";") in Qt's form;
// each pattern also in upper case, since names written on the design's case-insensitive file
// system arrive in either case.
QString QtFilter(const QString& vclFilter);

// The toolkit's integer conversion: blanks before the number, an optional sign, decimal digits.
// False, with *value untouched, for anything else.
bool ToInteger(const QString& text, int* value);

}  // namespace zorvik
