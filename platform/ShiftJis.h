// Text files of the system are Shift-JIS (code page 932) with CR LF line ends. In memory they are
// UTF-8 (and QString above this layer) with "\n" line breaks.
#pragma once

#include <string>
#include <string_view>

namespace zorvik {

// CP932 bytes to UTF-8. Never fails: a byte sequence that does not decode becomes U+FFFD and
// decoding goes on with the next byte, so the rest of the file is never lost. A NUL byte is kept.
std::string Cp932ToUtf8(std::string_view bytes);

// UTF-8 to CP932 bytes. A character that CP932 cannot hold becomes "?" (counted in
// *unencodable when given); invalid UTF-8 bytes likewise.
std::string Utf8ToCp932(std::string_view utf8, int* unencodable = nullptr);

// CR LF, and a CR or LF alone, become "\n".
std::string ToLfLines(std::string_view text);
// Every "\n" becomes CR LF (a CR LF already present is not doubled).
std::string ToCrLfLines(std::string_view text);

}  // namespace zorvik
