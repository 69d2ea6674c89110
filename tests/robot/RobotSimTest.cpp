// robotsim run as a teacher or a script runs it: options, faults, output formats, the trace.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/TempDir.h"
#include "tests/translator/TranslatorHarness.h"

namespace {

namespace fs = std::filesystem;
using zorvik::testing::Cp932;

struct Result {
    int status = -1;
    std::string out, err;
};

class RobotSim : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    void Write(const std::string& name, const std::string& bytes) const { temp_.Write(name, bytes); }
    std::string Read(const std::string& name) const { return temp_.Read(name); }
    // A program as the editor saves it: Shift-JIS, CR LF.
    void WriteProgram(const std::string& name, const std::string& utf8) const {
        std::string crlf;
        for (char c : utf8) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        Write(name, Cp932(crlf));
    }

    Result Run(const std::vector<std::string>& args) const { return RunAs(ZORVIK_TEST_BIN_DIR "/robotsim", args); }
    // `program` run from the test's folder, `env` (NAME=value ...) in front of it.
    Result RunAs(const std::string& program, const std::vector<std::string>& args, const std::string& env = "") const {
        std::string command = "cd '" + dir_.string() + "' && " + env + " timeout 60 '" + program + "'";
        for (const std::string& a : args) command += " '" + a + "'";
        command += " >out.txt 2>err.txt </dev/null";
        Result r;
        const int raw = std::system(command.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = Read("out.txt");
        r.err = Read("err.txt");
        return r;
    }

    zorvik::test::TempDir temp_{"zorvik-robotsim"};
    fs::path dir_ = temp_.Path();
};

constexpr const char* kForward = "：はじめのだん\n\tぜんしん ７、７\n\tじかん５で：とまるのだん\n：とまるのだん\n\tとまれ\n";

const std::regex kFinal(R"(t_ms=(\d+) x_mm=(-?\d+) y_mm=(-?\d+) heading_deg=(\d+) step=(\S+) ended=([01])\n)");

TEST_F(RobotSim, RunsASourceAndPrintsTheFinalLine) {
    WriteProgram("kame.z10", kForward);
    const Result r = Run({"--seconds", "2", "--place", "100,200,90", "--course", "open", "kame.z10"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.out, m, kFinal)) << r.out;
    EXPECT_EQ(m[1], "2000");
    EXPECT_EQ(m[2], "100");
    EXPECT_NEAR(std::stoi(m[3]), 200 + 150 * 0.5, 3) << "half a second forward at full speed, upward";
    EXPECT_EQ(m[4], "90");
    EXPECT_EQ(m[5], "とまるのだん");
    EXPECT_EQ(m[6], "0") << "とまるのだん is no end step";
    EXPECT_EQ(r.err, "");
}

// Installed, robotsim is reached through PREFIX/bin/robotsim -> ../lib/zorvik/robotsim and the
// translator lies only beside the real file. Each translation runs in a scratch folder of its
// own that is gone afterwards, whether the program translated or not.
TEST_F(RobotSim, FindsTheTranslatorBesideItsRealPathAndCleansUp) {
    const fs::path lib = dir_ / "lib/zorvik", tmp = dir_ / "tmp";
    fs::create_directories(lib);
    fs::create_directories(dir_ / "bin");
    fs::create_directories(tmp);
    for (const char* name : {"robotsim", "ZOR10V3.AWK", "ZORLIB.MAK", "zor200.bsy"})
        fs::copy_file(fs::path(ZORVIK_TEST_BIN_DIR) / name, lib / name);
    fs::create_symlink("../lib/zorvik/robotsim", dir_ / "bin/robotsim");
    WriteProgram("kame.z10", kForward);
    WriteProgram("bad.z10", "：はじめのだん\n\tとびはねる\n");
    const std::string env = "TMPDIR='" + tmp.string() + "'";
    const Result good = RunAs(Path("bin/robotsim"), {"--seconds", "1", "kame.z10"}, env);
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_NE(good.out.find("step=とまるのだん"), std::string::npos) << good.out;
    const Result bad = RunAs(Path("bin/robotsim"), {"bad.z10"}, env);
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("わからないことばです"), std::string::npos) << bad.err;
    EXPECT_TRUE(fs::is_empty(tmp)) << "a scratch folder was left behind";

