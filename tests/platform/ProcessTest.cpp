// The process-wide backend through a program's whole life: the state file and the stats line
// also when the program just returns from main() or calls exit() in programming mode.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/common/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Outcome {
    int status;
    std::string err;
};

Outcome RunHelper(const std::string& writer, const char* how, const fs::path& dir) {
    const fs::path err = dir / "stderr.txt";
    const std::string cmd = "ZORVIK_WRITER='" + writer + "' '" ZORVIK_EXIT_HELPER "' " + how +
                            " 2>'" + err.string() + "'";
    const int rc = std::system(cmd.c_str());
    // A program ended by a signal shows as that signal, or as 128 + it through the shell.
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc), Slurp(err)};
}

class Process : public testing::Test {
protected:
    zorvik::test::TempDir temp{"zorvik-portio"};
    fs::path dir = temp.Path();
};

TEST_F(Process, StateAndStatsHowEverTheProgramEnds) {
    for (const char* how : {"return", "exit", "shutdown"}) {
        const fs::path state = dir / (std::string(how) + ".hex"), trace = dir / "trace.txt";
        const Outcome r = RunHelper("sim,clock=virtual,stats,state=" + state.string() + ",trace=" + trace.string(), how, dir);
        EXPECT_EQ(r.status, 0) << how;
        // Left in programming mode, the chip is let run at the end: the last write of all.
        const std::string t = Slurp(trace);
        const std::size_t last = t.rfind(" W ");
        ASSERT_NE(last, std::string::npos) << how;
        EXPECT_EQ(t.substr(last, 11), " W 0378 03\n") << how;
        EXPECT_EQ(Slurp(state).substr(0, 17), ":100000003412FF3F") << how;
        EXPECT_EQ(r.err.rfind("sim: device_ms=", 0), 0u) << how << ": " << r.err;
        EXPECT_NE(r.err.find(" cycles=1 contention=0\n"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << how << ": " << r.err;
    }
}

TEST_F(Process, StateSurvivesATerminatingSignal) {
    struct Case {
        const char* how;
        int status;
    };
    for (const Case& c : {Case{"sigterm", 128 + SIGTERM}, Case{"sigint", 128 + SIGINT}}) {
        const fs::path state = dir / (std::string(c.how) + ".hex");
        const Outcome r = RunHelper("sim,clock=virtual,state=" + state.string(), c.how, dir);
        EXPECT_EQ(r.status, c.status) << c.how;
        EXPECT_EQ(Slurp(state).substr(0, 17), ":100000003412FF3F") << c.how;
        const std::string text = Slurp(state);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 138) << c.how;  // the whole chip
        EXPECT_EQ(text.substr(text.size() - 13), ":00000001FF\r\n") << c.how;
    }
}

// A terminating signal in the middle of the desktop program's write, at a gauge step the test
// sees: the chip is let run before the signal ends the program, also when the signal lands on
// another thread than the one driving the port.
TEST_F(Process, ASignalDuringAWriteLetsTheChipRun) {
    struct Case {
        const char* how;
        int sig;
        int step;
    };
    for (const Case& c : {Case{"write", SIGINT, 16}, Case{"write", SIGTERM, 128}, Case{"write-thread", SIGHUP, 48},
                          Case{"write-thread", SIGTERM, 80}}) {
        SCOPED_TRACE(std::string(c.how) + " " + std::to_string(c.sig) + " at step " + std::to_string(c.step));
        const fs::path state = dir / "chip.hex", trace = dir / "trace.txt";
        fs::remove(state);
        const std::string cmd = "ZORVIK_WRITER='sim,state=" + state.string() + ",trace=" + trace.string() +
                                "' exec '" ZORVIK_EXIT_HELPER "' " + c.how;
        FILE* out = ::popen(cmd.c_str(), "r");
        ASSERT_NE(out, nullptr);
        long pid = 0, tid = 0;
        char line[64];
        const std::string want = "step " + std::to_string(c.step) + "\n";
        bool reached = false;
        while (!reached && std::fgets(line, sizeof line, out)) {
            std::sscanf(line, "pid %ld", &pid);
            std::sscanf(line, "tid %ld", &tid);
            reached = want == line;
        }
        ASSERT_TRUE(reached);
        ASSERT_GT(pid, 0);
        if (tid > 0)
            ::syscall(SYS_tgkill, pid, tid, c.sig);  // not the port's thread
        else
            ::kill(static_cast<pid_t>(pid), c.sig);
        while (std::fgets(line, sizeof line, out)) {
        }
        const int rc = ::pclose(out);
        EXPECT_TRUE(WIFSIGNALED(rc) && WTERMSIG(rc) == c.sig) << rc;
        std::istringstream lines(Slurp(trace));
        std::string text, lastWrite;
        while (std::getline(lines, text))
            if (text.find(" W ") != std::string::npos) lastWrite = text.substr(text.find(' ') + 1);
        EXPECT_EQ(lastWrite, "W 0378 03");
        const std::string hex = Slurp(state);
        EXPECT_EQ(std::count(hex.begin(), hex.end(), '\n'), 138);
    }
}

TEST_F(Process, UnknownWriterEndsWithOneLineAndStatusTwo) {
    for (const char* writer : {"sim,chip=16F628", "parport", "sim,colour"}) {
        const fs::path trace = dir / "trace.txt";
        const Outcome r = RunHelper(std::string(writer) + ",trace=" + trace.string(), "return", dir);
        EXPECT_EQ(r.status, 2) << writer;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("ZORVIK_WRITER"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(trace)) << writer;  // nothing was started
    }
}

}  // namespace
