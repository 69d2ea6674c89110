// Case-insensitive opening, the interpreter search and CP932 text files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/FileLookup.h"
#include "platform/TextFile.h"
#include "tests/common/TempDir.h"

namespace fs = std::filesystem;

namespace {

class Folder : public ::testing::Test {
protected:
    std::string Put(const std::string& name, const std::string& bytes = "x", bool exec = false) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        if (exec) ::chmod(path.c_str(), 0755);
        return path;
    }
    zorvik::test::TempDir temp{"zorvik-lookup"};
    std::string dir = temp.Path();
};

}  // namespace

TEST_F(Folder, ResolvesTheExactNameThenTheSingleMatchOfAnyCase) {
    Put("KAME.OBJ");
    Put("Two.z10");
    Put("two.Z10");
    fs::create_directory(dir + "/Sub");
    const struct {
        const char* asked;
        const char* found;  // "" for none
    } cases[] = {
        {"KAME.OBJ", "KAME.OBJ"},
        {"kame.obj", "KAME.OBJ"},
        {"Kame.Obj", "KAME.OBJ"},
        {"two.Z10", "two.Z10"},  // the exact name wins over the other match
        {"TWO.Z10", ""},         // two matches, neither exact: no guess
        {"sub", "Sub"},
        {"missing.obj", ""},
    };
    for (const auto& c : cases) {
        const std::string got = zorvik::ResolveExisting(dir + "/" + c.asked);
        EXPECT_EQ(got, *c.found ? dir + "/" + c.found : "") << c.asked;
    }
}

TEST_F(Folder, FileUsableWantsAnExistingFileWithoutStar) {
    Put("kame.z10");
    fs::create_directory(dir + "/folder.z10");
    EXPECT_TRUE(zorvik::FileUsable(dir + "/kame.z10"));
    EXPECT_TRUE(zorvik::FileUsable(dir + "/KAME.Z10"));
    EXPECT_FALSE(zorvik::FileUsable(dir + "/folder.z10"));
    EXPECT_FALSE(zorvik::FileUsable(dir + "/"));
    EXPECT_FALSE(zorvik::FileUsable(dir + "/*.z10"));
    EXPECT_FALSE(zorvik::FileUsable(dir + "/nothing.z10"));
    EXPECT_FALSE(zorvik::FileUsable(""));
}

TEST_F(Folder, InterpreterBesideInAnyCaseElseOnPath) {
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    const std::string bin = dir + "/bin";
    fs::create_directory(bin);
    const std::string prog = dir + "/prog";
    fs::create_directory(prog);
    ::setenv("PATH", bin.c_str(), 1);

    EXPECT_EQ(zorvik::FindInterpreter(prog), "");
    std::ofstream(bin + "/gawk") << "#!/bin/sh\n";
    EXPECT_EQ(zorvik::FindInterpreter(prog), "");  // not executable
    ::chmod((bin + "/gawk").c_str(), 0755);
    EXPECT_EQ(zorvik::FindInterpreter(prog), bin + "/gawk");
    std::ofstream(prog + "/GAWK.EXE") << "#!/bin/sh\n";
    ::chmod((prog + "/GAWK.EXE").c_str(), 0755);
    EXPECT_EQ(zorvik::FindInterpreter(prog), prog + "/GAWK.EXE");  // beside the program first

    ::setenv("PATH", saved.c_str(), 1);
}

TEST_F(Folder, TextFilesAreCp932WithCrLf) {
    const std::string path = dir + "/t.z10";
    ASSERT_TRUE(zorvik::WriteCp932TextFile(path, "：はじめのだん\nすすむ\n"));
    std::string bytes;
    ASSERT_TRUE(zorvik::ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes, "\x81\x46\x82\xcd\x82\xb6\x82\xdf\x82\xcc\x82\xbe\x82\xf1\r\n"
                     "\x82\xb7\x82\xb7\x82\xde\r\n");
    std::string text;
    ASSERT_TRUE(zorvik::ReadCp932TextFile(dir + "/T.Z10", text));  // opened in any case
    EXPECT_EQ(text, "：はじめのだん\nすすむ\n");
    EXPECT_FALSE(zorvik::ReadCp932TextFile(dir + "/none.z10", text));
    EXPECT_TRUE(text.empty());
}
