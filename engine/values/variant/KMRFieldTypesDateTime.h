// Stored date and time forms and their bridge to the platform's date-time value (the OLE
// Automation date: a double counting days from 1899-12-30, the fraction being the time of day).
//   DATE      signed 32-bit day number, 0001-01-01 is day 1; date-time value = day - 693594
//   TIME      signed 32-bit milliseconds since midnight; a day has 86,400,000
//   DATETIME  DATE then TIME (TKMRStoredDateTime, 8 bytes)
// NullDateDay (the smallest int32) marks an empty date; it has no date-time value, so every
// caller that can meet it tests for it before converting.
#pragma once

#include <cstdint>
#include <limits>

inline constexpr int32_t NullDateDay = std::numeric_limits<int32_t>::min();
inline constexpr int32_t DateDelta = 693594;       // day number of 1899-12-30
inline constexpr int32_t MSecsPerDay = 86400000;

struct TKMRStoredDateTime {
  int32_t Date;  // day number
  int32_t Time;  // milliseconds
};
static_assert(sizeof(TKMRStoredDateTime) == 8);

// day - 693594. Day numbers at or below -2,146,790,054 (NullDateDay among them) have no
// date-time value; they give the same plain difference.
double DateToDateTime(int32_t day);
// x truncated toward zero, plus 693594, low 32 bits. Raises rtl::EIntOverflow when x is not a
// number or does not fit the 64-bit sum.
int32_t DateTimeToDate(double x);
// The fraction of a day of ms (86,400,000 gives 0; a negative count a negative fraction).
double TimeToDateTime(int32_t ms);
// The fractional part of x times 86,400,000, rounded half to even; a fraction that rounds up
// to a whole day gives 86,400,000. Raises rtl::EIntOverflow for a value that is not a number.
int32_t DateTimeToTime(double x);
double StoredDateTimeToDateTime(const TKMRStoredDateTime& value);
void DateTimeToStoredDateTime(double x, TKMRStoredDateTime& value);
