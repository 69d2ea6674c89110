#include "platform/FileLookup.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace zorvik {
namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsExecutableFile(const std::string& path) {
    return IsRegularFile(path) && ::access(path.c_str(), X_OK) == 0;
}

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) return false;
    }
    return true;
}

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

}  // namespace

std::vector<std::string> NamesAnyCase(const std::string& dir, std::string_view name) {
    std::vector<std::string> found;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return found;
    while (const dirent* e = ::readdir(d)) {
        std::string_view entry(e->d_name);
        if (entry == "." || entry == "..") continue;
        if (EqualNoCase(entry, name)) found.emplace_back(entry);
    }
    ::closedir(d);
    return found;
}

std::string ResolveExisting(const std::string& path) {
    if (path.empty()) return {};
    if (Exists(path)) return path;
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return {};
    const auto found = NamesAnyCase(dir, name);
    if (found.size() != 1) return {};
    return dir + found.front();
}

std::string PathToOverwrite(const std::string& path) {
    const std::string resolved = ResolveExisting(path);
    return !resolved.empty() && IsRegularFile(resolved) ? resolved : path;
}

bool FileUsable(const std::string& path) {
    if (path.find('*') != std::string::npos) return false;
    const std::string resolved = ResolveExisting(path);
    return !resolved.empty() && IsRegularFile(resolved);
}

bool HasFileAnyCase(const std::string& dir, const std::string& name) {
    for (const auto& entry : NamesAnyCase(dir, name)) {
        if (IsRegularFile(Join(dir, entry))) return true;
    }
    return false;
}

std::string FindInterpreter(const std::string& programDir) {
    for (const char* name : {"gawk", "gawk.exe"}) {
        for (const auto& entry : NamesAnyCase(programDir, name)) {
            const std::string candidate = Join(programDir, entry);
            if (IsExecutableFile(candidate)) return candidate;
        }
    }
    const char* pathVar = std::getenv("PATH");
    if (!pathVar) return {};
    std::string_view rest(pathVar);
    while (true) {
        const auto colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        if (dir.empty()) dir = ".";
        const std::string candidate = Join(dir, "gawk");
        if (IsExecutableFile(candidate)) return candidate;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

}  // namespace zorvik
