#include "editor/CharacterCodes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include <QByteArray>

#include "platform/ShiftJis.h"

namespace zorvik {
namespace {

// One thread's tables, filled as characters are met. Where an answer is not a plain character
// (more than one, or none), the text goes the converter's way after all.
class CharacterCodes {
public:
    CharacterCodes() : units_(std::make_unique<UnitTable>()), unknownRow_(std::make_unique<Row>()) {
        for (char16_t u = 0; u < 0x80; ++u) (*units_)[u] = {kBytes, 1, {static_cast<char>(u), 0}};
        (*units_)[u'\n'].state = kLineEnd;
        // Surrogates make a character in pairs; alone the converter says what they become.
        for (char32_t u = 0xD800; u < 0xE000; ++u) (*units_)[u].state = kOther;
        rows_.fill(unknownRow_.get());
    }

    // Appends `text` in CP932 (as Utf8ToCp932 of its UTF-8) with CR LF line ends (as ToCrLfLines
    // makes them), and the names of the characters written as "?", in order. A character of one
    // or two bytes takes one look in the table; all else goes the long way.
    void Encode(QStringView text, std::string& bytes, std::vector<QString>& names) {
        const QChar* const chars = text.constData();
        const qsizetype n = text.size();
        std::size_t at = bytes.size();
        bytes.resize(at + 2 * static_cast<std::size_t>(n));  // no character takes more
        for (qsizetype i = 0; i < n; ++i) {
            const UnitCode& code = (*units_)[chars[i].unicode()];
            if (code.state == kBytes) {
                char* const out = bytes.data() + at;
                out[0] = code.bytes[0];
                out[1] = code.bytes[1];
                at += code.length;
                continue;
            }
            i = EncodeOther(text, i, bytes, at, names);
        }
        bytes.resize(at);
    }

    // `bytes` as Cp932ToUtf8 decodes them, with "\n" breaks as ToLfLines makes them; `kept` (when
    // given) gets the characters the encoder would not write back as they were. False, with
    // nothing decoded, where the tables do not tell. A plain character takes one look in the
    // table; all else goes the long way.
    bool Decode(std::string_view bytes, QString& text, std::vector<KeptBytes>* kept) {
        text.resize(static_cast<qsizetype>(bytes.size()));
        QChar* const begin = text.data();
        QChar* to = begin;
        const std::size_t n = bytes.size();
        std::size_t i = 0;
        // The last byte has none after it: its step is looked up apart.
        while (i + 1 < n) {
            const Step& step = (*rows_[static_cast<unsigned char>(bytes[i])])[static_cast<unsigned char>(bytes[i + 1])];
            if (step.flags == 0) {
                *to++ = QChar(step.unit);
                i += step.length;
                continue;
            }
            if (!DecodeOther(bytes, i, begin, to, kept)) return false;
        }
        if (i < n && !DecodeOther(bytes, i, begin, to, kept)) return false;
        text.resize(to - begin);
        return true;
    }

    // Bytes of one character as Cp932ToUtf8 decodes them.
    KeptCharacter DecodeCharacter(std::string_view bytes) {
        if (bytes.empty() || bytes.size() > 2) return Decoded(bytes);
        std::uint32_t key = static_cast<unsigned char>(bytes[0]);
        if (bytes.size() == 2) key = 0x100 + (key << 8 | static_cast<unsigned char>(bytes[1]));
        if (!decoded_) decoded_ = std::make_unique<DecodedTable>();
        Cached<KeptCharacter>& entry = (*decoded_)[key];
        if (!entry.known) entry = {true, Decoded(bytes)};
        return entry.value;
    }

private:
    // kBytes: one or two bytes; kLineEnd: "\n"; kUnencodable: "?" and the unit named; kOther:
    // through the converter each time.
    enum State : std::uint8_t { kUnknown, kBytes, kLineEnd, kUnencodable, kOther };
    struct UnitCode {
        State state = kUnknown;
        std::uint8_t length = 0;
        char bytes[2] = {};
    };
    // A byte decoded alone (U+FFFD where it does not decode), or after a lead byte: decoded whole
    // with it, or on its own after it; kOtherCode for anything else. `keeps` where the encoder
    // writes other bytes for the character.
    enum Kind : std::uint8_t { kUnit, kPair, kFirstAlone, kOtherCode };
    struct ByteCode {
        Kind kind = kOtherCode;
        bool keeps = false;
        char16_t unit = 0;
    };
    struct Lead {
        bool known = false;
        ByteCode alone;
        std::unique_ptr<std::array<ByteCode, 256>> pairs;  // none when it never takes the next byte
    };
    // A character of the text and how many bytes it takes; its flags say what more there is
    // to it (none for most).
    enum StepFlag : std::uint8_t { kKeepsStep = 1, kCrStep = 2, kLfStep = 4, kOtherStep = 8, kUnknownStep = 16 };
    struct Step {
        char16_t unit = 0;
        std::uint8_t length = 1;
        std::uint8_t flags = kUnknownStep;
    };
    using Row = std::array<Step, 257>;  // by the byte after the first, [256] at the end of the text
    template <typename T>
    struct Cached {
        bool known = false;
        T value;
    };
    using UnitTable = std::array<UnitCode, 0x10000>;
    using DecodedTable = std::array<Cached<KeptCharacter>, 0x100 + 0x10000>;

