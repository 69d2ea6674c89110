// Text files of the system are Shift-JIS (code page 932) with CR LF line ends. In memory they are
// UTF-8 (and QString above this layer) with "\n" line breaks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// CP932 bytes to UTF-8. Never fails: a byte sequence that does not decode becomes U+FFFD and
// decoding goes on with the next byte, so the rest of the file is never lost. A NUL byte is kept.
// CP932 itself has no U+FFFD, so each one in the result stands for one byte that did not decode;
// when `undecodable` is given it gets those bytes, in their order, to write back unchanged.
std::string Cp932ToUtf8(std::string_view bytes, std::string* undecodable = nullptr);

// UTF-8 to CP932 bytes. A character that CP932 cannot hold becomes "?" (counted in
// *unencodable when given, and its UTF-8 appended to *which); invalid UTF-8 bytes likewise.
std::string Utf8ToCp932(std::string_view utf8, int* unencodable = nullptr,
                        std::vector<std::string>* which = nullptr);

// True for bytes that were written as UTF-8, not as the system's Shift-JIS: valid UTF-8 (no
// overlong form, no surrogate, nothing beyond U+10FFFF) with at least one character beyond ASCII,
// that does not also read as Shift-JIS of a child's program (ASCII, half-width katakana, and
// two-byte characters up to the first kanji level, all decoding). Where both readings fit (a few
// half-width katakana in a row can be valid UTF-8 too), the system's own encoding wins.
bool LooksLikeUtf8(std::string_view bytes);

// CR LF, and a CR or LF alone, become "\n".
std::string ToLfLines(std::string_view text);
// Every "\n" becomes CR LF (a CR LF already present is not doubled).
std::string ToCrLfLines(std::string_view text);

}  // namespace zorvik
