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

unsigned char Byte(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

// The length of the UTF-8 sequence starting at s[i]; 0 when none does.
size_t Utf8SequenceAt(std::string_view s, size_t i) {
    const unsigned char lead = Byte(s, i);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80;   // the range of the second byte, narrowed where the lead
    unsigned char high = 0xBF;  // byte would allow overlong forms, surrogates or > U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (s.size() - i < length || Byte(s, i + 1) < low || Byte(s, i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if ((Byte(s, i + k) & 0xC0) != 0x80) return 0;
    return length;
}

// UTF-8's three- and four-byte sequences begin with 0xE0..0xF4, which Shift-JIS reads as lead
// bytes of the second kanji level and beyond; a child's program of kana, symbols, full-width
// figures and everyday kanji has none.
bool PlausibleProgramShiftJis(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = Byte(s, i);
        if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;
        if (c < 0x81 || c > 0x9F || i + 1 == s.size()) return false;
        const unsigned char trail = Byte(s, ++i);
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
    }
    std::string undecodable;
    Cp932ToUtf8(s, &undecodable);
    return undecodable.empty();
}

}  // namespace

bool LooksLikeUtf8(std::string_view bytes) {
    bool beyondAscii = false;
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = Utf8SequenceAt(bytes, i);
        if (length == 0) return false;
        beyondAscii = beyondAscii || length > 1;
        i += length;
    }
    return beyondAscii && !PlausibleProgramShiftJis(bytes);
}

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
