#include "robot/RobotSim.h"

#include <cerrno>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "image/ProgramImage.h"
#include "translate/ScratchFolder.h"
#include "translate/Translate.h"
#include "platform/FileLookup.h"
#include "platform/ShiftJis.h"
#include "platform/TextFile.h"
#include "robot/ClassRun.h"
#include "robot/Course.h"
#include "robot/Pic16F84A.h"
#include "robot/PicImage.h"
#include "robot/Picture.h"
#include "robot/Remote.h"
#include "robot/Simulation.h"

namespace zorvik::robot {

namespace {

namespace fs = std::filesystem;

constexpr const char* kHelp =
    "usage: robotsim [options] PROGRAM\n"
    "       robotsim --class FOLDER --out DIR [options]\n"
    "Runs a program on a simulated robot. PROGRAM is an object file (.obj, .hex) or a source\n"
    "(.z10, .mak) that is translated first with the translator beside robotsim.\n"
    "Coordinates are millimetres from the floor's lower left corner, x right, y up; headings\n"
    "degrees counter-clockwise from +x (90 = facing up).\n"
    "\n"
    "  --course NAME|FILE   box (default), open, corridor, room, or a course file\n"
    "  --seconds S          simulated seconds to run (default 10)\n"
    "  --gear L|H           the translation's gear and the robot's gear box (default L)\n"
    "  --place X,Y,H        start pose (default: the course's own)\n"
    "  --key T:K            press remote key K (0-9) at second T (may be repeated)\n"
    "  --input T:PATTERN    from second T connector pins 5,4,3,2 read PATTERN, e.g. 0101\n"
    "  --translate-seconds S  the longest a source's translation may take (default 20)\n"
    "  --trace FILE         CSV, a row every 10 ms:\n"
    "                       t_ms,x_mm,y_mm,heading_deg,left,right,leds,pins,step,seen,bump,line,fired\n"
    "  --picture FILE.png   the course from above with the trail, the start and the end\n"
    "  --class FOLDER       run every .z10 of FOLDER (and each .obj or .hex without a .z10 of the\n"
    "                       same name) on the same course, side by side, with:\n"
    "    --out DIR          results.csv, NAME.png for each program that ran, and index.html\n"
    "    --jobs N           programs at a time (default: one per core)\n"
    "  --cpu                the chip alone, no robot, with:\n"
    "    --cycles N         instruction cycles to run (default 1000000)\n"
    "    --stop-at ADDR     stop when the program counter reaches ADDR (hex; may be repeated)\n"
    "    --pin NAME=0|1     hold an input pin at a level, e.g. RA0=1 (may be repeated)\n"
    "    --dump             then list the file registers 0x00-0x4f of bank 0\n"
    "  --help               this list\n"
    "At the end one line: t_ms=N x_mm=N y_mm=N heading_deg=N step=NAME ended=0|1, and goal_ms=N\n"
    "(or - when not reached) on a course with a goal (with --cpu: pc=.. w=.. status=.. fsr=.. cycles=N;\n"
    "with --class: programs=N ok=N error=N goal=N). Bad input: a message and exit status 2; a\n"
    "program of a class that does not translate is a result, not bad input.\n";

constexpr double kMaxSeconds = 24 * 3600;
constexpr std::uint64_t kMaxCycles = 100'000'000'000ULL;
constexpr std::uint64_t kTraceEvery = 10'000;  // us

struct Fail {
    std::string message;
};

// The translator's listing (UTF-8, LF lines) of a source that does not translate.
struct NotTranslated {
    std::string listing;
};

struct Options {
    std::string program;
    std::string course = "box";
    double seconds = 10;
    char gear = 'L';
    std::optional<Pose> place;
    std::vector<std::pair<std::uint64_t, int>> keys;              // us, key
    std::vector<std::pair<std::uint64_t, std::uint8_t>> inputs;   // us, pins 5-2
    std::string trace, picture, classFolder, out;
    unsigned jobs = 0;
    unsigned translateMs = kTranslatorLimitMs;
    bool cpu = false, dump = false, help = false;
    std::uint64_t cycles = 1'000'000;
    std::set<std::uint16_t> stopAt;
    std::uint8_t aLevels = 0, aDriven = 0, bLevels = 0, bDriven = 0;
    std::vector<std::string> robotOnly, cpuOnly, single, classOnly;   // options given, for the mode check
};

bool ParseDouble(std::string_view text, double& value) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

bool ParseUnsigned(std::string_view text, std::uint64_t& value, int base = 10) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size();
}

std::uint64_t Microseconds(double seconds) { return static_cast<std::uint64_t>(std::llround(seconds * 1e6)); }

double Seconds(const std::string& option, std::string_view text) {
    double s;
    if (!ParseDouble(text, s) || s < 0 || s > kMaxSeconds)
        throw Fail{option + ": \"" + std::string(text) + "\" is not a number of seconds (0 to 86400)"};
    return s;
}

// "T:REST" split at the colon.
std::pair<std::string_view, std::string_view> TimeAnd(const std::string& option, std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) throw Fail{option + ": \"" + std::string(text) + "\" needs the form T:VALUE"};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

Pose ParsePlace(std::string_view text) {
    double v[3];
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = i < 2 ? text.find(',', pos) : text.size();
        if (comma == std::string_view::npos || !ParseDouble(text.substr(pos, comma - pos), v[i]) ||
            std::fabs(v[i]) > kMaxCourseSide)
            throw Fail{"--place: \"" + std::string(text) + "\" is not X,Y,H (millimetres, degrees)"};
        pos = comma + 1;
    }
    return {v[0], v[1], v[2]};
}

