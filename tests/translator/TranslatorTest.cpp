// The translator's contract with the main program: exit codes, work.obj (system records, one "#"
// line, the child's records, all within 1024 words) and error.log ("nnnn:" and a message).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/translator/TranslatorHarness.h"

namespace zorvik::testing {
namespace {

// Every entry of the three lists and every motion-picker command, as the editor inserts them
// (placeholders filled with full-width digits), plus half-width digits and a named step.
const char* kEveryWord =
    "：はじめのだん\n"
    "\tぜんしん       ７、７\n"
    "\tこうしん       １、２\n"
    "\tとまれ\n"
    "\tみぎよれ       ３\n"
    "\tみぎさがれ     ４\n"
    "\tみぎまわれ     ５、６\n"
    "\tひだりよれ     ７\n"
    "\tひだりさがれ   １\n"
    "\tひだりまわれ   ２、３\n"
    "\tそのまま\n"
    "\tそうじ０\n"
    "\tかんど         ４\n"
    "\tりもこん０\n"
    "\tつけ           ２\n"
    "\tけせ           ３\n"
    "\tふれ           ５、１５\n"
    "\t\n"
    "\tまえだ：１のだん\n"
    "\tみぎだ：１のだん\n"
    "\tひだりだ：１のだん\n"
    "\t！まえだ：１のだん\n"
    "\t！みぎだ：１のだん\n"
    "\t！ひだりだ：１のだん\n"
    "\tじかん２５５で：１のだん\n"
    "\tそうじかん１で：１のだん\n"
    "\t！そうじかん１０で：１のだん\n"
    "\tりもこん０で：１のだん\n"
    "\t！りもこん９で：１のだん\n"
    "\tにゅうりょく０００１で：１のだん\n"
    "\tにゅうりょく００１０で：１のだん\n"
    "\tにゅうりょく０１００で：１のだん\n"
    "\tにゅうりょく１０００で：１のだん\n"
    "\tにゅうりょくＸＸＸ１で：１のだん\n"
    "\tにゅうりょくＸＸ1Xで：１のだん\n"
    "\tにゅうりょくＸ1XXで：１のだん\n"
    "\tにゅうりょく1ＸＸＸで：１のだん\n"
    "：１のだん\n"
    "\tぜんしん  ７ ， ４\n"
    "\tこうしん  ３ ， ４\n"
    "\tみぎまわれ  ７ ， ２\n"
    "\tひだりまわれ  ２ ， ７\n"
    "\tみぎよれ  ７\n"
    "\tひだりよれ  ７\n"
    "\tみぎさがれ  ６\n"
    "\tひだりさがれ  ６\n"
    "\tとまれ\n"
    "\tじかん10で：さがすのだん\n"
    "：さがすのだん\n"
    "\tぜんしん 3,3\n"
    "\tそうじかん２５５で：おわりのだん\n"
    "：おわりのだん\n";

std::vector<std::string> SystemFileLines() {
  std::ifstream f(std::string(ZORVIK_BIN_DIR) + "/zor200.bsy", std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

TEST(TranslatorContract, EveryWordTranslatesIntoSystemMarkerAndTable) {
  ProgramDir dir;
  dir.WriteFile("error.log", "stale");
  Translation t = dir.Translate(kEveryWord);
  ASSERT_EQ(t.ExitCode, 0) << (t.ErrorLines.empty() ? "" : t.ErrorLines[0]);
  ASSERT_TRUE(t.HasObject);
  EXPECT_FALSE(t.HasErrorLog) << "a stale error.log must not survive a good run";

  // The system code's records come first, unchanged, then exactly one marker line.
  std::vector<std::string> system = SystemFileLines();
  ASSERT_GT(t.ObjectLines.size(), system.size() + 1);
  for (size_t i = 0; i < system.size(); ++i) EXPECT_EQ(t.ObjectLines[i], system[i]) << i;
  EXPECT_EQ(t.ObjectLines[system.size()], "#");
  int markers = 0;
  for (const auto& l : t.ObjectLines) {
    ASSERT_FALSE(l.empty());
    EXPECT_TRUE(l[0] == ':' || l[0] == '#') << l;
    markers += l[0] == '#';
  }
  EXPECT_EQ(markers, 1);

  // Loaded as the main program loads it: the table starts where the system code ends, is
  // made of RETLW words, and stays below word 1024.
  LoadedImage image = LoadObject(t.ObjectLines);
  EXPECT_TRUE(image.ChecksumsOk);
  LoadedImage systemOnly = LoadObject(system);
  int systemEnd = 0;
  for (const auto& [address, word] : systemOnly.Words) systemEnd = std::max(systemEnd, address + 1);
  EXPECT_EQ(image.SystemEnd, systemEnd);
  int firstTableWord = -1;
  for (size_t i = system.size() + 1; i < t.ObjectLines.size(); ++i) {
    const std::string& l = t.ObjectLines[i];
    int count = std::stoi(l.substr(1, 2), nullptr, 16);
    int address = std::stoi(l.substr(3, 4), nullptr, 16) / 2;
    if (firstTableWord < 0) firstTableWord = address;
    EXPECT_LE(address + count / 2, 1024) << l;
    for (int k = 0; k < count / 2; ++k) EXPECT_EQ(image.Words[address + k] & 0x3F00, 0x3400) << l;
  }
  EXPECT_EQ(firstTableWord, image.SystemEnd);
}

// The same program in either gear differs only in the motor bytes of the table.
TEST(TranslatorContract, GearChangesOnlyTheSpeedTable) {
  ProgramDir dir;
  const char* program = "：はじめのだん\n\tぜんしん       ３、３\n";
  Translation low = dir.Translate(program, 'L');
  Translation high = dir.Translate(program, 'H');
  ASSERT_EQ(low.ExitCode, 0);
  ASSERT_EQ(high.ExitCode, 0);
  ASSERT_EQ(low.ObjectLines.size(), high.ObjectLines.size());
  size_t marker = 0;
  while (low.ObjectLines[marker] != "#") ++marker;
  for (size_t i = 0; i <= marker; ++i) EXPECT_EQ(low.ObjectLines[i], high.ObjectLines[i]);
  EXPECT_NE(low.ObjectLines[marker + 1], high.ObjectLines[marker + 1]);
}

// Full-width and half-width digits, both separators and extra blanks mean the same.
TEST(TranslatorContract, SpellingsOfOneCommandGiveOneTable) {
  ProgramDir dir;
  std::vector<std::string> tables;
  for (const char* line : {"\tぜんしん       ７、３", "\tぜんしん  ７ ， ３", "\tぜんしん 7,3",
                           "\tぜんしん　０７、　３", "  ぜんしん７，３   "}) {
    Translation t = dir.Translate(std::string("：はじめのだん\n") + line + "\n");
    ASSERT_EQ(t.ExitCode, 0) << line;
    std::string table;
    for (size_t i = 0; i < t.ObjectLines.size(); ++i)
      if (i > 0 && t.ObjectLines[i - 1] == "#") table = t.ObjectLines[i];
    tables.push_back(table);
  }
  for (const auto& table : tables) EXPECT_EQ(table, tables[0]);

  // Pattern marks in either width and case, with blanks between them.
  tables.clear();
  for (const char* line : {"\tにゅうりょく０１Ｘ１で：はじめのだん", "\tにゅうりょく ０ １ x １ で：はじめのだん",
                           "\tにゅうりょく01X1で：はじめのだん", "\tにゅうりょく０1ｘ１：はじめのだん"}) {
    Translation t = dir.Translate(std::string("：はじめのだん\n") + line + "\n");
    ASSERT_EQ(t.ExitCode, 0) << line;
    tables.push_back(t.ObjectLines.back() + t.ObjectLines[t.ObjectLines.size() - 2]);
  }
  for (const auto& table : tables) EXPECT_EQ(table, tables[0]);
}

struct ErrorCase {
  const char* Name;
  const char* Program;
  std::vector<std::string> Expected;  // error.log lines
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.Name; }

class TranslatorErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(TranslatorErrors, ListsEachFaultyLineAndLeavesNoObject) {
  const ErrorCase& c = GetParam();
  ProgramDir dir;
  dir.WriteFile("work.obj", ":0200000000008E\r\n#\r\n");  // from an earlier, good run
  Translation t = dir.Translate(c.Program);
  EXPECT_NE(t.ExitCode, 0);
  EXPECT_NE(t.ExitCode, 259);
  EXPECT_FALSE(t.HasObject) << "work.obj of an earlier run must be gone";
  ASSERT_TRUE(t.HasErrorLog);
  EXPECT_EQ(t.ErrorLines, c.Expected);
  // The number is right-aligned in four characters and ":" is the fifth, as the main window's
  // jump from a listing line expects.
  static const std::regex shape("^[ 0-9]{3}[0-9]:.+");
  for (const auto& l : t.ErrorLines) EXPECT_TRUE(std::regex_match(l, shape)) << l;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TranslatorErrors,
    ::testing::Values(
        ErrorCase{"UnknownWord", "：はじめのだん\n\tはしれ ７\n", {"   2:わからないことばです"}},
        ErrorCase{"UnknownCondition", "：はじめのだん\n\tうしろだ：はじめのだん\n",
                  {"   2:わからないことばです"}},
        ErrorCase{"ActionWithJump", "：はじめのだん\n\tとまれ：はじめのだん\n", {"   2:わからないことばです"}},
        ErrorCase{"UndefinedStep", "：はじめのだん\n\tじかん５で：３のだん\n", {"   2:そのだんはありません"}},
        ErrorCase{"SpeedZero", "：はじめのだん\n\tぜんしん       ０、７\n", {"   2:かずがはんいのそとです"}},
        ErrorCase{"SpeedEight", "：はじめのだん\n\tみぎよれ       ８\n", {"   2:かずがはんいのそとです"}},
        ErrorCase{"OutputSix", "：はじめのだん\n\tつけ           ６\n", {"   2:かずがはんいのそとです"}},
        ErrorCase{"TimeTooLong", "：はじめのだん\n\tじかん２５６で：はじめのだん\n",
                  {"   2:かずがはんいのそとです"}},
        ErrorCase{"InputDigitTwo", "：はじめのだん\n\tにゅうりょく０２００で：はじめのだん\n",
                  {"   2:かずがはんいのそとです"}},
        ErrorCase{"StepZero", "：はじめのだん\n：０のだん\n", {"   2:かずがはんいのそとです"}},
        ErrorCase{"PlaceholderLeft", "：はじめのだん\n\tぜんしん       [[1-7]]、[[1-7]]\n",
                  {"   2:かずをいれてください"}},
        ErrorCase{"NumberMissing", "：はじめのだん\n\tふれ           ２\n", {"   2:かずがたりません"}},
        ErrorCase{"ConditionWithoutStep", "：はじめのだん\n\tまえだ\n", {"   2:いくだんをかいてください"}},
        ErrorCase{"NoStartStep", "：１のだん\n\tとまれ\n", {"   1:はじめのだんがありません"}},
        ErrorCase{"StepTwice", "：はじめのだん\n：１のだん\n：１のだん\n", {"   3:おなじだんがふたつあります"}},
        // "ス" is 0x83 0x58: its second byte is an "X", but it is no pattern mark.
        ErrorCase{"KatakanaInPattern", "：はじめのだん\n\tにゅうりょくＸＸスＸで：はじめのだん\n",
                  {"   2:わからないことばです"}},
        ErrorCase{"LineBeforeFirstStep", "\tとまれ\n：はじめのだん\n", {"   1:だんのまえにはかけません"}},
        // One fault, one message, whichever command shows it.
        ErrorCase{"BlankForTheComma", "：はじめのだん\n\tぜんしん ７ ７\n\tふれ ２　４\n\tみぎまわれ ７\t７\n",
                  {"   2:かずのあいだに「、」をかいてください", "   3:かずのあいだに「、」をかいてください",
                   "   4:かずのあいだに「、」をかいてください"}},
        ErrorCase{"SecondNumberMissing", "：はじめのだん\n\tぜんしん ７７\n\tぜんしん ７、\n\tにゅうりょく０１で：はじめのだん\n",
                  {"   2:かずがたりません", "   3:かずがたりません", "   4:かずがたりません"}},
        ErrorCase{"TooManyNumbers",
                  "：はじめのだん\n\tぜんしん ７、７、７\n\tかんど ４ ４\n\tとまれ ７\n\tまえだ７：はじめのだん\n"
                  "\tじかん１ ０で：はじめのだん\n\tにゅうりょく０１０１０で：はじめのだん\n",
                  {"   2:かずがおおすぎます", "   3:かずがおおすぎます", "   4:かずがおおすぎます",
                   "   5:かずがおおすぎます", "   6:かずがおおすぎます", "   7:かずがおおすぎます"}},
        ErrorCase{"ConditionsWithoutStep",
                  "：はじめのだん\n\tまえだ：\n\tりもこん０で\n\tりもこん３で\n\t！まえだ\n\tじかん３００で\n",
                  {"   2:いくだんをかいてください", "   3:いくだんをかいてください", "   4:いくだんをかいてください",
                   "   5:いくだんをかいてください", "   6:いくだんをかいてください"}},
        // The end step's actions are done, but nothing after them is ever tested.
        ErrorCase{"ConditionsInTheEndStep",
                  "：はじめのだん\n\tじかん１で：おわりのだん\n：おわりのだん\n\tつけ ２\n\tじかん５で：９のだん\n"
                  "\tまえだ：はじめのだん\n\t！まえだ\n",
                  {"   5:おわりのだんにはじょうけんをかけません", "   6:おわりのだんにはじょうけんをかけません",
                   "   7:おわりのだんにはじょうけんをかけません"}},
        ErrorCase{"SeveralInLineOrder",
                  "：はじめのだん\n\tじかん１で：９のだん\n\tはしれ\n\tかんど         ９\n",
                  {"   2:そのだんはありません", "   3:わからないことばです", "   4:かずがはんいのそとです"}}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.Name); });

// Each step costs a few words; the error names the first line that no longer fits.
TEST(TranslatorContract, ProgramTooBigNamesTheFirstLineThatDoesNotFit) {
  ProgramDir dir;
  std::string program = "：はじめのだん\n";
  for (int i = 0; i < 400; ++i) program += "\tぜんしん       ７、７\n";  // 3 words each
  Translation t = dir.Translate(program);
  EXPECT_EQ(t.ExitCode, 1);
  EXPECT_FALSE(t.HasObject);
  ASSERT_EQ(t.ErrorLines.size(), 1u);
  EXPECT_EQ(t.ErrorLines[0].substr(4), ":ぷろぐらむがおおきすぎます");
  int line = std::stoi(t.ErrorLines[0].substr(0, 4));

  // Everything up to the line before fits exactly: translating it succeeds.
  std::string fits = "：はじめのだん\n";
  for (int i = 2; i < line; ++i) fits += "\tぜんしん       ７、７\n";
  Translation ok = dir.Translate(fits);
  ASSERT_EQ(ok.ExitCode, 0);
  LoadedImage image = LoadObject(ok.ObjectLines);
  EXPECT_GE(image.Words.rbegin()->first, 1021);
  EXPECT_LE(image.Words.rbegin()->first, 1023);
}

TEST(TranslatorContract, ErrorLogIsShiftJisWithCrLf) {
  ProgramDir dir;
  Translation t = dir.Translate("：はじめのだん\n\tはしれ\n");
  ASSERT_TRUE(t.HasErrorLog);
  EXPECT_EQ(t.ErrorLogBytes, "   2:" + Cp932("わからないことばです") + "\r\n");
}

// The result must not depend on the user's locale: the main program adds LC_ALL=C, and without
// it the script still works on bytes.
TEST(TranslatorContract, SameObjectInEveryLocale) {
  ProgramDir dir;
  Translation reference = dir.Translate(kEveryWord);
  ASSERT_EQ(reference.ExitCode, 0);
  for (const char* env : {"LANG=C.UTF-8 LC_ALL=C", "-u LC_ALL LANG=C.UTF-8", "-u LC_ALL LC_CTYPE=C.UTF-8",
                          "-u LC_ALL LANG=ja_JP.SJIS", "LC_ALL=C.UTF-8"}) {
    Translation t = dir.Translate(kEveryWord, 'L', env);
    EXPECT_EQ(t.ExitCode, 0) << env;
    EXPECT_EQ(t.ObjectLines, reference.ObjectLines) << env;
  }
  Translation bad = dir.Translate("：はじめのだん\n\tはしれ\n", 'L', "LC_ALL=C.UTF-8");
  EXPECT_EQ(bad.ErrorLines, std::vector<std::string>{"   2:わからないことばです"});
}

// Problems with the translator's own files are failures too, never a success or 259.
TEST(TranslatorContract, MissingFilesAndBadGearFail) {
  {
    ProgramDir dir;
    dir.Remove("ZORLIB.MAK");
    Translation t = dir.Translate("：はじめのだん\n");
    EXPECT_EQ(t.ExitCode, 3);
    EXPECT_FALSE(t.HasObject);
    EXPECT_TRUE(t.HasErrorLog);
  }
  {
    ProgramDir dir;
    dir.Remove("zor200.bsy");
    EXPECT_EQ(dir.Translate("：はじめのだん\n").ExitCode, 3);
  }
  {
    ProgramDir dir;
    EXPECT_EQ(dir.Translate("：はじめのだん\n", 'Q').ExitCode, 3);
  }
}

// Odd input: a last line without CR LF, LF-only lines, blank lines, a trailing blank on a
// step label and an empty file.
TEST(TranslatorContract, ToleratesLineEndsAndBlankLines) {
  ProgramDir dir;
  std::string sj = Cp932("：はじめのだん \n\n\tぜんしん ７、７\n\tじかん５で：１のだん\r\n：１のだん");
  Translation t = dir.TranslateBytes(sj);
  EXPECT_EQ(t.ExitCode, 0) << (t.ErrorLines.empty() ? "" : t.ErrorLines[0]);
  Translation empty = dir.TranslateBytes("");
  EXPECT_EQ(empty.ErrorLines, std::vector<std::string>{"   1:はじめのだんがありません"});
}

// Step names are whole characters: second bytes such as 0x5C ("表", "ソ") or half-width kana
// change nothing, and names differing only there stay different.
TEST(TranslatorContract, StepNamesMayHoldAnyCharacter) {
  ProgramDir dir;
  Translation t = dir.Translate(
      "：はじめのだん\n\tじかん１で：表のだん\n：表のだん\n\tじかん１で：ｿのだん\n：ｿのだん\n\tじかん１で：ソのだん\n"
      "：ソのだん\n");
  EXPECT_EQ(t.ExitCode, 0) << (t.ErrorLines.empty() ? "" : t.ErrorLines[0]);
  Translation missing = dir.Translate("：はじめのだん\n\tじかん１で：ソのだん\n：ｿのだん\n");
  EXPECT_EQ(missing.ErrorLines, std::vector<std::string>{"   2:そのだんはありません"});
  // "Ｘ" and "x" are pattern marks only; in names they are letters like any other.
  Translation letters = dir.Translate("：はじめのだん\n\tじかん１で：Ｘのだん\n：Ｘのだん\n：xのだん\n：ｘのだん\n");
  EXPECT_EQ(letters.ExitCode, 0) << (letters.ErrorLines.empty() ? "" : letters.ErrorLines[0]);
  Translation other = dir.Translate("：はじめのだん\n\tじかん１で：Xのだん\n：xのだん\n");
  EXPECT_EQ(other.ErrorLines, std::vector<std::string>{"   2:そのだんはありません"});
}

// The main window reads a listing line's number from its first four characters, so a program
// is read up to line 9999: anything written below it is listed once, at line 9999.
TEST(TranslatorContract, LineNumbersKeepFourCharacters) {
  ProgramDir dir;
  std::string program = "：はじめのだん\n" + std::string(9997, '\n') + "\tはしれ\n\n";
  ASSERT_EQ(std::count(program.begin(), program.end(), '\n'), 10000);
  Translation t = dir.Translate(program + "\tはしれ\n");
  EXPECT_EQ(t.ErrorLines, (std::vector<std::string>{"9999:わからないことばです", "9999:ぎょうがおおすぎます"}));
  std::string blankTail = "：はじめのだん\n" + std::string(9997, '\n') + "\tとまれ\n" + std::string(5, '\n') + "\t　\n";
  EXPECT_EQ(dir.Translate(blankTail).ExitCode, 0) << "blank lines below 9999 are nothing";
}

}  // namespace
}  // namespace zorvik::testing
