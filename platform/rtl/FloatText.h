// Float to text in the run-time library's formats (general, exponent, fixed, number, currency)
// with the separators of the given settings.
#pragma once

#include <string>

#include "platform/rtl/FormatSettings.h"

namespace rtl {

enum class FloatFormat { General, Exponent, Fixed, Number, Currency };

// precision: significant digits (at most 18); digits: decimals (fixed, number, currency) or least
// exponent digits (general, exponent).
std::string FloatToStrF(double value, FloatFormat format, int precision, int digits,
                        const FormatSettings& settings = ProgramFormatSettings());

// The general 15-digit text of a float ("3,5", "1E20", "0,0001").
std::string FloatToStr(double value, const FormatSettings& settings = ProgramFormatSettings());

// The same for an 80-bit extended value (digits are taken from the extended value itself).
std::string ExtendedToStrF(long double value, FloatFormat format, int precision, int digits,
                           const FormatSettings& settings = ProgramFormatSettings());
std::string ExtendedToStr(long double value, const FormatSettings& settings = ProgramFormatSettings());

}  // namespace rtl
