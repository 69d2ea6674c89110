// The wire of a whole chip operation as text, compared with a golden digest.
//
// A RecordingPortIo in front of the simulated board sees every byte written and read and every
// wait, in order; that is the whole of what a program does to the writer. One line per access
// ("W 0378 0b", "R 0379 7f", "S 150", "M fc"). Whole traces of a 8K-word "pw" run to hundreds of
// thousands of lines, so the golden file holds their line count and one digest per block of
// lines: a change shows the block it starts in, and the test leaves the trace beside the build
// for a diff.
//
// The device-ID read before programming (Load Configuration, six Increment Address, Read Data at
// 0x2006) came after these traces were recorded. Strip() takes exactly that read out: the Read
// Data and its frame, and, where the program goes back into programming mode right after it to
// start again from address 0, the Load Configuration, the increments and that mode change too.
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

namespace trace_detail {

// The serial frames of a trace (logical bytes with PolarityMask 0, the board's inverting drivers),
// as the host sent them: each event covers lines [first, last).
struct Event {
    enum Kind { Command, Data, Read, Run, Enter, Other } kind;
    int code;  // Command: its code
    std::size_t first, last;
};

inline std::vector<Event> Decode(const std::vector<RecordingPortIo::Access>& log) {
    std::vector<Event> events;
    const auto isBit = [&](std::size_t i) {
        return i + 1 < log.size() && log[i].kind == 'W' && log[i + 1].kind == 'W' &&
               (log[i].value == 0x08 || log[i].value == 0x09) &&
               log[i + 1].value == (log[i].value | 0x02);
    };
    const auto bits = [&](std::size_t i, int n, int& value) {
        value = 0;
        for (int k = 0; k < n; ++k, i += 2) {
            if (!isBit(i)) return false;
            if (log[i].value == 0x08) value |= 1 << k;
        }
        return true;
    };
    const auto isRead = [&](std::size_t i) {
        if (i + 50 > log.size() || log[i].kind != 'W' || log[i].value != 0x0F) return false;
        for (int k = 0; k < 16; ++k) {
            const std::size_t j = i + 1 + 3 * k;
            if (log[j].kind != 'W' || log[j].value != 0x0D || log[j + 1].kind != 'R' ||
                log[j + 2].kind != 'W' || log[j + 2].value != 0x0F)
                return false;
        }
        return log[i + 49].kind == 'W' && log[i + 49].value == 0x0B;
    };
    int expect = -1;  // what the last command announced: 0 data frame, 1 read frame
    for (std::size_t i = 0; i < log.size();) {
        int value = 0;
        if (expect == 0 && bits(i, 16, value)) {
            events.push_back({Event::Data, value, i, i + 32});
            i += 32;
        } else if (expect == 1 && isRead(i)) {
            events.push_back({Event::Read, 0, i, i + 50});
            i += 50;
        } else if (bits(i, 6, value)) {
            events.push_back({Event::Command, value, i, i + 12});
            i += 12;
            expect = value == 0 || value == 2 || value == 3 ? 0 : value == 4 || value == 5 ? 1 : -1;
            continue;
        } else if (log[i].kind == 'W' && log[i].value == 0x03) {
            events.push_back({Event::Run, 0, i, i + 1});
            ++i;
        } else if (i + 1 < log.size() && log[i].kind == 'W' && log[i].value == 0x13 &&
                   log[i + 1].kind == 'W' && log[i + 1].value == 0x0B) {
            events.push_back({Event::Enter, 0, i, i + 2});
            i += 2;
        } else {
            events.push_back({Event::Other, 0, i, i + 1});
            ++i;
        }
        expect = -1;
    }
    return events;
}

}  // namespace trace_detail

// The trace without the device-ID reads (see the top of this file); *reads counts them.
inline std::vector<RecordingPortIo::Access> Strip(const std::vector<RecordingPortIo::Access>& log,
                                                  int* reads = nullptr) {
    if (reads) *reads = 0;
    using trace_detail::Event;
    const std::vector<Event> ev = trace_detail::Decode(log);
    std::vector<bool> drop(log.size(), false);
    const auto is = [&](std::size_t k, Event::Kind kind, int code = -1) {
        return k < ev.size() && ev[k].kind == kind && (code < 0 || ev[k].code == code);
    };
    for (std::size_t k = 0; k + 9 < ev.size(); ++k) {
        // Load Configuration and its frame, six increments, Read Data and its frame.
        bool id = is(k, Event::Command, 0) && is(k + 1, Event::Data);
        for (std::size_t n = 0; n < 6; ++n) id = id && is(k + 2 + n, Event::Command, 6);
        id = id && is(k + 8, Event::Command, 4) && is(k + 9, Event::Read);
        if (!id) continue;
        if (reads) ++*reads;
        std::size_t from = ev[k + 8].first, to = ev[k + 9].last;
        // Back to address 0: run mode, a wait, programming mode, a wait.
        std::size_t e = k + 10;
        if (is(e, Event::Run) && is(e + 1, Event::Other) && log[ev[e + 1].first].kind == 'S' &&
            is(e + 2, Event::Enter) && is(e + 3, Event::Other) && log[ev[e + 3].first].kind == 'S') {
            from = ev[k].first;
            to = ev[e + 3].last;
        }
        for (std::size_t i = from; i < to; ++i) drop[i] = true;
    }
    std::vector<RecordingPortIo::Access> kept;
    kept.reserve(log.size());
    for (std::size_t i = 0; i < log.size(); ++i)
        if (!drop[i]) kept.push_back(log[i]);
    return kept;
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
