#include "romwriter/Console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace zorvik {

bool Console::InputWaiting(int timeoutMs) {
    pollfd p{in_, POLLIN, 0};
    for (;;) {
        int n = ::poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        // An error, a hang-up or an invalid descriptor all count as "readable": the read that
        // follows then sees the end of the input instead of the loop spinning on poll.
        return n != 0;
    }
}

int Console::ReadByte() {
    unsigned char c = 0;
    for (;;) {
        ssize_t n = ::read(in_, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        return -1;
    }
}

Console::LineStatus Console::ReadLine(std::string& line) {
    line.clear();
    bool any = false;
    std::size_t length = 0;  // all characters before the line end, also those not kept
    for (;;) {
        int c = ReadByte();
        if (c < 0) {
            if (!any) return LineStatus::End;
            break;
        }
        any = true;
        if (c == '\n') break;
        ++length;
        // One more than the limit is kept, so that a CR of a CR LF end there is still seen.
        if (line.size() <= kMaxLine) line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r' && line.size() == length) {
        line.pop_back();
        --length;
    }
    if (length > kMaxLine) {
        line.clear();
        return LineStatus::TooLong;
    }
    // The typed line is a C string to the commands; a NUL ends it.
    if (auto nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
    return LineStatus::Line;
}

int Console::ReadKey(const std::string& question) {
    termios saved{};
    if (!::isatty(in_) || ::tcgetattr(in_, &saved) != 0) {
        std::fputs(question.c_str(), out_);
        Flush();
        return ReadByte();
    }
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(in_, TCSANOW, &raw);
    // Only now is the question shown: a key pressed on seeing it cannot be echoed any more.
    std::fputs(question.c_str(), out_);
    Flush();
    int c = ReadByte();
    ::tcsetattr(in_, TCSANOW, &saved);
    return c;
}

void Console::RunInterpreter(const std::string& commandLine) {
    Flush();
    std::string shell = "/bin/sh";
    if (commandLine.empty()) {
        if (const char* s = std::getenv("SHELL"); s && *s) shell = s;
    }
    // As system() does: the interpreter owns the terminal's interrupt keys while it runs.
    struct sigaction ignore{}, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &oldInt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);

    pid_t pid = ::fork();
    if (pid < 0) {
        std::fprintf(out_, "Cannot start %s: %s\n", shell.c_str(), std::strerror(errno));
    } else if (pid == 0) {
        ::sigaction(SIGINT, &oldInt, nullptr);
        ::sigaction(SIGQUIT, &oldQuit, nullptr);
        if (commandLine.empty()) {
            ::execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
        } else {
            ::execl(shell.c_str(), "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
        }
        ::_exit(127);
    } else {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
}

bool Console::ChangeDirectory(const std::string& directory) {
    return ::chdir(directory.c_str()) == 0;
}

}  // namespace zorvik
