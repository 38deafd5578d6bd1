/*
 * Checks the arithmetic that turns calendar fields into a TDateTime, a double counting days from
 * 1899-12-30 with the time as its fraction, and back again. Known day numbers fix the origin, and
 * a sweep compares the encoder and decoder with the standard calendar in std::chrono. The
 * remaining cases cover the edges: refused fields, negative days, rounding up to midnight, values
 * out of range, weekdays and time stamps.
 */
#include "platform/rtl/DateTime.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/rtl/Exception.h"

namespace {

using namespace rtl;

// The OLE day of a date by the standard library's calendar (1970-01-01 is OLE day 25569).
double ReferenceDay(int y, int m, int d) {
  using namespace std::chrono;
  sys_days days{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}};
  return static_cast<double>(days.time_since_epoch().count()) + 25569.0;
}

TEST(DateTime, EncodeDateKnownDays) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593.0);
  EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465.0);
  EXPECT_EQ(EncodeDate(2024, 2, 29), 45351.0);
  EXPECT_EQ(EncodeDate(1970, 1, 1), 25569.0);
}

TEST(DateTime, EncodeAndDecodeAgreeWithTheCalendar) {
  // A step of 997 days samples the whole range from year 1 to 9999 in a few thousand rounds,
  // landing on varied months. The assertions stop at the first mismatch instead of reporting
  // thousands.
  for (double day = -693593; day <= 2958465; day += 997) {
    int y, m, d;
    DecodeDate(day, y, m, d);
    ASSERT_EQ(ReferenceDay(y, m, d), day) << y << "-" << m << "-" << d;
    ASSERT_EQ(EncodeDate(y, m, d), day);
  }
  // 1600 and 2000 are leap years, 1700, 1900 and 2100 are not, by the 100 and 400 year rules.
  for (int y : {1600, 1700, 1900, 2000, 2023, 2024, 2100}) {
    for (int m = 1; m <= 12; ++m) {
      int last = DaysInMonth(y, m);
      EXPECT_EQ(EncodeDate(y, m, last), ReferenceDay(y, m, last)) << y << "-" << m;
      TDateTime t;
      // Bounds DaysInMonth from above: if it answered 27 for a February, day 28 would encode and
      // fail here.
      EXPECT_FALSE(TryEncodeDate(y, m, last + 1, t));
    }
  }
}

TEST(DateTime, InvalidArgumentsRaise) {
  struct Case {
    int y, m, d;
  } dates[] = {{2023, 2, 29}, {2024, 13, 1}, {2024, 0, 1}, {0, 1, 1}, {10000, 1, 1}, {2024, 4, 31}, {2024, 1, 0}};
  for (const Case& c : dates) {
    try {
      EncodeDate(c.y, c.m, c.d);
      ADD_FAILURE() << c.y << "-" << c.m << "-" << c.d;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "Invalid argument to date encode");
    }
  }
  struct TimeCase {
    int h, n, s, ms;
  } times[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
  for (const TimeCase& c : times) {
    try {
      EncodeTime(c.h, c.n, c.s, c.ms);
      ADD_FAILURE() << c.h << ":" << c.n;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "Invalid argument to time encode");
    }
  }
}

TEST(DateTime, TimeOfDay) {
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
  int h, n, s, ms;
  DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces. Few millisecond counts are exact fractions of a day, so decoding has to land on the
  // right millisecond again.
  EXPECT_EQ((std::array{h, n, s, ms}), (std::array{23, 59, 59, 999}));
  DecodeTime(EncodeTime(7, 5, 3, 21), h, n, s, ms);
  EXPECT_EQ((std::array{h, n, s, ms}), (std::array{7, 5, 3, 21}));
}

TEST(DateTime, DaysBeforeDayZeroCountTheFractionForward) {
  // -1.25 is 1899-12-29 06:00.
  TDateTime v = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
  EXPECT_EQ(v, -1.25);
  int y, m, d, h, n, s, ms;
  DecodeDateTime(-1.25, y, m, d, h, n, s, ms);
  EXPECT_EQ((std::array{y, m, d, h, n}), (std::array{1899, 12, 29, 6, 0}));
  // The day part drops the fraction toward zero: -1.25 gives -1, where rounding down would give
  // -2. The time part is then the positive 0.25.
  EXPECT_EQ(DateOf(-1.25), -1.0);
  EXPECT_EQ(TimeOf(-1.25), 0.25);
  EXPECT_EQ(ComposeDateTime(2.0, 0.5), 2.5);
}

TEST(DateTime, AFractionRoundingToAWholeDayMovesToTheNextDay) {
  int y, m, d, h, n, s, ms;
  // This is about 0.009 milliseconds short of midnight, so it rounds to 24:00 and must carry into
  // day 1, 1899-12-31.
  DecodeDateTime(0.9999999999, y, m, d, h, n, s, ms);
  EXPECT_EQ((std::array{y, m, d, h, n, s, ms}), (std::array{1899, 12, 31, 0, 0, 0, 0}));
}

TEST(DateTime, OutOfRangeValuesDecodeToZeros) {
  // NaN is listed because it compares false with any bound, so a range check has to be written to
  // catch it. The fields start at 1 to show that zeros are really stored.
  for (double v : {-1e10, 1e10, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    int y = 1, m = 1, d = 1;
    DecodeDate(v, y, m, d);
    EXPECT_EQ((std::array{y, m, d}), (std::array{0, 0, 0})) << v;
  }
}

TEST(DateTime, DayOfWeekAndOfYear) {
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 15)), 2);  // Monday
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);  // Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1);    // Sunday
  // Day -693593 leaves remainder -5 when divided by 7 in C++, and five days before a Saturday is a
  // Monday, so the negative remainder needs care.
  EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);
  EXPECT_EQ(DayOfTheYear(EncodeDate(2024, 12, 31)), 366);
  // 31 + 28 + 1 = 60; in a leap year the same date would be day 61.
  EXPECT_EQ(DayOfTheYear(EncodeDate(2023, 3, 1)), 60);
}

TEST(DateTime, TimeStamps) {
  TimeStamp ts = DateTimeToTimeStamp(EncodeDateTime(2024, 1, 15, 12, 0, 0, 0));
  // Date counts from 0001-01-01 as day 1, which is why the delta is 693594: -693593 + 693594 = 1.
  // Time is in milliseconds, 12 * 3600 * 1000 at noon.
  EXPECT_EQ(ts.Date, 45306 + kDateDelta);
  EXPECT_EQ(ts.Time, 43200000);
  EXPECT_EQ(TimeStampToDateTime(ts), 45306.5);
  EXPECT_EQ(DateTimeToTimeStamp(0).Date, 693594);
}

TEST(DateTime, NowIsToday) {
  TDateTime now = Now();
  EXPECT_GT(now, EncodeDate(2020, 1, 1));
  EXPECT_LT(now, EncodeDate(2200, 1, 1));
  EXPECT_EQ(DateOf(now), static_cast<double>(static_cast<int64_t>(now)));
}

}  // namespace
