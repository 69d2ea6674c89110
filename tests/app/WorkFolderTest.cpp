// Where the translation's scratch files go: beside a program the user owns, else in a private
// folder of the user's own that links to the program's files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "translate/Translate.h"
#include "translate/WorkFolder.h"
#include "tests/common/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

class WorkFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = root + "/prog/";
        fs::create_directories(program);
        for (const char* name : {"ZOR10V3.AWK", "ZORLIB.MAK", "zor200.bsy", "work.mak", ".hidden"})
            Write(program + name, "x");
        Write(program + "zor10", "#!/bin/sh\n");
        ::chmod((program + "zor10").c_str(), 0755);
        user.home = root + "/home";
    }
    void TearDown() override {
        // Give back what a test took away, so the folder can be removed.
        ::chown(program.c_str(), ::geteuid(), ::getegid());
        ::chmod(program.c_str(), 0755);
    }
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    // The program folder as an installed copy's is: root makes it another user's, others lose
    // the right to write it (root could write it anyway).
    void MakeForeign() {
        if (::geteuid() == 0) ASSERT_EQ(::chown(program.c_str(), kNobody, kNobody), 0);
        else ASSERT_EQ(::chmod(program.c_str(), 0555), 0);
    }
    static unsigned Mode(const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    }
    static std::vector<std::string> Entries(const std::string& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    zorvik::test::TempDir temp{"zorvik-workfolder"};
    std::string root = temp.Path();
    std::string program;
    zorvik::UserFolders user;
};

TEST_F(WorkFolderTest, ProgramFolderIsUsedOnlyWhenItIsTheUsersOwn) {
    zorvik::WorkFolder own = zorvik::ChooseWorkFolder(program, user);
    EXPECT_EQ(own.path, program);
    EXPECT_FALSE(fs::exists(user.home)) << "nothing is made for a copy that writes its own folder";

    struct Case {
        const char* name;
        std::function<void()> make;
    };
    for (const Case& c : {Case{"a shared installation", [&] { Write(program + "zorvik-shared-install", ""); }},
                          Case{"another user's folder", [&] { MakeForeign(); }}}) {
        SCOPED_TRACE(c.name);
        c.make();
        const zorvik::WorkFolder w = zorvik::ChooseWorkFolder(program, user);
        EXPECT_EQ(w.path, user.home + "/.local/state/zorvik/");
        TearDown();
        SetUp();
    }
}

TEST_F(WorkFolderTest, UserFolderIsPrivateAndLinksTheTranslatorsFiles) {
    MakeForeign();
    const zorvik::WorkFolder w = zorvik::ChooseWorkFolder(program, user);
    ASSERT_EQ(w.path, user.home + "/.local/state/zorvik/") << w.unwritable << ": " << w.reason;
    for (const std::string& dir : {user.home + "/.local", user.home + "/.local/state", w.path})
        EXPECT_EQ(Mode(dir), 0700u) << dir;
    // Neither the program, nor the program folder's own scratch file, nor hidden files.
    EXPECT_EQ(Entries(w.path), (std::vector<std::string>{"ZOR10V3.AWK", "ZORLIB.MAK", "zor200.bsy"}));
    EXPECT_EQ(fs::read_symlink(w.path + "ZOR10V3.AWK"), program + "ZOR10V3.AWK");

    // The translator's command line finds its files there in any letter case, the interpreter
    // beside the program.
    Write(program + "gawk", "#!/bin/sh\n");
    ::chmod((program + "gawk").c_str(), 0755);
    zorvik::SpawnRequest request;
    std::string error;
    ASSERT_TRUE(zorvik::PrepareTranslator(program, w.path, "gawk -f zor10v3.awk work.mak zor200.bsy L",
                                          request, error))
        << error;
    EXPECT_EQ(request.executable, program + "gawk");
    EXPECT_EQ(request.workingDirectory, w.path);
    EXPECT_EQ(request.argv, (std::vector<std::string>{"gawk", "-f", "ZOR10V3.AWK", "work.mak",
                                                       "zor200.bsy", "L"}));
}

