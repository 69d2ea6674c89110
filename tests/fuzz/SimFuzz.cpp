// The simulated writer board and chip fed arbitrary port traffic, and the simulator's two text
// inputs: the option list of ZORVIK_WRITER and the chip's state file.
//
// Input: a mode byte, then
//   0xFE: an option list ("chip=16f877,port=278,...");
//   0xFF: a state file;
//   else: a board byte (driver polarity, port, sense fault, protection, stubborn word, presence)
//         and a stream of operations: byte writes to the board's register, reads of it and of the
//         sense input, waits, and now and then a write or read anywhere, a sense fault thrown or
//         the board pulled.
//
// Beyond memory safety: inputs read back as a real port's would (the data register what was
// written, the status register with only the sense bit ever low, an empty bus all ones); memories
// hold no more bits than the chip has; a protected location changes only by being erased; code
// protection goes only with everything else (the chip erase); the device ID never changes; no
// access counts as contention while the writer has let go of the data line; the same traffic
// gives the same chip twice; and the chip's state file reads back as the same chip.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/SimPortIo.h"
#include "sim/Board.h"
#include "sim/HexState.h"
#include "sim/Options.h"
#include "tests/fuzz/FuzzCheck.h"

namespace zs = zorvik::sim;

namespace {

const char* const kParts[] = {"16F84", "16F84A", "16F870", "16F871", "16F872",
                              "16F873", "16F874", "16F876", "16F877"};
constexpr std::uint16_t kPorts[] = {0x378, 0x278, 0x3BC, 0x40};

struct Reader {
    const std::uint8_t* p;
    const std::uint8_t* end;
    bool More() const { return p < end; }
    std::uint8_t Next() { return p < end ? *p++ : 0; }
};

struct Outcome {
    std::vector<std::uint16_t> memories;  // program words, configuration words, data bytes
    std::uint16_t address = 0;
    bool programming = false;
    std::uint64_t cycles = 0;
    std::uint64_t contentions = 0;
    bool busy = false;
    std::uint8_t output = 0;
    bool operator==(const Outcome&) const = default;
};

bool AnyProtected(const zs::Chip& chip) {
    return chip.ProgramProtected(0) || chip.ProgramProtected(chip.Part().programWords - 1) ||
           chip.DataProtected();
}

// Program words and data bytes as they stand, for the protection check.
struct Memories {
    std::vector<std::uint16_t> program;
    std::vector<std::uint8_t> data;
    void Take(const zs::Chip& chip) {
        program.assign(chip.ProgramMemory().begin(), chip.ProgramMemory().end());
        data.assign(chip.DataMemory().begin(), chip.DataMemory().end());
    }
};

// Protection lifted: only by the chip erase, which took program and data memory with it.
void CheckLiftedByAChipErase(const zs::Chip& chip) {
    const auto program = chip.ProgramMemory();
    for (std::size_t a = 0; a < program.size(); ++a)
        FUZZ_CHECK(program[a] == 0x3FFF, "protection lifted, word %zu holds %04x", a, program[a]);
    const auto data = chip.DataMemory();
    for (std::size_t a = 0; a < data.size(); ++a)
        FUZZ_CHECK(data[a] == 0xFF, "protection lifted, data byte %zu holds %02x", a, data[a]);
}

// Words that did not change since `before` are the same as then, so only changed ones are looked
// at (an unchanged memory is compared as a whole): they, and what they held, within 14 bits.
void CheckProtectionKept(const zs::Chip& chip, const Memories& before,
                         std::uint32_t firstLocked, bool dataLocked) {
    const auto program = chip.ProgramMemory();
    const auto data = chip.DataMemory();
    if (std::equal(program.begin(), program.end(), before.program.begin()) &&
        std::equal(data.begin(), data.end(), before.data.begin()))
        return;
    for (std::uint32_t a = 0; a < before.program.size(); ++a) {
        const std::uint16_t now = program[a];
        if (now == before.program[a]) continue;
        FUZZ_CHECK(now <= 0x3FFF && before.program[a] <= 0x3FFF, "program word %u: %04x -> %04x",
                   a, before.program[a], now);
        if (a >= firstLocked)
            FUZZ_CHECK(now == 0x3FFF, "protected word %u changed %04x -> %04x", a,
                       before.program[a], now);
    }
    for (std::uint32_t a = 0; a < before.data.size(); ++a) {
        const std::uint8_t now = data[a];
        if (dataLocked && now != before.data[a])
            FUZZ_CHECK(now == 0xFF, "protected data byte %u changed %02x -> %02x", a,
                       before.data[a], now);
    }
}

// Program words, configuration words, data bytes.
std::vector<std::uint16_t> MemoriesOf(const zs::Chip& chip) {
    std::vector<std::uint16_t> m(chip.ProgramMemory().begin(), chip.ProgramMemory().end());
    for (unsigned i = 0; i < 8; ++i) m.push_back(chip.ConfigWord(i));
    m.insert(m.end(), chip.DataMemory().begin(), chip.DataMemory().end());
    return m;
}

// Whether a chip of this part with these memories had its state file read back (and its words
// checked) before; notes it when not. The state file is made from the part and the memories
// alone, and read back into a fresh chip, so one that did read back always will: most inputs
// leave the chip as it was made, or in a state an earlier input left it in, and a 16F877's state
// file, made and read back, took most of each input's time.
bool ReadBackBefore(const zs::PartInfo& part, const std::vector<std::uint16_t>& memories) {
    static std::unordered_map<std::size_t, std::vector<std::uint16_t>> seen;
    const std::string_view bytes(reinterpret_cast<const char*>(memories.data()),
                                 memories.size() * sizeof memories[0]);
    const std::size_t key = std::hash<std::string_view>{}(bytes) ^ std::hash<const void*>{}(&part);
    const auto it = seen.find(key);
    if (it != seen.end() && it->second == memories) return true;
    if (seen.size() >= 1024) seen.clear();
    seen[key] = memories;
    return false;
}

// The chip's state file is made (and its program words checked to hold 14 bits) only when `hex`
// is given, and only for memories whose state file was not read back before (else `hex` is left
// empty).
Outcome RunTraffic(const zs::Options& options, const std::uint8_t* data, std::size_t size,
                   std::string* hex = nullptr) {
    std::string error;
    std::unique_ptr<zs::Board> board = zs::Board::Create(options, error);
    FUZZ_CHECK(board != nullptr, "board not made: %s", error.c_str());
    const std::uint16_t port = options.port;
    const std::uint16_t sense = port == 0x40 ? 0x42 : static_cast<std::uint16_t>(port + 1);
    const std::uint8_t senseMask = port == 0x40 ? 0x04 : 0x80;

    zs::Chip* chip = board->GetChip();
    Memories before;
    std::uint32_t firstLocked = 0;  // the protected program words: from this one to the end
    bool dataLocked = false;
    std::uint8_t lastWritten = 0;
    bool wroteAny = false;

    // The memories of a protected chip as they stood when they last changed: taken again only
    // after an operation that began a programming or erase cycle, not around every operation (a
    // whole chip copied for each port write made the target crawl).
    bool taken = false;
    Reader in{data, data + size};
    while (in.More()) {
        const std::uint8_t op = in.Next();
        const std::uint64_t cyclesBefore = chip ? chip->Cycles() : 0;
        const bool locked = chip && AnyProtected(*chip);
        if (locked && !taken) {
            before.Take(*chip);
            firstLocked = chip->FirstProtectedWord();
            dataLocked = chip->DataProtected();
            taken = true;
        }

        // The writer's release bit set: the line is the chip's alone.
        auto checkNoContention = [&](std::uint64_t before) {
            if (board->OutputRegister() & 0x04)
                FUZZ_CHECK(board->Contentions() == before, "contention with the line released");
        };
        auto out = [&](std::uint8_t value) {
            const std::uint64_t before = board->Contentions();
            board->Out(port, value);
            checkNoContention(before);
            if (!board->Gone() && board->GetOptions().board) {
                lastWritten = value;
                wroteAny = true;
            }
        };
        auto readSense = [&] {
            const std::uint64_t before = board->Contentions();
            const std::uint8_t v = board->In(sense);
            checkNoContention(before);
            if (board->Gone() || !options.board)
                FUZZ_CHECK(v == 0xFF, "empty bus read %02x", v);
            else
                FUZZ_CHECK((v | senseMask) == 0xFF, "status register %02x", v);
        };

        switch (op >> 5) {
            case 0:
            case 1:
            case 2:
            case 3:
                out(op & 0x1F);
                break;
            case 4:
                out(op & 0x1F);
                readSense();
                break;
            case 5:
                if (op & 1) {
                    readSense();
                } else {
                    const std::uint8_t v = board->In(port);
                    if (board->Gone() || !options.board)
                        FUZZ_CHECK(v == 0xFF, "empty bus read %02x", v);
                    else if (wroteAny)
                        FUZZ_CHECK(v == lastWritten, "data register %02x after %02x", v,
                                   lastWritten);
                }
                break;
            case 6:
                board->Sleep(op & 0x1F);
                break;
            default:
                switch (op & 7) {
                    case 0: out(in.Next()); break;
                    case 1: {
                        const std::uint16_t anywhere =
                            static_cast<std::uint16_t>(in.Next() | in.Next() << 8);
                        const std::uint8_t v = in.Next();
                        board->Out(anywhere, v);
                        if (anywhere == port && !board->Gone() && options.board) {
                            lastWritten = v;
                            wroteAny = true;
                        }
                        break;
                    }
                    case 2: board->In(static_cast<std::uint16_t>(in.Next() | in.Next() << 8)); break;
                    case 3: board->SetSenseFault(static_cast<zs::SenseFault>(in.Next() % 3)); break;
                    case 4: board->VanishAfterWrites(in.Next()); break;
                    case 5: board->GetClock().Advance(in.Next() * 100u); break;
                    default: board->Sleep(in.Next() * 4u); break;
                }
                break;
        }

        if (locked && chip->Cycles() != cyclesBefore) {
            CheckProtectionKept(*chip, before, firstLocked, dataLocked);
            taken = false;
        }
        if (!locked) taken = false;
        if (locked && !AnyProtected(*chip)) CheckLiftedByAChipErase(*chip);
        if (chip)
            FUZZ_CHECK(chip->ConfigWord(6) == chip->Part().deviceId, "device ID %04x",
                       chip->ConfigWord(6));
    }

    Outcome o;
    o.output = board->OutputRegister();
    if (chip) {
        for (unsigned i = 0; i < 8; ++i)
            FUZZ_CHECK(chip->ConfigWord(i) <= 0x3FFF, "config %u holds %04x", i,
                       chip->ConfigWord(i));
        o.memories = MemoriesOf(*chip);
        if (hex && !ReadBackBefore(chip->Part(), o.memories)) {
            unsigned bits = 0;
            for (std::uint16_t w : chip->ProgramMemory()) bits |= w;
            FUZZ_CHECK(bits <= 0x3FFF, "a program word holds bits %04x", bits);
            *hex = zs::ChipToHex(*chip);
        }
        o.address = chip->Address();
        o.programming = chip->InProgramming();
        o.cycles = chip->Cycles();
        o.busy = chip->Busy();
    }
    o.contentions = board->Contentions();
    return o;
}

void CheckStateFileRoundTrip(const zs::Chip& chip) {
    const std::string hex = zs::ChipToHex(chip);
    zs::Clock clock(true, false);
    zs::Chip copy(chip.Part(), clock);
    std::string error;
    FUZZ_CHECK(zs::ChipFromHex(copy, hex, error), "own state file refused: %s", error.c_str());
    FUZZ_CHECK(zs::ChipToHex(copy) == hex, "state file does not read back");
}

void FuzzStateFile(std::string_view text) {
    for (const char* name : {"16F84A", "16F877"}) {
        zs::Clock clock(true, false);
        zs::Chip chip(*zs::FindPart(name), clock);
        std::string error;
        if (zs::ChipFromHex(chip, text, error)) {
            CheckStateFileRoundTrip(chip);
        } else {
            FUZZ_CHECK(!error.empty(),
                       "refusal without a message");
        }
    }
}

void FuzzOptions(std::string_view text) {
    zs::Options options;
    std::string error;
    if (!zorvik::ParseSimOptions(text, options, error)) {
        FUZZ_CHECK(!error.empty(),
                   "refusal without a message");
        return;
    }
    // Files named by fuzzed text are never opened.
    if (!options.stateFile.empty() || !options.traceFile.empty()) return;
    options.virtualClock = true;
    options.followRealTime = false;
    options.stats = false;
    std::unique_ptr<zs::Board> board = zs::Board::Create(options, error);
    FUZZ_CHECK(board != nullptr, "accepted options make no board: %s", error.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] == 0xFF) {
        FuzzStateFile(rest);
        return 0;
    }
    if (data[0] == 0xFE) {
        FuzzOptions(rest);
        return 0;
    }

