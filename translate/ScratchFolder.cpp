#include "translate/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/FileLookup.h"

namespace zorvik {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(const std::string& programDir, const std::string& who, std::string& error) {
    const std::string bin = programDir.empty() || programDir.back() == '/' ? programDir : programDir + "/";
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + who + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        error = "cannot make a scratch folder in " + pattern;
        return;
    }
    path_ = pattern + "/";
    for (const char* name : {"ZOR10V3.AWK", "ZORLIB.MAK", "zor200.bsy"}) {
        const std::string found = ResolveExisting(bin + name);
        std::error_code ec;
        if (found.empty()) {
            error = std::string("the translator's ") + name + " is not beside " + who + " in " + bin;
        } else {
            fs::create_symlink(found, path_ + fs::path(found).filename().string(), ec);
            if (ec) error = "cannot prepare the translation: " + ec.message();
        }
        if (found.empty() || ec) {
            fs::remove_all(pattern, ec);
            path_.clear();
            return;
        }
    }
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

}  // namespace zorvik
