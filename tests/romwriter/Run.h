// Runs a console-writer executable as a user would: through pipes, or on a pseudo-terminal.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/common/TempDir.h"

namespace zorvik::test {

struct RunResult {
    std::string out;  // standard output (with a pty: everything the terminal showed)
    std::string err;
    int status = -1;  // exit status; 128 + N when signal N ended the program
};

struct RunOptions {
    std::vector<std::string> args;            // after the program name
    std::vector<std::string> env;             // NAME=value, added to the environment
    std::string input;                        // standard input, closed after it
    std::string cwd;                          // empty: the test's own
    // > 0: the input is written one line at a time, this long apart, so that device time (which
    // follows the wall clock) passes between typed commands as it does for a user.
    int lineDelayMs = 0;
};

// The path of a build: "f84", "f84z", "f873", "f87x", "f877".
std::string RomWriterPath(const std::string& build);

// Pipes for all three streams; waits for the end (killed after 60 s).
RunResult RunPiped(const std::string& program, const RunOptions& options);

// A pseudo-terminal as standard input and output. `script` drives the program: it gets
// functions to wait for text on the terminal and to type.
class Terminal {
public:
    Terminal(const std::string& program, const RunOptions& options);
    ~Terminal();
    // Waits until the terminal output since the start contains `text`; false on timeout.
    bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Type(const std::string& text);
    void Signal(int sig);
    // Reads until the program ends; returns the exit status.
    int Finish();
    const std::string& Output() const { return out_; }

private:
    void Pump(int timeoutMs);
    int master_ = -1;
    int pid_ = -1;
    std::string out_;
    int status_ = -1;
    bool done_ = false;
};

}  // namespace zorvik::test
