// Every #include of the tree against the table of folders in docs/architecture.md: a file may
// include its own folder and the folders its row names, and Qt only where its row says so. The
// table is read from the page itself, so the map a newcomer reads is the rule the build keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct Row {
    std::string folder;                  // "platform/gui/"
    std::set<std::string> mayInclude;    // other rows' folders
    bool everyFolder = false;            // tests and benchmarks reach anything
    bool qt = false;
};
using Table = std::vector<Row>;

std::vector<std::string> Ticked(const std::string& cell) {
    std::vector<std::string> names;
    static const std::regex kTicked("`([^`]+)`");
    for (std::sregex_iterator m(cell.begin(), cell.end(), kTicked), end; m != end; ++m)
        names.push_back((*m)[1]);
    return names;
}

// The rows "| `folder/` | what it holds | `a/`, `b/` | yes |" of the page, in any order; a row may
// name several folders in its first cell. Says what is wrong with the table when it is.
bool ReadTable(const std::string& page, Table& table, std::string& error) {
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| `", 0) != 0) continue;
        std::vector<std::string> cells;
        for (std::size_t at = 1, bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1)
            cells.push_back(line.substr(at, bar - at));
        if (cells.size() != 4) {
            error = "a row without its four cells: " + line;
            return false;
        }
        for (const std::string& folder : Ticked(cells[0])) {
            Row row{folder, {}, cells[2].find("every folder") != std::string::npos,
                    cells[3].find("yes") != std::string::npos};
            for (const std::string& other : Ticked(cells[2])) row.mayInclude.insert(other);
            table.push_back(row);
        }
    }
    if (table.empty()) error = "no table of folders";
    for (const Row& row : table)
        for (const std::string& other : row.mayInclude)
            if (std::none_of(table.begin(), table.end(), [&](const Row& r) { return r.folder == other; }))
                error = row.folder + " may include " + other + ", which has no row";
    return error.empty();
}

// The row a path from the top belongs to: the longest folder it starts with.
const Row* RowOf(const Table& table, const std::string& path) {
    const Row* best = nullptr;
    for (const Row& row : table)
        if (path.rfind(row.folder, 0) == 0 && (!best || row.folder.size() > best->folder.size()))
            best = &row;
    return best;
}

bool IsSource(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".c";
}

void CheckFile(const Table& table, const Row& row, const fs::path& file, const std::string& name,
               std::vector<std::string>& crossings) {
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::ifstream in(file);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        std::smatch m;
        if (!std::regex_search(line, m, kInclude)) continue;
        const std::string target = m[2];
        const std::string where = name + ":" + std::to_string(number) + ": ";
        if (m[1] == "<") {
            if (target[0] == 'Q' && !row.qt) crossings.push_back(where + "Qt (" + target + ") in " + row.folder);
            continue;
        }
        const Row* to = RowOf(table, target);
        if (!to) {
            if (!fs::exists(file.parent_path() / target))
                crossings.push_back(where + target + " is in no folder of the table");
        } else if (to != &row && !row.mayInclude.count(to->folder)) {
            crossings.push_back(where + row.folder + " includes " + target);
        }
    }
}

// Every include that crosses the table, and every source file or row folder the table and the
// tree do not agree on. Build trees (a CMakeCache.txt) and hidden folders are not the tree.
std::vector<std::string> Crossings(const Table& table, const fs::path& top) {
    std::vector<std::string> crossings;
    for (const Row& row : table)
        if (!fs::is_directory(top / row.folder)) crossings.push_back(row.folder + " is not in the tree");
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        if (it->is_directory()) {
            if (p.filename().string()[0] == '.' || fs::exists(p / "CMakeCache.txt")) it.disable_recursion_pending();
            continue;
        }
        if (!IsSource(p)) continue;
        const std::string name = fs::relative(p, top).generic_string();
        const Row* row = RowOf(table, name);
        if (!row)
            crossings.push_back(name + ": its folder is not in the table");
        else if (!row->everyFolder)
            CheckFile(table, *row, p, name, crossings);
    }
    std::sort(crossings.begin(), crossings.end());
    return crossings;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(IncludeTable, TheTreeKeepsTheTableOfDocsArchitecture) {
    Table table;
    std::string error;
    ASSERT_TRUE(ReadTable(ReadAll(fs::path(ZORVIK_SOURCE_DIR) / "docs/architecture.md"), table, error))
        << "docs/architecture.md: " << error;
    std::string all;
    for (const std::string& c : Crossings(table, ZORVIK_SOURCE_DIR)) all += c + "\n";
    EXPECT_EQ(all, "") << "change the include, or the table in docs/architecture.md with a reason";
}

// A small tree with one of each fault, beside the ones that are allowed.
TEST(IncludeTable, FindsEachKindOfCrossing) {
    const zorvik::test::TempDir top("zorvik-layout");
    for (const char* d : {"low", "high/gui", "stray", "build", "tests"}) fs::create_directories(top.File(d));
    top.Write("build/CMakeCache.txt", "");
    top.Write("build/moc_a.cpp", "#include \"stray/x.h\"\n");
    top.Write("tests/t.cpp", "#include \"high/gui/w.h\"\n#include <QTest>\n");
    top.Write("high/a.cpp", "#include \"high/a.h\"\n#include \"low/b.h\"\n#include <vector>\n");
    top.Write("high/gui/w.h", "#include \"high/a.h\"\n#include <QWidget>\n");
    top.Write("low/b.h", "#include \"c.h\"\n  #  include \"high/a.h\"\n#include <QString>\n"
                         "#include \"nowhere/x.h\"\n#include \"high/gui/w.h\"\n");
    top.Write("low/c.h", "");
    top.Write("stray/d.cpp", "");
    const std::string page =
        "| folder | holds | may include | Qt |\n|---|---|---|---|\n"
        "| `high/` | the top | `low/` | no |\n"
        "| `high/gui/` | its windows | `high/`, `low/` | yes |\n"
        "| `low/` | the bottom | nothing | no |\n"
        "| `tests/`, `gone/` | tests | every folder | yes |\n";
    Table table;
    std::string error;
    ASSERT_TRUE(ReadTable(page, table, error)) << error;
    EXPECT_EQ(Crossings(table, top.Path()), (std::vector<std::string>{
                                                "gone/ is not in the tree",
                                                "low/b.h:2: low/ includes high/a.h",
                                                "low/b.h:3: Qt (QString) in low/",
                                                "low/b.h:4: nowhere/x.h is in no folder of the table",
                                                "low/b.h:5: low/ includes high/gui/w.h",
                                                "stray/d.cpp: its folder is not in the table",
                                            }));

    for (const char* bad : {"no table here\n", "| `a/` | x | `b/` | no |\n", "| `a/` | x | no |\n"}) {
        Table t;
        EXPECT_FALSE(ReadTable(bad, t, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

}  // namespace
