#include "platform/Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace zorvik {

namespace {

constexpr unsigned kMaxSliceMs = 1000;

bool Failed(std::string& error, const std::string& what, int code) {
    error = what + ": " + std::strerror(code);
    return false;
}

int OpenPidFd(int pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

}  // namespace

std::vector<std::string> MergedEnvironment(
    const std::vector<std::pair<std::string, std::string>>& set) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const auto& [name, value] : set) {
            if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
                entry[name.size()] == '=') {
                replaced = true;
                break;
            }
        }
        if (!replaced) env.push_back(entry);
    }
    for (const auto& [name, value] : set) env.push_back(name + "=" + value);
    return env;
}

ChildProcess::~ChildProcess() {
    if (pidfd_ >= 0) ::close(pidfd_);
}

bool ChildProcess::Start(const SpawnRequest& request, std::string& error) {
    if (pid_ > 0) {
        error = "a child is already started";
        return false;
    }
    if (request.argv.empty() || request.executable.empty()) {
        error = "no program to start";
        return false;
    }
    std::vector<char*> argv;
    for (const auto& a : request.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> envStrings = MergedEnvironment(request.setEnvironment);
    std::vector<char*> envp;
    for (const auto& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // Every action and attribute must take: a child started without its /dev/null input, its
    // folder or its clean signal state would run where or as it must not.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0) return Failed(error, "cannot prepare the start", rc);
    rc = posix_spawnattr_init(&attr);
    if (rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return Failed(error, "cannot prepare the start", rc);
    }
    const auto cleanUp = [&] {
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    };
    rc = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Nothing of ours leaks into the child: the window system's socket, the port device, files.
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (rc == 0 && !request.workingDirectory.empty())
        rc = posix_spawn_file_actions_addchdir_np(&actions, request.workingDirectory.c_str());
    // The child starts with default signal handling and an empty mask, whatever the GUI set.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &none);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &all);
    if (rc == 0) rc = posix_spawnattr_setpgroup(&attr, 0);
    if (rc == 0)
        rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    if (rc != 0) {
        cleanUp();
        return Failed(error, "cannot prepare the start", rc);
    }

    pid_t pid = -1;
    rc = ::posix_spawn(&pid, request.executable.c_str(), &actions, &attr, argv.data(), envp.data());
    cleanUp();
    if (rc != 0) {
        // The child reports a failed action as the start's result (it has not run anything): a
        // folder it cannot enter must not be taken for a program that cannot be found.
        if (!request.workingDirectory.empty() && ::access(request.workingDirectory.c_str(), X_OK) != 0)
            return Failed(error, "cannot enter " + request.workingDirectory, errno);
        return Failed(error, request.executable, rc);
    }
    pid_ = pid;
    ended_ = false;
    exitCode_ = -1;
    pidfd_ = OpenPidFd(pid_);
    return true;
}

bool ChildProcess::Reap(bool block) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    if (r < 0) {
        // Someone else reaped it (a SIGCHLD handler set to ignore): it has ended, status unknown.
        exitCode_ = 255;
    } else if (WIFEXITED(status)) {
        exitCode_ = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        exitCode_ = 128 + WTERMSIG(status);
    } else {
        return false;  // stopped or continued: still there
    }
    ended_ = true;
    if (pidfd_ >= 0) {
        ::close(pidfd_);
        pidfd_ = -1;
    }
    return true;
}

void ChildProcess::Kill() {
    if (!Running()) return;
    // The group's id is the child's: it has not been reaped, so neither can have been reused.
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);  // should it have left the group
    Reap(true);
}

bool ChildProcess::Wait(unsigned sliceMs) {
    if (pid_ <= 0) return true;
    if (ended_) return true;
    if (sliceMs > kMaxSliceMs) sliceMs = kMaxSliceMs;
    if (Reap(false)) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(sliceMs);
    if (pidfd_ >= 0) {
        // The descriptor becomes readable the moment the child ends.
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) break;
            pollfd p{pidfd_, POLLIN, 0};
            const int n = ::poll(&p, 1, static_cast<int>(left));
            if (n > 0) break;
            if (n == 0) break;
            if (errno != EINTR) break;
        }
        return Reap(false);
    }
    // Without pidfds: look every few milliseconds, so the wait still ends soon after the child.
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (Reap(false)) return true;
    }
    return false;
}

}  // namespace zorvik