void ParsePin(Options& o, std::string_view text) {
    std::string name(text.substr(0, text.find('=')));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::string_view level = text.find('=') == std::string_view::npos ? "" : text.substr(text.find('=') + 1);
    const bool portA = name.size() == 3 && name.compare(0, 2, "RA") == 0 && name[2] >= '0' && name[2] <= '4';
    const bool portB = name.size() == 3 && name.compare(0, 2, "RB") == 0 && name[2] >= '0' && name[2] <= '7';
    if ((!portA && !portB) || (level != "0" && level != "1"))
        throw Fail{"--pin: \"" + std::string(text) + "\" is not NAME=0|1 with NAME RA0-RA4 or RB0-RB7"};
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << (name[2] - '0'));
    std::uint8_t& levels = portA ? o.aLevels : o.bLevels;
    (portA ? o.aDriven : o.bDriven) |= bit;
    levels = static_cast<std::uint8_t>(level == "1" ? levels | bit : levels & ~bit);
}

void ParseOption(Options& o, const std::string& name, std::string_view value) {
    if (name == "--course") {
        o.course = std::string(value);
    } else if (name == "--seconds") {
        o.seconds = Seconds(name, value);
    } else if (name == "--gear") {
        if (value != "L" && value != "H" && value != "l" && value != "h") throw Fail{"--gear: use L or H"};
        o.gear = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
    } else if (name == "--place") {
        o.place = ParsePlace(value);
    } else if (name == "--key") {
        const auto [t, k] = TimeAnd(name, value);
        if (k.size() != 1 || k[0] < '0' || k[0] > '9') throw Fail{"--key: the key is one digit 0-9"};
        o.keys.push_back({Microseconds(Seconds(name, t)), k[0] - '0'});
    } else if (name == "--input") {
        const auto [t, p] = TimeAnd(name, value);
        if (p.size() != 4 || p.find_first_not_of("01") != std::string_view::npos)
            throw Fail{"--input: the pattern is four 0/1 marks for pins 5,4,3,2, like 0101"};
        std::uint8_t bits = 0;
        for (char c : p) bits = static_cast<std::uint8_t>(bits << 1 | (c == '1'));
        o.inputs.push_back({Microseconds(Seconds(name, t)), bits});
    } else if (name == "--translate-seconds") {
        double limit;
        if (!ParseDouble(value, limit) || limit <= 0 || limit > 3600)
            throw Fail{name + ": \"" + std::string(value) + "\" is not a number of seconds (above 0, up to 3600)"};
        o.translateMs = static_cast<unsigned>(std::ceil(limit * 1000));
    } else if (name == "--trace" || name == "--picture" || name == "--class" || name == "--out") {
        if (value.empty()) throw Fail{name + ": a name is needed"};
        (name == "--trace" ? o.trace : name == "--picture" ? o.picture : name == "--class" ? o.classFolder : o.out) =
            std::string(value);
    } else if (name == "--jobs") {
        std::uint64_t jobs;
        if (!ParseUnsigned(value, jobs) || jobs < 1 || jobs > 1024)
            throw Fail{"--jobs: \"" + std::string(value) + "\" is not a number of programs at a time (1 to 1024)"};
        o.jobs = static_cast<unsigned>(jobs);
    } else if (name == "--cycles") {
        if (!ParseUnsigned(value, o.cycles) || o.cycles > kMaxCycles)
            throw Fail{"--cycles: \"" + std::string(value) + "\" is not a number of cycles"};
    } else if (name == "--stop-at") {
        std::string_view hex = value;
        if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex.remove_prefix(2);
        std::uint64_t a;
        if (!ParseUnsigned(hex, a, 16) || a > 0x3FF)
            throw Fail{"--stop-at: \"" + std::string(value) + "\" is not a hex word address 0-3ff"};
        o.stopAt.insert(static_cast<std::uint16_t>(a));
    } else if (name == "--pin") {
        ParsePin(o, value);
    }
}

