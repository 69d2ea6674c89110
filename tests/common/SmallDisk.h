// A small tmpfs of its own at a folder, for the full-disk cases. Only root can mount one; other
// users get Mounted() false and the tests that need it skip and say so. Gone with the object.
#pragma once

#include <cerrno>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallDisk {
public:
    SmallDisk(const std::string& at, const char* options) : at_(at) {
        std::filesystem::create_directories(at);
        mounted_ = ::geteuid() == 0 &&
                   ::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    // Fills the disk to its last byte with the file `name`; returns the errno that ended it, which
    // is ENOSPC when the disk is full. Whole blocks first, then the single bytes still left.
    int Fill(const std::string& name) const {
        const int fd = ::open((at_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return errno;
        const std::string block(1024, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        const int why = errno;
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
        return why;
    }
    bool MakeReadOnly() {
        return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                       nullptr) == 0;
    }

private:
    std::string at_;
    bool mounted_ = false;
};
