// Decoding a Shift-JIS (CP932) text file, on arbitrary bytes.
//
// Beyond memory safety: the text is valid UTF-8; no byte below 0x40 (line ends, NUL, ASCII
// punctuation and digits, never a trail byte) is lost or made up; every character decoded can be
// encoded again, and encoding then decoding gives the same text back; reading a file gives the
// same text as decoding its bytes and then joining line ends; a file written and read again
// holds the same text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

#include "platform/ShiftJis.h"
#include "platform/TextFile.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

const std::string_view kReplacement = "\xEF\xBF\xBD";

bool ValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = cp << 6 | (t & 0x3F);
        }
        static const std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

int Count(std::string_view s, std::string_view what) {
    int n = 0;
    for (std::size_t at = s.find(what); at != std::string_view::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

std::string ReplaceAll(std::string_view s, std::string_view what, std::string_view with) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = s.find(what); at != std::string_view::npos; at = s.find(what, from)) {
        out.append(s.substr(from, at - from)).append(with);
        from = at + what.size();
    }
    return out.append(s.substr(from));
}

// A plain array: a static string would be torn down before the exit handler that removes the
// file runs (the handler is registered while the string is being made), and the file stayed.
char gScratchPath[4096];

const char* ScratchPath() {
    if (gScratchPath[0]) return gScratchPath;
    std::snprintf(gScratchPath, sizeof gScratchPath, "%s/zorvik-fuzz-sjis-XXXXXX", FuzzScratchBase());
    const int fd = mkstemp(gScratchPath);
    FUZZ_CHECK(fd >= 0, "no scratch file");
    close(fd);
    std::atexit([] { std::remove(gScratchPath); });
    return gScratchPath;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string text = zorvik::Cp932ToUtf8(bytes);
    FUZZ_CHECK(ValidUtf8(text), "decoded text is not UTF-8");
    int low[0x40] = {};
    for (char c : bytes)
        if (static_cast<unsigned char>(c) < 0x40) ++low[static_cast<unsigned char>(c)];
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x40) --low[static_cast<unsigned char>(c)];
    for (int c = 0; c < 0x40; ++c) FUZZ_CHECK(low[c] == 0, "byte %02x: %+d", c, low[c]);

    int unencodable = -1;
    const std::string again = zorvik::Utf8ToCp932(text, &unencodable);
    FUZZ_CHECK(unencodable == Count(text, kReplacement), "%d unencodable, %d replaced", unencodable,
               Count(text, kReplacement));
    FUZZ_CHECK(zorvik::Cp932ToUtf8(again) == ReplaceAll(text, kReplacement, "?"),
               "decode(encode(text)) differs");

    // Whatever the encoder is given, it writes bytes that decode cleanly.
    FUZZ_CHECK(Count(zorvik::Cp932ToUtf8(zorvik::Utf8ToCp932(bytes)), kReplacement) ==
                   0,
               "encoder wrote undecodable bytes");

    const std::string lf = zorvik::ToLfLines(text);
    FUZZ_CHECK(lf.find('\r') == std::string::npos, "CR left");
    const std::string crlf = zorvik::ToCrLfLines(lf);
    FUZZ_CHECK(zorvik::ToLfLines(crlf) == lf, "CR LF round trip");
    FUZZ_CHECK(Count(crlf, "\n") == Count(crlf, "\r\n") && Count(crlf, "\r") == Count(crlf, "\n"),
               "lone line end after ToCrLfLines");

    const std::string path = ScratchPath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr, "cannot write the scratch file");
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::string read;
    FUZZ_CHECK(zorvik::ReadCp932TextFile(path, read), "cannot read the scratch file");
    FUZZ_CHECK(read == lf, "file read differs from decoding then joining line ends");

    FUZZ_CHECK(zorvik::WriteCp932TextFile(path, lf), "cannot write the scratch file");
    FUZZ_CHECK(zorvik::ReadCp932TextFile(path, read), "cannot read the scratch file");
    FUZZ_CHECK(read == ReplaceAll(lf, kReplacement, "?"), "file round trip differs");
    return 0;
}
