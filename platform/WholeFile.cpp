#include "platform/WholeFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorvik {

namespace {

bool Fail(int* error, int code) {
    if (error) *error = code;
    return false;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The file a path names, its symbolic links followed (each relative one from its own folder);
// the path itself when it is no link. The file need not exist: a dangling link names the file it
// would point at. Empty when the links go round in a circle.
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n < 0) return path;
        to.resize(static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        path = to.front() == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
    }
    errno = ELOOP;
    return std::string();
}

// A new file of a name no one else has, beside `target`. It is made with mode 0666 and the
// system takes the process's umask (and a folder's default ACL) off it, as for any new file:
// reading the umask would mean setting it, and other threads may be making files meanwhile.
int CreateScratch(const std::string& target, std::string& scratch) {
    const std::size_t slash = target.rfind('/');
    // A short scratch name, so that a target name of the longest length still has a partner.
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        std::string name = ".zorvik-";
        for (int k = 0; k < 6; ++k) name += kLetters[random() % (sizeof kLetters - 1)];
        scratch = folder + name;
        const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

bool WriteWholeFile(const std::string& path, const std::string& bytes, int* error) {
    // A symbolic link stays; the file it names gets the content.
    const std::string target = FollowLinks(path);
    if (target.empty()) return Fail(error, errno);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) return Fail(error, EISDIR);

    std::string scratch;
    const int fd = CreateScratch(target, scratch);
    if (fd < 0) return Fail(error, errno);

    // An existing file keeps its permissions; a new one has those the system gave the scratch.
    const bool kept = !(exists && S_ISREG(existing.st_mode)) || ::fchmod(fd, existing.st_mode & 07777) == 0;
    const bool written = kept && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        const int code = written ? errno : writeError;
        ::unlink(scratch.c_str());
        return Fail(error, code);
    }
    if (::rename(scratch.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::unlink(scratch.c_str());
        return Fail(error, code);
    }
    // The rename itself reaches the disk with the folder.
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace zorvik
