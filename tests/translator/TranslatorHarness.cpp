#include "tests/translator/TranslatorHarness.h"

#include "robot/Remote.h"

#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace zorvik::testing {
namespace {

std::string Convert(const std::string& in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
    iconv_close(cd);
    throw std::runtime_error("iconv: text not convertible");
  }
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

int Hex(const std::string& s, size_t pos, size_t n) {
  return static_cast<int>(std::stoul(s.substr(pos, n), nullptr, 16));
}

}  // namespace

std::string RunCapture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) throw std::runtime_error("popen");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string Translation::ObjectText() const {
  std::string text;
  for (const std::string& line : ObjectLines) text += line + "\r\n";
  return text;
}

std::string Cp932(const std::string& utf8) { return Convert(utf8, "CP932", "UTF-8"); }
std::string Utf8(const std::string& cp932) { return Convert(cp932, "UTF-8", "CP932"); }

std::string ProgramFile(const std::string& utf8Lines) {
  std::string crlf;
  for (char c : Cp932(utf8Lines)) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

ProgramDir::ProgramDir() {
  for (const char* name : {"ZOR10V3.AWK", "ZORLIB.MAK", "zor200.bsy"})
    fs::copy_file(fs::path(ZORVIK_BIN_DIR) / name, fs::path(path_) / name);
  fs::create_symlink("ZOR10V3.AWK", fs::path(path_) / "zor10v3.awk");
}

void ProgramDir::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream(fs::path(path_) / name, std::ios::binary) << bytes;
}

bool ProgramDir::Exists(const std::string& name) const { return fs::exists(fs::path(path_) / name); }

void ProgramDir::Remove(const std::string& name) const { fs::remove(fs::path(path_) / name); }

Translation ProgramDir::Translate(const std::string& programUtf8, char gear,
                                  const std::string& envPrefix) const {
  return TranslateBytes(ProgramFile(programUtf8), gear, envPrefix);
}

Translation ProgramDir::TranslateBytes(const std::string& workMak, char gear,
                                       const std::string& envPrefix) const {
  WriteFile("work.mak", workMak);
  std::string command = "cd '" + path_ + "' && env " + envPrefix +
                        " gawk -f zor10v3.awk work.mak zor200.bsy " + gear + " </dev/null";
  int status = std::system(command.c_str());
  Translation t;
  t.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  fs::path dir(path_);
  if ((t.HasObject = fs::exists(dir / "work.obj"))) t.ObjectLines = SplitCrLf(ReadAll(dir / "work.obj"));
  if ((t.HasErrorLog = fs::exists(dir / "error.log"))) {
    t.ErrorLogBytes = ReadAll(dir / "error.log");
    t.ErrorLines = SplitCrLf(Utf8(t.ErrorLogBytes));
  }
  return t;
}

LoadedImage LoadObject(const std::vector<std::string>& lines) {
  LoadedImage image;
  int running = 0;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == '#') {
      image.SystemEnd = running;
      ++image.MarkerLines;
      continue;
    }
    if (line.empty() || line[0] != ':') continue;
    int count = Hex(line, 1, 2);
    int address = Hex(line, 3, 4);
    int sum = 0;
    for (size_t i = 1; i + 1 < line.size(); i += 2) sum += Hex(line, i, 2);
    if (sum % 256 != 0) image.ChecksumsOk = false;
    running = address / 2;
    for (int k = 0; k < count / 2; ++k, ++running) {
      int word = Hex(line, 11 + 4 * k, 2) * 256 + Hex(line, 9 + 4 * k, 2);
      if (running < 1024) image.Words[running] = word;
    }
  }
  return image;
}

Robot::Robot(const std::vector<std::string>& objectLines) {
  for (const std::string& line : objectLines)
    if (!line.empty() && line[0] == ':') hex_ += line + "\n";
}

void Robot::Drive(const std::string& pin, bool initial, std::vector<std::pair<long, bool>> edges) {
  if (edges.empty()) edges.push_back({1, initial});  // gpsim needs at least one point
  std::string name = "s" + std::to_string(++stimuli_);
  std::ostringstream s;
  s << "stimulus asynchronous_stimulus\ninitial_state " << (initial ? 1 : 0) << "\nstart_cycle 0\n{ ";
  for (size_t i = 0; i < edges.size(); ++i)
    s << (i ? ", " : "") << edges[i].first << ", " << (edges[i].second ? 1 : 0);
  s << " }\nname " << name << "\nend\nnode n" << name << "\nattach n" << name << " " << name << " "
    << pin << "\n";
  setup_ += s.str();
}

void Robot::Reflect(const std::vector<std::string>& receiverPins, const std::vector<Window>& windows) {
  std::string node = "r" + std::to_string(++stimuli_);
  std::string diodes = "node " + node + "\nattach " + node + " porta2";
  for (const auto& pin : receiverPins) diodes += " " + pin;
  for (const Window& w : windows) {
    std::string gate = "g" + std::to_string(++stimuli_);
    if (setup_.find("module library") == std::string::npos) setup_ += "module library libgpsim_modules\n";
    setup_ += "module load and2 " + gate + "\n";
    diodes += " " + gate + ".in0";
    Drive(gate + ".in1", false, w.Edges);
    std::string out = "o" + gate;
    setup_ += "node " + out + "\nattach " + out + " " + gate + ".out " + w.Pin + "\n";
  }
  setup_ += diodes + "\n";
}

void Robot::RemoteKeys(const std::vector<std::pair<int, long>>& presses) {
  // The receiver's output is low while a burst arrives.
  std::vector<std::pair<long, bool>> edges;
  for (auto [key, startCycle] : presses)
    for (const auto& e : zorvik::robot::RemoteControl::Frame(key))  // 1 cycle = 1 us
      edges.push_back({startCycle + static_cast<long>(e.offset), e.level});
  Drive("porta3", true, edges);
}

std::vector<int> Robot::PortBAt(const std::vector<long>& cycles) {
  const zorvik::test::TempDir scratch("zorvik-gpsim");
  const fs::path dir = scratch.Path();
  std::ofstream(dir / "image.hex") << hex_;
  std::ostringstream script;
  script << "processor pic16f84\nload " << (dir / "image.hex").string() << "\n" << setup_;
  for (long c : cycles) script << "break c " << c << "\nrun\nportb\n";
  script << "quit\n";
  std::ofstream(dir / "run.stc") << script.str();
  std::string out = RunCapture("timeout 120 gpsim -i -c '" + (dir / "run.stc").string() + "' </dev/null 2>&1");
  std::vector<int> values;
  static const std::regex re("portb = 0x([0-9a-fA-F]+)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it)
    values.push_back(std::stoi((*it)[1].str(), nullptr, 16));
  return values;
}

}  // namespace zorvik::testing
