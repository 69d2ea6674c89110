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

#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
}  // namespace zorvik
