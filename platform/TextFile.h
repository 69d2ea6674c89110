// Whole text files of the system: Shift-JIS (CP932) with CR LF on disk, UTF-8 with "\n" in memory.
#pragma once

#include <string>

namespace zorvik {

// Reads `path` (resolved as ResolveExisting does) and returns its text as UTF-8 with "\n" line
// breaks. Bytes that do not decode become U+FFFD; the rest of the file is kept. False when the
// file cannot be opened or read; `utf8` is then left empty.
bool ReadCp932TextFile(const std::string& path, std::string& utf8);

// Reads `path` (resolved likewise) as raw bytes. False when it cannot be opened or read.
bool ReadFileBytes(const std::string& path, std::string& bytes);

// Writes UTF-8 text with "\n" breaks as CP932 with CR LF, replacing the file whole or not at all
// (WriteWholeFile). False on failure, with the errno value in *error when given.
bool WriteCp932TextFile(const std::string& path, const std::string& utf8, int* error = nullptr);

}  // namespace zorvik
