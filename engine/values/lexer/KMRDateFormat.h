// TDateFormater: the format texts of the SQL functions TODATE and TOSTRING. A format such as
// "YYYY-MM-DD HH24:NN:SS" is split into elements once; then a text laid out by the format is read
// into a date-time value, or a value is written as such a text.
//
// Element names are matched without regard to case, the longest name first (YYYY, YY, YEAR, Q,
// MONTH, MON, MM, M, RM, DDD, DD, DAY, DY, DW, D, HH12, HH24, HH, H12, H24, H, NN, N, SS, S,
// AMPM); any other character, and text in apostrophes or double quotes, is literal. Written
// texts use the program's pinned (Spanish) date names and formats.
//
// Reading takes fixed-width numbers (YYYY 4, YY 2 with 00-29 as 20xx, MM, DD, HH24, NN, SS 2,
// Q 1) or numbers of one or two digits (M, D, HH12, HH, H24, N, S); AMPM reads "AM" or "PM";
// literals and the name elements are skipped by the length they have in the format. A field never
// reads past the end of the text: what is missing is simply not there, and an empty or partial
// number fails the integer conversion. Without a year, month or day the date is 30 December 1899.
//
// Errors: 30129 "AM/PM word expected, but '%s' found" (EKMRException); the run-time's integer
// conversion error for a number field that holds no integer; the run-time's date or time encoding
// error for a date or time that does not exist.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/variant/KMRFieldTypes.h"
#include "platform/rtl/DateTime.h"

enum TDateFormatType : uint8_t {
  dftYYYY = 0,
  dftYY = 1,
  dftYEAR = 2,
  dftQ = 3,
  dftMONTH = 4,
  dftMON = 5,
  dftMM = 6,
  dftM = 7,
  dftRM = 8,
  dftDDD = 9,
  dftDD = 10,
  dftDAY = 11,
  dftDY = 12,
  dftDW = 13,
  dftD = 14,
  dftHH12 = 15,
  dftHH24 = 16,
  dftHH = 17,
  dftH12 = 18,
  dftH24 = 19,
  dftH = 20,
  dftNN = 21,
  dftN = 22,
  dftSS = 23,
  dftS = 24,
  dftAMPM = 25,
  dftLiteral = 26,
};

struct TDateFormatToken {
  TDateFormatType FormatType = dftLiteral;
  std::string Text;  // the element as written in the format, or the literal text
};

class TDateFormater {
 public:
  explicit TDateFormater(std::string_view format);

  rtl::TDateTime TextToDateTime(std::string_view text) const;
  std::string DateTimeToText(rtl::TDateTime value) const;
  // The width of a written text (names at their longest: MONTH 9, DAY 12).
  int32_t GetTextLength() const;
  // DATE, TIME or DATETIME (declared types) by the elements the format has.
  TKMRAdvancedFieldType GetResultType() const;

  const std::vector<TDateFormatToken>& Tokens() const { return tokens_; }

 private:
  std::vector<TDateFormatToken> tokens_;
};
