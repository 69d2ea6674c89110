// A class run: every child's program in a folder on the same course, side by side on all cores,
// and what the teacher shows the class afterwards: a table, a picture of every trail, a page.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "robot/Course.h"

namespace zorvik::robot {

// How a run ended, as robotsim's end line says it, and where the robot went.
struct RunEnd {
    std::uint64_t tMs = 0;
    Pose start, end;
    std::string step;
    bool ended = false;   // the program reached its end step
    std::optional<std::uint64_t> goalMs;
    std::vector<Point> trail;
};

struct ClassProgram {
    std::string name;   // the file's name without its extension: the picture is NAME.png
    std::string path;
};

// Every .z10 of `folder`, and each .obj or .hex without a .z10 of the same name, by name. Of two
// object files with one name the .obj (in either case) is taken; `skipped` says which was not.
// False with `error` when the folder cannot be read.
bool ClassPrograms(const std::string& folder, std::vector<ClassProgram>& programs,
                   std::vector<std::string>& skipped, std::string& error);

struct ClassOutcome {
    bool ok = false;
    RunEnd end;
    std::string listing;   // not ok: the translator's listing (UTF-8), or why the file was refused
};

struct ClassSettings {
    std::string courseName;
    double seconds = 0;
    char gear = 'L';
    unsigned jobs = 0;   // threads; 0: one per core
};

// Runs each program through `run` (called from several threads at once), then writes into
// `outDir` a picture for each that ran, results.csv and index.html. A line on `progress` as each
// program ends; `outcomes` one per program. False with `error` when a file cannot be written.
bool RunClass(const std::vector<ClassProgram>& programs, const Course& course, const ClassSettings& settings,
              const std::function<ClassOutcome(const ClassProgram&)>& run, const std::string& outDir,
              std::FILE* progress, std::vector<ClassOutcome>& outcomes, std::string& error);

// The files of a class run, from its outcomes (one per program, in order).
std::string ClassCsv(const std::vector<ClassProgram>& programs, const std::vector<ClassOutcome>& outcomes,
                     const Course& course);
std::string ClassPage(const std::vector<ClassProgram>& programs, const std::vector<ClassOutcome>& outcomes,
                      const Course& course, const ClassSettings& settings);

// Writes `bytes` as dir/name through a new file renamed into place: a link planted there is
// replaced, never followed. False with `error`.
bool WriteInto(const std::string& dir, const std::string& name, const std::string& bytes, std::string& error);

}  // namespace zorvik::robot
