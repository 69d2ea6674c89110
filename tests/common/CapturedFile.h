// A scratch stdio stream for what a backend or program prints, read back as text.
#pragma once

#include <cstdio>
#include <string>

namespace zorvik::test {

struct CapturedFile {
    CapturedFile() : file(std::tmpfile()) {}
    ~CapturedFile() { std::fclose(file); }
    CapturedFile(const CapturedFile&) = delete;
    CapturedFile& operator=(const CapturedFile&) = delete;

    // Everything printed so far.
    std::string Text() {
        std::fflush(file);
        std::rewind(file);
        std::string s;
        for (int c; (c = std::fgetc(file)) != EOF;) s += static_cast<char>(c);
        return s;
    }

    std::FILE* file;
};

}  // namespace zorvik::test
