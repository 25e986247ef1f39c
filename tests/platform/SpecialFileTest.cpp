// SPDX-License-Identifier: GPL-3.0-or-later
// Files that are no regular files, named as a picture or a sound, are refused at once. A FIFO
// without a writer would block open() for good, so every call runs on a thread of its own with a
// bound: a call that does not return in time fails the test and ends the process.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "TestFiles.h"
#include "platform/Errors.h"
#include "platform/pictures/Picture.h"
#include "platform/sound/SoundPlayer.h"
#include "support/SoundFiles.h"

using testsupport::kMoveSound;

namespace platform {
namespace {

// The message `call` throws, or "" when it throws nothing or something else.
std::string messageWithin(const std::function<void()>& call) {
  auto done = std::make_shared<std::promise<std::string>>();
  std::future<std::string> result = done->get_future();
  std::thread([call, done] {
    try {
      call();
      done->set_value("");
    } catch (const EPlatformError& error) {
      done->set_value(error.what());
    } catch (...) {
      done->set_value("");
    }
  }).detach();
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the call did not return within 10 s";
    std::fflush(nullptr);
    std::_Exit(1);
  }
  return result.get();
}

class PlatformSpecialFile : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (std::string(GetParam()) == "fifo") {
      path = folder.path("special");
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else {
      path = GetParam();
    }
  }

  // A link to the special file under the name the caller reads it by.
  std::string named(const std::string& name) {
    const std::string link = folder.path(name);
    EXPECT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    return link;
  }

  kvtest::TempFolder folder;
  std::string path;
};

TEST_P(PlatformSpecialFile, AsATileItCannotBeOpened) {
  const std::string tile = named("3.bmp");
  EXPECT_EQ(messageWithin([&] { loadBitmap(tile); }), "Cannot open file " + tile);
  EXPECT_EQ(messageWithin([&] { loadCellPicture(tile, QSize(69, 69)); }),
            "Cannot open file " + tile);
}

TEST_P(PlatformSpecialFile, AsTheMakersPictureItCannotBeOpened) {
  for (const char* name : {"photo.jpg", "photo.ico", "photo.wmf", "photo.bmp"}) {
    const std::string picture = named(name);
    EXPECT_EQ(messageWithin([&] { loadPicture(picture); }), "Cannot open file " + picture);
  }
}

TEST_P(PlatformSpecialFile, AsASoundItCannotBeOpened) {
  const std::string sound = named(kMoveSound);
  TMediaPlayer player;
  player.FileName = sound;
  EXPECT_EQ(messageWithin([&] { player.Open(); }), "Couldn't open " + sound);
  EXPECT_FALSE(player.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlatformSpecialFile, ::testing::Values("fifo", "/dev/zero"),
                         [](const auto& kind) {
                           return std::string(kind.param) == "fifo" ? "Fifo" : "DevZero";
                         });

}  // namespace
}  // namespace platform
