#include <cstdio>
#include <exception>

#include "robot/RobotSim.h"

int main(int argc, char** argv) {
    try {
        return zorvik::robot::RobotSimMain(argc, argv, stdout, stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "robotsim: %s\n", e.what());
        return 2;
    }
}
