// SIGINT, SIGTERM and SIGHUP in the middle of "pw": the program ends by the signal, but only
// after it has let the chip run. Each moment is one the test sees the program reach (the chip's
// state saved on leaving programming mode, the trace grown past its first block, progress
// characters on the terminal), never one it guesses by waiting. The simulated board then shows
// the run byte as the last thing written, keeps a whole trace and a whole state file, and leaves
// no scratch file beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "Hex.h"
#include "Run.h"

namespace zorvik::test {
namespace {

// Every word, byte and ID location differs from the chip's, so "pw" programs them all on the
// real clock: data memory takes about 2 s, each 20 words of program memory 0.3 s.
std::string File(std::uint16_t base) {
    std::string text;
    for (unsigned a = 0; a < 1024; a += 8) {
        std::vector<std::uint16_t> w;
        for (unsigned k = 0; k < 8; ++k) w.push_back(static_cast<std::uint16_t>(base + a + k));
        text += Record(a, w);
    }
    text += Record(0x2000, {static_cast<std::uint16_t>(base >> 4), 1, 2, 3, 0x3FFF, 0x3FFF, 0x0560, 0x3FFF});
    for (unsigned a = 0; a < 64; a += 8) {
        std::vector<std::uint16_t> d;
        for (unsigned k = 0; k < 8; ++k) d.push_back(static_cast<std::uint16_t>((base >> 6) + a + k) & 0xFF);
        text += Record(0x2100 + a, d);
    }
    return text;
}

ino_t Inode(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

off_t Size(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// Polls what the test can see of the program until `reached` says so (at most 20 s).
template <class Reached>
bool Until(Terminal& t, Reached&& reached) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!reached()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        t.WaitFor("\x01", std::chrono::milliseconds(5));  // takes in the terminal meanwhile
    }
    return true;
}

class PwSignal : public testing::TestWithParam<int> {};

TEST_P(PwSignal, LeavesTheChipRunningAndTheFilesWhole) {
    const int sig = GetParam();
    enum Moment { kStateSaved, kTraceBlock, kProgress };
    for (Moment moment : {kStateSaved, kTraceBlock, kProgress}) {
        SCOPED_TRACE("moment " + std::to_string(moment));
        TempDir dir;
        dir.Write("chip.hex", File(0x1000));
        dir.Write("p.obj", File(0x2000));
        const std::string state = dir.File("chip.hex"), trace = dir.File("trace");
        RunOptions o;
        o.cwd = dir.Path();
        o.env = {"ZORVIK_WRITER=sim,chip=16F84A,state=" + state + ",trace=" + trace};
        Terminal t(RomWriterPath("f84"), o);
        ASSERT_TRUE(t.WaitFor("#"));
        t.Type("frp\n");
        ASSERT_TRUE(t.WaitFor("done.\r\n#"));
        const ino_t before = Inode(state);
        t.Type("pw\n");
        bool reached = false;
        if (moment == kStateSaved) {
            // The first mode change after the chip's identity was read saves the state.
            reached = Until(t, [&] { return Inode(state) != before; });
        } else if (moment == kTraceBlock) {
            // Well into data memory.
            reached = Until(t, [&] { return Size(trace) >= 128 * 1024; });
        } else {
            reached = t.WaitFor("pw\r\n...", std::chrono::seconds(20));
        }
        ASSERT_TRUE(reached);
        t.Signal(sig);
        EXPECT_EQ(t.Finish(), 128 + sig);

        // The last write of all lets the chip run; the trace is whole up to it.
        std::istringstream lines(dir.Read("trace"));
        std::string line, lastWrite;
        long long count = 0;
        while (std::getline(lines, line)) {
            unsigned long long at = 0;
            char kind = 0;
            unsigned port = 0, value = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%llu %c %x %x", &at, &kind, &port, &value), 4) << line;
            if (kind == 'W') lastWrite = line.substr(line.find(' ') + 1);
            ++count;
        }
        EXPECT_EQ(lastWrite, "W 0378 03") << count << " lines";
        // The state file holds a whole chip, and nothing else is left beside it.
        EXPECT_EQ(ParseHex(dir.Read("chip.hex")).malformed, 0);
        EXPECT_EQ(ParseHex(dir.Read("chip.hex")).words.size(), 1024u + 8 + 64);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"chip.hex", "p.obj", "trace"}));
    }
}

// The signal lands while the simulator saves the chip (seen as its scratch file appearing): the
// save ends whole first, and the handler's own save leaves nothing behind either. Each "mr"
// takes the chip out of programming mode, which saves it.
TEST_P(PwSignal, DuringAStateSaveLeavesNoScratchFile) {
    const int sig = GetParam();
    std::string input;
    for (int i = 0; i < 3000; ++i) input += "mp\nmr\n";
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        TempDir dir;
        dir.Write("chip.hex", File(0x1000));
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, dir.Path().c_str(), IN_CREATE), 0);
        int in[2];
        ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
        const std::string program = RomWriterPath("f84");
        const std::string env = "ZORVIK_WRITER=sim,clock=virtual,state=" + dir.File("chip.hex");
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(in[0], 0);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::putenv(const_cast<char*>(env.c_str()));
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ASSERT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
        ::close(in[1]);
        // The first scratch file made beside the state file: the moment of a save.
        bool seen = false;
        alignas(inotify_event) char events[4096];
        while (!seen) {
            const ssize_t n = ::read(watch, events, sizeof events);
            ASSERT_GT(n, 0);
            for (char* p = events; p < events + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len > 0 && std::string(e->name).rfind("chip.hex.", 0) == 0) seen = true;
                p += sizeof(inotify_event) + e->len;
            }
        }
        ::kill(pid, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ::close(watch);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"chip.hex"});
        EXPECT_EQ(ParseHex(dir.Read("chip.hex")).words.size(), 1024u + 8 + 64);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, PwSignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& i) {
                             return i.param == SIGINT ? "SIGINT" : i.param == SIGTERM ? "SIGTERM" : "SIGHUP";
                         });

}  // namespace
}  // namespace zorvik::test
