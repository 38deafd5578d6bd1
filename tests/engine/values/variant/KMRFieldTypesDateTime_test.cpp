#include "engine/values/variant/KMRFieldTypesDateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

TEST(StoredDateForms, DayNumberIsTheDateTimePlus693594) {
  EXPECT_EQ(DateTimeToDate(0.0), 693594);  // 1899-12-30
  EXPECT_EQ(DateToDateTime(693594), 0.0);
  EXPECT_EQ(DateToDateTime(1), -693593.0);  // 0001-01-01
  EXPECT_EQ(DateTimeToDate(rtl::EncodeDate(1, 1, 1)), 1);
  EXPECT_EQ(DateTimeToDate(rtl::EncodeDate(2024, 1, 15)), 738900);
  EXPECT_EQ(DateTimeToDate(45306.75), 738900);  // the time part is dropped
  EXPECT_EQ(DateTimeToDate(-0.5), 693594);      // truncated toward zero
  EXPECT_EQ(DateTimeToDate(-1.5), 693593);
}

TEST(StoredDateForms, DateTimeToDateTrapsInsteadOfUndefinedBehaviour) {
  EXPECT_THROW(DateTimeToDate(9.3e18), rtl::EIntOverflow);  // 64-bit sum overflows
  EXPECT_THROW(DateTimeToDate(1e300), rtl::EIntOverflow);
  EXPECT_THROW(DateTimeToDate(std::numeric_limits<double>::quiet_NaN()), rtl::EIntOverflow);
  // Large but representable: the low 32 bits are kept.
  EXPECT_EQ(DateTimeToDate(4294967296.0 - 693594.0), 0);
}

TEST(StoredDateForms, TimeIsMillisecondsSinceMidnight) {
  EXPECT_EQ(DateTimeToTime(0.5), 43200000);
  EXPECT_EQ(DateTimeToTime(2.25), 21600000);
  EXPECT_EQ(TimeToDateTime(43200000), 0.5);
  EXPECT_EQ(TimeToDateTime(86400000), 0.0);
  EXPECT_EQ(TimeToDateTime(-43200000), -0.5);
  EXPECT_EQ(DateTimeToTime(rtl::EncodeTime(10, 30, 15, 250)), 37815250);
  // A fraction that rounds up to a whole day gives 86,400,000, not 0.
  EXPECT_EQ(DateTimeToTime(0.9999999999), 86400000);
  // Half a millisecond rounds to even.
  EXPECT_EQ(DateTimeToTime(0.5 / 86400000), 0);
  EXPECT_EQ(DateTimeToTime(1.5 / 86400000), 2);
  EXPECT_THROW(DateTimeToTime(std::numeric_limits<double>::infinity()), rtl::EIntOverflow);
}

TEST(StoredDateForms, StoredDateTimeIsAPlainSum) {
  TKMRStoredDateTime v{};
  DateTimeToStoredDateTime(45306.75, v);
  EXPECT_EQ(v.Date, 738900);
  EXPECT_EQ(v.Time, 64800000);
  EXPECT_EQ(StoredDateTimeToDateTime(v), 45306.75);
  EXPECT_EQ(StoredDateTimeToDateTime({693594, 86400000}), 0.0);  // a whole day adds nothing
  EXPECT_EQ(NullDateDay, std::numeric_limits<int32_t>::min());
}
