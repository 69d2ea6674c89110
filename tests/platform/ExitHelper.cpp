// Starts like the programs do, programs word 0 of the chip and ends in the way argv[1] names,
// with the chip still in programming mode. "write" instead runs the desktop program's whole
// write of 1024 words, saying "pid N" first and "step J" at each gauge step, for a signal to
// end it; "write-thread" says the id of a second thread too ("tid N"), one that only
// waits, as the desktop program's other threads do.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/PortIo.h"
#include "programmer/ChipOps.h"
#include "programmer/Protocol.h"

namespace {

class PrintingSession final : public zorvik::ChipSession {
public:
    explicit PrintingSession(zorvik::WriterLink& link) : link_(link) {}
    void ProgramMode() override { zorvik::EnterProgrammingLines(link_); }
    void RunMode() override { zorvik::RunLines(link_); }
    void GaugeStep(int j) override {
        std::printf("step %d\n", j);
        std::fflush(stdout);
    }

private:
    zorvik::WriterLink& link_;
};

int Write(zorvik::WriterLink& link, bool thread) {
    std::printf("pid %d\n", static_cast<int>(::getpid()));
    if (thread) {
        std::thread([] {
            std::printf("tid %ld\n", static_cast<long>(::syscall(SYS_gettid)));
            std::fflush(stdout);
            for (;;) ::pause();
        }).detach();
    }
    std::fflush(stdout);
    std::array<std::int32_t, 1024> words{};
    for (int a = 0; a < 1024; ++a) words[a] = (a * 7) & 0x3FFF;
    std::array<std::int32_t, 16> config;
    config.fill(0x3FFF);
    PrintingSession session(link);
    zorvik::WriteChip(link, session, words, config, 1023);
    return 0;  // no signal came
}

}  // namespace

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
    if (std::strcmp(how, "write") == 0 || std::strcmp(how, "write-thread") == 0)
        return Write(link, how[5] == '-');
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
