// The wire of a whole chip operation as text, compared with a golden digest.
//
// A RecordingPortIo in front of the simulated board sees every byte written and read and every
// wait, in order; that is the whole of what a program does to the writer. One line per access
// ("W 0378 0b", "R 0379 7f", "S 150", "M fc"). Whole traces of a 8K-word "pw" run to hundreds of
// thousands of lines, so the golden file holds their line count and one digest per block of
// lines: a change shows the block it starts in, and the test leaves the trace beside the build
// for a diff.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/RecordingPortIo.h"

namespace zorvik::test {

inline std::vector<std::string> TraceLines(const std::vector<RecordingPortIo::Access>& log) {
    std::vector<std::string> lines;
    lines.reserve(log.size());
    char text[32];
    for (const auto& a : log) {
        if (a.kind == 'S')
            std::snprintf(text, sizeof text, "S %u", a.ms);
        else if (a.kind == 'M')
            std::snprintf(text, sizeof text, "M %02x", a.value);
        else
            std::snprintf(text, sizeof text, "%c %04x %02x", a.kind, a.port, a.value);
        lines.emplace_back(text);
    }
    return lines;
}

// Line count and one FNV-1a digest per block of lines.
inline std::string Digest(const std::vector<std::string>& lines) {
    constexpr std::size_t kBlock = 16384;
    std::ostringstream out;
    out << "lines " << lines.size() << "\n";
    for (std::size_t first = 0; first < lines.size(); first += kBlock) {
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (std::size_t i = first; i < lines.size() && i < first + kBlock; ++i) {
            for (unsigned char c : lines[i]) h = (h ^ c) * 0x100000001b3ull;
            h = (h ^ '\n') * 0x100000001b3ull;
        }
        char text[48];
        std::snprintf(text, sizeof text, "%zu %016llx\n", first, static_cast<unsigned long long>(h));
        out << text;
    }
    return out.str();
}

inline std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return f ? s.str() : std::string();
}

// Compares `lines` (and the printed text) with the golden files `name`.trace and `name`.out in
// `dir`. With ZORVIK_RECORD_TRACES set, writes them instead of comparing (only when missing:
// golden files are added to, never rewritten).
inline void ExpectGolden(const std::string& dir, const std::string& name,
                         const std::vector<std::string>& lines, const std::string& printed) {
    const std::string trace = dir + "/" + name + ".trace";
    const std::string out = dir + "/" + name + ".out";
    const std::string digest = Digest(lines);
    if (std::getenv("ZORVIK_RECORD_TRACES") && ReadText(trace).empty()) {
        std::ofstream(trace, std::ios::binary) << digest;
        std::ofstream(out, std::ios::binary) << printed;
        return;
    }
    const std::string want = ReadText(trace);
    ASSERT_FALSE(want.empty()) << "no golden trace " << trace;
    EXPECT_EQ(printed, ReadText(out)) << name;
    if (digest != want) {
        const std::string keep = name + ".trace.txt";
        std::ofstream f(keep, std::ios::binary);
        for (const auto& l : lines) f << l << "\n";
        ADD_FAILURE() << name << ": the wire differs from " << trace << "\nhere:\n"
                      << digest << "the whole trace is in " << keep;
    }
}

}  // namespace zorvik::test
