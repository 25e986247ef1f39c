// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>

#include "platform/Errors.h"

namespace platform {
namespace {

// Checks the messages of the platform errors: a table pairs lambdas that each throw one error with
// the exact text its what() must return, and a single loop runs them all.
struct ErrorCase {
  std::function<void()> raise;
  std::string text;
};

TEST(PlatformErrors, EachKindCarriesItsText) {
  const std::vector<ErrorCase> cases = {
      {[] { throw EFOpenError("/skin/16.bmp"); }, "Cannot open file /skin/16.bmp"},
      {[] { throw EFCreateError("/skin/a b/1.bmp"); }, "Cannot create file /skin/a b/1.bmp"},
      {[] { throw EInvalidGraphic(); }, "Bitmap image is not valid"},
      {[] { throw EUnknownExtension("xyz"); }, "Unknown picture file extension (.xyz)"},
      {[] { throw EUnknownExtension(""); }, "Unknown picture file extension (.)"},
      {[] { throw EMCIDeviceError::noDeviceOpen(); }, "No MCI device open"},
      {[] { throw EMCIDeviceError("Could not read RIFF header"); }, "Could not read RIFF header"},
      {[] { throw ESkinTooSmall(4); }, "Слишком маленькая картинка: нужно не меньше 4 × 4 точек"},
      {[] { throw ESkinTooSmall(5); }, "Слишком маленькая картинка: нужно не меньше 5 × 5 точек"},
  };
  for (const ErrorCase& c : cases) {
    try {
      c.raise();
      // Reached only when raise returned normally; without it a case that throws nothing would
      // pass.
      ADD_FAILURE() << "nothing thrown for " << c.text;
    } catch (const EPlatformError& error) {
      // The expected side is a std::string, so the characters are compared rather than two
      // pointers.
      EXPECT_EQ(error.what(), c.text);
    }
  }
}

}  // namespace
}  // namespace platform
