#include "image/ConsoleObject.h"

#include "image/HexDigit.h"

#include <algorithm>

namespace zorvik {
namespace {

constexpr std::uint16_t kErased = 0x3FFF;
constexpr std::uint16_t kDataErased = 0x00FF;
constexpr int kPresetWords = 1024;      // the load preset and the save cover 1024 words in every build
constexpr std::size_t kLineChars = 199;  // a 200-character line buffer
constexpr std::uint32_t kConfigFirst = 0x2000;
constexpr std::uint32_t kDataFirst = 0x2100;

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads a hex field the way scanf's "%0Nx" does, but never past the end of the line: white space
// before it is skipped, then at most `width` characters are taken, a sign included, stopping at
// the first one that is not a hex digit. When no digit is read, *value keeps what it held, which
// is what makes a damaged field repeat the previous record's or word's value.
bool ReadLenient(std::string_view line, std::size_t at, int width, std::uint32_t* value) {
    // Plain indexes into the characters: this runs for every field of every record.
    const char* const text = line.data();
    const std::size_t size = line.size();
    std::size_t i = at;
    while (i < size && IsSpace(text[i])) ++i;
    bool negative = false;
    int taken = 0;
    if (i < size && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
        ++taken;
    }
    std::uint32_t result = 0;
    const std::size_t first = i;
    const std::size_t last = i + static_cast<std::size_t>(width - taken);
    const std::size_t stop = last < size ? last : size;
    for (; i < stop; ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0) break;
        result = result * 16 + static_cast<std::uint32_t>(d);
    }
    if (i == first) return false;
    *value = negative ? 0u - result : result;
    return true;
}

// State that carries from one record to the next within one load.
struct ConsoleReadState {
    ConsoleBuffers& buffers;
    std::uint32_t programSize;
    std::uint32_t count = 0;  // LL, kept when a record's LL cannot be read
    std::uint32_t low = 0;    // data bytes, kept when a byte cannot be read
    std::uint32_t high = 0;
};

void ReadConsoleLine(std::string_view line, ConsoleReadState& s) {
    if (line.empty() || line[0] != ':') return;
    ReadLenient(line, 1, 2, &s.count);
    std::uint32_t byteAddress = 0;
    // Without a readable address the record has nowhere sound to go, so it is skipped.
    if (!ReadLenient(line, 3, 4, &byteAddress)) return;

    std::uint32_t address = byteAddress >> 1;
    const std::uint32_t words = s.count >> 1;
    for (std::uint32_t k = 0; k < words; ++k, ++address) {
        const std::size_t at = 9 + 4 * static_cast<std::size_t>(k);
        // Words the line does not hold in full are not loaded.
        if (at + 4 > line.size()) break;
        ReadLenient(line, at, 2, &s.low);
        ReadLenient(line, at + 2, 2, &s.high);
        const auto value = static_cast<std::uint16_t>(s.high * 256 + s.low);
        if (address < s.programSize) {
            s.buffers.ProgramBuffer[address] = value;
        } else if (address >= kConfigFirst && address < kConfigFirst + 8) {
            s.buffers.ConfigBuffer[address - kConfigFirst] = value;
        } else if (address >= kDataFirst && address < kDataFirst + 64) {
            s.buffers.DataBuffer[address - kDataFirst] = value;
        }
    }
}

// Cuts a stream of characters into lines as a 200-character line buffer does: a line ends at
// LF, CR LF or a lone CR, and a longer line is handed on in pieces of 199 characters.
class LineSplitter {
public:
    explicit LineSplitter(ConsoleReadState& state) : state_(state) { line_.reserve(kLineChars); }

    void Feed(std::string_view data) {
        std::size_t i = 0;
        while (i < data.size()) {
            const char c = data[i];
            if (pendingCr_) {
                pendingCr_ = false;
                if (c == '\n') {
                    ++i;
                    continue;
                }
            }
            if (c == '\n' || c == '\r') {
                Emit();
                pendingCr_ = c == '\r';
                ++i;
                continue;
            }
            // The characters up to the next line end, as many as the line buffer has room for.
            const std::string_view rest = data.substr(i, kLineChars - line_.size());
            const std::size_t n = std::min(rest.find('\n'), rest.find('\r'));
            line_.append(rest.substr(0, n));
            i += std::min(n, rest.size());
            if (line_.size() == kLineChars) Emit();
        }
    }

    void Finish() {
        if (!line_.empty()) Emit();
    }

private:
    void Emit() {
        ReadConsoleLine(line_, state_);
        line_.clear();
    }

