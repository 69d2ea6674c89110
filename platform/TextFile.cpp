#include "platform/TextFile.h"

#include <cstdio>
#include <memory>

#include "platform/FileLookup.h"
#include "platform/ShiftJis.h"
#include "platform/WholeFile.h"

namespace zorvik {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool ReadFileBytes(const std::string& path, std::string& bytes) {
    bytes.clear();
    std::string resolved = ResolveExisting(path);
    if (resolved.empty()) resolved = path;
    File f(std::fopen(resolved.c_str(), "rb"));
    if (!f) return false;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) bytes.append(buffer, n);
    if (std::ferror(f.get())) {
        bytes.clear();
        return false;
    }
    return true;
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
