// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerFolder.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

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

// Copies `from` to the new file `to`; a copy cut short (a full disk) is removed again, so that the
// next start copies the file once more.
void copyShipped(const fs::path& from, const fs::path& to) {
  std::error_code error;
  if (fs::copy_file(from, to, fs::copy_options::none, error)) return;
  std::error_code ignored;
  if (error != std::errc::file_exists) fs::remove(to, ignored);
  fail("Не удалось скопировать «" + from.string() + "» в папку «" + to.parent_path().string() + "»",
       error);
}

void fillPart(const fs::path& folder, const fs::path& shipped, const char* part) {
  makeFolder(folder / part);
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
  for (const char* part : {"skin", "sound"}) fillPart(folder, shipped, part);
  if (chdir(folder.c_str()) != 0) {
    fail("Не удалось перейти в папку «" + folder + "»",
         std::error_code(errno, std::generic_category()));
  }
}

}  // namespace platform
