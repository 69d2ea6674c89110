#include "editor/ProgramBytes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/ShiftJis.h"

namespace zorvik {
namespace {

// Where a character keeps the bytes it came from.
constexpr int kKeptBytes = QTextFormat::UserProperty + 1;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// The bytes of the CP932 character that decoded at `at`: a lead byte never decodes alone, and
// one that decoded took its trail byte with it.
std::size_t CharacterLength(std::string_view cp932, std::size_t at) {
    return IsLeadByte(static_cast<unsigned char>(cp932[at])) && at + 1 < cp932.size() ? 2 : 1;
}

// What a character's kept bytes decode to on their own.
struct KeptCharacter {
    bool single = false;                 // one UTF-16 unit, `unit`
    bool startsWithReplacement = false;  // the first byte did not decode
    char16_t unit = 0;
};

// The converter's answers for single characters, remembered per thread: a program is made of a
// few hundred different characters met again and again, and asking the converter costs more
// than the character. A character is converted alone exactly as within a text (Shift-JIS keeps
// no state between characters), so the answers are the converter's own; where one of them is
// not a plain character (more than one, or none), the whole text goes through the converter.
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
        for (std::size_t i = 0; i < n;) {
            const Step& step = (*rows_[static_cast<unsigned char>(bytes[i])])[After(bytes, i)];
            if (step.flags == 0) {
                *to++ = QChar(step.unit);
                i += step.length;
                continue;
            }
            if (!DecodeOther(bytes, i, begin, to, kept)) return false;
        }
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