Options ParseArguments(int argc, char** argv) {
    static const std::set<std::string> withValue{"--course", "--seconds", "--gear", "--place", "--key",
                                                 "--input", "--trace", "--cycles", "--stop-at", "--pin",
                                                 "--picture", "--class", "--out", "--jobs", "--translate-seconds"};
    static const std::set<std::string> robotOnly{"--course", "--seconds", "--place", "--key", "--input",
                                                 "--trace", "--picture", "--class", "--out", "--jobs"};
    static const std::set<std::string> cpuOnly{"--cycles", "--stop-at", "--pin", "--dump"};
    static const std::set<std::string> single{"--trace", "--picture"};
    static const std::set<std::string> classOnly{"--out", "--jobs"};
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return o;
        }
        if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-')
            throw Fail{"unknown option \"" + arg + "\" (robotsim --help lists them)"};
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0 || arg == "--") {
            if (arg == "--" && i + 1 < argc) arg = argv[++i];
            if (!o.program.empty()) throw Fail{"one PROGRAM only (\"" + o.program + "\", \"" + arg + "\")"};
            o.program = arg;
            continue;
        }
        std::string name = arg, value;
        const bool inlineValue = arg.find('=') != std::string::npos;
        if (inlineValue) {
            name = arg.substr(0, arg.find('='));
            value = arg.substr(arg.find('=') + 1);
        }
        if (name == "--cpu" || name == "--dump") {
            if (inlineValue) throw Fail{name + " takes no value"};
            (name == "--cpu" ? o.cpu : o.dump) = true;
        } else if (withValue.count(name)) {
            if (!inlineValue) {
                if (i + 1 >= argc) throw Fail{name + " needs a value"};
                value = argv[++i];
            }
            ParseOption(o, name, value);
        } else {
            throw Fail{"unknown option \"" + arg + "\" (robotsim --help lists them)"};
        }
        if (robotOnly.count(name)) o.robotOnly.push_back(name);
        if (cpuOnly.count(name)) o.cpuOnly.push_back(name);
        if (single.count(name)) o.single.push_back(name);
        if (classOnly.count(name)) o.classOnly.push_back(name);
    }
    if (!o.classFolder.empty()) {
        if (!o.program.empty()) throw Fail{"--class runs the programs of its folder, not \"" + o.program + "\""};
        if (o.cpu) throw Fail{"--class is for the robot, not with --cpu"};
        if (!o.single.empty()) throw Fail{o.single.front() + " is for one program, not with --class"};
        if (o.out.empty()) throw Fail{"--class needs --out DIR"};
        return o;
    }
    if (!o.classOnly.empty()) throw Fail{o.classOnly.front() + " only goes with --class"};
    if (o.program.empty()) throw Fail{"no PROGRAM given (robotsim --help)"};
    const std::vector<std::string>& wrong = o.cpu ? o.robotOnly : o.cpuOnly;
    if (!wrong.empty())
        throw Fail{wrong.front() + (o.cpu ? " is for the robot, not with --cpu" : " only goes with --cpu")};
    return o;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string ProgramDirectory() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

