#include "platform/ShiftJis.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zorvik {
namespace {

// One direction's converter, opened once per thread: opening one (finding the modules, building
// the steps) costs more than converting a whole program, and the editor converts piece by piece.
struct CachedConverter {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    bool busy = false;
    ~CachedConverter() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
};

// The thread's converter while it is free (a conversion could be asked for inside another one),
// else one of its own; each starts in the initial state.
class Converter {
public:
    Converter(CachedConverter& cached, const char* to, const char* from) {
        if (!cached.busy) {
            if (cached.cd == reinterpret_cast<iconv_t>(-1)) cached.cd = iconv_open(to, from);
            if (cached.cd != reinterpret_cast<iconv_t>(-1)) {
                cached_ = &cached;
                cached.busy = true;
                cd_ = cached.cd;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
                return;
            }
        }
        cd_ = iconv_open(to, from);
    }
    ~Converter() {
        if (cached_) {
            cached_->busy = false;
        } else if (cd_ != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(cd_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    explicit operator bool() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    CachedConverter* cached_ = nullptr;
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// The input goes to iconv in windows that grow while it converts and start small again after a
// failure. glibc converts in two steps (to its own form, then on), and when the second step meets
// a character it cannot write, it redoes the first from the start of what it was given: a text
// with many characters CP932 lacks would cost the square of its length in one window.
constexpr size_t kFirstWindow = 16;  // beyond the longest character, so every window makes headway
constexpr size_t kLastWindow = 4096;

// Converts `in`, replacing what does not convert with `replacement` and going on after it.
// `skip` says how many input bytes the replacement stands for, given the rest of the input;
// `skipped` is told each such run of input bytes.
template <typename Skip, typename Skipped>
std::string Convert(CachedConverter& cached, const char* to, const char* from, std::string_view in,
                    std::string_view replacement, int* bad, Skip skip, Skipped skipped) {
    if (bad) *bad = 0;
    Converter cd(cached, to, from);
    if (!cd) return std::string(in);  // no converter at all: keep the bytes
    const iconv_t h = cd.get();
    std::string out;
    out.reserve(in.size() * 3 / 2);  // a short piece stays in the string itself

    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t window = kLastWindow;
    char buf[4096];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        const size_t fed = std::min(window, srcLeft);
        size_t fedLeft = fed;
        const size_t r = iconv(h, &src, &fedLeft, &dst, &dstLeft);
        const int error = errno;
        srcLeft -= fed - fedLeft;
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r != static_cast<size_t>(-1)) {
            window = std::min(window * 2, kLastWindow);
            continue;
        }
        if (error == E2BIG) continue;
        // A character cut by the window's end, not the input's: the next window holds it whole.
        if (error == EINVAL && fedLeft < srcLeft) continue;
        // EILSEQ, or EINVAL for a sequence cut off at the end.
        out.append(replacement);
        if (bad) ++*bad;
        const size_t n = skip(std::string_view(src, srcLeft));
        skipped(std::string_view(src, n));
        src += n;
        srcLeft -= n;
        window = kFirstWindow;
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
    thread_local CachedConverter cached;
    return Convert(
        cached, "UTF-8", "CP932", bytes, "\xEF\xBF\xBD", nullptr, [](std::string_view) { return size_t{1}; },
        [undecodable](std::string_view byte) {
            if (undecodable) undecodable->append(byte);
        });
}

std::string Utf8ToCp932(std::string_view utf8, int* unencodable, std::vector<std::string>* which) {
    // A character that CP932 lacks is skipped whole, so that one "?" stands for it; a byte that
    // is not UTF-8 at all is one "?".
    thread_local CachedConverter cached;
    return Convert(cached, "CP932", "UTF-8", utf8, "?", unencodable, [](std::string_view rest) {
        const auto lead = static_cast<unsigned char>(rest[0]);
        const size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        size_t i = 1;
        while (i < len && i < rest.size() && (static_cast<unsigned char>(rest[i]) & 0xC0) == 0x80) ++i;
        return i;
    }, [which](std::string_view character) {
        if (which) which->emplace_back(character);
    });
}

// Both copy the runs between line ends whole: a program is mostly such runs.
std::string ToLfLines(std::string_view text) {
    std::string out(text.size(), '\0');
    char* to = out.data();
    const char* from = text.data();
    const char* const end = from + text.size();
    while (from < end) {
        const auto* cr = static_cast<const char*>(std::memchr(from, '\r', static_cast<size_t>(end - from)));
        const char* const stop = cr ? cr : end;
        std::memcpy(to, from, static_cast<size_t>(stop - from));
        to += stop - from;
        if (!cr) break;
        *to++ = '\n';
        from = cr + 1;
        if (from < end && *from == '\n') ++from;
    }
    out.resize(static_cast<size_t>(to - out.data()));
    return out;
}

std::string ToCrLfLines(std::string_view text) {
    const char* from = text.data();
    const char* const end = from + text.size();
    std::size_t lone = 0;  // LFs without their CR
    for (const char* at = from; (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at))));
         ++at)
        if (at == text.data() || at[-1] != '\r') ++lone;
    std::string out(text.size() + lone, '\0');
    char* to = out.data();
    while (from < end) {
        const auto* lf = static_cast<const char*>(std::memchr(from, '\n', static_cast<size_t>(end - from)));
        const char* const stop = lf ? lf : end;
        std::memcpy(to, from, static_cast<size_t>(stop - from));
        to += stop - from;
        if (!lf) break;
        if (lf == text.data() || lf[-1] != '\r') *to++ = '\r';
        *to++ = '\n';
        from = lf + 1;
    }
    return out;
}

}  // namespace zorvik
