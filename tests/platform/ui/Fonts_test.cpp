/*
 * Checks that asking Qt for Arial or Times New Roman yields the Liberation families, in normal and
 * in bold weight.
 */
#include "platform/ui/Fonts.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>

#include "tests/platform/ui/support/TestApplication.h"

namespace ui {
namespace {

TEST(Fonts, ArialAndTimesNewRomanAreTheLiberationFonts) {
  test::TheApplication();  // registers the fonts
  const struct {
    const char* asked;
    const char* given;
  } cases[] = {{"Arial", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"}};
  for (const auto& c : cases) {
    for (bool bold : {false, true}) {
      QFont asked(QString::fromLatin1(c.asked));
      asked.setPixelSize(16);
      asked.setBold(bold);
      EXPECT_EQ(QFontInfo(asked).family().toStdString(), c.given);
      QFont given(QString::fromLatin1(c.given));
      given.setPixelSize(16);
      given.setBold(bold);
      // The family name alone would not show how the text is laid out; equal advances for a line
      // with an accented letter show that both requests measure alike at 16 pixels.
      EXPECT_EQ(QFontMetricsF(asked).horizontalAdvance(QStringLiteral("Evaluación final")),
                QFontMetricsF(given).horizontalAdvance(QStringLiteral("Evaluación final")));
    }
  }
}

}  // namespace
}  // namespace ui
