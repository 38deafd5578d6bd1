// Number texts: the run-time's integer, float and currency parses and the currency text, with the
// decimal separator passed explicitly (or taken from the settings passed), never from the process
// locale.
//
// Integers: optional leading blanks, an optional sign, then decimal digits or hexadecimal digits
// after "$", "0x" or "x" (either case); nothing may follow. Hexadecimal text may use the whole
// unsigned width (StrToInt("$FFFFFFFF") is -1); decimal text must fit the signed type. Failures
// raise EConvertError "'%s' is not a valid integer value".
//
// Floats: optional blanks, an optional sign, digits with at most one decimal separator (at least
// one digit in all), an optional exponent ("E" or "e", optional sign, digits), optional blanks. No
// thousand separators. A value beyond the double range fails. Failures raise EConvertError
// "'%s' is not a valid floating point value".
//
// Currency: an amount with at most four decimals (more are rounded, ties to even), within
// +-922337203685477.5807; held by the engine as a double. Text parse failures raise the float
// message; a float out of the currency range "'%s' is not a valid currency value".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/FormatSettings.h"

namespace rtl {

bool TryStrToInt(std::string_view text, int32_t& value);
bool TryStrToInt64(std::string_view text, int64_t& value);
int32_t StrToInt(std::string_view text);
int64_t StrToInt64(std::string_view text);

// The core float parse with an explicit decimal separator.
bool TextToFloat(std::string_view text, double& value, char decimalSeparator);
bool TextToExtended(std::string_view text, long double& value, char decimalSeparator);

bool TryStrToFloat(std::string_view text, double& value,
                   const FormatSettings& settings = ProgramFormatSettings());
double StrToFloat(std::string_view text, const FormatSettings& settings = ProgramFormatSettings());
double StrToFloat(std::string_view text, char decimalSeparator);
long double StrToExtended(std::string_view text, char decimalSeparator);

// Currency amounts as a count of ten-thousandths.
bool TryFloatToCurrScaled(double amount, int64_t& scaled);  // false out of range or NaN
int64_t FloatToCurrScaled(double amount);
inline double CurrScaledToFloat(int64_t scaled) { return static_cast<double>(scaled) / 10000.0; }
// An amount rounded to four decimals (ties to even); raises out of range.
double RoundToCurrency(double amount);

bool TryStrToCurr(std::string_view text, double& amount,
                  const FormatSettings& settings = ProgramFormatSettings());
double StrToCurr(std::string_view text, const FormatSettings& settings = ProgramFormatSettings());
// The general currency text: at most four decimals, no trailing zeros, the settings' decimal
// separator, no thousand separators and no currency sign ("1234,5", "-0,0001", "7").
std::string CurrToStr(double amount, const FormatSettings& settings = ProgramFormatSettings());

}  // namespace rtl
