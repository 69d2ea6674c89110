#include "Run.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace zorvik::test {

namespace {

std::vector<char*> Argv(const std::string& program, const RunOptions& o, std::vector<std::string>& store) {
    store.clear();
    store.push_back(program);
    for (const auto& a : o.args) store.push_back(a);
    std::vector<char*> argv;
    for (auto& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

[[noreturn]] void ExecChild(const std::string& program, const RunOptions& o) {
    for (const auto& e : o.env) ::putenv(strdup(e.c_str()));
    if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) ::_exit(126);
    std::vector<std::string> store;
    auto argv = Argv(program, o, store);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

int DecodeStatus(int status) {
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);  // as a shell shows it
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string RomWriterPath(const std::string& build) {
    return std::string(ZORVIK_TEST_BIN_DIR) + "/romwriter-" + build;
}

RunResult RunPiped(const std::string& program, const RunOptions& options) {
    int in[2], out[2], err[2];
    if (::pipe(in) || ::pipe(out) || ::pipe(err)) throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        ExecChild(program, options);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::signal(SIGPIPE, SIG_IGN);

    RunResult r;
    std::size_t written = 0;
    int inFd = in[1];
    if (options.input.empty()) {
        ::close(inFd);
        inFd = -1;
    } else {
        ::fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto nextLine = std::chrono::steady_clock::now();
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        fds[0].fd = outOpen ? out[0] : -1;
        fds[1].fd = errOpen ? err[0] : -1;
        const bool lineDue = options.lineDelayMs <= 0 || std::chrono::steady_clock::now() >= nextLine;
        if (!lineDue) fds[2].fd = -1;
        ::poll(fds, 3, options.lineDelayMs > 0 ? 5 : 200);
        char buf[4096];
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !fds[k].revents) continue;
            ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                (k == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                (k == 0 ? outOpen : errOpen) = false;
            }
        }
        if (inFd >= 0 && lineDue && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            std::size_t chunk = options.input.size() - written;
            if (options.lineDelayMs > 0) {
                const auto eol = options.input.find('\n', written);
                if (eol != std::string::npos) chunk = eol + 1 - written;
                nextLine = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.lineDelayMs);
            }
            ssize_t n = ::write(inFd, options.input.data() + written, chunk);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 && errno != EAGAIN) written = options.input.size();
            if (written == options.input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
    }
    if (inFd >= 0) ::close(inFd);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = DecodeStatus(status);
    return r;
}

Terminal::Terminal(const std::string& program, const RunOptions& options) {
    winsize ws{};
    ws.ws_row = 40;
    ws.ws_col = 120;
    const pid_t pid = ::forkpty(&master_, nullptr, nullptr, &ws);
    if (pid < 0) throw std::runtime_error("forkpty");
    if (pid == 0) ExecChild(program, options);
    pid_ = pid;
}

Terminal::~Terminal() {
    if (!done_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) ::close(master_);
}

void Terminal::Pump(int timeoutMs) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return;
    char buf[4096];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) out_.append(buf, static_cast<std::size_t>(n));
}

bool Terminal::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out_.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Pump(50);
    }
    return true;
}

void Terminal::Type(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(master_, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

void Terminal::Signal(int sig) { ::kill(pid_, sig); }

int Terminal::Finish() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done_) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            done_ = true;
            status_ = DecodeStatus(status);
            // What the program wrote just before it ended.
            for (int k = 0; k < 5; ++k) Pump(20);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
        }
        Pump(50);
    }
    return status_;
}

}  // namespace zorvik::test