    ConsoleReadState& state_;
    std::string line_;
    bool pendingCr_ = false;
};

std::uint32_t ClampProgramSize(int programSize) {
    return static_cast<std::uint32_t>(std::clamp(programSize, 0, kProgramBufferElements - 1));
}

constexpr char kHex[] = "0123456789ABCDEF";

// ':', byte count, address, type, eight words, checksum, CR LF.
constexpr std::size_t kRecordChars = 1 + 2 + 4 + 2 + 8 * 4 + 2 + 2;

// One record of up to `n` (at most 8) words from `first` on. The record ends before a word above
// 0x3FFF; its byte count and checksum then describe only the words written, so the line stays
// valid.
void AppendRecord(std::string& out, std::uint32_t firstWord, const std::uint16_t* words, int n,
                  const std::function<void()>& onEmergencyStop) {
    int written = 0;
    while (written < n && words[written] <= kErased) ++written;
    if (written < n && onEmergencyStop) onEmergencyStop();

    char line[kRecordChars];
    std::size_t at = 0;
    const auto put = [&](unsigned byte) {
        line[at++] = kHex[(byte >> 4) & 0xF];
        line[at++] = kHex[byte & 0xF];
    };
    const unsigned byteCount = 2u * static_cast<unsigned>(written);
    const unsigned byteAddress = 2u * firstWord;
    unsigned sum = byteCount + (byteAddress >> 8) + (byteAddress & 0xFF);
    line[at++] = ':';
    put(byteCount);
    put((byteAddress >> 8) & 0xFF);
    put(byteAddress & 0xFF);
    put(0);
    for (int i = 0; i < written; ++i) {
        const unsigned low = words[i] & 0xFF;
        const unsigned high = words[i] >> 8;
        put(low);
        put(high);
        sum += low + high;
    }
    put((0x100 - sum % 256) % 256);
    line[at++] = '\r';
    line[at++] = '\n';
    out.append(line, at);
}

// Calls emit(line) for each line in order: the 128 records of words 0-1023, the records of the
// non-blank blocks of eight words above them, then configuration and data.
template <typename Emit>
void ForEachRecord(const ConsoleBuffers& b, int programSize,
                   const std::function<void()>& onEmergencyStop, Emit emit) {
    std::string line;
    line.reserve(48);
    const int words = std::clamp(programSize, kPresetWords, kProgramBufferElements - 1);
    for (int i = 0; i < words / 8; ++i) {
        const std::uint16_t* block = &b.ProgramBuffer[8 * i];
        if (i >= kPresetWords / 8 && std::all_of(block, block + 8, [](std::uint16_t w) {
                return w == kErased;
            }))
            continue;
        line.clear();
        AppendRecord(line, 8u * i, block, 8, onEmergencyStop);
        if (!emit(line)) return;
    }
    line.clear();
    AppendRecord(line, kConfigFirst, b.ConfigBuffer.data(), 8, onEmergencyStop);
    if (!emit(line)) return;
    for (int i = 0; i < 8; ++i) {
        line.clear();
        AppendRecord(line, kDataFirst + 8u * i, &b.DataBuffer[8 * i], 8, onEmergencyStop);
        if (!emit(line)) return;
    }
}

}  // namespace

void SetInitialContents(ConsoleBuffers& buffers, std::uint16_t initialProgramValue) {
    buffers.ProgramBuffer.fill(initialProgramValue);
    buffers.ProgramBuffer[kProgramBufferElements - 1] = 0;
    buffers.ConfigBuffer.fill(0);
    buffers.DataBuffer.fill(0);
}

void PresetForLoad(ConsoleBuffers& buffers) {
    std::fill_n(buffers.ProgramBuffer.begin(), kPresetWords, kErased);
    buffers.ConfigBuffer.fill(kErased);
    buffers.DataBuffer.fill(kDataErased);
}

void ReadConsoleObject(std::FILE* file, ConsoleBuffers& buffers, int programSize) {
    if (!file) return;
    ConsoleReadState state{buffers, ClampProgramSize(programSize)};
    LineSplitter splitter(state);
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        splitter.Feed(std::string_view(block, got));
    }
    splitter.Finish();
}

void ReadConsoleObjectText(std::string_view text, ConsoleBuffers& buffers, int programSize) {
    ConsoleReadState state{buffers, ClampProgramSize(programSize)};
    LineSplitter splitter(state);
    splitter.Feed(text);
    splitter.Finish();
}

bool WriteConsoleObject(std::FILE* file, const ConsoleBuffers& buffers,
                        const std::function<void()>& onEmergencyStop, int programSize) {
    if (!file) return false;
    bool ok = true;
    ForEachRecord(buffers, programSize, onEmergencyStop, [&](const std::string& line) {
        ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
        return ok;
    });
    if (ok && std::fflush(file) != 0) ok = false;
    return ok && !std::ferror(file);
}

std::string FormatConsoleObject(const ConsoleBuffers& buffers,
                                const std::function<void()>& onEmergencyStop, int programSize) {
    std::string out;
    out.reserve(137 * 45);
    ForEachRecord(buffers, programSize, onEmergencyStop, [&](const std::string& line) {
        out += line;
        return true;
    });
    return out;
}

}  // namespace zorvik
