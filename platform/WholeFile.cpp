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
// the path itself when it is no link. Used only where the kernel has already let the links be
// followed: for a dangling link, which names the file to be made. Empty when the links go round.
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

// Where the file behind an open descriptor lies, as the kernel found it; empty where the system
// has no /proc.
std::string OpenedPath(int fd) {
    char buffer[PATH_MAX + 1];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(proc.c_str(), buffer, PATH_MAX);
    if (n <= 0 || buffer[0] != '/') return std::string();
    return std::string(buffer, static_cast<std::size_t>(n));
}

// The file a save replaces. The path is opened first, so that the kernel judges every link on
// the way as it would for the shell's ">" (fs.protected_symlinks refuses one planted by another
// user in a sticky, world-writable folder); the file that was opened is the one replaced.
struct Target {
    std::string folder;  // with its trailing slash; empty for the current folder
    std::string name;
    bool exists = false;
    struct stat st {};
};

int FindTarget(const std::string& path, Target& t) {
    std::string where;
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd >= 0) {
        t.exists = ::fstat(fd, &t.st) == 0;
        where = OpenedPath(fd);
        ::close(fd);
        if (!t.exists) return errno;
        if (S_ISDIR(t.st.st_mode)) return EISDIR;
        // A FIFO, a device or a socket is no file a save could replace (and a link to /dev/null
        // must not turn the device into a file).
        if (!S_ISREG(t.st.st_mode)) return ENODEV;
    } else if (errno != ENOENT) {
        return errno;
    }
    // Nothing there yet, or a dangling link the kernel let us follow: the file it names is made.
    if (where.empty()) where = FollowLinks(path);
    if (where.empty()) return errno;
    const std::size_t slash = where.rfind('/');
    t.folder = slash == std::string::npos ? std::string() : where.substr(0, slash + 1);
    t.name = slash == std::string::npos ? where : where.substr(slash + 1);
    return 0;
}

// A new file of a name no one else has, in the folder `dir`. It is made with mode 0666 and the
// system takes the process's umask (and a folder's default ACL) off it, as for any new file:
// reading the umask would mean setting it, and other threads may be making files meanwhile.
int CreateScratch(int dir, std::string& scratch) {
    // A short scratch name, so that a target name of the longest length still has a partner.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        scratch = ".zorvik-";
        for (int k = 0; k < 6; ++k) scratch += kLetters[random() % (sizeof kLetters - 1)];
        const int fd = ::openat(dir, scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Whether `name` in `dir` is still the file that was judged. A name that was free may have been
// taken meanwhile: the rename replaces whatever is there, never following a link.
bool StillTheSame(int dir, const Target& t) {
    if (!t.exists) return true;
    struct stat now {};
    return ::fstatat(dir, t.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == t.st.st_dev &&
           now.st_ino == t.st.st_ino;
}

// Writes `bytes` to a scratch file in `dir` and renames it over the target's name there.
int ReplaceIn(int dir, const Target& t, const std::string& bytes) {
    std::string scratch;
    const int fd = CreateScratch(dir, scratch);
    if (fd < 0) return errno;
    // An existing file keeps its permissions; a new one has those the system gave the scratch.
    const bool kept = !t.exists || ::fchmod(fd, t.st.st_mode & 07777) == 0;
    const bool written = kept && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    int code = 0;
    if (!written || !closed) {
        code = written ? errno : writeError;
    } else if (!StillTheSame(dir, t)) {
        code = EAGAIN;  // replaced meanwhile: what is there now was never judged
    } else if (::renameat(dir, scratch.c_str(), dir, t.name.c_str()) != 0) {
        code = errno;
    }
    if (code != 0) ::unlinkat(dir, scratch.c_str(), 0);
    return code;
}

}  // namespace

bool WriteWholeFile(const std::string& path, const std::string& bytes, int* error) {
    Target target;
    if (const int code = FindTarget(path, target); code != 0) return Fail(error, code);
    // Everything from here on is done in the folder that was found, whatever its path becomes.
    const std::string folder = target.folder.empty() ? std::string(".") : target.folder;
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return Fail(error, errno);
    const int code = ReplaceIn(dir, target, bytes);
    if (code == 0) {
        // The rename itself reaches the disk with the folder.
        const int sync = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (sync >= 0) {
            ::fsync(sync);
            ::close(sync);
        }
    }
    ::close(dir);
    return code == 0 || Fail(error, code);
}

}  // namespace zorvik
