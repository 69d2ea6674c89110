#include "romwriter/ObjectFiles.h"

#include "platform/TextFile.h"
#include "platform/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace zorvik {

std::string CompleteLoadName(const std::string& name, bool* acceptable) {
    const auto dot = name.find('.');
    if (dot == std::string::npos) {
        *acceptable = true;
        return name + ".obj";
    }
    const std::string ext = name.substr(dot);
    *acceptable = ext == ".obj" || ext == ".OBJ" || ext == ".hex" || ext == ".HEX";
    return name;
}

std::string CompleteSaveName(const std::string& name) {
    return name.substr(0, name.find('.')) + ".obj";
}

bool LoadObjectFile(Device& d, const std::string& typed) {
    bool acceptable = false;
    const std::string name = CompleteLoadName(typed, &acceptable);
    if (!acceptable) {
        std::fputs("Check File name.\n", d.out);
        return false;
    }
    std::fprintf(d.out, "FileName> %s", name.c_str());
    // Only a regular file of a sane size: a FIFO would hold batch mode for ever, /dev/zero
    // would never end.
    std::string bytes;
    if (!ReadRegularFile(name, bytes)) {
        const int error = errno;
        std::fputs("\n Does not found.\n", d.out);
        if (error == ENODEV || error == EFBIG || error == EISDIR)
            std::fprintf(stderr, "romwriter: %s: %s\n", name.c_str(), ReadFailureText(error).c_str());
        return false;
    }
    PresetForLoad(d.buffers);
    ReadConsoleObjectText(bytes, d.buffers, d.ProgramSize);
    std::fputs(" ... done.\n", d.out);
    return true;
}

namespace {

// The records go into a new file beside `target`, which is renamed over the target once it is
// whole: a full disk or a failed write leaves the old file as it was.
bool WriteReplacing(Device& d, const std::string& target) {
    const std::string records =
        FormatConsoleObject(d.buffers, [&] { std::fputs("Emagency STOP!!\n", d.out); },
                            d.ProgramSize);
    return WriteWholeFile(target, records, nullptr);
}

}  // namespace

void SaveObjectFile(Device& d, Console& console, const std::string& typed) {
    std::fprintf(d.out, "FileName> %s\n", typed.c_str());
    const std::string name = CompleteSaveName(typed);
    struct stat st{};
    if (::stat(name.c_str(), &st) == 0) {
        const int key = console.ReadKey("'" + name + "' already exists. Overwrite. (Y/N).\n");
        if (key != 'Y' && key != 'y') {
            std::fputs(" ... Canceled .\n", d.out);
            return;
        }
    }
    if (!WriteReplacing(d, name)) {
        std::fprintf(d.out, "'%s' cannot be written.\n", name.c_str());
        return;
    }
    std::fputs("... done.\n", d.out);
}

}  // namespace zorvik