    static std::size_t After(std::string_view bytes, std::size_t i) {
        return i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 256;
    }

    // The unit at `i` that is not one or two bytes of the table's; returns the last unit used.
    qsizetype EncodeOther(QStringView text, qsizetype i, std::string& bytes, std::size_t& at,
                          std::vector<QString>& names) {
        const QChar c = text[i];
        const UnitCode& code = Unit(c.unicode());
        char* const out = bytes.data() + at;
        switch (code.state) {
            case kBytes:
                out[0] = code.bytes[0];
                out[1] = code.bytes[1];
                at += code.length;
                return i;
            case kLineEnd:
                // A CR LF already there is not doubled.
                if (at == 0 || out[-1] != '\r') *out = '\r', ++at;
                bytes[at++] = '\n';
                return i;
            case kUnencodable:
                *out = '?';
                ++at;
                names.emplace_back(c);
                return i;
            default: {
                // Beyond CP932's plane (a pair of surrogates), or what the converter does to a
                // lone surrogate.
                const qsizetype n = text.size();
                const qsizetype length = c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate() ? 2 : 1;
                bytes.resize(at);
                Convert(text.mid(i, length), bytes, names);
                at = bytes.size();
                bytes.resize(at + 2 * static_cast<std::size_t>(n - i));
                return i + length - 1;
            }
        }
    }

    // The character at `i` that is not plain (a line end, one that keeps its bytes, or one the
    // tables do not know yet), or the text's last.
    bool DecodeOther(std::string_view bytes, std::size_t& i, QChar* begin, QChar*& to, std::vector<KeptBytes>* kept) {
        const Step step = RowOf(static_cast<unsigned char>(bytes[i]))[After(bytes, i)];
        if (step.flags & kOtherStep) return false;
        if (kept && (step.flags & kKeepsStep)) kept->push_back({to - begin, std::string(bytes.substr(i, step.length))});
        i += step.length;
        if (!(step.flags & kCrStep)) {
            *to++ = QChar(step.unit);
            return true;
        }
        // A CR LF is one break of the text.
        *to++ = QChar(u'\n');
        if (i < bytes.size()) {
            const Step after = RowOf(static_cast<unsigned char>(bytes[i]))[After(bytes, i)];
            if (!(after.flags & kOtherStep) && (after.flags & kLfStep)) i += after.length;
        }
        return true;
    }

    // The byte's row of the table, made from what the converter says of it.
    const Row& RowOf(unsigned char b) {
        if (rows_[b] != unknownRow_.get()) return *rows_[b];
        const Lead& lead = LeadOf(b);
        const auto step = [](const ByteCode& code, std::uint8_t length) {
            Step s{code.unit, length, 0};
            if (code.kind == kOtherCode) s.flags |= kOtherStep;
            if (code.keeps) s.flags |= kKeepsStep;
            if (code.unit == u'\r') s.flags |= kCrStep;
            if (code.unit == u'\n') s.flags |= kLfStep;
            return s;
        };
        auto row = std::make_unique<Row>();
        for (int t = 0; t < 256; ++t) {
            const ByteCode* pair = lead.pairs ? &(*lead.pairs)[t] : nullptr;
            if (pair && pair->kind == kPair) (*row)[t] = step(*pair, 2);
            else if (!pair || pair->kind == kFirstAlone) (*row)[t] = step(lead.alone, 1);
            else (*row)[t] = Step{0, 1, kOtherStep};
        }
        (*row)[256] = step(lead.alone, 1);
        // The bytes of a CR LF as one step to the one break they make, where the LF byte is a
        // plain "\n" whatever follows it.
        if (b == '\r' && (*row)['\n'].flags == kCrStep) {
            const Lead& lf = LeadOf('\n');
            if ((*row)['\n'].length == 1 && !lf.pairs && lf.alone.kind == kUnit && !lf.alone.keeps &&
                lead.alone.kind == kUnit && !lead.alone.keeps && lead.alone.unit == u'\r')
                (*row)['\n'] = Step{u'\n', 2, 0};
        }
        rows_[b] = row.get();
        filledRows_[b] = std::move(row);
        return *rows_[b];
    }

