// Date and time texts: formatting by a format text and parsing by the short formats, always with
// the settings passed (the program's pinned Spanish setting by default), never the process locale.
//
// FormatDateTime format specifiers (letters in either case):
//   c       short date, then a blank and the long time unless the time is exactly midnight
//   d dd    day (dd zero-padded)          ddd dddd  short / long weekday name
//   ddddd   short date format             dddddd    long date format
//   m mm    month (or minutes right after an hour specifier)   mmm mmmm  short / long month name
//   yy yyyy year (two or four digits)
//   h hh    hour (12-hour when the format has am/pm, a/p or ampm)
//   n nn    minutes   s ss  seconds   z zzz  milliseconds
//   t tt    short / long time format
//   am/pm   "am" or "pm" in the letters' case      a/p  "a" or "p"     ampm  the settings' strings
//   /       the date separator   :  the time separator
//   'x' "x" literal text; any other character is copied
//
// Parsing (StrToDate, StrToTime, StrToDateTime) reads the date in the order of the short date
// format (day, month, year for "dd/mm/yyyy") separated by the date separator; the year may be left
// out (current year) or written with two digits (read by the two-digit year window); the time is
// hour[:min[:sec[<decimal separator>msec]]] with an optional AM/PM. Leading and trailing blanks are
// allowed. Failures raise EConvertError "'%s' is not a valid date", "'%s' is not a valid time" or
// "'%s' is not a valid date and time".
#pragma once

#include <string>
#include <string_view>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

namespace rtl {

std::string FormatDateTime(std::string_view format, TDateTime value,
                           const FormatSettings& settings = ProgramFormatSettings());

std::string DateToStr(TDateTime value, const FormatSettings& settings = ProgramFormatSettings());
std::string TimeToStr(TDateTime value, const FormatSettings& settings = ProgramFormatSettings());
// Short date and long time; the time is left out at exactly midnight.
std::string DateTimeToStr(TDateTime value, const FormatSettings& settings = ProgramFormatSettings());

bool TryStrToDate(std::string_view text, TDateTime& value,
                  const FormatSettings& settings = ProgramFormatSettings());
bool TryStrToTime(std::string_view text, TDateTime& value,
                  const FormatSettings& settings = ProgramFormatSettings());
bool TryStrToDateTime(std::string_view text, TDateTime& value,
                      const FormatSettings& settings = ProgramFormatSettings());
TDateTime StrToDate(std::string_view text, const FormatSettings& settings = ProgramFormatSettings());
TDateTime StrToTime(std::string_view text, const FormatSettings& settings = ProgramFormatSettings());
TDateTime StrToDateTime(std::string_view text, const FormatSettings& settings = ProgramFormatSettings());

}  // namespace rtl