    // The character at `i` that is not plain: a line end, one that keeps its bytes, or one the
    // tables do not know yet.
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

std::size_t Utf8Length(unsigned char lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// The converter's own way, for what the tables do not tell.
QString DecodeThroughConverter(std::string_view bytes, std::vector<KeptBytes>* kept) {
    const std::string utf8 = Cp932ToUtf8(bytes);
    if (kept) {
        // The file, the decoded text and the text encoded again, one character at a time: where
        // the encoder writes other bytes than the file held, the character keeps the file's.
        // Nothing does when every byte decoded and the encoder gives the file back whole.
        const std::string again = Utf8ToCp932(utf8);
        const bool whole = again == bytes && utf8.find(kReplacement) == std::string::npos;
        std::size_t in = 0, out = 0, u = 0;
        qsizetype position = 0;
        while (!whole && u < utf8.size() && in < bytes.size() && out < again.size()) {
            const std::size_t uLength = Utf8Length(static_cast<unsigned char>(utf8[u]));
            const bool undecodable = utf8.compare(u, kReplacement.size(), kReplacement) == 0;
            const std::size_t inLength = undecodable ? 1 : CharacterLength(bytes, in);
            const std::size_t outLength = CharacterLength(again, out);
            // Both lengths stay within their strings: a character of two bytes has its second.
            const bool same = inLength == outLength && bytes[in] == again[out] &&
                              (inLength == 1 || bytes[in + 1] == again[out + 1]);
            if (undecodable || !same) kept->push_back({position, std::string(bytes.substr(in, inLength))});
            // A CR LF is one break of the text.
            if (!(bytes[in] == '\r' && in + 1 < bytes.size() && bytes[in + 1] == '\n'))
                position += uLength == 4 ? 2 : 1;
            in += inLength;
            out += outLength;
            u += uLength;
        }
    }
    return QString::fromStdString(ToLfLines(utf8));
}

}  // namespace

QString DecodeProgram(std::string_view bytes, std::vector<KeptBytes>* kept) {
    if (kept) kept->clear();
    QString text;
    if (Codes().Decode(bytes, text, kept)) return text;
    if (kept) kept->clear();
    return DecodeThroughConverter(bytes, kept);
}

void MarkKeptBytes(QTextDocument& document, const std::vector<KeptBytes>& kept) {
    if (kept.empty()) return;
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextCursor cursor(&document);
    // One edit block: the layout follows once at its end, not after every character.
    cursor.beginEditBlock();
    const int end = document.characterCount() - 1;
    for (std::size_t i = 0; i < kept.size();) {
        const KeptBytes& k = kept[i];
        if (k.position >= end) break;
        // Neighbours that keep the same bytes (a run of one stray byte) take the format at once.
        std::size_t n = 1;
        while (i + n < kept.size() && kept[i + n].position == k.position + static_cast<qsizetype>(n) &&
               kept[i + n].position < end && kept[i + n].bytes == k.bytes)
            ++n;
        cursor.setPosition(static_cast<int>(k.position));
        cursor.setPosition(static_cast<int>(k.position + static_cast<qsizetype>(n)), QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setProperty(kKeptBytes, QByteArray::fromStdString(k.bytes));
        cursor.mergeCharFormat(format);
        i += n;
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
}

EncodedProgram EncodeProgram(const QTextDocument& document) {
    std::string bytes;
    std::vector<QString> names;  // of the characters written as "?", in the order met
    // A kept byte alone, and how many names came before it.
    struct KeptByte {
        std::size_t at;
        std::size_t namesBefore;
    };
    std::vector<KeptByte> keptBytesAlone;
    CharacterCodes& codes = Codes();
    QString pending;
    const auto flush = [&] {
        codes.Encode(pending, bytes, names);
        pending.resize(0);  // keeps its room for the next run
    };
    // The document's text once, as it holds it and as the plain text reads it; its fragments are
    // pieces of it.
    const QString raw = document.toRawText();
    QString plain = raw;
    plain.replace(QChar::Nbsp, u' ');
    plain.replace(QChar::LineSeparator, u'\n');
    bytes.reserve(static_cast<std::size_t>(raw.size()) * 2 + 16);
    pending.reserve(raw.size());
    // What each of the document's formats keeps, looked up once for all its fragments.
    struct FormatKept {
        bool known = false;
        QByteArray bytes;
        KeptCharacter character;
    };
    const QList<QTextFormat> formats = document.allFormats();
    std::vector<FormatKept> kepts(static_cast<std::size_t>(formats.size()));
    bool first = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!first) pending += u'\n';
        first = false;
        qsizetype start = block.position();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const qsizetype length = fragment.length();
            const int index = fragment.charFormatIndex();
            const bool listed = index >= 0 && index < formats.size();
            FormatKept unlisted;
            FormatKept& format = listed ? kepts[static_cast<std::size_t>(index)] : unlisted;
            if (!format.known) {
                format.known = true;
                format.bytes = (listed ? formats[index] : fragment.charFormat()).property(kKeptBytes).toByteArray();
                format.character = codes.DecodeCharacter(
                    std::string_view(format.bytes.constData(), static_cast<std::size_t>(format.bytes.size())));
            }
            const QByteArray& keptBytes = format.bytes;
            if (keptBytes.isEmpty()) {
                pending += QStringView(plain).mid(start, length);  // most of a program
                start += length;
                continue;
            }
            // Text typed beside such a character takes its format too: the bytes are written only
            // for the character they decode to.
            const KeptCharacter kept = format.character;
            for (qsizetype i = start; i < start + length; ++i) {
                if (!kept.single || kept.unit != raw[i].unicode()) {
                    pending += plain[i];
                    continue;
                }
                flush();
                if (keptBytes.size() == 1) keptBytesAlone.push_back({bytes.size(), names.size()});
                bytes.append(keptBytes.constData(), static_cast<std::size_t>(keptBytes.size()));
            }
            start += length;
        }
    }
    flush();

    // A lead byte kept alone did not decode with the byte after it in the file; after an edit
    // it must not make a character with what follows it now (the file would read back as
    // another text). Then it is written as "?" and named. From the end: a lead byte that became
    // "?" joins nothing before it.
    std::vector<bool> joined(keptBytesAlone.size(), false);
    for (std::size_t i = keptBytesAlone.size(); i-- > 0;) {
        const std::size_t at = keptBytesAlone[i].at;
        if (at + 1 >= bytes.size() || !IsLeadByte(static_cast<unsigned char>(bytes[at])) ||
            !IsTrailByte(static_cast<unsigned char>(bytes[at + 1])))
            continue;
        if (codes.DecodeCharacter(std::string_view(bytes).substr(at, 2)).startsWithReplacement) continue;
        bytes[at] = '?';
        joined[i] = true;
    }

    EncodedProgram program;
    const auto name = [&](const QString& c) {
        if (!program.unencodable.contains(c)) program.unencodable << c;
    };
    std::size_t named = 0;
    for (std::size_t i = 0; i < keptBytesAlone.size(); ++i) {
        if (!joined[i]) continue;
        for (; named < keptBytesAlone[i].namesBefore; ++named) name(names[named]);
        name(QString(QChar::ReplacementCharacter));
    }
    for (; named < names.size(); ++named) name(names[named]);
    program.bytes = std::move(bytes);
    return program;
}

}  // namespace zorvik
