#include "translate/WorkFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "translate/Translate.h"

namespace zorvik {
namespace {

std::string WithSlash(const std::string& dir) {
    return dir.empty() || dir.back() == '/' ? dir : dir + "/";
}

bool Absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

bool IsScratchName(std::string_view name) {
    return EqualNoCase(name, kWorkSource) || EqualNoCase(name, kWorkObject) ||
           EqualNoCase(name, kErrorLog);
}

std::string Reason() { return std::strerror(errno); }

// mkdir -p, every folder it makes private (the XDG base directory rule for folders it creates).
bool MakeFolders(const std::string& path, std::string& reason) {
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string prefix = path.substr(0, i);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            reason = Reason();
            return false;
        }
    }
    return true;
}

// A folder only the effective user can enter, and theirs: nobody else may plant or read the
// translator's inputs and outputs there. Opened without following a link, and judged and
// tightened through what was opened: a link put in the folder's place (by whoever could write its
// parent) is refused, never followed to a folder whose modes and links would then be changed.
// The open folder, or -1.
int OpenPrivateFolder(const std::string& folder, std::string& reason) {
    if (!MakeFolders(folder, reason)) return -1;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat st;
        if (errno == ELOOP || (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)))
            reason = "a link stands in place of the folder";
        else
            reason = errno == ENOTDIR ? "not a folder" : Reason();
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        reason = Reason();
    } else if (st.st_uid != ::geteuid()) {
        reason = "the folder belongs to another user";
    } else if ((st.st_mode & 0777) != 0700 && ::fchmod(fd, 0700) != 0) {
        reason = Reason();
    } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        reason = Reason();
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

// The files beside the program that the translator may read: the program folder is its home in
// the translator's contract ("any further files of its own"), so every plain file counts except
// the programs, the scratch files and hidden ones.
std::vector<std::string> TranslatorFiles(const std::string& programDir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(programDir.c_str());
    if (!d) return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.' || IsScratchName(name) || name == kSharedInstallMarker)
            continue;
        struct stat st;
        if (::stat((programDir + name).c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0) names.push_back(name);
    }
    ::closedir(d);
    return names;
}

std::string LinkTarget(int dir, const std::string& name) {
    char buf[4096];
    const ssize_t n = ::readlinkat(dir, name.c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// One link per translator file, pointing at the program folder now in use (an upgrade or a
// second installation may have moved it); links to files that are gone are taken away. All of it
// in the folder `dir` that was opened (`folder` names it in a message).
bool SyncLinks(const std::string& programDir, int dir, const std::string& folder, std::string& unwritable,
               std::string& reason) {
    std::set<std::string> wanted;
    for (const std::string& name : TranslatorFiles(programDir)) {
        wanted.insert(name);
        const std::string target = programDir + name;
        if (LinkTarget(dir, name) == target) continue;
        // Made aside and renamed over, so the name never lacks a file.
        const std::string aside = ".link-" + name;
        ::unlinkat(dir, aside.c_str(), 0);
        if (::symlinkat(target.c_str(), dir, aside.c_str()) != 0 ||
            ::renameat(dir, aside.c_str(), dir, name.c_str()) != 0) {
            unwritable = folder + name;
            reason = Reason();
            ::unlinkat(dir, aside.c_str(), 0);
            return false;
        }
    }
    const int listing = ::dup(dir);
    DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!d) {
        if (listing >= 0) ::close(listing);
        return true;
    }
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        struct stat st;
        if (name == "." || name == ".." || wanted.count(name)) continue;
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            stale.push_back(name);
    }
    ::closedir(d);
    for (const std::string& name : stale) ::unlinkat(dir, name.c_str(), 0);
    return true;
}

}  // namespace

UserFolders UserFoldersFromEnvironment() {
    UserFolders user;
    auto get = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::string(v) : std::string();
    };
    user.home = get("HOME");
    if (!Absolute(user.home)) {
        user.home.clear();
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) user.home = pw->pw_dir;
    }
    user.stateHome = get("XDG_STATE_HOME");
    user.cacheHome = get("XDG_CACHE_HOME");
    return user;
}

bool ProgramFolderIsOwn(const std::string& folder) {
    const std::string programDir = WithSlash(folder);
    if (Exists(programDir + std::string(kSharedInstallMarker))) return false;
    struct stat st;
    if (::stat(programDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if (::access(programDir.c_str(), W_OK | X_OK) != 0) return false;
    for (std::string_view name : {kWorkSource, kWorkObject, kErrorLog}) {
        const std::string path = programDir + std::string(name);
        if (Exists(path) && ::access(path.c_str(), W_OK) != 0) return false;
    }
    return true;
}

WorkFolder ChooseWorkFolder(const std::string& folder, const UserFolders& user) {
    const std::string programDir = WithSlash(folder);
    WorkFolder work;
    if (ProgramFolderIsOwn(programDir)) {
        work.path = programDir;
        return work;
    }
    // Relative values are invalid by the XDG base directory rules and are ignored.
    auto base = [&user](const std::string& xdg, const char* fallback) {
        if (Absolute(xdg)) return xdg;
        return user.home.empty() ? std::string() : WithSlash(user.home) + fallback;
    };
    const std::string name(kUserWorkFolderName);
    for (const std::string& b : {base(user.stateHome, ".local/state"), base(user.cacheHome, ".cache")}) {
        if (b.empty()) continue;
        const std::string candidate = WithSlash(b) + name + "/";
        std::string unwritable = candidate.substr(0, candidate.size() - 1);
        std::string reason;
        const int dir = OpenPrivateFolder(candidate.substr(0, candidate.size() - 1), reason);
        const bool usable = dir >= 0 && SyncLinks(programDir, dir, candidate, unwritable, reason);
        if (dir >= 0) ::close(dir);
        if (usable) {
            work = WorkFolder{};
            work.path = candidate;
            return work;
        }
        // The preferred place is the one worth naming.
        if (work.unwritable.empty()) {
            work.unwritable = unwritable;
            work.reason = reason;
        }
    }
    if (work.unwritable.empty()) {
        work.unwritable = programDir + std::string(kWorkSource);
        work.reason = "no home folder is known";
    }
    return work;
}

}  // namespace zorvik
