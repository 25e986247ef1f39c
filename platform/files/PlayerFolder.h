// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The installed game's start folder: a folder of the player's own, filled on each start with the
// shipped skin and sounds that are missing there.

#include <string>

#include "platform/Errors.h"

namespace platform {

// Whatever keeps the start folder from being made; the text names the folder and the system's
// reason, in the game's language.
class EStartFolderError : public EPlatformError {
 public:
  using EPlatformError::EPlatformError;
};

// Makes `folder` (with skin/ and sound/ in it) where it is missing, copies each regular file of
// `shipped`/skin and `shipped`/sound that has no entry of its name there (files the player
// changed, removed into a link or added stay as they are), and makes `folder` the current
// directory. Each copy gets its name only once it is whole on the disk, and only where nothing
// has the name by then: several starts at once all succeed, and a start cut short leaves no part
// of a file under its name. Starts fill the folder one at a time (a lock on it, where its file
// system has locks), and a start that holds the lock first removes from skin/ and sound/ the
// unfinished copies that a start cut short left. An empty `folder` means that the player has no
// home folder. Throws EStartFolderError.
void preparePlayerFolder(const std::string& folder, const std::string& shipped);

}  // namespace platform
