// Starts like the programs do, programs word 0 of the chip and ends in the way argv[1] names,
// with the chip still in programming mode.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/PortIo.h"
#include "programmer/Protocol.h"

int main(int argc, char** argv) {
    std::string error;
    if (!zorvik::InitPortIoFromEnvironment(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    const char* how = argc > 1 ? argv[1] : "return";
    zorvik::WriterLink link(zorvik::ProcessPortIo());
    link.SetPort();
    if (link.PortBase == zorvik::kNoPort) return 1;
    zorvik::RunLines(link);
    zorvik::EnterProgrammingLines(link);
    zorvik::LoadProgramData(link, 0x1234);
    zorvik::BeginProgramming(link, 10);
    if (std::strcmp(how, "exit") == 0) std::exit(0);
    if (std::strcmp(how, "sigterm") == 0) std::raise(SIGTERM);
    if (std::strcmp(how, "sigint") == 0) std::raise(SIGINT);
    if (std::strcmp(how, "shutdown") == 0) {
        zorvik::ShutdownPortIo();
        zorvik::ShutdownPortIo();
        // After the end nothing reaches a port any more.
        zorvik::ProcessPortIo().Out(0x378, 0x03);
    }
    return 0;
}
