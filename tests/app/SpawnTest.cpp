// Starting the translator's child: the argument vector, its folder, input, environment and
// descriptors, and the wait that ends with the child.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/types.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "translate/Translate.h"
#include "tests/common/TempDir.h"
#include "platform/Spawn.h"

namespace zorvik {
namespace {

using test::TempDir;

// The folder with its trailing "/", as the translator's folder is given.
std::string Folder(const TempDir& d) { return d.Path() + "/"; }

int RunToEnd(ChildProcess& child) {
    while (!child.Wait(1000)) {
    }
    return child.ExitCode();
}

TEST(Spawn, ArgumentsFolderInputEnvironmentAndDescriptors) {
    TempDir dir;
    // Reports what it got; "cat" would hang on an inherited terminal, not on /dev/null.
    dir.Write("probe",
              "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" > args.txt\n"
              "pwd > cwd.txt\n"
              "printf '%s' \"$LC_ALL\" > lc.txt\n"
              "printf '%s' \"$ZORVIK_SPAWN_KEEP\" > keep.txt\n"
              "cat > stdin.txt\n"
              "ls /proc/self/fd > fds.txt\n"
              "exit 7\n",
              true);
    // A descriptor of ours without close-on-exec must not reach the child.
    const int opened = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(opened, 0);
    const int leak = ::dup2(opened, 50);
    ::close(opened);
    ASSERT_EQ(leak, 50);
    ::setenv("ZORVIK_SPAWN_KEEP", "kept", 1);
    ::setenv("LC_ALL", "ja_JP.UTF-8", 1);

    SpawnRequest r;
    r.executable = Folder(dir) + "probe";
    r.argv = {"probe", "a b", "$HOME;echo", "*"};
    r.workingDirectory = Folder(dir);
    r.setEnvironment = {{"LC_ALL", "C"}};
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(r, error)) << error;
    EXPECT_EQ(RunToEnd(child), 7);
    ::close(leak);
    ::unsetenv("LC_ALL");

    EXPECT_EQ(dir.Read("args.txt"), "a b\n$HOME;echo\n*\n");  // no shell saw them
    EXPECT_EQ(dir.Read("cwd.txt"), dir.Path() + "\n");
    EXPECT_EQ(dir.Read("lc.txt"), "C");
    EXPECT_EQ(dir.Read("keep.txt"), "kept");
    EXPECT_EQ(dir.Read("stdin.txt"), "");
    // 0, 1, 2 and the one ls opens to read the folder.
    std::istringstream fds(dir.Read("fds.txt"));
    std::string fd;
    while (fds >> fd) EXPECT_LE(std::stoi(fd), 3) << fd;
}

TEST(Spawn, ProgramsThatCannotStartAreReportedNotWaitedFor) {
    TempDir dir;
    dir.Write("not-executable", "#!/bin/sh\nexit 0\n");
    struct Case {
        const char* name;
        std::string executable;
        std::string folder;
        std::string said;  // what the error names
    };
    for (const Case& c : {Case{"missing program", Folder(dir) + "nothing-here", "", Folder(dir) + "nothing-here"},
                          Case{"not executable", Folder(dir) + "not-executable", "", Folder(dir) + "not-executable"},
                          // The child's folder, not the program, is what is missing.
                          Case{"missing folder", "/bin/true", Folder(dir) + "gone/", "cannot enter " + Folder(dir) + "gone/"},
                          Case{"folder is a file", "/bin/true", Folder(dir) + "not-executable", "cannot enter"}}) {
        SCOPED_TRACE(c.name);
        SpawnRequest r;
        r.executable = c.executable;
        r.argv = {"x"};
        r.workingDirectory = c.folder;
        ChildProcess child;
        std::string error;
        EXPECT_FALSE(child.Start(r, error));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_FALSE(child.Running());
    }
}

TEST(Spawn, WaitEndsWithTheChildAndNeverSleepsBeyondASecond) {
    SpawnRequest quick{"/bin/sleep", {"sleep", "0.3"}, "", {}};
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(quick, error)) << error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(child.Wait(1000));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::milliseconds(950));  // not the whole slice
    EXPECT_EQ(child.ExitCode(), 0);

    // A slice asked longer than a second is a second: a 3 s child is still running after it.
    SpawnRequest slow{"/bin/sleep", {"sleep", "3"}, "", {}};
    ChildProcess longer;
    ASSERT_TRUE(longer.Start(slow, error)) << error;
    EXPECT_FALSE(longer.Wait(60000));
    EXPECT_TRUE(longer.Running());
    ::kill(longer.Pid(), SIGKILL);
    EXPECT_EQ(RunToEnd(longer), 128 + SIGKILL);
}

