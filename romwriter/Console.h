// The console services the writer's command loop needs, on a POSIX terminal or pipe.
//
// Output is the buffered standard output; the loop flushes it at each prompt, and before anything
// that hands the terminal to someone else (a key question, a command interpreter). Input is read
// straight from the file descriptor, one byte at a time, so that "is input waiting" (poll) never
// misses bytes hidden in a stdio buffer, and a command interpreter started from the prompt reads
// exactly the input that follows its line.
#pragma once

#include <cstdio>
#include <string>

namespace zorvik {

class Console {
public:
    // At most this many characters of a typed line are kept (a buffer of 100 with its terminator).
    static constexpr std::size_t kMaxLine = 99;

    Console(int inputFd, std::FILE* out) : in_(inputFd), out_(out) {}

    std::FILE* Out() const { return out_; }
    void Flush() { std::fflush(out_); }

    // True when a line, or the end of the input, can be read now. Waits up to timeoutMs for it.
    bool InputWaiting(int timeoutMs);

    // One line without its line end (LF or CR LF). A line longer than kMaxLine is read to its
    // end and refused whole (TooLong, `line` empty): a cut file name or shell command would do
    // something the user never typed. End at the end of the input when nothing was read.
    enum class LineStatus { Line, TooLong, End };
    LineStatus ReadLine(std::string& line);

    // Shows `question`, then reads one key without echo (the terminal is switched for the one key
    // when input is a terminal); otherwise the next input byte. -1 at the end of the input. The
    // question is printed only once echo is off: on a terminal standard output is line-buffered,
    // so a question printed before the switch could be seen, and answered with an echo, too soon.
    int ReadKey(const std::string& question);

    // Runs a command line through /bin/sh -c and waits for it; an empty command line starts the
    // user's $SHELL (else /bin/sh) interactively. The outcome is not examined; an interpreter that
    // cannot be started (fork fails) says so in one line.
    void RunInterpreter(const std::string& commandLine);

    bool ChangeDirectory(const std::string& directory);

private:
    int ReadByte();  // -1 at the end of the input or on a read error

    int in_;
    std::FILE* out_;
};

}  // namespace zorvik
