// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fixture of the rule tests that run on boards of several sides.

#include <gtest/gtest.h>

#include "game/Board.h"

namespace game {

// The sides at which the rule tests run: the game's own, one smaller and one larger.
constexpr int kTestSides[] = {kSide - 1, kSide, kSide + 1};

// A suite's fixture derives from this; KV_AT_EVERY_SIDE runs its tests at each of kTestSides.
class AtSide : public testing::TestWithParam<int> {
 protected:
  int side() const { return GetParam(); }
  int cells() const { return cellCount(side()); }
};

}  // namespace game

// The tests of `suite` at each side, named "Sides/<suite>.<test>/<side>".
#define KV_AT_EVERY_SIDE(suite)                                                 \
  INSTANTIATE_TEST_SUITE_P(Sides, suite, testing::ValuesIn(::game::kTestSides), \
                           testing::PrintToStringParamName())
