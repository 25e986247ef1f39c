#pragma once
// File-system helpers with the platform's semantics. Paths are UTF-8 strings.

#include <sys/stat.h>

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
// Opens a file for reading, closed on exec, without ever waiting: a FIFO or a device is refused
// rather than waited on or read. Returns the descriptor with `info` from its fstat, or -1 when
// the file cannot be opened or is no regular file.
int OpenRegularFile(const std::string& path, struct stat& info);
// The text after the last "/".
std::string ExtractFileName(const std::string& path);

}  // namespace platform
