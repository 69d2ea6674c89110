// One console-writer build. CMake defines the build's three parameters.
#include <cstdio>
#include <string>

#include "platform/PortIo.h"
#include "romwriter/Build.h"
#include "romwriter/CommandLoop.h"
#include "romwriter/Console.h"

int main(int argc, char** argv) {
    std::string error;
    if (!zorvik::InitPortIoFromEnvironment(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return zorvik::kExitWriterSetting;
    }
    const zorvik::BuildConfig build{ZORVIK_PROGRAM_SIZE, ZORVIK_BANNER_TAG,
                                    ZORVIK_INITIAL_PROGRAM_VALUE};
    zorvik::Console console(0, stdout);
    const int status = zorvik::RunRomWriter(build, zorvik::ProcessPortIo(), console, argc, argv);
    console.Flush();
    zorvik::ShutdownPortIo();
    return status;
}
