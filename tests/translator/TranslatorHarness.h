// Runs the translator the way the main program does (in a scratch program directory, with the
// fixed command line and LC_ALL=C added) and runs its images in gpsim.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/common/TempDir.h"

namespace zorvik::testing {

std::string Cp932(const std::string& utf8);
std::string Utf8(const std::string& cp932);

// A program text written as the editor writes it: Shift-JIS, CR LF after every line.
std::string ProgramFile(const std::string& utf8Lines);

struct Translation {
  int ExitCode = -1;
  bool HasObject = false;
  std::vector<std::string> ObjectLines;  // work.obj without line ends
  std::string ObjectText() const;        // work.obj as the main program reads it (CR LF)
  bool HasErrorLog = false;
  std::string ErrorLogBytes;             // error.log as written (Shift-JIS, CR LF)
  std::vector<std::string> ErrorLines;   // error.log in UTF-8, without line ends
};

class ProgramDir {
 public:
  ProgramDir();  // fresh directory holding the translator's files from the bin directory
  ProgramDir(const ProgramDir&) = delete;
  ProgramDir& operator=(const ProgramDir&) = delete;

  const std::string& Path() const { return path_; }
  void WriteFile(const std::string& name, const std::string& bytes) const;
  bool Exists(const std::string& name) const;
  void Remove(const std::string& name) const;

  // Writes work.mak and runs "gawk -f zor10v3.awk work.mak zor200.bsy <gear>" here.
  // envPrefix goes in front of the command (for example "LANG=ja_JP.UTF-8").
  Translation Translate(const std::string& programUtf8, char gear = 'L',
                        const std::string& envPrefix = "LC_ALL=C") const;
  Translation TranslateBytes(const std::string& workMak, char gear = 'L',
                             const std::string& envPrefix = "LC_ALL=C") const;

 private:
  zorvik::test::TempDir dir_{"zorvik-translator"};
  std::string path_ = dir_.Path();
};

// Words 0..1023 as the main program's reader would store them, and the end of the system code.
struct LoadedImage {
  std::map<int, int> Words;
  int SystemEnd = 0;
  int MarkerLines = 0;
  bool ChecksumsOk = true;
};
LoadedImage LoadObject(const std::vector<std::string>& lines);

// One gpsim run of an image on a PIC16F84.
class Robot {
 public:
  explicit Robot(const std::vector<std::string>& objectLines);
  // Drives a pin (for example "portb7", "porta3") with level changes at the given cycles
  // (1 cycle = 1 us at 4 MHz).
  void Drive(const std::string& pin, bool initial, std::vector<std::pair<long, bool>> edges);
  // A receiver that sees the wall only while its window is high, as when a hand passes in front
  // of it: an AND gate between the diode output and the receiver input.
  struct Window {
    std::string Pin;
    std::vector<std::pair<long, bool>> Edges;  // starts low
  };
  // Ties receiver inputs to the diode output, as a wall in front of them would.  A pin belongs
  // to one gpsim node only, so all receivers that see the wall go in one call.
  void Reflect(const std::vector<std::string>& receiverPins, const std::vector<Window>& windows = {});
  // Sony remote-control frames on RA3: (key 0-9, cycle at which its frame starts).
  void RemoteKeys(const std::vector<std::pair<int, long>>& presses);
  // Runs to each cycle in turn and returns PORTB there.
  std::vector<int> PortBAt(const std::vector<long>& cycles);

 private:
  std::string hex_;
  std::string setup_;
  int stimuli_ = 0;
};

// Runs a shell command line (the tests' own, with fixed arguments) and returns its standard output.
std::string RunCapture(const std::string& command);

}  // namespace zorvik::testing
