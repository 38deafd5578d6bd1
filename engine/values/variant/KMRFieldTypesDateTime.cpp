/*
 * Splits a floating date-time value into a whole day number and a millisecond count, and joins
 * them again. The day comes from the truncated part and the time from what truncation leaves, so
 * 1.75 becomes day 693595 and 64,800,000 ms.
 */
#include "engine/values/variant/KMRFieldTypesDateTime.h"

#include <cmath>

#include "platform/rtl/Checked.h"

double DateToDateTime(int32_t day) { return static_cast<double>(day) - DateDelta; }

int32_t DateTimeToDate(double x) {
  double t = std::trunc(x);
  // The whole range of int64 is [-2^63, 2^63); NaN fails both tests.
  if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) rtl::RaiseIntOverflow();
  int64_t day = rtl::CheckedAdd<int64_t>(static_cast<int64_t>(t), DateDelta);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(day)));
}

double TimeToDateTime(int32_t ms) {
  double q = static_cast<double>(ms) / MSecsPerDay;
  return q - std::trunc(q);
}

int32_t DateTimeToTime(double x) {
  // Infinity has to be stopped here as well as NaN: subtracting its truncated self gives NaN,
  // which has no integer conversion.
  if (!std::isfinite(x)) rtl::RaiseIntOverflow();
  double f = (x - std::trunc(x)) * MSecsPerDay;
  return static_cast<int32_t>(std::nearbyint(f));
}

double StoredDateTimeToDateTime(const TKMRStoredDateTime& value) {
  return DateToDateTime(value.Date) + TimeToDateTime(value.Time);
}

// The date conversion already rejects every non-finite x, so value is either filled completely or
// left untouched.
void DateTimeToStoredDateTime(double x, TKMRStoredDateTime& value) {
  value.Date = DateTimeToDate(x);
  value.Time = DateTimeToTime(x);
}
