// The class table as a teacher's spreadsheet reads it: a child's name or step is never a formula.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "robot/ClassRun.h"

namespace zr = zorvik::robot;

TEST(ClassCsv, NamesAndStepsThatASpreadsheetWouldRunStayText) {
    const struct {
        std::string name, cell;
    } cases[] = {
        {"taro", "taro"},
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+1", "'+1"},
        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"a=b", "a=b"},
        {"=a,b", "\"'=a,b\""},
    };
    zr::Course course;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zr::ClassOutcome ok;
        ok.ok = true;
        ok.end.step = c.name;
        const std::string csv = zr::ClassCsv({{c.name, "x.z10"}, {c.name, "y.z10"}}, {ok, {}}, course);
        const std::string rows = csv.substr(csv.find('\n') + 1);
        EXPECT_EQ(rows, c.cell + ",ok,,0,0,0,0," + c.cell + "\n" + c.cell + ",error,,,,,,\n");
    }
}
