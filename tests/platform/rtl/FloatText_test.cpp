// Float texts follow only the settings passed, never the process locale: a Qt application sets the
// process locale from the environment, and a Spanish one would make printf write "1234,50".
#include "platform/rtl/FloatText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "tests/platform/rtl/support/ScratchDir.h"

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
  // A locale whose decimal point is a comma, built for this test only.
  testsupport::ScratchDir dir("quorvel-locale-");
  const std::string build = "localedef -i es_ES -f UTF-8 " + dir.Path() + "/es_ES.UTF-8 >/dev/null 2>&1";
  if (std::system(build.c_str()) != 0) GTEST_SKIP() << "localedef or the es_ES locale source is missing";
  testsupport::ScopedEnv path("LOCPATH", dir.Path());
  ASSERT_NE(std::setlocale(LC_ALL, "es_ES.UTF-8"), nullptr);
  ExpectTexts();
  std::setlocale(LC_ALL, "C");
}

}  // namespace
