// The robotsim command: a program run on the simulated robot (or on the chip alone), for
// teachers, tests and scripts. Usage in docs/robot.md and `robotsim --help`.
#pragma once

#include <cstdio>

namespace zorvik::robot {

// Returns the exit status: 0 done, 2 bad input (said on `err`).
int RobotSimMain(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace zorvik::robot