// The object file of the source at `path`.
std::string Translated(const std::string& path, char gear, unsigned limitMs) {
    std::string error;
    const ScratchFolder scratch(ProgramDirectory(), "robotsim", error);
    if (scratch.Path().empty()) throw Fail{error};
    TranslationRequest request;
    // gawk is looked for beside robotsim, the translator's files in the scratch folder.
    request.programDir = ProgramDirectory() + "/";
    request.workDir = scratch.Path();
    request.sourcePath = path;
    request.gearArgument = gear == 'H' ? " H" : " L";
    request.limitMs = limitMs;
    const Translation t = Translate(request);
    switch (t.outcome) {
        case TranslationOutcome::Translated:
            if (t.error) throw Fail{"the translator left no work.obj"};
            return t.result;
        case TranslationOutcome::Refused: {
            std::string listing = ToLfLines(Cp932ToUtf8(t.result));
            if (!listing.empty() && listing.back() != '\n') listing += '\n';
            throw NotTranslated{listing};
        }
        case TranslationOutcome::SourceUnreadable: throw Fail{"cannot read " + path};
        case TranslationOutcome::WorkUnwritable: throw Fail{"cannot write the translator's work file"};
        case TranslationOutcome::NotStarted: throw Fail{"cannot start the translator: " + t.reason};
        case TranslationOutcome::TimedOut: {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", limitMs / 1000.0);
            throw Fail{"the translator did not finish within " + std::string(seconds) + " seconds and was ended"};
        }
    }
    throw Fail{"cannot translate " + path};
}

struct Program {
    PicImage image;
    std::vector<SourceStep> source;   // empty when the source is not known
};

