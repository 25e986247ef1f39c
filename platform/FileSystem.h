#pragma once
// File-system helpers with the platform's semantics. Paths are UTF-8 strings.

#include <string>

namespace platform {

// The current directory as a full path without a trailing "/" (except "/" itself).
std::string GetCurrentDir();
// True when `path` names an existing folder; a trailing "/" tests the folder itself.
bool DirectoryExists(const std::string& path);
// True when a file (not a folder) of that name exists.
bool FileExists(const std::string& path);
// Makes one folder whose parent exists; false when it cannot (already there, parent missing).
bool MkDir(const std::string& path);
// The text after the last "/".
std::string ExtractFileName(const std::string& path);

}  // namespace platform
