// Loading object files into the console buffers and saving the buffers as object files.
#pragma once

#include <string>

#include "romwriter/Console.h"
#include "romwriter/Device.h"

namespace zorvik {

// Completes a name without extension with ".obj"; refuses any extension but .obj, .OBJ, .hex
// and .HEX. Prints its own lines. True when the file was read into the buffers.
bool LoadObjectFile(Device& d, const std::string& name);

// Writes the buffers as the 137 records, under the name with its extension replaced by ".obj".
// Asks before replacing an existing file. The file is written beside the target under a
// temporary name and renamed over it only when complete, so a failed save never leaves a
// half-written object file.
void SaveObjectFile(Device& d, Console& console, const std::string& name);

// The extension rules, exposed for the tests: everything from the first "." on.
std::string CompleteLoadName(const std::string& name, bool* acceptable);
std::string CompleteSaveName(const std::string& name);

}  // namespace zorvik
