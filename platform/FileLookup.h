// Finding files as the system's users expect: names were typed on a case-insensitive file system,
// so "kame.obj" must still open KAME.OBJ, and the awk interpreter may sit beside the program as
// gawk, GAWK or GAWK.EXE.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// The path to open for an existing file: `path` itself when it names an existing entry, else the
// single entry of its folder whose name matches the last component without regard to ASCII
// letter case. Empty when there is none, or more than one such entry (the choice would be a
// guess). Directories count as entries; callers that need a file test for that themselves.
std::string ResolveExisting(const std::string& path);

// The file a save under `path` writes: the regular file `path` resolves to (above), so that a
// file existing under the name in other letter case is overwritten, not doubled by a second one
// that differs only in case; `path` itself when it resolves to none, or to no regular file.
std::string PathToOverwrite(const std::string& path);

// True when `path` holds no "*" and resolves (above) to an existing file that is not a directory.
bool FileUsable(const std::string& path);

// The interpreter for the translator script: an executable file named gawk or gawk.exe in any
// letter case inside `programDir` (preferred), else "gawk" found on PATH. Empty when neither.
std::string FindInterpreter(const std::string& programDir);

// The names of the entries of `dir` (the current folder when empty) that equal `name` in any
// ASCII letter case, `name` itself included when it is there.
std::vector<std::string> NamesAnyCase(const std::string& dir, std::string_view name);

// True when `dir` holds a file whose name equals `name` in any letter case.
bool HasFileAnyCase(const std::string& dir, const std::string& name);

}  // namespace zorvik
