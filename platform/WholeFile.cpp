#include "platform/WholeFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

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

}  // namespace

bool WriteWholeFile(const std::string& path, const std::string& bytes, int* error) {
    std::string target = path;
    struct stat existing {};
    bool exists = ::lstat(target.c_str(), &existing) == 0;
    if (exists && S_ISLNK(existing.st_mode)) {
        // The link stays; the file it points at is the program.
        char real[PATH_MAX];
        if (::realpath(target.c_str(), real)) {
            target = real;
            exists = ::stat(target.c_str(), &existing) == 0;
        } else {
            exists = false;
        }
    }
    if (exists && S_ISDIR(existing.st_mode)) return Fail(error, EISDIR);

    // A short scratch name, so that a target name of the longest length still has a partner.
    const std::size_t slash = target.rfind('/');
    std::string scratch = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".zorvik-XXXXXX";
    const int fd = ::mkstemp(scratch.data());
    if (fd < 0) return Fail(error, errno);

    mode_t mode;
    if (exists && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    const bool written = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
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
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace zorvik
