// Starting a console program without a window and waiting for it: posix_spawn with an argument
// vector (never a shell), standard input from /dev/null, a working directory of the caller's
// choice, no inherited descriptors beyond standard output and error, and a process group of its
// own, so that whatever it starts in turn can be ended with it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zorvik {

struct SpawnRequest {
    std::string executable;          // path of the program file to run
    std::vector<std::string> argv;   // argv[0] included
    std::string workingDirectory;    // empty: the caller's own
    // Set in the child's environment on top of the caller's (replacing a variable of that name).
    std::vector<std::pair<std::string, std::string>> setEnvironment;
};

// The current environment with each of `set` put in place of, or added to, its entries.
std::vector<std::string> MergedEnvironment(
    const std::vector<std::pair<std::string, std::string>>& set);

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Closes its own descriptor; a child still running is left to run (its owner waits for it).
    ~ChildProcess();

    // Starts the program. False, with a one-line reason in `error`, when it could not be
    // started at all (no such program, not executable, no such working directory...): there is
    // then nothing to wait for.
    bool Start(const SpawnRequest& request, std::string& error);

    // Waits until the child ends, but at most `sliceMs` (capped at 1000) milliseconds; returns
    // as soon as it ends. True once it has ended; ExitCode() then holds its status.
    bool Wait(unsigned sliceMs);

    // Ends the child and every process of its group at once (SIGKILL) and reaps it; ExitCode()
    // then says it was killed. Nothing happens once it has ended.
    void Kill();

    bool Running() const { return pid_ > 0 && !ended_; }
    // Exit status 0-255; 128 + the signal's number for a child killed by a signal.
    int ExitCode() const { return exitCode_; }
    int Pid() const { return pid_; }

private:
    bool Reap(bool block);

    int pid_ = -1;
    int pidfd_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
};

}  // namespace zorvik
