// Writing a file so that it is either the whole new content or what it was before.
#pragma once

#include <string>

namespace zorvik {

// Writes `bytes` to a new file in the folder of `path`, flushes it to the disk and renames it
// over `path`. A failed write, a full disk or a crash on the way leaves `path` as it was, and no
// scratch file behind. An existing file keeps its permissions; a symbolic link keeps pointing at
// the file it names, which gets the new content. On failure false and *error is the errno value.
bool WriteWholeFile(const std::string& path, const std::string& bytes, int* error);

}  // namespace zorvik
