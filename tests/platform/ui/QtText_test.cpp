/*
 * Checks the conversion between Windows-1252 bytes and QString, in both directions.
 */
#include "platform/ui/QtText.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(QtText, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  // Includes the zero byte and the bytes to which Windows-1252 assigns no character.
  for (int b = 0; b < 256; ++b) all.push_back(char(b));
  QString wide = ToQString(all);
  ASSERT_EQ(wide.size(), 256);
  EXPECT_EQ(FromQString(wide), all);
}

TEST(QtText, MapsWindows1252ToUnicode) {
  QString wide = ToQString("Env\xEDo \x80 \x93" "a\x94");
  EXPECT_EQ(wide, QString::fromUtf8("Envío € “a”"));
  EXPECT_EQ(FromQString(QString::fromUtf8("Año ñ €")), "A\xF1o \xF1 \x80");
}

TEST(QtText, CharactersOutsideWindows1252BecomeOneQuestionMark) {
  // The second character takes two UTF-16 units, yet must give a single question mark.
  EXPECT_EQ(FromQString(QString::fromUtf8("a\u4E2Db\U0001F600c")), "a?b?c");
}

}  // namespace
}  // namespace ui
