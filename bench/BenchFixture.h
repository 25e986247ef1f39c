// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the in-process benchmarks run on: the shared start folder, and the error messages the game
// showed.

#include <QStringList>
#include <string>

#include "support/StartFolder.h"

namespace bench {

// The messages shown by the error display since the fixture was made.
QStringList& errors();

// The start folder of a benchmark; each one begins with no error recorded.
class StartFolderFixture : public testsupport::StartFolder {
 public:
  StartFolderFixture();

  // Writes a skin of a plain colour for each cell with tiles of `side` pixels into `folder`.
  static void writeColourSkin(const std::string& folder, int side);
};

}  // namespace bench
