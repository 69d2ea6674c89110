// Writing a file so that it is either the whole new content or what it was before.
#pragma once

#include <string>

namespace zorvik {

// Writes `bytes` to a new file in the folder of `path`, flushes it to the disk and renames it
// over `path`. A failed write, a full disk or a crash on the way leaves `path` as it was, and no
// scratch file behind. An existing file keeps its permissions; a new one gets those of any new
// file (0666 less the umask, which is never touched: other threads may be making files). A
// symbolic link, or a chain of them, keeps pointing at the file it names, which gets the new
// content; a dangling link gets that file made. Links are followed only where the kernel would
// follow them for the shell's ">" (the path is opened first; fs.protected_symlinks refuses a link
// another user planted in a sticky, world-writable folder: EACCES). A folder is refused with
// EISDIR, a FIFO, device or socket with ENODEV. On failure false and *error is the errno value.
bool WriteWholeFile(const std::string& path, const std::string& bytes, int* error);

}  // namespace zorvik
