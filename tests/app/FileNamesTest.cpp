// The file-name helpers both forms use, as the design's file functions answered ("/" the only
// folder delimiter), the open dialog's filter, and the toolkit's integer conversion.
#include <gtest/gtest.h>

#include <QString>

#include "platform/gui/FileNames.h"

namespace {

TEST(FileNames, PartsOfAPath) {
    struct Case {
        const char* path;
        const char *ext, *name, *dir, *folderPath, *bare;
    };
    const Case cases[] = {
        {"/a/kame.z10", ".z10", "kame.z10", "/a", "/a/", "kame"},
        {"/a.b/kame", "", "kame", "/a.b", "/a.b/", "kame"},  // a dot in the folder is no extension
        {"kame.tar.OBJ", ".OBJ", "kame.tar.OBJ", "", "", "kame.tar"},
        {"/a/", "", "", "/a", "/a/", ""},
        {".z10", ".z10", ".z10", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(zorvik::ExtractFileExt(path), c.ext);
        EXPECT_EQ(zorvik::ExtractFileName(path), c.name);
        EXPECT_EQ(zorvik::ExtractFileDir(path), c.dir);
        EXPECT_EQ(zorvik::ExtractFilePath(path), c.folderPath);
        EXPECT_EQ(zorvik::NameWithoutExt(path), c.bare);
    }
    EXPECT_EQ(zorvik::ChangeFileExt("/a.b/kame", ".OBJ"), "/a.b/kame.OBJ");
    EXPECT_EQ(zorvik::ChangeFileExt("/a/kame.z10", ".OBJ"), "/a/kame.OBJ");
    EXPECT_EQ(zorvik::ChangeFileExt("/a/kame.z10", ""), "/a/kame");
}

TEST(FileNames, DialogFilterAndIntegers) {
    EXPECT_EQ(zorvik::QtFilter(QStringLiteral("まきもの|*.mak;*.z10|きかいのことば|*.obj|x|*.SRC")),
              QStringLiteral("まきもの (*.mak *.MAK *.z10 *.Z10);;きかいのことば (*.obj *.OBJ);;x (*.SRC)"));

    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    const Case cases[] = {{"  12", true, 12}, {"+3", true, 3}, {"-0012", true, -12}, {"", false, 0},
                          {" ", false, 0},   {"-", false, 0},  {"12 ", false, 0},   {"1a", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int value = 99;
        EXPECT_EQ(zorvik::ToInteger(QString::fromUtf8(c.text), &value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 99);
    }
}

}  // namespace
