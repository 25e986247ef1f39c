// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QString>

#include "platform/desktop/ShownText.h"

namespace platform {
namespace {

// The limit is 200 + 1 + 200 = 401 units: a text of 401 is shown whole, while one of 402 loses its
// two middle units to a single ellipsis.
TEST(PlatformShownText, LongTextsKeepTheirHeadAndTailOnly) {
  const QString head(200, 'h'), tail(200, 't');
  struct Case {
    const char* what;
    QString text;
    QString shown;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"short", "Cannot open file /a/1.bmp", "Cannot open file /a/1.bmp"},
      {"at the limit", head + "m" + tail, head + "m" + tail},
      {"one over", head + "mm" + tail, head + QChar(0x2026) + tail},
      {"fifty thousand", head + QString(50000, 'm') + tail, head + QChar(0x2026) + tail},
  };
  for (const Case& c : cases) EXPECT_EQ(shownText(c.text), c.shown) << c.what;
}

TEST(PlatformShownText, ACharacterOutsideTheBasicPlaneIsNeverCutInHalf) {
  const QString emoji = QString::fromUtf8("😀");
  ASSERT_EQ(emoji.size(), 2);
  // The pair straddles the end of the head and the start of the tail.
  const QString text = QString(199, 'h') + emoji + QString(1000, 'm') + emoji + QString(199, 't');
  const QString shown = shownText(text);
  EXPECT_EQ(shown, QString(199, 'h') + QChar(0x2026) + QString(199, 't'));
  for (QChar c : shown) EXPECT_FALSE(c.isSurrogate());
}

}  // namespace
}  // namespace platform
