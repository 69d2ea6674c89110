// A folder of its own for one translation: translations side by side (robotsim, a class's
// programs) never share work.mak or work.obj. It links the translator's files beside the
// program and goes, with everything in it, when the translation is done.
#pragma once

#include <string>

namespace zorvik {

class ScratchFolder {
public:
    // Made under $TMPDIR (else /tmp) as `who`-XXXXXX. On failure Path() is empty and `error`
    // says why in a line, e.g. that a translator file is not beside `who` in `programDir`.
    ScratchFolder(const std::string& programDir, const std::string& who, std::string& error);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Ends in "/"; empty when the folder could not be made.
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace zorvik
