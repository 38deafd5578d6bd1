// TDateTime: the run-time's date-time value, a double counting days from 1899-12-30 (day 0) with
// the time of day as the fraction. Days before day 0 are negative, and for them the fraction still
// counts forward from midnight: -1.25 is 1899-12-29 06:00. Dates run from 0001-01-01 to
// 9999-12-31. Encoding an impossible date or time raises EConvertError with the run-time's text;
// decoding never raises (a value outside the range of dates decodes to zeros).
#pragma once

#include <cstdint>

namespace rtl {

using TDateTime = double;

inline constexpr int32_t kDateDelta = 693594;        // day number of 1899-12-30, 0001-01-01 being day 1
inline constexpr int32_t kMSecsPerDay = 86400000;
inline constexpr int32_t kSecsPerDay = 86400;
inline constexpr double kMinDateTime = -693593.0;     // 0001-01-01
inline constexpr double kMaxDateTime = 2958465.99999;  // 9999-12-31 23:59:59.999

// A date as a day number (0001-01-01 is day 1) and a time as milliseconds since midnight.
struct TimeStamp {
  int32_t Time = 0;
  int32_t Date = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);  // 0 for a month outside 1..12

bool TryEncodeDate(int year, int month, int day, TDateTime& date);
TDateTime EncodeDate(int year, int month, int day);  // "Invalid argument to date encode"
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time);
TDateTime EncodeTime(int hour, int minute, int second, int msec);  // "Invalid argument to time encode"
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& value);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);

void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec);

// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);
// 1 = 1 January.
int DayOfTheYear(TDateTime value);

// A date plus a time of day, respecting the sign convention of days before 1899-12-30.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);
// The date part (whole days) and the time part (the fraction, always >= 0).
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

// Milliseconds rounded to the nearest; see the sign convention above.
TimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TimeStamp& ts);

// The local date and time of the machine's clock (the process time zone).
TDateTime Now();
TDateTime Date();
TDateTime Time();

}  // namespace rtl