    fs::remove(lib / "zor200.bsy");
    const Result missing = RunAs(Path("bin/robotsim"), {"kame.z10"}, env);
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("zor200.bsy is not beside robotsim in " + lib.string()), std::string::npos)
        << missing.err;
}

// A translator that never ends is ended at the limit, with whatever it started, and robotsim
// stops with a message; its scratch folder goes too. (The default limit is 20 s.)
TEST_F(RobotSim, TranslatorThatNeverEndsIsEnded) {
    const fs::path lib = dir_ / "lib", tmp = dir_ / "tmp";
    fs::create_directories(lib);
    fs::create_directories(tmp);
    for (const char* name : {"robotsim", "ZORLIB.MAK", "zor200.bsy"})
        fs::copy_file(fs::path(ZORVIK_TEST_BIN_DIR) / name, lib / name);
    std::ofstream(lib / "ZOR10V3.AWK") << "BEGIN { system(\"sleep 600\") }\n";
    WriteProgram("kame.z10", kForward);
    const Result r = RunAs((lib / "robotsim").string(), {"--translate-seconds", "0.3", "kame.z10"},
                           "TMPDIR='" + tmp.string() + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("the translator did not finish within 0.3 seconds and was ended"), std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_empty(tmp)) << "a scratch folder was left behind";
}

TEST_F(RobotSim, TraceHasARowEvery10Ms) {
    WriteProgram("kame.z10", kForward);
    const Result r = Run({"--seconds", "0.6", "--trace", "t.csv", "--input", "0.3:1001", "kame.z10"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream trace(Read("t.csv"));
    std::string line;
    std::getline(trace, line);
    EXPECT_EQ(line, "t_ms,x_mm,y_mm,heading_deg,left,right,leds,pins,step,seen,bump,line,fired");
    const std::regex row(
        R"((\d+),(-?[\d.]+),(-?[\d.]+),([\d.]+),(-?\d+),(-?\d+),([01]),([01]{4}),(.+),(-|L|R|LR),([01]),(-|\d+),(-|\d+))");
    int rows = 0;
    std::vector<std::string> steps;
    while (std::getline(trace, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, row)) << line;
        EXPECT_EQ(std::stoi(m[1]), rows * 10);
        if (rows > 0) {
            EXPECT_EQ(m[7], "1") << "the diodes flash";
        }
        if (rows >= 2 && rows <= 50) {
            EXPECT_EQ(m[5], "16");
            EXPECT_EQ(m[6], "16");
        }
        if (rows >= 52) {
            EXPECT_EQ(m[5], "0");
            EXPECT_EQ(m[6], "0");
        }
        EXPECT_EQ(m[8], rows >= 30 ? "1001" : "0000") << line;
        EXPECT_EQ(m[10], "-") << "an open floor";
        EXPECT_EQ(m[11], "0");
        EXPECT_EQ(m[12], steps.empty() || m[9] == "はじめのだん" ? "1" : "4") << line;
        // The step changes at 0.504 s (4 ms of looking first): the row at 510 ms is its first.
        EXPECT_EQ(m[13], rows == 51 ? "3" : "-") << line;
        steps.push_back(m[9]);
        ++rows;
    }
    EXPECT_EQ(rows, 61);
    EXPECT_EQ(steps.front(), "はじめのだん");
    EXPECT_EQ(steps.back(), "とまるのだん");
}

// Driving into the box's right wall: the receivers' look, the pressing, the source lines of the
// running step and of the condition that changed it, and the end step's end.
TEST_F(RobotSim, TraceSaysWhatTheProgramSeesAndWhichLinesRun) {
    WriteProgram("wall.z10",
                 "：はじめのだん\n\tぜんしん ７、７\n\tまえだ：おすのだん\n"
                 "：おすのだん\n\tぜんしん ３、３\n\tじかん４０で：おわりのだん\n"
                 "：おわりのだん\n\tとまれ\n");
    const Result r = Run({"--seconds", "6", "--place", "1500,600,0", "--trace", "t.csv", "wall.z10"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" step=おわりのだん ended=1\n"), std::string::npos) << r.out;
    std::istringstream trace(Read("t.csv"));
    std::string line, lastStep;
    std::getline(trace, line);
    const std::regex row(R"((\d+),([\d.]+),[^,]*,[^,]*,[^,]*,[^,]*,[01],\d{4},([^,]+),(-|L|R|LR),([01]),(\d+),(-|\d+))");
    std::vector<std::pair<std::string, std::string>> fired;   // step entered, line
    bool pressed = false;
    while (std::getline(trace, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, row)) << line;
        const std::string step = m[3];
        const double x = std::stod(m[2]);
        EXPECT_EQ(m[6], step == "はじめのだん" ? "1" : step == "おすのだん" ? "4" : "7") << line;
        if (m[7] != "-") fired.emplace_back(step, m[7]);
        EXPECT_EQ(m[7] != "-", step != lastStep && !lastStep.empty()) << "only on a new step's first row: " << line;
        if (step == "はじめのだん" && x < 1550) EXPECT_EQ(m[4], "-") << "the wall is far: " << line;
        if (m[5] == "1") {
            pressed = true;
            EXPECT_NEAR(x, 1800 - 60, 0.5) << "pressing is touching the wall: " << line;
            EXPECT_EQ(m[4], "LR") << "a wall that close is seen: " << line;
        }
        lastStep = step;
    }
    EXPECT_TRUE(pressed) << "speed 3 pushes into the wall";
    EXPECT_EQ(fired, (std::vector<std::pair<std::string, std::string>>{{"おすのだん", "3"}, {"おわりのだん", "6"}}));
}

