// The converter's answers for single characters, remembered per thread: a program is made of a
// few hundred different characters met again and again, and asking the converter costs more than
// the character. Each answer is the converter's own (Shift-JIS keeps no state between
// characters, so a character converts alone as within a text).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QStringView>

#include "editor/ProgramBytes.h"

namespace zorvik {

// Appends `text` in CP932 (as Utf8ToCp932 of its UTF-8) with CR LF line ends (as ToCrLfLines
// makes them), and the names of the characters written as "?", in order.
void EncodeCharacters(QStringView text, std::string& bytes, std::vector<QString>& names);

// `bytes` as Cp932ToUtf8 decodes them, with "\n" breaks as ToLfLines makes them; `kept` (when
// given) gets the characters that the encoder would not write back as they were, as
// DecodeProgram names them. False, with nothing decoded, where the converter does what one or two
// bytes alone do not tell.
bool DecodeCharacters(std::string_view bytes, QString& text, std::vector<KeptBytes>* kept);

// What a character's kept bytes decode to on their own.
struct KeptCharacter {
    bool single = false;                 // one UTF-16 unit, `unit`
    bool startsWithReplacement = false;  // the first byte did not decode
    char16_t unit = 0;
};

// Bytes of one character as Cp932ToUtf8 decodes them.
KeptCharacter DecodeCharacter(std::string_view bytes);

}  // namespace zorvik
