/*
 * Converts between calendar fields and a floating-point TDateTime whose whole part counts days and
 * whose fraction is the time of day. Encoding goes through DayNumber and a division by the
 * milliseconds in a day; decoding first makes a TimeStamp of whole milliseconds, which DayToDate
 * and plain division then split. For negative day counts the fraction still runs forward in time,
 * so it is subtracted instead of added. The Try functions report bad fields by returning false,
 * their Encode counterparts by throwing EConvertError.
 */
#include "platform/rtl/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/rtl/Exception.h"

namespace rtl {
namespace {

// Days before each month, by leap flag and zero-based month; the thirteenth entry is the year's
// length, so December's end can be looked up like any other.
constexpr int kCumDays[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                 {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

// Day number (0001-01-01 = 1) of a valid date.
int32_t DayNumber(int y, int m, int d) {
  int prev = y - 1;
  // The quotients count the leap days of the years already finished. For 2000-03-01, prev is 1999:
  // 729635 + 499 - 19 + 4 + 60 + 1 = 730180.
  return prev * 365 + prev / 4 - prev / 100 + prev / 400 + kCumDays[IsLeapYear(y)][m - 1] + d;
}

// Day number -> date; false outside 1..3652059 (0001-01-01 .. 9999-12-31).
bool DayToDate(int32_t dayNumber, int& y, int& m, int& d) {
  if (dayNumber < 1 || dayNumber > 3652059) return false;
  int t = dayNumber - 1;
  int y400 = t / 146097;
  t %= 146097;
  int y100 = t / 36524;
  if (y100 == 4) y100 = 3;  // last day of a 400-year cycle
  t -= y100 * 36524;
  int y4 = t / 1461;
  t %= 1461;
  int y1 = t / 365;
  if (y1 == 4) y1 = 3;  // last day of a leap cycle
  t -= y1 * 365;
  y = y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1;
  const int* cum = kCumDays[IsLeapYear(y)];
  // Entry m is the first zero-based day of the following month: t = 59 stops at March 1 in a
  // common year and at February 29 in a leap year.
  m = 1;
  while (t >= cum[m]) ++m;
  d = t - cum[m - 1] + 1;
  return true;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  return kCumDays[IsLeapYear(year)][month] - kCumDays[IsLeapYear(year)][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  date = static_cast<double>(DayNumber(year, month, day) - kDateDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r;
  if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
  return r;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || msec < 0 ||
      msec >= 1000)
    return false;
  // The product is at most 86399999, so it fits an int; the double divisor keeps the fraction,
  // 06:00 giving 0.25.
  time = (((hour * 60 + minute) * 60 + second) * 1000 + msec) / static_cast<double>(kMSecsPerDay);
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime r;
  if (!TryEncodeTime(hour, minute, second, msec, r)) throw EConvertError("Invalid argument to time encode");
  return r;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& value) {
  TDateTime d, t;
  if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, minute, second, msec, t)) return false;
  value = ComposeDateTime(d, t);
  return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  TDateTime d = EncodeDate(year, month, day);
  return ComposeDateTime(d, EncodeTime(hour, minute, second, msec));
}

TimeStamp DateTimeToTimeStamp(TDateTime value) {
  TimeStamp ts;
  // Outside the range of dates (or NaN) the stamp is day 0, which decodes to zeros.
  if (!(value > kMinDateTime - 1.0 && value < kMaxDateTime + 1.0)) return ts;
  // Rounding comes before the split, so 0.999999999 becomes 86400000 ms: day 1 at midnight, not
  // day 0 with a time of 24 hours.
  double ms = std::nearbyint(value * kMSecsPerDay);
  int64_t total = static_cast<int64_t>(ms);
  int64_t days = total / kMSecsPerDay;  // truncates toward zero: the days before day 0 count down
  int64_t rest = total % kMSecsPerDay;
  if (rest < 0) rest = -rest;
  ts.Date = static_cast<int32_t>(days + kDateDelta);
  ts.Time = static_cast<int32_t>(rest);
  return ts;
}

TDateTime TimeStampToDateTime(const TimeStamp& ts) {
  double days = static_cast<double>(ts.Date) - kDateDelta;
  double frac = static_cast<double>(ts.Time) / kMSecsPerDay;
  // Day -1 with six hours gives -1.25, which DateTimeToTimeStamp reads back as the same pair.
  return days < 0 ? days - frac : days + frac;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  // DayToDate sets nothing when it fails; year 0 is the mark DayOfTheYear tests for.
  if (!DayToDate(DateTimeToTimeStamp(value).Date, year, month, day)) year = month = day = 0;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  int32_t ms = DateTimeToTimeStamp(value).Time;
  hour = ms / 3600000;
  minute = ms / 60000 % 60;
  second = ms / 1000 % 60;
  msec = ms % 1000;
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec) {
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);
}

int DayOfWeek(TDateTime value) {
  int32_t d = DateTimeToTimeStamp(value).Date;  // day 1 (0001-01-01) was a Monday
  // Sunday is 1 and Saturday 7: day 7 gives 0 + 1, day 6 gives 6 + 1.
  return d % 7 + 1;
}

int DayOfTheYear(TDateTime value) {
  int y, m, d;
  DecodeDate(value, y, m, d);
  if (y == 0) return 0;
  return kCumDays[IsLeapYear(y)][m - 1] + d;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
  double days = std::trunc(date);
  double frac = std::fabs(time - std::trunc(time));
  return days < 0 ? days - frac : days + frac;
}

TDateTime DateOf(TDateTime value) {
  TimeStamp ts = DateTimeToTimeStamp(value);
  return static_cast<double>(ts.Date) - kDateDelta;
}

TDateTime TimeOf(TDateTime value) {
  return static_cast<double>(DateTimeToTimeStamp(value).Time) / kMSecsPerDay;
}

TDateTime Now() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  // The remainder is negative for a clock set before the epoch.
  if (ms < 0) ms += 1000;
  // A leap second can arrive as 60, which EncodeTime would reject, so it is held at 59.
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                        tm.tm_sec > 59 ? 59 : tm.tm_sec, ms);
}

// Date and Time each read the clock, so a caller needing both halves of one moment must split a
// single Now.
TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }

}  // namespace rtl
