// The console writer's object files when the file system goes wrong: a folder it may not write,
// a full disk, a file that goes away while the overwrite question waits, very long names. A
// save either leaves the whole new file or the old one untouched, and says which.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Hex.h"
#include "Run.h"

#include "tests/common/SmallDisk.h"

namespace zorvik::test {
namespace {

const std::string kStart = "Zorvik ROM Writer. (PIC16F84)\nPort = 0378h\n";

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

class ConsoleFiles : public ::testing::Test {
protected:
    RunResult Run(const std::string& input, std::vector<std::string> args = {}) {
        RunOptions o;
        o.input = input;
        o.args = std::move(args);
        o.cwd = dir.Path();
        o.env = {"ZORVIK_WRITER=sim,chip=16F84A,clock=virtual"};
        return RunPiped(RomWriterPath("f84"), o);
    }
    TempDir dir;
};

TEST_F(ConsoleFiles, SaveIntoAFolderThatCannotBeWritten) {
    const std::string folder = dir.File("ro");
    const std::string old = Record(0, {0x1234});
    // Root writes anywhere it likes except on a read-only file system.
    SmallDisk disk(folder, "size=64k");
    if (::geteuid() == 0) {
        if (!disk.Mounted()) GTEST_SKIP() << "running as root but cannot mount a tmpfs";
        dir.Write("ro/old.obj", old);
        ASSERT_TRUE(disk.MakeReadOnly());
    } else {
        dir.Write("ro/old.obj", old);
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }
    const auto r = Run("fwro/new\nfwro/old\nY\nq\n");
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(r.out, kStart + "#FileName> ro/new\n'ro/new.obj' cannot be written.\n" +
                         "#FileName> ro/old\n'ro/old.obj' already exists. Overwrite. (Y/N).\n" +
                         "'ro/old.obj' cannot be written.\n##");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.Read("ro/old.obj"), old);
    EXPECT_EQ(Names(folder), std::set<std::string>{"old.obj"});
}

TEST_F(ConsoleFiles, SaveOntoAFullDiskKeepsTheOldFile) {
    const std::string folder = dir.File("full");
    SmallDisk disk(folder, "size=32k");
    if (!disk.Mounted()) GTEST_SKIP() << "a full disk needs a small tmpfs, which only root can mount";

    // A first save fits; then the disk is filled to the last block.
    auto r = Run("fwfull/a\nq\n");
    ASSERT_EQ(r.out, kStart + "#FileName> full/a\n... done.\n#");
    const std::string saved = dir.Read("full/a.obj");
    ASSERT_EQ(ParseHex(saved).records, 137);
    ASSERT_EQ(disk.Fill("filler"), ENOSPC);

    // Loading something else first, so that a save that got through would show.
    dir.Write("other.obj", Record(0, {0x0ABC}));
    r = Run("frother\nfwfull/a\ny\nfwfull/b\nq\n");
    EXPECT_EQ(r.out, kStart + "#FileName> other.obj ... done.\n" +
                         "#FileName> full/a\n'full/a.obj' already exists. Overwrite. (Y/N).\n" +
                         "'full/a.obj' cannot be written.\n##FileName> full/b\n'full/b.obj' cannot be written.\n#");
    EXPECT_EQ(dir.Read("full/a.obj"), saved);
    EXPECT_EQ(Names(folder), (std::set<std::string>{"a.obj", "filler"}));

    // With room again the same save goes through whole.
    ::unlink((folder + "/filler").c_str());
    r = Run("frother\nfwfull/a\ny\nq\n");
    EXPECT_EQ(ParseHex(dir.Read("full/a.obj")).words.at(0), 0x0ABC);
    EXPECT_EQ(Names(folder), std::set<std::string>{"a.obj"});
}

// The file is looked for when the name is given, and written only after the answer: whatever
// happens in between, the save writes the whole file or nothing.
TEST_F(ConsoleFiles, FileGoesAwayWhileTheQuestionWaits) {
    const std::string old = Record(0, {0x1234});
    RunOptions o;
    o.cwd = dir.Path();
    o.env = {"ZORVIK_WRITER=sim,chip=16F84A,clock=virtual"};
    Terminal t(RomWriterPath("f84"), o);
    ASSERT_TRUE(t.WaitFor("#"));
    auto ask = [&](const std::string& name) {
        const std::size_t at = t.Output().size();
        t.Type("fw " + name + "\n");
        const std::string question = "'" + name + ".obj' already exists. Overwrite. (Y/N).\r\n";
        EXPECT_TRUE(t.WaitFor(question)) << t.Output().substr(at);
        return at;
    };
    auto answer = [&](std::size_t at, const std::string& outcome) {
        t.Type("y");
        EXPECT_TRUE(t.WaitFor(outcome + "\r\n#")) << t.Output().substr(at);
    };

    // The file alone goes: the new one is written whole.
    dir.Write("a.obj", old);
    auto at = ask("a");
    ::unlink(dir.File("a.obj").c_str());
    answer(at, "... done.");
    EXPECT_EQ(ParseHex(dir.Read("a.obj")).records, 137);

    // Its folder goes too.
    std::filesystem::create_directory(dir.File("sub"));
    dir.Write("sub/b.obj", old);
    at = ask("sub/b");
    std::filesystem::remove_all(dir.File("sub"));
    answer(at, "'sub/b.obj' cannot be written.");
    EXPECT_FALSE(dir.Exists("sub"));

    // A folder takes the file's place: it is left as it is.
    dir.Write("c.obj", old);
    at = ask("c");
    ::unlink(dir.File("c.obj").c_str());
    std::filesystem::create_directory(dir.File("c.obj"));
    answer(at, "'c.obj' cannot be written.");
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("c.obj")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("c.obj")));

    t.Type("q\n");
    EXPECT_EQ(t.Finish(), 0);
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"a.obj", "c.obj"}));
}

