/*
 * Checks the fixed-width ISO date and time readers. Text of the wrong shape returns false, while
 * text of the right shape with impossible values raises a conversion error, so callers must handle
 * both.
 */
#include "engine/values/variant/KMRFieldTypesISODate.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exception.h"

TEST(ISODateReaders, DateCases) {
  // Field widths are strict, but the separator is not. One extra character after the last field is
  // accepted like a separator, whereas two are refused.
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"2024-01-15", true},    {"2024/01/15", true},   {"2024.01.15", true},   {"2024-01-15 ", true},
      {"2024-01-15x", true},   {"2024-1-15", false},   {"2024-01-15 12", false}, {"20240115", false},
      {"24-01-15", false},     {"2024-01-5", false},   {"", false},            {"2024-01", false},
      {"2024--01-15", false},  {"02024-01-15", false},
  };
  for (const auto& c : cases) {
    // Starting from -1 exposes a reader that reports success without storing a value.
    rtl::TDateTime v = -1;
    EXPECT_EQ(TryParseISODate(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, rtl::EncodeDate(2024, 1, 15)) << c.text;
    }
  }
}

TEST(ISODateReaders, TimeAndDateTime) {
  rtl::TDateTime v = 0;
  ASSERT_TRUE(TryParseISOTime("10:30:15", v));
  EXPECT_EQ(v, rtl::EncodeTime(10, 30, 15, 0));
  EXPECT_FALSE(TryParseISOTime("10:30", v));
  EXPECT_FALSE(TryParseISOTime("1:30:15", v));
  ASSERT_TRUE(TryParseISODateTime("2024-01-15 10:30:15", v));
  EXPECT_EQ(v, rtl::EncodeDateTime(2024, 1, 15, 10, 30, 15, 0));
  EXPECT_TRUE(TryParseISODateTime("2024-01-15T10:30:15", v));  // any single separator
  EXPECT_FALSE(TryParseISODateTime("2024-01-15", v));
  EXPECT_FALSE(TryParseISODateTime("2024-01-15 10:30:15:00", v));
}

TEST(ISODateReaders, ImpossibleValuesRaiseTheConversionError) {
  rtl::TDateTime v = 0;
  EXPECT_THROW(TryParseISODate("2024-13-01", v), rtl::EConvertError);
  // 2023 is not a leap year.
  EXPECT_THROW(TryParseISODate("2023-02-29", v), rtl::EConvertError);
  EXPECT_THROW(TryParseISOTime("24:00:00", v), rtl::EConvertError);
  EXPECT_THROW(TryParseISODateTime("2024-01-15 25:00:00", v), rtl::EConvertError);
}

TEST(ISODateReaders, DigitFieldReaderMovesPastTheSeparator) {
  // Positions count from 1: reading "12" and its separator moves p from 1 to 4.
  size_t p = 1;
  uint16_t value = 0;
  EXPECT_TRUE(ReadISODigits("12:345", 2, value, p));
  EXPECT_EQ(value, 12);
  EXPECT_EQ(p, 4u);
  // "345" has three digits where two are wanted. The whole run is still passed, to 7, and then one
  // more.
  EXPECT_FALSE(ReadISODigits("12:345", 2, value, p));
  EXPECT_EQ(p, 8u);  // stepped past the end
}
