#include "platform/ShiftJis.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace zorvik {
namespace {

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

using Converter = std::unique_ptr<void, IconvCloser>;

Converter Open(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return Converter(cd);
}

// Converts `in`, replacing what does not convert with `replacement` and going on after it.
// `skip` says how many input bytes the replacement stands for, given the rest of the input;
// `skipped` is told each such run of input bytes.
template <typename Skip, typename Skipped>
std::string Convert(const char* to, const char* from, std::string_view in,
                    std::string_view replacement, int* bad, Skip skip, Skipped skipped) {
    if (bad) *bad = 0;
    Converter cd = Open(to, from);
    if (!cd) return std::string(in);  // no converter at all: keep the bytes
    auto* h = static_cast<iconv_t>(cd.get());
    std::string out;
    out.reserve(in.size() * 3 / 2 + 16);

    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[4096];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(h, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // EILSEQ, or EINVAL for a sequence cut off at the end.
        out.append(replacement);
        if (bad) ++*bad;
        const size_t n = skip(std::string_view(src, srcLeft));
        skipped(std::string_view(src, n));
        src += n;
        srcLeft -= n;
        iconv(h, nullptr, nullptr, nullptr, nullptr);
    }
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    iconv(h, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, static_cast<size_t>(dst - buf));
    return out;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view bytes, std::string* undecodable) {
    if (undecodable) undecodable->clear();
    // One byte at a time, so a stray lead byte never swallows the byte after it.
    return Convert(
        "UTF-8", "CP932", bytes, "\xEF\xBF\xBD", nullptr, [](std::string_view) { return size_t{1}; },
        [undecodable](std::string_view byte) {
            if (undecodable) undecodable->append(byte);
        });
}

std::string Utf8ToCp932(std::string_view utf8, int* unencodable, std::vector<std::string>* which) {
    // A character that CP932 lacks is skipped whole, so that one "?" stands for it; a byte that
    // is not UTF-8 at all is one "?".
    return Convert("CP932", "UTF-8", utf8, "?", unencodable, [](std::string_view rest) {
        const auto lead = static_cast<unsigned char>(rest[0]);
        const size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        size_t i = 1;
        while (i < len && i < rest.size() && (static_cast<unsigned char>(rest[i]) & 0xC0) == 0x80) ++i;
        return i;
    }, [which](std::string_view character) {
        if (which) which->emplace_back(character);
    });
}

std::string ToLfLines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string ToCrLfLines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

}  // namespace zorvik