TEST_F(WorkFolderTest, LinksFollowTheProgramFolderInUse) {
    MakeForeign();
    const std::string folder = zorvik::ChooseWorkFolder(program, user).path;
    ASSERT_FALSE(folder.empty());
    Write(folder + "work.obj", "kept");
    ::chmod(folder.c_str(), 0755);  // loosened by hand

    // A second installation without the library, with a new file of its own.
    const std::string other = root + "/other/";
    fs::create_directories(other);
    Write(other + "ZOR10V3.AWK", "y");
    Write(other + "zor300.bsy", "y");
    Write(other + "zorvik-shared-install", "");
    ASSERT_EQ(zorvik::ChooseWorkFolder(other, user).path, folder);
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"ZOR10V3.AWK", "work.obj", "zor300.bsy"}));
    EXPECT_EQ(fs::read_symlink(folder + "ZOR10V3.AWK"), other + "ZOR10V3.AWK");
    EXPECT_EQ(Mode(folder), 0700u);
}

TEST_F(WorkFolderTest, StateThenCacheFolderThenNothing) {
    MakeForeign();
    const std::string blocked = root + "/file";  // a plain file: nothing can be made under it
    Write(blocked, "");
    struct Case {
        const char* name;
        std::string home, state, cache;
        std::string path, unwritable;
    };
    const std::string h = user.home;
    for (const Case& c : {
             Case{"XDG_STATE_HOME", h, root + "/st", "", root + "/st/zorvik/", ""},
             Case{"relative XDG_STATE_HOME is ignored", h, "st", "", h + "/.local/state/zorvik/", ""},
             Case{"state unusable: XDG_CACHE_HOME", h, blocked, root + "/ca", root + "/ca/zorvik/", ""},
             Case{"state unusable: ~/.cache", h, blocked, "", h + "/.cache/zorvik/", ""},
             Case{"neither", blocked, "", "", "", blocked + "/.local/state/zorvik"},
             Case{"no home at all", "", "", "", "", program + "work.mak"},
         }) {
        SCOPED_TRACE(c.name);
        const zorvik::WorkFolder w = zorvik::ChooseWorkFolder(program, {c.home, c.state, c.cache});
        EXPECT_EQ(w.path, c.path) << w.reason;
        EXPECT_EQ(w.unwritable, c.unwritable);
        EXPECT_EQ(w.reason.empty(), c.unwritable.empty());
    }
}

TEST_F(WorkFolderTest, FolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    MakeForeign();
    const std::string state = root + "/st";
    fs::create_directories(state + "/zorvik");
    ASSERT_EQ(::chown((state + "/zorvik").c_str(), kNobody, kNobody), 0);
    const zorvik::WorkFolder w = zorvik::ChooseWorkFolder(program, {"", state, root + "/ca"});
    EXPECT_EQ(w.path, root + "/ca/zorvik/");
}

// A link in the folder's place is refused, and the folder it points at is neither tightened nor
// swept of its links nor given new ones.
TEST_F(WorkFolderTest, LinkInPlaceOfTheFolderIsRefused) {
    MakeForeign();
    const std::string elsewhere = root + "/elsewhere";
    fs::create_directories(elsewhere);
    ::chmod(elsewhere.c_str(), 0755);
    fs::create_symlink(program + "ZOR10V3.AWK", elsewhere + "/old");
    const std::string state = root + "/st";
    fs::create_directories(state);
    fs::create_symlink(elsewhere, state + "/zorvik");

    const zorvik::WorkFolder fallback = zorvik::ChooseWorkFolder(program, {"", state, root + "/ca"});
    EXPECT_EQ(fallback.path, root + "/ca/zorvik/");
    const zorvik::WorkFolder none = zorvik::ChooseWorkFolder(program, {"", state, ""});
    EXPECT_EQ(none.path, "");
    EXPECT_EQ(none.unwritable, state + "/zorvik");
    EXPECT_EQ(none.reason, "a link stands in place of the folder");

    EXPECT_EQ(Mode(elsewhere), 0755u);
    EXPECT_EQ(Entries(elsewhere), (std::vector<std::string>{"old"}));
    EXPECT_TRUE(fs::is_symlink(state + "/zorvik"));
}

}  // namespace