// True once `pid` has ended: gone, or a zombie waiting for whoever adopted it.
bool Ended(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

// Polls `done` until it holds, for at most 30 s (a busy machine): what is waited for is observed.
template <typename Done>
bool Eventually(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ::usleep(2000);
    }
    return true;
}

TEST(Spawn, KillEndsTheChildAndEveryProcessItStarted) {
    TempDir dir;
    dir.Write("probe", "#!/bin/sh\nsleep 600 &\necho $! > sleeper.tmp\nmv sleeper.tmp sleeper.txt\nwait\n", true);
    SpawnRequest r{Folder(dir) + "probe", {"probe"}, Folder(dir), {}};
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(r, error)) << error;
    EXPECT_EQ(::getpgid(child.Pid()), child.Pid()) << "a process group of its own";
    ASSERT_TRUE(Eventually([&] { return dir.Exists("sleeper.txt"); }));
    const int sleeper = std::stoi(dir.Read("sleeper.txt"));
    child.Kill();
    EXPECT_FALSE(child.Running());
    EXPECT_EQ(child.ExitCode(), 128 + SIGKILL);
    EXPECT_TRUE(Eventually([&] { return Ended(sleeper); })) << "the child's own child is ended too";
    child.Kill();  // once ended, nothing more happens
    EXPECT_EQ(child.ExitCode(), 128 + SIGKILL);
}