    zs::Options options;
    options.part = data[0] % 10 < 9 ? zs::FindPart(kParts[data[0] % 10]) : nullptr;
    const std::uint8_t b = data[1];
    options.inverting = b & 1;
    options.port = kPorts[(b >> 1) & 3];
    options.sense = static_cast<zs::SenseFault>(((b >> 3) & 3) % 3);
    options.protect = b & 0x20;
    options.board = !(b & 0x40);
    options.virtualClock = true;
    options.followRealTime = false;
    std::size_t at = 2;
    if ((b & 0x80) && size >= 5) {
        const unsigned a = data[2] | data[3] << 8;
        std::uint32_t address = a < 0x8000  ? a & 0x1FFF
                                : a & 0x100 ? 0x2000 + (a & 7)
                                            : 0x2100 + (a & 0xFF);
        options.stubborn.push_back({address, data[4] % 13u});
        at = 5;
    }

    std::string hex;
    const Outcome first = RunTraffic(options, data + at, size - at, &hex);
    const Outcome second = RunTraffic(options, data + at, size - at);
    FUZZ_CHECK(first == second, "the same traffic gave two different chips");

    // The state file of the chip reads back as the same chip (whose state file is then the same:
    // it is made from the memories alone).
    if (!hex.empty()) {
        zs::Clock clock(true, false);
        zs::Chip chip(*options.part, clock);
        std::string error;
        FUZZ_CHECK(zs::ChipFromHex(chip, hex, error), "state refused: %s", error.c_str());
        FUZZ_CHECK(MemoriesOf(chip) == first.memories, "state file does not read back");
    }
    return 0;
}
