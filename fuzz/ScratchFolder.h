// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A folder of its own for a fuzz target's files, made once at its start below $TMPDIR (/tmp when
// unset); a target that cannot make it stops at once.

#include <stdlib.h>

#include <string>

inline std::string makeScratchFolder() {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) abort();
  return pattern;
}