// The driver's outcomes, each with a translator of the test's own run by the real gawk.
TEST(Translate, OneTranslationFromSourceToResult) {
    struct Case {
        const char* name;
        const char* translator;  // ZOR10V3.AWK
        bool sourceThere, workThere;
        TranslationOutcome outcome;
        std::string result;
    };
    const Case cases[] = {
        {"translated", "BEGIN { printf \"obj\\r\\n\" > \"work.obj\"; exit 0 }", true, true,
         TranslationOutcome::Translated, "obj\r\n"},
        {"refused", "BEGIN { printf \"   2:x\\r\\n\" > \"error.log\"; exit 2 }", true, true,
         TranslationOutcome::Refused, "   2:x\r\n"},
        {"never ends", "BEGIN { system(\"sleep 600\") }", true, true, TranslationOutcome::TimedOut, ""},
        {"no source", "BEGIN { exit 0 }", false, true, TranslationOutcome::SourceUnreadable, ""},
        {"no work folder", "BEGIN { exit 0 }", true, false, TranslationOutcome::WorkUnwritable, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir program, work;
        program.Write("ZOR10V3.AWK", c.translator);
        program.Write("zor200.bsy", "");
        if (c.sourceThere) program.Write("kame.z10", "a\nb");
        TranslationRequest request;
        request.programDir = Folder(program);
        request.workDir = c.workThere ? Folder(program) : Folder(work) + "gone/";
        request.sourcePath = program.File("kame.z10");
        request.limitMs = 200;  // the product's is kTranslatorLimitMs
        int started = 0;
        const Translation t = Translate(request, [&] { ++started; });
        EXPECT_EQ(t.outcome, c.outcome);
        EXPECT_EQ(t.result, c.result);
        EXPECT_EQ(t.error, 0 + (c.outcome == TranslationOutcome::SourceUnreadable ||
                                c.outcome == TranslationOutcome::WorkUnwritable
                                    ? ENOENT
                                    : 0));
        EXPECT_EQ(started, c.sourceThere && c.workThere ? 1 : 0);
        if (c.sourceThere && c.workThere) {
            EXPECT_EQ(program.Read("work.mak"), "a\r\nb\r\n");
        }
    }
}

TEST(Translate, CrLfLinesAndTheObjectFileInOneLetterCase) {
    EXPECT_EQ(WithCrLfLines("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd\r\n");
    EXPECT_EQ(WithCrLfLines(""), "");
    EXPECT_EQ(WithCrLfLines("\n"), "\r\n");

    TempDir dir;
    dir.Write("kame.obj", "old");
    dir.Write("KAME.OBJ", "older");
    dir.Write("kame.OBJ", "oldest");
    int error = 0;
    // The name itself is there: it is written, and no other in other letter case stays.
    EXPECT_EQ(WriteObjectFile(dir.File("kame.OBJ"), "new\n", &error), dir.File("kame.OBJ"));
    EXPECT_EQ(dir.Read("kame.OBJ"), "new\r\n");
    EXPECT_FALSE(dir.Exists("kame.obj"));
    EXPECT_FALSE(dir.Exists("KAME.OBJ"));
    // One in other case: that one is written over.
    EXPECT_EQ(WriteObjectFile(dir.File("KAME.obj"), "newer", &error), dir.File("kame.OBJ"));
    EXPECT_EQ(dir.Read("kame.OBJ"), "newer\r\n");
    EXPECT_TRUE(WriteObjectFile(dir.File("no/such/kame.OBJ"), "x", &error).empty());
    EXPECT_EQ(error, ENOENT);
}

TEST(Translate, CommandLine) {
    EXPECT_EQ(TranslatorCommandLine("zor200.bsy", " L"), "gawk -f zor10v3.awk work.mak zor200.bsy L");
    EXPECT_EQ(TranslatorCommandLine("zor200.bsy", " H"), "gawk -f zor10v3.awk work.mak zor200.bsy H");
    // 80 characters fit, 81 do not.
    const std::string fixed = "gawk -f zor10v3.awk work.mak ";
    EXPECT_EQ(TranslatorCommandLine(std::string(80 - fixed.size() - 2, 'x'), " L").size(), 80u);
    EXPECT_EQ(TranslatorCommandLine(std::string(81 - fixed.size() - 2, 'x'), " L"), "");
    EXPECT_EQ(SplitCommandLine("  gawk  -f a.awk L "),
              (std::vector<std::string>{"gawk", "-f", "a.awk", "L"}));
}

TEST(Translate, InterpreterBesideTheProgramAndNamesInAnyCase) {
    TempDir dir;
    dir.Write("GAWK", "#!/bin/sh\n", true);
    dir.Write("ZOR10V3.AWK", "");
    dir.Write("zor200.bsy", "");
    dir.Write("l", "");  // a file named like the gear letter
    SpawnRequest r;
    std::string error;
    ASSERT_TRUE(PrepareTranslator(Folder(dir), "gawk -f zor10v3.awk work.mak zor200.bsy L", r, error))
        << error;
    EXPECT_EQ(r.executable, Folder(dir) + "GAWK");
    EXPECT_EQ(r.argv, (std::vector<std::string>{"gawk", "-f", "ZOR10V3.AWK", "work.mak",
                                                "zor200.bsy", "L"}));
    EXPECT_EQ(r.workingDirectory, Folder(dir));
    EXPECT_EQ(r.setEnvironment, (std::vector<std::pair<std::string, std::string>>{{"LC_ALL", "C"}}));

    // Without one beside the program, the one on PATH.
    TempDir bare;
    ASSERT_TRUE(PrepareTranslator(Folder(bare), "gawk -f zor10v3.awk", r, error)) << error;
    EXPECT_EQ(r.executable.substr(r.executable.size() - 5), "/gawk");
    EXPECT_NE(r.executable.rfind(Folder(bare), 0), 0u);
    EXPECT_EQ(r.argv[2], "zor10v3.awk");  // nothing to resolve it to: left as written
}

}  // namespace
}  // namespace zorvik
