// Float texts follow only the settings passed, never the process locale: a Qt application sets the
// process locale from the environment, and a Spanish one would make printf write "1234,50".
#include "platform/rtl/FloatText.h"

#include <gtest/gtest.h>

#include "tests/platform/rtl/support/ProcessLocale.h"

namespace {

using rtl::FloatFormat;
using rtl::FloatToStrF;

rtl::FormatSettings DotSettings() {
  rtl::FormatSettings s;
  s.DecimalSeparator = '.';
  s.ThousandSeparator = ',';
  return s;
}

void ExpectTexts() {
  const rtl::FormatSettings dot = DotSettings();
  EXPECT_EQ(FloatToStrF(1234.5, FloatFormat::Fixed, 18, 2, dot), "1234.50");
  EXPECT_EQ(FloatToStrF(1234.5, FloatFormat::Number, 18, 2, dot), "1,234.50");
  EXPECT_EQ(FloatToStrF(-0.125, FloatFormat::Exponent, 4, 2, dot), "-1.250E-01");
  EXPECT_EQ(FloatToStrF(3.5, FloatFormat::General, 15, 0, dot), "3.5");
  EXPECT_EQ(FloatToStrF(1234.5, FloatFormat::Number, 18, 2), "1.234,50");
  EXPECT_EQ(FloatToStrF(2.25, FloatFormat::Fixed, 18, 1), "2,2");
  EXPECT_EQ(rtl::ExtendedToStrF(0x1p70L, FloatFormat::Currency, 18, 2), "1.180.591.620.717.411.303.424,00 \x80");
}

TEST(FloatText, FormatsByTheSettingsPassed) { ExpectTexts(); }

TEST(FloatText, ProcessLocaleDoesNotLeakIn) {
  testsupport::ScopedProcessLocale locale("es_ES", "UTF-8");
  if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma could be built";
  ExpectTexts();
}

}  // namespace