TEST_F(ConsoleFiles, OnlyRegularFilesOfASaneSizeAreLoaded) {
    // A FIFO held batch mode for ever, and /dev/zero never ended.
    ASSERT_EQ(::mkfifo(dir.File("fifo.obj").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", dir.File("zero.obj").c_str()), 0);
    dir.Write("big.obj", "");
    ASSERT_EQ(::truncate(dir.File("big.obj").c_str(), 2 << 20), 0);
    for (const char* name : {"fifo", "zero", "big"}) {
        SCOPED_TRACE(name);
        const auto r = Run("", {name});
        EXPECT_EQ(r.out, std::string("FileName> ") + name + ".obj\n Does not found.\n");
        EXPECT_EQ(r.status, 3);
        EXPECT_NE(r.err.find(std::string("romwriter: ") + name + ".obj: "), std::string::npos) << r.err;
    }
}

TEST_F(ConsoleFiles, VeryLongNames) {
    // Batch mode takes a name of any length; one the system cannot open is not found.
    const std::string longName(300, 'n');
    std::string longPath;
    while (longPath.size() < 5000) longPath += "deep/";
    for (const std::string& name : {longName, longPath + "p"}) {
        const auto r = Run("", {name});
        EXPECT_EQ(r.out, "FileName> " + name + ".obj\n Does not found.\n");
        EXPECT_EQ(r.status, 3);  // the load failed
    }

    // A working folder whose full name is longer than any path the system takes at once:
    // names relative to it still load and save.
    int fd = ::open(dir.Path().c_str(), O_DIRECTORY | O_RDONLY);
    ASSERT_GE(fd, 0);
    const std::string part(200, 'd');
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(::mkdirat(fd, part.c_str(), 0755), 0);
        const int next = ::openat(fd, part.c_str(), O_DIRECTORY | O_RDONLY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ASSERT_GT(dir.Path().size() + 25 * 201, std::size_t{PATH_MAX});
    {
        const int copy = ::openat(fd, "p.obj", O_WRONLY | O_CREAT, 0644);
        const std::string text = Record(0, {0x0123});
        ASSERT_EQ(::write(copy, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(copy);
    }
    // The program starts in that folder: no chdir by name could take it there.
    const int home = ::open(".", O_DIRECTORY | O_RDONLY);
    ASSERT_EQ(::fchdir(fd), 0);
    RunOptions o;
    o.env = {"ZORVIK_WRITER=sim,chip=16F84A,clock=virtual"};
    o.input = "frp\nfwq\nfrq\nq\n";
    const auto r = RunPiped(RomWriterPath("f84"), o);
    ASSERT_EQ(::fchdir(home), 0);
    ::close(home);
    EXPECT_EQ(r.out, kStart + "#FileName> p.obj ... done.\n#FileName> q\n... done.\n" +
                         "#FileName> q.obj ... done.\n#");
    std::string saved;
    {
        const int in = ::openat(fd, "q.obj", O_RDONLY);
        char buf[4096];
        ssize_t n;
        while (in >= 0 && (n = ::read(in, buf, sizeof buf)) > 0) saved.append(buf, static_cast<std::size_t>(n));
        if (in >= 0) ::close(in);
    }
    ::close(fd);
    const auto parsed = ParseHex(saved);
    EXPECT_EQ(parsed.records, 137);
    EXPECT_EQ(parsed.words.count(0) ? parsed.words.at(0) : -1, 0x0123);
    // TempDir's own clean-up walks the tree by full names; rm takes the deep end apart.
    RunOptions rm;
    rm.cwd = dir.Path();
    rm.args = {"-rf", part};
    EXPECT_EQ(RunPiped("/bin/rm", rm).status, 0);
}

// The simulated chip's state file when it cannot be the chip: one the user may not read, a
// folder, a pipe, one far larger than any chip. The program refuses to start with a line naming
// the file and why, status 2, and leaves it exactly as it was: taken for missing, it would be
// saved over with an erased chip at the end.
TEST(ConsoleStateFile, OneThatCannotBeTheChipsIsRefusedAndKept) {
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0777);  // also for the user nobody, below
    const std::string state = dir.File("chip.hex");
    const std::string chip = Record(0, {0x1234, 0x3FFF});
    struct Case {
        const char* name;
        const char* reason;
        void (*make)(const std::string& path, const std::string& chip);
    } cases[] = {
        {"unreadable", "Permission denied",
         [](const std::string& path, const std::string& chip) {
             std::ofstream(path, std::ios::binary) << chip;
             ::chmod(path.c_str(), 0200);
         }},
        {"a folder", "not a regular file",
         [](const std::string& path, const std::string&) { ::mkdir(path.c_str(), 0755); }},
        {"a pipe", "not a regular file",
         [](const std::string& path, const std::string&) { ::mkfifo(path.c_str(), 0644); }},
        {"huge", "far larger than any state file",
         [](const std::string& path, const std::string& chip) {
             std::ofstream f(path, std::ios::binary);
             for (int i = 0; i < 80000; ++i) f << chip;  // 1.7 MB
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(state);
        c.make(state, chip);
        struct stat before{};
        ASSERT_EQ(::lstat(state.c_str(), &before), 0);
        const std::string bytes = S_ISREG(before.st_mode) ? dir.Read("chip.hex") : "";
        RunOptions o;
        o.input = "q\n";
        o.cwd = dir.Path();
        o.env = {"ZORVIK_WRITER=sim,clock=virtual,state=" + state};
        // Root reads every file: the unreadable one is tried as the user nobody.
        std::string program = RomWriterPath("f84");
        if (::geteuid() == 0) {
            o.args = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", program};
            program = "/usr/bin/setpriv";
        }
        const auto r = RunPiped(program, o);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");  // nothing started
        EXPECT_NE(r.err.find(state), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        struct stat after{};
        ASSERT_EQ(::lstat(state.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtime, before.st_mtime);
        if (S_ISREG(before.st_mode)) {
            ::chmod(state.c_str(), 0600);
            EXPECT_TRUE(dir.Read("chip.hex") == bytes);  // byte for byte
        }
        EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"chip.hex"});
    }
}

}  // namespace
}  // namespace zorvik::test
