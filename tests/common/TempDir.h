// A fresh folder of the test's own under $TMPDIR (else /tmp), removed with all it holds when the
// object goes: tests that run at the same time never share a file.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>

namespace zorvik::test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "zorvik-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern);
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    void Write(const std::string& name, const std::string& bytes, bool executable = false) const {
        std::ofstream(File(name), std::ios::binary) << bytes;
        if (executable) ::chmod(File(name).c_str(), 0755);
    }
    std::string Read(const std::string& name) const {
        std::ifstream f(File(name), std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

private:
    std::string path_;
};

}  // namespace zorvik::test