// An object file as the main program reads it (the "#" line included); the step names come from
// a source of the same name beside it, else the steps show their table addresses.
TEST_F(RobotSim, ObjectFilesWithAndWithoutTheirSource) {
    zorvik::testing::ProgramDir translator;
    const zorvik::testing::Translation t = translator.Translate(kForward);
    ASSERT_EQ(t.ExitCode, 0);
    const std::string obj = t.ObjectText();
    ASSERT_NE(obj.find("\r\n#\r\n"), std::string::npos);
    Write("KAME.OBJ", obj);
    Write("bare.hex", obj);
    WriteProgram("kame.z10", kForward);
    Result r = Run({"--seconds", "1", "KAME.OBJ"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("step=とまるのだん ended=0\n"), std::string::npos) << r.out;
    r = Run({"--seconds", "1", "bare.hex"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("step=[0-9a-f]{4} ended=0\n"))) << r.out;
}

TEST_F(RobotSim, RemoteKeyAndCourseFile) {
    WriteProgram("k.z10", "：はじめのだん\n\tとまれ\n\tりもこん０で：にげるのだん\n：にげるのだん\n\tこうしん ７、７\n");
    Write("room.txt", "# a small room\nsize 1000 1000\nborder\nstart 500 500 0\n");
    const Result r = Run({"--course", "room.txt", "--seconds", "1.5", "--key", "1:0", "k.z10"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.out, m, kFinal)) << r.out;
    EXPECT_EQ(m[5], "にげるのだん");
    EXPECT_NEAR(std::stoi(m[2]), 500 - 150 * (1.5 - 1.012 - 0.04), 3) << "backward from the frame on";
}

// The gear letter picks both the translation's speed table and the robot's gear box.
TEST_F(RobotSim, GearPicksTheTranslationAndTheGearBox) {
    WriteProgram("slow.mak", "：はじめのだん\n\tぜんしん １、１\n");
    for (const char* gear : {"L", "H"}) {
        const Result r = Run({"--gear", gear, "--seconds", "1", "--course", "open", "--place", "0,0,0",
                              "--trace", "t.csv", "slow.mak"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string trace = Read("t.csv");
        const std::string last = trace.substr(trace.rfind('\n', trace.size() - 2) + 1);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(last, m, std::regex(R"(^1000,([\d.]+),0\.0,0\.0,(\d+),(\d+),)"))) << last;
        const bool low = gear == std::string("L");
        EXPECT_EQ(m[2], low ? "3" : "6") << "speed 1 in sixteenths";
        EXPECT_EQ(m[3], m[2]);
        const double speed = low ? 150.0 * 1 / 14 : 300.0 * 1 / 11;   // mm/s, see docs/robot.md
        EXPECT_GT(std::stod(m[1]), speed * 0.9) << last;
        EXPECT_LT(std::stod(m[1]), speed) << last;
    }
}

TEST_F(RobotSim, CpuAloneStopsAndDumps) {
    WriteProgram("k.z10", kForward);
    Result r = Run({"--cpu", "--cycles", "5000", "--dump", "k.z10"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::regex format(
        "pc=[0-9a-f]{4} w=[0-9a-f]{2} status=[0-9a-f]{2} fsr=[0-9a-f]{2} cycles=500[0-9]\n"
        "(([0-9a-f]{2} ){15}[0-9a-f]{2}\n){5}");
    EXPECT_TRUE(std::regex_match(r.out, format)) << r.out;
    // The first TMR0 overflow sends the program to the interrupt vector.
    r = Run({"--cpu", "--stop-at", "4", "--stop-at", "0x3ff", "k.z10"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("pc=0004 ", 0), 0u) << r.out;
    const int cycles = std::stoi(r.out.substr(r.out.find("cycles=") + 7));
    EXPECT_GT(cycles, 256);
    EXPECT_LT(cycles, 1000);
    r = Run({"--cpu", "--cycles", "0", "--pin", "RA0=1", "--pin", "rb7=0", "k.z10"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "pc=0000 w=00 status=18 fsr=00 cycles=0\n");
}

TEST_F(RobotSim, HelpListsTheOptions) {
    const Result r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--course", "--seconds", "--gear", "--place", "--key", "--input", "--trace",
                               "--cpu", "--cycles", "--stop-at", "--pin", "--dump", "--picture", "--class", "--out",
                               "--jobs"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// Straight ahead on an open floor, the goal's edge `distance` mm in front: reached after the
// distance at the wheels' speed, plus the motors' lag (40 ms) and the receivers' first looks
// (4 ms), within a PWM period (4 ms) either way and the share of a PWM slot a speed's effort
// may be off (1 %).
TEST_F(RobotSim, GoalTimeOfAStraightRun) {
    struct Case {
        const char* speed;
        double mmPerS, distance;
    };
    for (const Case& c : {Case{"７、７", 150, 900}, Case{"４、４", 75, 300}, Case{"７、７", 150, 50}}) {
        WriteProgram("go.z10", std::string("：はじめのだん\n\tぜんしん ") + c.speed + "\n");
        Write("goal.txt", "size 3000 3000\nstart 1500 500 90\ngoal 1500 " + std::to_string(600 + c.distance) + " 100\n");
        const Result r = Run({"--course", "goal.txt", "--seconds", "10", "go.z10"});
        ASSERT_EQ(r.status, 0) << r.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"( goal_ms=(\d+)\n$)"))) << r.out;
        const double expected = 1000 * c.distance / c.mmPerS + 40 + 4;
        EXPECT_NEAR(std::stod(m[1]), expected, 8 + expected / 100) << c.speed << " over " << c.distance << " mm";
    }
    // Not reached in time; and a robot that starts inside has reached it at once.
    Write("far.txt", "size 3000 3000\nstart 1500 500 90\ngoal 1500 2500 100\n");
    Result r = Run({"--course", "far.txt", "--seconds", "2", "--picture", "far.png", "go.z10"});
    EXPECT_TRUE(r.status == 0 && r.out.ends_with(" step=はじめのだん ended=0 goal_ms=-\n")) << r.out << r.err;
    EXPECT_EQ(Read("far.png").substr(0, 16), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)) << "its picture";
    Write("on.txt", "size 3000 3000\nstart 1500 500 90\ngoal 1520 500 30\n");
    r = Run({"--course", "on.txt", "--seconds", "1", "go.z10"});
    EXPECT_TRUE(r.status == 0 && r.out.ends_with(" goal_ms=0\n")) << r.out << r.err;
}

// A class of five: a source that reaches the goal, one that does not, one that does not
// translate, an object file alone, and a name that would be markup. An object file beside its
// source and a file of another kind are not programs of their own.
TEST_F(RobotSim, ClassRunWritesTheTableThePicturesAndThePage) {
    fs::create_directories(dir_ / "class");
    WriteProgram("class/taro.z10", "：はじめのだん\n\tぜんしん ７、７\n");
    WriteProgram("class/jiro.z10", "：はじめのだん\n\tみぎまわれ ３、３\n");
    WriteProgram("class/bad.z10", "：はじめのだん\n\tとびはねる\n");
    WriteProgram("class/<b>&'x\".z10", "：はじめのだん\n\tこうしん ７、７\n");
    zorvik::testing::ProgramDir translator;
    const std::string obj = translator.Translate("：はじめのだん\n\tひだりよれ ７\n").ObjectText();
    Write("class/hanako.OBJ", obj);
    Write("class/hanako.hex", obj);   // two object files of one name: the .obj runs
    Write("class/taro.obj", obj);
    Write("class/notes.txt", "not a program");
    Write("course.txt", "# ゴールを めざせ\nsize 1800 1200\nborder\nstart 300 300 90\ngoal 300 900 100\n");
    // A link planted where a picture goes is replaced, not written through.
    fs::create_directories(dir_ / "out");
    Write("outside.png", "keep");
    fs::create_symlink(dir_ / "outside.png", dir_ / "out/taro.png");

    const Result r = Run({"--class", "class", "--course", "course.txt", "--seconds", "6", "--out", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "programs=5 ok=4 error=1 goal=1\n");
    EXPECT_NE(r.err.find("robotsim: hanako.hex is left out: hanako.OBJ has the same name\n"), std::string::npos) << r.err;
    for (int i = 1; i <= 5; ++i)
        EXPECT_NE(r.err.find("robotsim: " + std::to_string(i) + "/5 "), std::string::npos) << r.err;

    std::istringstream csv(Read("out/results.csv"));
    std::vector<std::string> rows;
    for (std::string line; std::getline(csv, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 6u) << Read("out/results.csv");
    EXPECT_EQ(rows[0], "name,status,goal_ms,t_ms,x_mm,y_mm,heading_deg,step");
    EXPECT_EQ(rows[1], "\"<b>&'x\"\"\",ok,-,6000,300,60,90,はじめのだん") << "backward into the wall";
    EXPECT_EQ(rows[2], "bad,error,,,,,,");
    EXPECT_TRUE(std::regex_match(rows[3], std::regex("hanako,ok,-,6000,\\d+,\\d+,\\d+,[0-9a-f]{4}"))) << rows[3];
    EXPECT_TRUE(std::regex_match(rows[4], std::regex("jiro,ok,-,6000,300,300,\\d+,はじめのだん"))) << rows[4];
    std::smatch m;
    ASSERT_TRUE(std::regex_match(rows[5], m, std::regex("taro,ok,(\\d+),6000,300,1140,90,はじめのだん"))) << rows[5];
    EXPECT_NEAR(std::stoi(m[1]), 1000 * 500 / 150 + 44, 8);

    EXPECT_EQ(Read("outside.png"), "keep");
    for (const char* name : {"taro", "jiro", "hanako", "<b>&'x\""}) {
        const fs::path png = dir_ / "out" / (std::string(name) + ".png");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(png))) << png;
        EXPECT_EQ(Read("out/" + std::string(name) + ".png").substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
    }
    EXPECT_FALSE(fs::exists(dir_ / "out/bad.png"));

    const std::string page = Read("out/index.html");
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("ゴールを めざせ"), std::string::npos) << "the course's title";
    EXPECT_NE(page.find("ゴール！ 3.3 びょう"), std::string::npos) << page;
    EXPECT_NE(page.find("ゴールに つかなかった"), std::string::npos);
    EXPECT_NE(page.find("<pre>   2:わからないことばです\n</pre>"), std::string::npos) << page;
    EXPECT_NE(page.find("&lt;b&gt;&amp;&#39;x&quot;</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("<img src=\"%3Cb%3E%26%27x%22.png\""), std::string::npos) << page;
    EXPECT_EQ(page.find("<b>"), std::string::npos) << "a name never becomes markup";
    EXPECT_EQ(page.find("http"), std::string::npos) << "nothing is fetched from outside";
}

// A wrong checksum or record type is warned about on standard error, and the program runs, as
// the main window would write it.
TEST_F(RobotSim, DoubtfulRecordsAreWarnedAbout) {
    Write("doubt.obj", ":020000000528D2\r\n:0400000300000000F9\r\n:00000001FF\r\n");
    const Result r = Run({"--seconds", "0.1", "doubt.obj"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("robotsim: warning: doubt.obj: line 1: the checksum is wrong\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("robotsim: warning: doubt.obj: line 2: a record type other than data (00) or end (01)\n"),
              std::string::npos) << r.err;
}

struct BadRun {
    std::vector<std::string> args;
    const char* message;
};

TEST_F(RobotSim, BadInputIsRefusedWithStatus2) {
    WriteProgram("k.z10", kForward);
    WriteProgram("bad.z10", "：はじめのだん\n\tとびはねる\n");
    Write("broken.obj", ":10000000ZZ\r\n");
    Write("c.txt", "size 100 100\n\nwal 1 2 3 4\n");
    Write("crowded.txt", "size 1000 1000\nblock 400 400 200 200\nstart 500 500 0\n");
    Write("goal2.txt", "size 1000 1000\ngoal 500 500 50\ngoal 600 600 50\n");
    fs::create_directory(dir_ / "empty");
    // Object files the main window would load as an erased chip: nothing, junk, words only
    // beyond the chip (word 0x400 at byte address 0x800), a program running past its end.
    Write("empty.obj", "");
    Write("junk.obj", std::string("\x7f" "ELF\0\x01\x02garbage\n", 15));
    Write("far.obj", ":020800000528C9\r\n:00000001FF\r\n");
    Write("partly.obj", ":020000000528D1\r\n:020FFE000528C4\r\n:00000001FF\r\n");
    Write("utf8.z10", "：はじめのだん\r\n\tとまれ\r\n");  // as the test's text is: UTF-8
    Write("nul.txt", std::string("size 1000 1000\nwall 1 2\0 3 4\n", 29));
    // Special files and a file larger than any real one are refused at once, never read.
    ASSERT_EQ(::mkfifo((dir_ / "fifo.obj").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir_ / "fifo.txt").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir_ / "zero.obj");
    fs::create_symlink("/dev/zero", dir_ / "zero.txt");
    Write("huge.z10", "");
    fs::resize_file(dir_ / "huge.z10", 2 << 20);
    const BadRun cases[] = {
        {{"fifo.obj"}, "cannot read fifo.obj: not a regular file"},
        {{"zero.obj"}, "cannot read zero.obj: not a regular file"},
        {{"huge.z10"}, "cannot read huge.z10: far larger than any such file"},
        {{"--course", "fifo.txt", "k.z10"}, "fifo.txt: not a regular file"},
        {{"--course", "zero.txt", "k.z10"}, "zero.txt: not a regular file"},
        {{"k.z10", "--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"-s", "1", "k.z10"}, "unknown option \"-s\""},
        {{"--seconds", "abc", "k.z10"}, "--seconds: \"abc\" is not a number"},
        {{"--seconds", "-1", "k.z10"}, "--seconds"},
        {{"--seconds"}, "--seconds needs a value"},
        {{"--translate-seconds", "0", "k.z10"}, "--translate-seconds: \"0\" is not a number of seconds"},
        {{"--gear", "X", "k.z10"}, "--gear"},
        {{"--place", "1,2", "k.z10"}, "--place"},
        {{"--key", "1:12", "k.z10"}, "--key"},
        {{"--key", "1", "k.z10"}, "--key"},
        {{"--input", "1:012", "k.z10"}, "--input"},
        {{"--cpu", "--stop-at", "400", "k.z10"}, "--stop-at"},
        {{"--cpu", "--pin", "RA5=1", "k.z10"}, "--pin"},
        {{"--cpu", "--pin", "RB0=2", "k.z10"}, "--pin"},
        {{"--cpu", "--cycles", "1e3", "k.z10"}, "--cycles"},
        {{"--cycles", "10", "k.z10"}, "--cycles only goes with --cpu"},
        {{"--cpu", "--trace", "t.csv", "k.z10"}, "--trace is for the robot"},
        {{}, "no PROGRAM"},
        {{"a.z10", "b.z10"}, "one PROGRAM only"},
        {{"missing.z10"}, "cannot read missing.z10"},
        {{"."}, "cannot read ."},
        {{"c.txt"}, "not a program"},
        {{"broken.obj"}, "broken.obj: "},
        {{"bad.z10"}, "bad.z10 does not translate:\n   2:わからないことばです"},
        {{"--course", "nowhere", "k.z10"}, "no course \"nowhere\" (box, open, corridor, room"},
        {{"--course", "c.txt", "k.z10"}, "c.txt: line 3: unknown word \"wal\""},
        {{"--trace", "/nonexistent/t.csv", "k.z10"}, "--trace: cannot write"},
        {{"--place", "30,600,0", "k.z10"}, "--place: the robot does not fit there"},
        {{"--course", "crowded.txt", "k.z10"}, "the course's start: the robot does not fit there"},
        {{"--course", "goal2.txt", "k.z10"}, "goal2.txt: line 3: \"goal\" given twice"},
        {{"--class", "nowhere", "--out", "o"}, "--class: no folder \"nowhere\""},
        {{"--class", "empty", "--out", "o"}, "--class: no .z10, .obj or .hex in \"empty\""},
        {{"--class", ".", "--out", "o", "--course", "c.txt"}, "c.txt: line 3: unknown word"},
        {{"--class", ".", "--out", "o", "--course", "crowded.txt"}, "the robot does not fit there"},
        {{"--class", ".", "k.z10", "--out", "o"}, "--class runs the programs of its folder"},
        {{"--class", "."}, "--class needs --out DIR"},
        {{"--class", ".", "--out", "o", "--trace", "t.csv"}, "--trace is for one program, not with --class"},
        {{"--class", ".", "--out", "o", "--jobs", "0"}, "--jobs: \"0\" is not a number"},
        {{"--class", ".", "--out", "k.z10"}, "--out: cannot make the folder \"k.z10\""},
        {{"--out", "o", "k.z10"}, "--out only goes with --class"},
        {{"--picture", "/nonexistent/p.png", "k.z10"}, "--picture: cannot write /nonexistent/p.png"},
        {{"--place", "5000,100,0", "--course", "box", "--seconds", "0.1", "k.z10"},
         "--place: the start lies outside the floor"},
        {{"--place", "100,-1,0", "--course", "box", "k.z10"}, "--place: the start lies outside the floor"},
        {{"empty.obj"}, "empty.obj: no program words for the chip"},
        {{"junk.obj"}, "junk.obj: no program words for the chip"},
        {{"far.obj"}, "far.obj: a program word lies beyond the chip's 1024 (word 0x400)"},
        {{"partly.obj"}, "partly.obj: a program word lies beyond the chip's 1024 (word 0x7FF)"},
        {{"utf8.z10"}, "utf8.z10: the program is saved as UTF-8; programs are Shift-JIS (CP932) text"},
        {{"--course", "nul.txt", "k.z10"}, "nul.txt: line 2: a NUL byte: this is no course file's text"},
    };
    for (const BadRun& c : cases) {
        const Result r = Run(c.args);
        ASSERT_NE(c.message, nullptr);
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(r.err.rfind("robotsim: ", 0), 0u) << shown << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << "\n" << r.err;
    }
}

}  // namespace