    // As the converter writes the text, piece by piece.
    static void Convert(QStringView text, std::string& bytes, std::vector<QString>& names) {
        const QByteArray utf8 = text.toUtf8();
        std::vector<std::string> which;
        bytes += ToCrLfLines(Utf8ToCp932(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                                         nullptr, &which));
        for (const std::string& c : which) names.push_back(QString::fromStdString(c));
    }

    // The UTF-16 unit (no part of a pair) as the converter writes it.
    const UnitCode& Unit(char16_t u) {
        UnitCode& code = (*units_)[u];
        if (code.state != kUnknown) return code;
        const QChar unit(u);
        std::string bytes;
        std::vector<QString> names;
        Convert(QStringView(&unit, 1), bytes, names);
        if (names.empty() && !bytes.empty() && bytes.size() <= 2 && bytes.find('\n') == std::string::npos) {
            code.state = kBytes;
            code.length = static_cast<std::uint8_t>(bytes.size());
            std::copy(bytes.begin(), bytes.end(), code.bytes);
        } else if (bytes == "?" && names.size() == 1 && names[0] == QString(unit)) {
            code.state = kUnencodable;
        } else {
            code.state = kOther;
        }
        return code;
    }

    // A character decoded from `bytes`, as a code of the tables.
    ByteCode Character(const std::string& utf8, std::string_view bytes, Kind kind) {
        const QString c = QString::fromStdString(utf8);
        if (c.size() != 1 || c[0].isSurrogate()) return {};
        const UnitCode& code = Unit(c[0].unicode());
        if (code.state != kBytes && code.state != kUnencodable && code.state != kLineEnd) return {};
        const std::string_view again = code.state == kBytes ? std::string_view(code.bytes, code.length)
                                       : code.state == kLineEnd ? std::string_view("\n") : std::string_view("?");
        return {kind, c[0] == QChar::ReplacementCharacter || again != bytes, c[0].unicode()};
    }

    // The byte and what it makes with each byte after it, from the converter, once.
    const Lead& LeadOf(unsigned char b) {
        if (!leads_) {
            leads_ = std::make_unique<std::array<Lead, 256>>();
            for (int t = 0; t < 256; ++t) aloneUtf8_[t] = Cp932ToUtf8(std::string(1, static_cast<char>(t)));
        }
        Lead& lead = (*leads_)[b];
        if (lead.known) return lead;
        lead.known = true;
        const char lead8 = static_cast<char>(b);
        lead.alone = Character(aloneUtf8_[b], std::string_view(&lead8, 1), kUnit);
        auto pairs = std::make_unique<std::array<ByteCode, 256>>();
        bool takesNext = false;
        for (int t = 0; t < 256; ++t) {
            const std::string pair{lead8, static_cast<char>(t)};
            const std::string utf8 = Cp932ToUtf8(pair);
            ByteCode& code = (*pairs)[t];
            if (utf8 == aloneUtf8_[b] + aloneUtf8_[t]) {
                code.kind = kFirstAlone;
                continue;
            }
            takesNext = true;
            code = Character(utf8, pair, kPair);
            if (code.unit == QChar::ReplacementCharacter) code = {};
        }
        if (takesNext) lead.pairs = std::move(pairs);
        return lead;
    }

    static KeptCharacter Decoded(std::string_view bytes) {
        const QString c = QString::fromStdString(Cp932ToUtf8(bytes));
        KeptCharacter kept;
        kept.single = c.size() == 1;
        kept.startsWithReplacement = c.startsWith(QChar::ReplacementCharacter);
        kept.unit = c.isEmpty() ? 0 : c[0].unicode();
        return kept;
    }

    std::unique_ptr<UnitTable> units_;
    std::unique_ptr<DecodedTable> decoded_;
    std::unique_ptr<std::array<Lead, 256>> leads_;
    std::unique_ptr<Row> unknownRow_;  // every step unknown: the row is made at its first use
    std::array<const Row*, 256> rows_;
    std::array<std::unique_ptr<Row>, 256> filledRows_;
    std::array<std::string, 256> aloneUtf8_;
};

CharacterCodes& Codes() {
    thread_local CharacterCodes codes;
    return codes;
}

}  // namespace

void EncodeCharacters(QStringView text, std::string& bytes, std::vector<QString>& names) {
    Codes().Encode(text, bytes, names);
}

bool DecodeCharacters(std::string_view bytes, QString& text, std::vector<KeptBytes>* kept) {
    return Codes().Decode(bytes, text, kept);
}

KeptCharacter DecodeCharacter(std::string_view bytes) { return Codes().DecodeCharacter(bytes); }

}  // namespace zorvik

