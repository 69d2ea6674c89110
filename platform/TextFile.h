// Whole text files of the system: Shift-JIS (CP932) with CR LF on disk, UTF-8 with "\n" in memory.
#pragma once

#include <cstddef>
#include <string>

namespace zorvik {

// Far beyond any real file the system reads: a child's program or the translator's library is a
// few kilobytes, an object file of the largest chip some tens, a course file less. Anything
// larger (a link to /dev/zero's like, a log by mistake) is refused instead of filling memory.
inline constexpr std::size_t kMaxInputFileBytes = std::size_t{1} << 20;

// Reads `path` (resolved as ResolveExisting does) and returns its text as UTF-8 with "\n" line
// breaks. Bytes that do not decode become U+FFFD; the rest of the file is kept. False when the
// file cannot be opened or read (as ReadFileBytes); `utf8` is then left empty.
bool ReadCp932TextFile(const std::string& path, std::string& utf8);

// Reads `path` (resolved likewise) as raw bytes. Only a regular file of at most `limit` bytes is
// read; anything else is refused at once, never waited on: false with errno EISDIR for a folder,
// ENODEV for a FIFO, device or socket, EFBIG for a larger file, else the open's or read's errno.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::size_t limit = kMaxInputFileBytes);

// The same for `path` exactly as given, its letter case not looked around.
bool ReadRegularFile(const std::string& path, std::string& bytes, std::size_t limit = kMaxInputFileBytes);

// The reason ReadFileBytes failed, in a line of a console program's message: the system's text,
// but for the refusals of its own.
std::string ReadFailureText(int error);

// Writes UTF-8 text with "\n" breaks as CP932 with CR LF, replacing the file whole or not at all
// (WriteWholeFile). False on failure, with the errno value in *error when given.
bool WriteCp932TextFile(const std::string& path, const std::string& utf8, int* error = nullptr);

}  // namespace zorvik
