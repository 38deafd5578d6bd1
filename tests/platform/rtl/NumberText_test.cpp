/*
 * Checks the conversions between text and integers, floating point numbers and currency. The Try
 * forms report failure by their result, while the StrTo forms raise EConvertError with the
 * offending text in the message. Integers are limited by their width, floats by the decimal
 * separator in use, and currency by a 64-bit count of ten-thousandths.
 */
#include "platform/rtl/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatText.h"

namespace {

using namespace rtl;

// Hexadecimal text may fill all 32 bits, so $FFFFFFFF is -1, while decimal 2147483648 is out of
// range. Leading blanks are skipped but a trailing one is an error.
TEST(NumberText, Integers32) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"12", true, 12},          {" 12", true, 12},          {"+12", true, 12},
      {"-12", true, -12},        {"$FF", true, 255},         {"$ff", true, 255},
      {"0x1F", true, 31},        {"x10", true, 16},          {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},   {"$80000000", true, INT32_MIN},
      {"2147483647", true, INT32_MAX}, {"-2147483648", true, INT32_MIN}, {"007", true, 7},
      {"2147483648", false, 0},  {"-2147483649", false, 0},  {"$100000000", false, 0},
      {"12 ", false, 0},         {"", false, 0},             {" ", false, 0},
      {"1.5", false, 0},         {"abc", false, 0},          {"$", false, 0},
      {"-", false, 0},           {"1e3", false, 0},          {"0x", false, 0},
      {"--1", false, 0},         {"1,000", false, 0},
  };
  for (const Case& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    // The value matters on success alone; rows that fail carry a placeholder 0.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(NumberText, Integers64) {
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(StrToInt64("4294967296"), 4294967296LL);
  int64_t v;
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", v));
  // Seventeen hex digits need 65 bits, one more than fits; sixteen F digits above still read as
  // -1.
  EXPECT_FALSE(TryStrToInt64("$10000000000000000", v));
  EXPECT_FALSE(TryStrToInt64("99999999999999999999999", v));
}

TEST(NumberText, IntegerErrorsCarryTheText) {
  try {
    StrToInt("abc");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
  }
  EXPECT_THROW(StrToInt64(""), EConvertError);
}

// The separator given is the one accepted, and thousand separators are refused. Overflow fails, as
// with 1e400, but underflow is accepted and gives 0, as with 1e-400. A digit is required on at
// least one side of the separator.
TEST(NumberText, FloatsWithAGivenSeparator) {
  struct Case {
    const char* text;
    char sep;
    bool ok;
    double value;
  } cases[] = {
      {"3.5", '.', true, 3.5},        {"3,5", '.', false, 0},      {"3,5", ',', true, 3.5},
      {"3.5", ',', false, 0},         {" -1.5e3 ", '.', true, -1500}, {"1E-2", '.', true, 0.01},
      {".5", '.', true, 0.5},         {"5.", '.', true, 5},        {"+2", '.', true, 2},
      {"0.1", '.', true, 0.1},        {"1e400", '.', false, 0},    {"1e-400", '.', true, 0},
      {"-0", '.', true, -0.0},        {"", '.', false, 0},         {".", '.', false, 0},
      {"1.2.3", '.', false, 0},       {"e5", '.', false, 0},       {"1e", '.', false, 0},
      {"1e+", '.', false, 0},         {"inf", '.', false, 0},      {"nan", '.', false, 0},
      {"1 000", '.', false, 0},       {"1.000,5", ',', false, 0},  {"0x10", '.', false, 0},
      {"1.7976931348623157e308", '.', true, 1.7976931348623157e308},
      {"123456789012345678901234567890", '.', true, 1.2345678901234568e29},
      {"0.000000000000000000000000000001", '.', true, 1e-30},
      {"4.9e-324", '.', true, 4.9e-324},
  };
  for (const Case& c : cases) {
    double v = 0;
    EXPECT_EQ(TextToFloat(c.text, v, c.sep), c.ok) << c.text << " with " << c.sep;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(NumberText, FloatsUnderTheProgramSettings) {
  EXPECT_EQ(StrToFloat("3,5"), 3.5);
  EXPECT_EQ(StrToFloat("3.5", '.'), 3.5);
  try {
    StrToFloat("3,5", '.');
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'3,5' is not a valid floating point value");
  }
  EXPECT_EQ(FloatToStr(3.5), "3,5");
  // 0.1f widened to double is 0.10000000149011612; the text keeps 15 significant digits of it.
  EXPECT_EQ(FloatToStr(static_cast<double>(0.1f)), "0,100000001490116");
  EXPECT_EQ(ExtendedToStr(1.0L / 3), "0,333333333333333");
  // Where long double is wider than double, parsing by way of double would lose bits and miss
  // 0.1L.
  EXPECT_EQ(StrToExtended("0.1", '.'), 0.1L);
}

// Texts are rounded to four decimals with ties to even: 1,23455 is 12345.5 ten-thousandths and
// goes to 12346, while 1,23445 is 12344.5 and goes to 12344. The limits are those of a 64-bit
// integer. Near them doubles lie 0.125 apart, so the endings 5807 and 5808 are the same double and
// the range has to be judged more finely than that.
TEST(NumberText, CurrencyTexts) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1,5", true, 1.5},
      {"1,23456", true, 1.2346},
      {"1,23455", true, 1.2346},  // ties to even
      {"1,23445", true, 1.2344},
      {"-1,23455", true, -1.2346},
      {"0,00005", true, 0},
      {"0,000051", true, 0.0001},
      {"922337203685477,5807", true, 922337203685477.5807},
      {"922337203685477,5808", false, 0},
      {"-922337203685477,5808", true, -922337203685477.5808},
      {"1e3", true, 1000},
      {"1.5", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    double v = 0;
    EXPECT_EQ(TryStrToCurr(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(CurrToStr(1234.5), "1234,5");
  // The scaled value is -1, whose whole part is 0, so the sign has to be written separately from
  // it.
  EXPECT_EQ(CurrToStr(-0.0001), "-0,0001");
  EXPECT_EQ(CurrToStr(7), "7");
  EXPECT_EQ(CurrToStr(2.00004), "2");
  EXPECT_EQ(CurrToStr(1.23456), "1,2346");
  // Slightly above the tie, 12345.5001 rounds up whatever the parity.
  EXPECT_EQ(RoundToCurrency(1.23455001), 1.2346);
  try {
    // Multiplying by 10000 takes this far past 64 bits, so it must raise rather than wrap.
    FloatToCurrScaled(1.5e300);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1,5E300' is not a valid currency value");  // the program's float text
  }
  EXPECT_THROW(FloatToCurrScaled(std::nan("")), EConvertError);
  EXPECT_EQ(FloatToCurrScaled(-2.5), -25000);
}

}  // namespace
