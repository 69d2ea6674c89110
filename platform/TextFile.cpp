#include "platform/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileLookup.h"
#include "platform/ShiftJis.h"
#include "platform/WholeFile.h"

namespace zorvik {
namespace {

// Refuses what is no regular file or too large for `limit`; 0 when `st` may be read.
int Refusal(const struct stat& st, std::size_t limit) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return ENODEV;
    if (static_cast<unsigned long long>(st.st_size) > limit) return EFBIG;
    return 0;
}

// Up to `limit` bytes, and EFBIG for a file that grew beyond it meanwhile.
int ReadAtMost(int fd, std::size_t limit, std::string& bytes) {
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (bytes.size() + static_cast<std::size_t>(n) > limit) return EFBIG;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

bool ReadFileBytes(const std::string& path, std::string& bytes, std::size_t limit) {
    const std::string resolved = ResolveExisting(path);
    return ReadRegularFile(resolved.empty() ? path : resolved, bytes, limit);
}

bool ReadRegularFile(const std::string& resolved, std::string& bytes, std::size_t limit) {
    bytes.clear();
    // Judged before opening too: opening a device can itself do something (a serial port's lines).
    struct stat st {};
    int code = ::stat(resolved.c_str(), &st) == 0 ? Refusal(st, limit) : 0;
    if (code == 0) {
        // Without O_NONBLOCK, a FIFO put in the file's place meanwhile would hold the open.
        const int fd = ::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return false;
        code = ::fstat(fd, &st) != 0 ? errno : Refusal(st, limit);
        if (code == 0) code = ReadAtMost(fd, limit, bytes);
        ::close(fd);
    }
    if (code == 0) return true;
    bytes.clear();
    errno = code;
    return false;
}

std::string ReadFailureText(int error) {
    switch (error) {
        case ENODEV: return "not a regular file";
        case EFBIG: return "far larger than any such file";
        default: return std::strerror(error);
    }
}

bool ReadCp932TextFile(const std::string& path, std::string& utf8) {
    utf8.clear();
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) return false;
    utf8 = Cp932ToUtf8(ToLfLines(bytes));
    return true;
}

bool WriteCp932TextFile(const std::string& path, const std::string& utf8, int* error) {
    // Whole or not at all, as every save of the system.
    return WriteWholeFile(path, ToCrLfLines(Utf8ToCp932(utf8)), error);
}

}  // namespace zorvik
