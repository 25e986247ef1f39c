// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "FileSystem.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what, const std::error_code& reason) {
  throw EStartFolderError(what + ": " + reason.message());
}

void makeFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (!error && !fs::is_directory(folder, error))
    error = std::make_error_code(std::errc::not_a_directory);
  if (error) fail("Не удалось создать папку «" + folder.string() + "»", error);
}

// Copies `from` to `to` where nothing has that name yet. The copy is made whole under a hidden name
// and then named, so that a start cut short (a full disk, a kill, a power cut) leaves no part of a
// file under the name, which later starts would take for the player's own; a file of that name
// that another start copied meanwhile is kept.
void copyShipped(const fs::path& from, const fs::path& to) {
  const std::string what =
      "Не удалось скопировать «" + from.string() + "» в папку «" + to.parent_path().string() + "»";
  errno = 0;
  const RegularFile in(from.string());
  std::optional<std::vector<unsigned char>> bytes;
  if (in.isOpen()) bytes = in.readStart(in.size());
  if (!bytes) fail(what, std::error_code(errno != 0 ? errno : EINVAL, std::generic_category()));
  const std::error_code error = createFile(to.string(), *bytes);
  if (error && error != std::errc::file_exists) fail(what, error);
}

void fillPart(const fs::path& folder, const fs::path& shipped, const char* part, bool alone) {
  makeFolder(folder / part);
  // What a start cut short left, once no other start can be writing.
  if (alone) removeUnfinishedFiles((folder / part).string());
  std::error_code error;
  fs::directory_iterator files(shipped / part, error);
  if (error) fail("Не удалось прочитать папку «" + (shipped / part).string() + "»", error);
  for (const fs::directory_entry& file : files) {
    if (!file.is_regular_file(error)) continue;
    const fs::path target = folder / part / file.path().filename();
    // Any entry of that name, a dangling link included, is the player's.
    if (fs::exists(fs::symlink_status(target, error))) continue;
    copyShipped(file.path(), target);
  }
}

}  // namespace

void preparePlayerFolder(const std::string& folder, const std::string& shipped) {
  if (folder.empty()) {
    throw EStartFolderError(
        "Не удалось найти домашнюю папку: переменная HOME не задана полным путём, и в базе "
        "пользователей её нет");
  }
  makeFolder(folder);
  // One start at a time fills the folder; where the file system has no locks they go on together,
  // and nothing is cleared then.
  const FileDescriptor lock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int locked = -1;
  if (lock.get() >= 0) {
    while ((locked = ::flock(lock.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
  }
  for (const char* part : {"skin", "sound"}) fillPart(folder, shipped, part, locked == 0);
  if (chdir(folder.c_str()) != 0) {
    fail("Не удалось перейти в папку «" + folder + "»",
         std::error_code(errno, std::generic_category()));
  }
}

}  // namespace platform
