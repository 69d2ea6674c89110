// The translator's object file read by the main program's own reader and gauge arithmetic.
#include <gtest/gtest.h>

#include <string>

#include "image/Gauge.h"
#include "image/ProgramImage.h"
#include "tests/translator/TranslatorHarness.h"

namespace zorvik::testing {
namespace {

TEST(TranslatorWithLoader, GaugeShowsSystemCodeThenTheChildsTable) {
  ProgramDir dir;
  std::string program = "：はじめのだん\n";
  for (int i = 0; i < 60; ++i) program += "\tぜんしん       ７、７\n\tじかん５で：はじめのだん\n";
  Translation t = dir.Translate(program);
  ASSERT_EQ(t.ExitCode, 0);

  ProgramImage image;
  ResetImage(image);
  MainObjectReader reader(image);
  for (const std::string& line : t.ObjectLines) {
    std::string error;
    ASSERT_TRUE(reader.ReadLine(line, &error)) << line << ": " << error;
  }
  LoadedImage reference = LoadObject(t.ObjectLines);
  int tableEnd = reference.Words.rbegin()->first;
  EXPECT_EQ(image.SystemEnd, reference.SystemEnd);
  EXPECT_EQ(image.LastLoadedIndex, tableEnd) << "the writer must program the whole table";
  EXPECT_EQ(image.ConfigWords[7] & 0x3FFF, 0x3FF1) << "crystal, power-up timer, no watchdog";
  EXPECT_EQ(image.ImageWords[image.SystemEnd] & 0x3F00, 0x3400);

  GaugeBars bars;
  ResetGauge(bars);
  for (int j = 0; j < 1024; ++j)
    if (GaugeVisits(j)) GaugeStepBars(bars, image, j);
  int lastSys = image.SystemEnd - 1, lastMak = tableEnd;
  while (!GaugeVisits(lastSys)) --lastSys;
  while (!GaugeVisits(lastMak)) --lastMak;
  EXPECT_EQ(bars.Sys.Width, GaugeEdge(lastSys));
  EXPECT_EQ(bars.Mak.Left, bars.Sys.Width);
  EXPECT_EQ(bars.Mak.Left + bars.Mak.Width, GaugeEdge(lastMak));
  EXPECT_GT(bars.Free.Width, 0);
}

}  // namespace
}  // namespace zorvik::testing
