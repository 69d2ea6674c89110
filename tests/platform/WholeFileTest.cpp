// The whole-file save: new files get the umask's mode without the umask being touched, existing
// files keep theirs, and symbolic links stay links whose file gets the content.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/TextFile.h"
#include "platform/WholeFile.h"
#include "tests/common/TempDir.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;

class WholeFile : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    static std::string Read(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static mode_t Mode(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    // Nothing but the named files is left in the folder (no scratch file).
    std::size_t Entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
    test::TempDir temp{"wholefile"};
    std::string dir = temp.Path();
};

TEST_F(WholeFile, NewFileTakesTheUmaskWhichStaysAsItWas) {
    const mode_t old = ::umask(027);
    // Another thread watching the umask the whole time never sees it change.
    std::atomic<bool> stop{false}, changed{false};
    std::thread watcher([&] {
        while (!stop) {
            const mode_t m = ::umask(027);  // reading it means setting it: set the same value
            if (m != 027) changed = true;
        }
    });
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(WriteWholeFile(Path("new" + std::to_string(i)), "x", nullptr));
    stop = true;
    watcher.join();
    EXPECT_FALSE(changed);
    EXPECT_EQ(Mode(Path("new0")), 0640u);
    ::umask(old);
}

TEST_F(WholeFile, ExistingFileKeepsItsMode) {
    std::ofstream(Path("f")) << "old";
    ASSERT_EQ(::chmod(Path("f").c_str(), 0604), 0);
    ASSERT_TRUE(WriteWholeFile(Path("f"), "new", nullptr));
    EXPECT_EQ(Read(Path("f")), "new");
    EXPECT_EQ(Mode(Path("f")), 0604u);
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(WholeFile, SymbolicLinksStayAndTheirFileGetsTheContent) {
    fs::create_directories(Path("sub"));
    std::ofstream(Path("sub/real")) << "old";
    ASSERT_EQ(::chmod(Path("sub/real").c_str(), 0600), 0);
    struct Case {
        const char* link;
        const char* to;  // as the link holds it
    } cases[] = {
        {"direct", "sub/real"},             // relative, from the link's folder
        {"sub/beside", "real"},             // relative within the sub-folder
        {"chain", "direct"},                // a link to a link
    };
    for (const auto& c : cases) {
        ASSERT_EQ(::symlink(c.to, Path(c.link).c_str()), 0) << c.link;
    }
    const std::string absolute = Path("absolute");
    ASSERT_EQ(::symlink(Path("sub/real").c_str(), absolute.c_str()), 0);
    for (const std::string name : {"direct", "sub/beside", "chain", "absolute"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(WriteWholeFile(Path(name), "via " + name, nullptr));
        EXPECT_TRUE(fs::is_symlink(Path(name)));
        EXPECT_EQ(Read(Path("sub/real")), "via " + name);
        EXPECT_EQ(Mode(Path("sub/real")), 0600u);
    }

    // A dangling link: the file it names is made, the link stays.
    ASSERT_EQ(::symlink("sub/later", Path("dangling").c_str()), 0);
    ASSERT_TRUE(WriteWholeFile(Path("dangling"), "made", nullptr));
    EXPECT_TRUE(fs::is_symlink(Path("dangling")));
    EXPECT_EQ(Read(Path("sub/later")), "made");

    // Links in a circle name no file: refused, nothing written.
    ASSERT_EQ(::symlink("loop2", Path("loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", Path("loop2").c_str()), 0);
    int error = 0;
    EXPECT_FALSE(WriteWholeFile(Path("loop1"), "x", &error));
    EXPECT_EQ(error, ELOOP);
    EXPECT_TRUE(fs::is_symlink(Path("loop1")));
}

TEST_F(WholeFile, FolderIsRefusedAndLeavesNoScratch) {
    fs::create_directories(Path("d"));
    int error = 0;
    EXPECT_FALSE(WriteWholeFile(Path("d"), "x", &error));
    EXPECT_EQ(error, EISDIR);
    EXPECT_FALSE(WriteWholeFile(Path("missing/f"), "x", &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(Entries(), 1u);
}

// A FIFO would hang a save that opened it; a link to a device must not turn the device into a
// file (as root the rename would succeed). The device is a node of our own, the null device's
// numbers in the test's folder, so that a fault replaces nothing of the system's.
TEST_F(WholeFile, SpecialFilesAreRefused) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    std::vector<std::string> names = {"fifo"};
    if (::mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        ASSERT_EQ(::symlink("null", Path("to-null").c_str()), 0);
        names.push_back("to-null");
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        int error = 0;
        EXPECT_FALSE(WriteWholeFile(Path(name), "x", &error));
        EXPECT_EQ(error, ENODEV);
    }
    struct stat st {};
    if (names.size() > 1) {
        ASSERT_EQ(::stat(Path("null").c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    EXPECT_EQ(Entries(), names.size() == 1 ? 1u : 3u);
}

bool ProtectedSymlinksOn() {
    std::ifstream f("/proc/sys/fs/protected_symlinks");
    int on = 0;
    return f >> on && on == 1;
}

// Another user's link in a sticky, world-writable folder (as /tmp) is one the kernel refuses to
// follow; a save through it must not write the file it names, while a link of our own there is
// followed as everywhere. The other user's link is made by giving it away, which needs root.
TEST_F(WholeFile, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
    if (!ProtectedSymlinksOn()) GTEST_SKIP() << "fs.protected_symlinks is off: the kernel follows every link";
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    fs::create_directories(Path("shared"));
    ASSERT_EQ(::chmod(Path("shared").c_str(), 01777), 0);
    std::ofstream(Path("victim")) << "mine";
    ASSERT_EQ(::symlink(Path("victim").c_str(), Path("shared/planted").c_str()), 0);
    ASSERT_EQ(::lchown(Path("shared/planted").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::symlink(Path("victim").c_str(), Path("shared/own").c_str()), 0);

    int error = 0;
    EXPECT_FALSE(WriteWholeFile(Path("shared/planted"), "theirs", &error));
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(Read(Path("victim")), "mine");
    EXPECT_TRUE(fs::is_symlink(Path("shared/planted")));

    ASSERT_TRUE(WriteWholeFile(Path("shared/own"), "still mine", nullptr));
    EXPECT_EQ(Read(Path("victim")), "still mine");
    EXPECT_TRUE(fs::is_symlink(Path("shared/own")));
}

// Wherever fs.protected_symlinks is off, the kernel's judgement is shown with a folder where it
// follows no link at all (a tmpfs mounted nosymfollow, in a mount namespace of a child process):
// the save is refused there, not written through a link the code followed itself.
TEST_F(WholeFile, ALinkTheKernelWouldNotFollowIsNotFollowed) {
    fs::create_directories(Path("mnt"));
    std::ofstream(Path("victim")) << "mine";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", Path("mnt").c_str(), "tmpfs", MS_NOSYMFOLLOW, nullptr) != 0)
            ::_exit(77);
        if (::symlink(Path("victim").c_str(), Path("mnt/link").c_str()) != 0) ::_exit(3);
        int error = 0;
        const bool written = WriteWholeFile(Path("mnt/link"), "theirs", &error);
        ::_exit(written ? 1 : error == ELOOP ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here (needs root)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written through the link; 2: another error";
    EXPECT_EQ(Read(Path("victim")), "mine");
}

// Reading takes regular files of a sane size only, and refuses the rest at once: a FIFO would
// wait for a writer, /dev/zero would fill the memory.
TEST_F(WholeFile, ReadingRefusesWhatIsNoRegularFileOfASaneSize) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", Path("zero").c_str()), 0);
    fs::create_directories(Path("folder"));
    std::ofstream(Path("ten")) << "0123456789";
    struct Case {
        const char* name;
        std::size_t limit;
        int error;  // 0: read
    } cases[] = {
        {"fifo", kMaxInputFileBytes, ENODEV}, {"zero", kMaxInputFileBytes, ENODEV},
        {"folder", kMaxInputFileBytes, EISDIR}, {"ten", 9, EFBIG},
        {"ten", 10, 0},  {"TEN", 10, 0},  // found in any letter case, as every input
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = "stale";
        errno = 0;
        EXPECT_EQ(ReadFileBytes(Path(c.name), bytes, c.limit), c.error == 0);
        if (c.error != 0) {
            EXPECT_EQ(errno, c.error);
            EXPECT_EQ(bytes, "");
        } else {
            EXPECT_EQ(bytes, "0123456789");
        }
    }
    std::string bytes;
    EXPECT_FALSE(ReadRegularFile(Path("TEN"), bytes)) << "taken exactly as given";
    EXPECT_EQ(ReadFailureText(ENODEV), "not a regular file");
}

}  // namespace
}  // namespace zorvik