int HexByte(std::string_view text, std::size_t at) {
    int value = 0;
    for (std::size_t i = at; i < at + 2; ++i) {
        const char c = i < text.size() ? text[i] : '\0';
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// robotsim tells a child what their image does, so it asks more of an object file than the main
// window's loader, which takes anything: program words for the chip and none beyond its 1024.
// A record whose checksum or type is wrong is only warned about: the main window writes it.
void CheckObjectForChip(const std::string& file, std::string_view text) {
    bool inChip = false;
    long beyond = -1;
    int lineNo = 0;
    for (std::size_t pos = 0; pos < text.size() && beyond < 0;) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const int count = HexByte(line, 1);
        if (line.empty() || line[0] != ':' || count < 0 || line.size() < 11u + 2u * count) continue;
        int sum = 0;
        for (int i = 0; i < 5 + count; ++i) sum += std::max(0, HexByte(line, 1 + 2 * i));
        const int type = HexByte(line, 7);
        const char* at = "robotsim: warning: %s: line %d: %s\n";
        if ((sum & 0xFF) != 0) std::fprintf(stderr, at, file.c_str(), lineNo, "the checksum is wrong");
        if (type == 1) break;
        if (type != 0) {
            std::fprintf(stderr, at, file.c_str(), lineNo, "a record type other than data (00) or end (01)");
            continue;
        }
        const long first = (HexByte(line, 3) * 256 + HexByte(line, 5)) / 2;
        for (long word = first; word < first + count / 2; ++word) {
            if (word < 1024) inChip = true;
            else if (word < 0x2000 && beyond < 0) beyond = word;  // below the configuration words
        }
    }
    char where[24];   // room for any long in hexadecimal
    std::snprintf(where, sizeof where, "0x%lX", beyond);
    if (beyond >= 0) throw Fail{file + ": a program word lies beyond the chip's 1024 (word " + where + ")"};
    if (!inChip) throw Fail{file + ": no program words for the chip"};
}

// Programs are Shift-JIS; one saved as UTF-8 would be "わからないことばです" on every line.
void CheckSourceEncoding(const std::string& file, const std::string& source) {
    if (LooksLikeUtf8(source))
        throw Fail{file + ": the program is saved as UTF-8; programs are Shift-JIS (CP932) text"};
}

Program LoadProgram(const std::string& file, char gear, unsigned translateMs) {
    const std::string path = ResolveExisting(file);
    std::string bytes;
    if (path.empty() || !ReadFileBytes(path, bytes))
        throw Fail{"cannot read " + file + (path.empty() ? "" : ": " + ReadFailureText(errno))};
    const std::string ext = Lower(fs::path(path).extension().string());
    Program program;
    std::string source;
    if (ext == ".z10" || ext == ".mak") {
        source = bytes;
        CheckSourceEncoding(file, source);
        bytes = Translated(path, gear, translateMs);
    } else if (ext == ".obj" || ext == ".hex") {
        std::string beside = ResolveExisting(fs::path(path).replace_extension(".z10").string());
        if (!beside.empty()) ReadFileBytes(beside, source);
    } else {
        throw Fail{file + ": not a program (.obj, .hex, .z10 or .mak)"};
    }
    ProgramImage loaded;
    ResetImage(loaded);
    std::string error;
    if (!ReadMainObjectText(bytes, loaded, &error)) throw Fail{file + ": " + error};
    CheckObjectForChip(file, bytes);
    program.image = ImageFromProgram(loaded);
    if (!source.empty()) program.source = StepsOfSource(ToLfLines(Cp932ToUtf8(source)));
    return program;
}

Course LoadCourse(const std::string& name) {
    Course course;
    if (BuiltinCourse(name, course)) return course;
    const std::string path = ResolveExisting(name);
    std::string text;
    const bool read = !path.empty() && ReadFileBytes(path, text);
    // A file that is there but no course file's like (a FIFO, /dev/zero) is named as such.
    if (!read && !path.empty() && (errno == ENODEV || errno == EFBIG))
        throw Fail{name + ": " + ReadFailureText(errno)};
    if (!read) {
        std::string known;
        for (std::string_view n : BuiltinCourseNames()) known += (known.empty() ? "" : ", ") + std::string(n);
        throw Fail{"--course: no course \"" + name + "\" (" + known + ", or a course file)"};
    }
    std::string error;
    if (!ParseCourse(text, course, error)) throw Fail{name + ": " + error};
    course.name = name;
    return course;
}

long Round(double v) { return std::lround(v); }

std::string StepText(const SimulationSnapshot& s) {
    if (s.stepIndex < 0) return "-";
    return std::string(s.stepName);
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string LineText(int line) { return line > 0 ? std::to_string(line) : "-"; }

// `entries` is how many steps the program had entered at the row before: a row that finds more
// is the first of a new step, and names the condition line that took the program there.
void TraceRow(std::FILE* f, std::uint64_t tMs, const SimulationSnapshot& s, std::uint32_t& entries) {
    char pins[5];
    for (int i = 0; i < 4; ++i) pins[i] = (s.connectorLevels >> (3 - i)) & 1 ? '1' : '0';
    pins[4] = 0;
    static const char* const kSeen[] = {"-", "L", "R", "LR"};
    const bool entered = s.program.entries != entries;
    entries = s.program.entries;
    std::fprintf(f, "%llu,%.1f,%.1f,%.1f,%ld,%ld,%d,%s,%s,%s,%d,%s,%s\n", static_cast<unsigned long long>(tMs),
                 s.pose.x, s.pose.y, s.pose.headingDeg, Round(s.leftEffort), Round(s.rightEffort),
                 s.diodesFlashing ? 1 : 0, pins, CsvField(StepText(s)).c_str(), kSeen[s.program.seen & 3],
                 s.pressing ? 1 : 0, LineText(s.stepLine).c_str(), LineText(entered ? s.firedLine : -1).c_str());
}

// What happens to the robot from outside, in the order of time: remote keys pressed and let
// go, connector inputs set.
class OutsideEvents {
public:
    explicit OutsideEvents(const Options& o) {
        for (auto [at, key] : o.keys) {
            events_.push_back({at, Kind::KeyDown, key});
            events_.push_back({at + RemoteControl::kShortPress, Kind::KeyUp, key});
        }
        for (auto [at, bits] : o.inputs) events_.push_back({at, Kind::Inputs, bits});
        std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    }

    std::uint64_t NextAt() const { return next_ < events_.size() ? events_[next_].at : ~std::uint64_t{0}; }

    void ApplyDue(std::uint64_t now, Simulation& sim) {
        for (; next_ < events_.size() && events_[next_].at <= now; ++next_) {
            const Event& e = events_[next_];
            if (e.kind == Kind::KeyDown) {
                sim.HoldRemoteKey(e.value);
                held_ = e.value;
            } else if (e.kind == Kind::KeyUp && held_ == e.value) {   // a later press goes on
                sim.ReleaseRemoteKey();
                held_ = -1;
            } else if (e.kind == Kind::Inputs) {
                sim.SetConnectorInputs(static_cast<std::uint8_t>(e.value));
            }
        }
    }

private:
    enum class Kind { KeyDown, KeyUp, Inputs };
    struct Event {
        std::uint64_t at;
        Kind kind;
        int value;
    };
    std::vector<Event> events_;
    std::size_t next_ = 0;
    int held_ = -1;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The course's start (or --place) where the robot fits, else bad input.
void CheckStart(const Options& o, const Course& course) {
    const Pose start = o.place.value_or(course.start);
    // As a course file's start is checked when it is read.
    if (o.place && (start.x < 0 || start.x > course.width || start.y < 0 || start.y > course.height))
        throw Fail{"--place: the start lies outside the floor"};
    if (!RobotFits(course, {start.x, start.y}))
        throw Fail{std::string(o.place ? "--place" : "the course's start") +
                   ": the robot does not fit there (a wall or block is closer than its radius of 60 mm)"};
}

RunEnd Drive(const Options& o, const Program& program, const Course& course, std::FILE* trace) {
    Simulation sim(program.image, course, o.gear, o.place);
    if (!program.source.empty()) sim.SetSource(program.source);
    RunEnd run;
    run.start = sim.Snapshot().pose;
    OutsideEvents events(o);
    const std::uint64_t end = Microseconds(o.seconds);
    std::uint32_t entries = 0;
    for (std::uint64_t now = 0;;) {
        events.ApplyDue(now, sim);
        if (trace && now % kTraceEvery == 0) TraceRow(trace, now / 1000, sim.Snapshot(), entries);
        if (now >= end) break;
        // On to the next row (rows are due at every multiple of 10 ms), event or the end.
        const std::uint64_t next = std::min({end, (now / kTraceEvery + 1) * kTraceEvery, events.NextAt()});
        sim.Advance(next - now);
        now = next;
    }
    const SimulationSnapshot s = sim.Snapshot();
    run.tMs = end / 1000;
    run.end = s.pose;
    run.step = StepText(s);
    run.ended = s.program.ended;
    if (s.goalUs) run.goalMs = *s.goalUs / 1000;
    run.trail.assign(s.trail.begin(), s.trail.end());
    return run;
}

void WritePicture(const std::string& file, const Course& course, const RunEnd& run) {
    const fs::path path(file);
    const std::string dir = path.has_parent_path() ? path.parent_path().string() : ".";
    std::string error;
    if (!WriteInto(dir, path.filename().string(), RunPicture(course, run.start, run.end, run.trail).Png(), error))
        throw Fail{"--picture: " + error};
}

int RunRobot(const Options& o, const Program& program, std::FILE* out) {
    const Course course = LoadCourse(o.course);
    CheckStart(o, course);
    std::unique_ptr<std::FILE, FileCloser> trace;
    if (!o.trace.empty()) {
        trace.reset(std::fopen(o.trace.c_str(), "w"));
        if (!trace) throw Fail{"--trace: cannot write " + o.trace};
        std::fprintf(trace.get(), "t_ms,x_mm,y_mm,heading_deg,left,right,leds,pins,step,seen,bump,line,fired\n");
    }
    const RunEnd run = Drive(o, program, course, trace.get());
    if (trace && std::fclose(trace.release()) != 0) throw Fail{"--trace: cannot write " + o.trace};
    if (!o.picture.empty()) WritePicture(o.picture, course, run);
    std::fprintf(out, "t_ms=%llu x_mm=%ld y_mm=%ld heading_deg=%ld step=%s", static_cast<unsigned long long>(run.tMs),
                 Round(run.end.x), Round(run.end.y), Round(run.end.headingDeg) % 360, run.step.c_str());
    std::fprintf(out, " ended=%d", run.ended ? 1 : 0);
    if (course.goal) std::fprintf(out, " goal_ms=%s", run.goalMs ? std::to_string(*run.goalMs).c_str() : "-");
    std::fputc('\n', out);
    return 0;
}

int RunClassOf(const Options& o, std::FILE* out, std::FILE* err) {
    const Course course = LoadCourse(o.course);
    CheckStart(o, course);
    std::vector<ClassProgram> programs;
    std::vector<std::string> skipped;
    std::string error;
    if (!ClassPrograms(o.classFolder, programs, skipped, error)) throw Fail{error};
    if (programs.empty()) throw Fail{"--class: no .z10, .obj or .hex in \"" + o.classFolder + "\""};
    std::error_code ec;
    fs::create_directories(o.out, ec);
    if (!fs::is_directory(o.out)) throw Fail{"--out: cannot make the folder \"" + o.out + "\""};
    for (const std::string& line : skipped) std::fprintf(err, "robotsim: %s\n", line.c_str());
    // Everything a run of one program may throw is that program's result.
    const auto run = [&](const ClassProgram& p) {
        try {
            return ClassOutcome{true, Drive(o, LoadProgram(p.path, o.gear, o.translateMs), course, nullptr), {}};
        } catch (const NotTranslated& n) {
            return ClassOutcome{false, {}, n.listing};
        } catch (const Fail& f) {
            return ClassOutcome{false, {}, f.message + "\n"};
        }
    };
    const ClassSettings settings{o.course, o.seconds, o.gear, o.jobs};
    std::vector<ClassOutcome> outcomes;
    if (!RunClass(programs, course, settings, run, o.out, err, outcomes, error)) throw Fail{"--out: " + error};
    const auto count = [&](auto pred) { return std::count_if(outcomes.begin(), outcomes.end(), pred); };
    std::fprintf(out, "programs=%zu ok=%td error=%td goal=%td\n", programs.size(),
                 count([](const ClassOutcome& c) { return c.ok; }), count([](const ClassOutcome& c) { return !c.ok; }),
                 count([](const ClassOutcome& c) { return c.ok && c.end.goalMs; }));
    return 0;
}

int RunCpu(const Options& o, const Program& program, std::FILE* out) {
    Pic16F84A cpu(program.image);
    cpu.SetExternal(o.aLevels, o.aDriven, o.bLevels, o.bDriven);
    if (o.stopAt.empty()) {
        cpu.Run(o.cycles, false);
    } else {
        while (cpu.Cycles() < o.cycles && !o.stopAt.count(cpu.Pc())) cpu.Step();
    }
    std::fprintf(out, "pc=%04x w=%02x status=%02x fsr=%02x cycles=%llu\n", cpu.Pc(), cpu.W(), cpu.File(3),
                 cpu.File(4), static_cast<unsigned long long>(cpu.Cycles()));
    if (o.dump) {
        for (int row = 0; row < 0x50; row += 16)
            for (int i = 0; i < 16; ++i)
                std::fprintf(out, "%02x%c", cpu.File(static_cast<std::uint8_t>(row + i)), i == 15 ? '\n' : ' ');
    }
    return 0;
}

}  // namespace

int RobotSimMain(int argc, char** argv, std::FILE* out, std::FILE* err) {
    try {
        const Options o = ParseArguments(argc, argv);
        if (o.help) {
            std::fputs(kHelp, out);
            return 0;
        }
        if (!o.classFolder.empty()) return RunClassOf(o, out, err);
        try {
            const Program program = LoadProgram(o.program, o.gear, o.translateMs);
            return o.cpu ? RunCpu(o, program, out) : RunRobot(o, program, out);
        } catch (const NotTranslated& n) {
            std::fprintf(err, "robotsim: %s does not translate:\n%s", o.program.c_str(), n.listing.c_str());
            return 2;
        }
    } catch (const Fail& f) {
        if (!f.message.empty()) std::fprintf(err, "robotsim: %s\n", f.message.c_str());
        return 2;
    }
}

}  // namespace zorvik::robot
