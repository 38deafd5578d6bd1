/*
 * Parses integer, float and currency texts and writes currency text. Integers of both widths share
 * one bounded parser. Floats and currency share a scanner that splits the text into sign, digits
 * and decimal point position; the parts then go either to from_chars for a binary float or to
 * integer arithmetic in ten-thousandths for a decimal amount. The Try functions answer false on
 * failure, and the raising functions wrap them and put the offending text in the exception.
 */
#include "platform/rtl/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatText.h"
#include "platform/rtl/Format.h"

namespace rtl {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Integer text of at most `bits` bits: decimal within the signed range, hexadecimal within the
// unsigned one (then taken as the signed value of the same bits).
bool ParseInteger(std::string_view s, int bits, int64_t& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  } else if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  }
  // Rejects an empty text, a lone sign and a bare hexadecimal prefix.
  if (i >= s.size()) return false;
  uint64_t magnitude = 0;
  // Shifting a 64-bit value by 64 is undefined, so the full width takes its maximum directly.
  const uint64_t unsignedMax = bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bits) - 1;
  const uint64_t signedLimit = uint64_t{1} << (bits - 1);  // magnitude of the smallest value
  for (; i < s.size(); ++i) {
    int d = hex ? HexValue(s[i]) : (IsDigit(s[i]) ? s[i] - '0' : -1);
    if (d < 0) return false;
    uint64_t base = hex ? 16 : 10;
    // Tests magnitude * base + d against the maximum without computing it, so nothing wraps. At 32
    // bits, 429496729 followed by 5 passes, followed by 6 fails.
    if (magnitude > (unsignedMax - static_cast<uint64_t>(d)) / base) return false;
    magnitude = magnitude * base + static_cast<uint64_t>(d);
  }
  if (hex) {
    // Reinterpret the bits as the signed value of that width, then apply the sign.
    uint64_t v = negative ? (~magnitude + 1) & unsignedMax : magnitude;
    if (bits < 64 && (v & signedLimit)) v |= ~unsignedMax;  // sign-extend
    out = static_cast<int64_t>(v);
    return true;
  }
  // The negative side holds one more value: at 32 bits "-2147483648" passes and "2147483648"
  // fails.
  if (negative ? magnitude > signedLimit : magnitude > signedLimit - 1) return false;
  out = negative ? static_cast<int64_t>(~magnitude + 1) : static_cast<int64_t>(magnitude);
  return true;
}

// A decimal number split into its parts: value = sign * 0.digits * 10^point, where point counts the
// digits before the separator plus the exponent.
struct DecimalText {
  bool negative = false;
  std::string digits;  // without leading zeros
  // "12,5" gives digits 125 and point 2; "0,05" gives digits 5 and point -1. Empty digits mean
  // zero.
  int64_t point = 0;
};

// Needs a freshly constructed out, because digits and point are accumulated into it. The whole
// text must be consumed, apart from blanks at either end.
bool ScanDecimal(std::string_view s, char sep, DecimalText& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) out.negative = s[i++] == '-';
  // Counts zeros too, so "0" is accepted although digits stays empty, while a lone separator is
  // not.
  int digitCount = 0;
  int64_t intDigits = 0;
  bool seenSep = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (IsDigit(c)) {
      ++digitCount;
      if (out.digits.empty() && c == '0') {
        if (seenSep) --out.point;  // leading zero after the separator shifts the point
        continue;
      }
      out.digits.push_back(c);
      if (!seenSep) ++intDigits;
    } else if (c == sep && !seenSep) {
      seenSep = true;
    } else {
      break;
    }
  }
  if (digitCount == 0) return false;
  out.point += intDigits;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
    if (i >= s.size() || !IsDigit(s[i])) return false;
    int64_t exp = 0;
    // Once exp reaches 100000 further digits are consumed but ignored, so a long exponent cannot
    // overflow.
    for (; i < s.size() && IsDigit(s[i]); ++i)
      if (exp < 100000) exp = exp * 10 + (s[i] - '0');
    out.point += expNegative ? -exp : exp;
  }
  while (i < s.size() && s[i] == ' ') ++i;
  if (i != s.size()) return false;
  while (!out.digits.empty() && out.digits.back() == '0') out.digits.pop_back();
  // Dropping trailing zeros leaves point correct, since it counts from the front of the digits.
  return true;
}

// Rebuilds a text with an integer mantissa, such as "125e-1" for 12,5, so that from_chars sees no
// separator and rounds straight to F, be it double or long double. The sign is applied last, which
// also keeps a negative zero.
template <typename F>
bool DecimalToFloat(const DecimalText& d, F& value) {
  if (d.digits.empty()) {
    value = d.negative ? -F(0) : F(0);
    return true;
  }
  if (d.point > 6000) return false;  // far beyond every range
  if (d.point < -6000) {
    value = d.negative ? -F(0) : F(0);
    return true;
  }
  std::string text = d.digits;
  text += 'e';
  text += std::to_string(d.point - static_cast<int64_t>(d.digits.size()));
  F v{};
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars reports both directions with this one code, so the sign of point tells a tiny value
  // from a huge one.
  if (ec == std::errc::result_out_of_range) {
    // Underflow gives zero; overflow fails.
    if (d.point < 0) {
      value = d.negative ? -F(0) : F(0);
      return true;
    }
    return false;
  }
  if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(v)) return false;
  value = d.negative ? -v : v;
  return true;
}

constexpr int64_t kMaxCurrScaled = std::numeric_limits<int64_t>::max();

// The exact amount in ten-thousandths, rounded half to even.
bool DecimalToCurrScaled(const DecimalText& d, int64_t& scaled) {
  // "12,5" has point 2, so shift is 6 and the digits 125 are filled up with zeros to 125000
  // ten-thousandths.
  int64_t shift = d.point + 4;  // digits of the scaled integer part
  if (d.digits.empty() || shift <= -1) {
    // Zero, or a first digit two or more places below the last kept one: rounds to zero.
    scaled = 0;
    return true;
  }
  // The first digit is not zero, so 20 digits are always beyond int64.
  if (shift > 19) return false;
  uint64_t mag = 0;
  const int64_t n = static_cast<int64_t>(d.digits.size());
  for (int64_t k = 0; k < shift; ++k) {
    int digit = k < n ? d.digits[k] - '0' : 0;
    if (mag > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    mag = mag * 10 + static_cast<uint64_t>(digit);
  }
  // On an exact tie the last kept digit becomes even: "0,00015" gives 2 and "0,00025" also gives
  // 2, but "0,000251" gives 3 because of the rest.
  if (shift < n) {
    int next = d.digits[shift] - '0';
    bool rest = false;
    for (int64_t k = shift + 1; k < n; ++k) rest = rest || d.digits[k] != '0';
    if (next > 5 || (next == 5 && (rest || (mag & 1)))) ++mag;
  }
  // Checked after rounding, so an amount rounded up past the limit fails too. The negative side
  // reaches 2^63.
  if (d.negative ? mag > uint64_t{1} << 63 : mag > static_cast<uint64_t>(kMaxCurrScaled)) return false;
  scaled = d.negative ? static_cast<int64_t>(~mag + 1) : static_cast<int64_t>(mag);
  return true;
}

// The text goes in as an argument, not as part of the format, so a "%" in it stays literal.
[[noreturn]] void Raise(const char* fmt, std::string_view text) {
  throw EConvertError(Format(fmt, {std::string(text)}));
}

constexpr const char* kInvalidInteger = "'%s' is not a valid integer value";
constexpr const char* kInvalidFloat = "'%s' is not a valid floating point value";

}  // namespace

bool TryStrToInt(std::string_view text, int32_t& value) {
  int64_t v;
  if (!ParseInteger(text, 32, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool TryStrToInt64(std::string_view text, int64_t& value) { return ParseInteger(text, 64, value); }

int32_t StrToInt(std::string_view text) {
  int32_t v;
  if (!TryStrToInt(text, v)) Raise(kInvalidInteger, text);
  return v;
}

int64_t StrToInt64(std::string_view text) {
  int64_t v;
  if (!TryStrToInt64(text, v)) Raise(kInvalidInteger, text);
  return v;
}

bool TextToFloat(std::string_view text, double& value, char decimalSeparator) {
  DecimalText d;
  return ScanDecimal(text, decimalSeparator, d) && DecimalToFloat(d, value);
}

bool TextToExtended(std::string_view text, long double& value, char decimalSeparator) {
  DecimalText d;
  return ScanDecimal(text, decimalSeparator, d) && DecimalToFloat(d, value);
}

bool TryStrToFloat(std::string_view text, double& value, const FormatSettings& settings) {
  return TextToFloat(text, value, settings.DecimalSeparator);
}

double StrToFloat(std::string_view text, const FormatSettings& settings) {
  return StrToFloat(text, settings.DecimalSeparator);
}

double StrToFloat(std::string_view text, char decimalSeparator) {
  double v;
  if (!TextToFloat(text, v, decimalSeparator)) Raise(kInvalidFloat, text);
  return v;
}

long double StrToExtended(std::string_view text, char decimalSeparator) {
  long double v;
  if (!TextToExtended(text, v, decimalSeparator)) Raise(kInvalidFloat, text);
  return v;
}

// Rounds the binary product, so a tie is judged after the multiplication; the text parse judges it
// on the decimal digits themselves.
bool TryFloatToCurrScaled(double amount, int64_t& scaled) {
  if (!std::isfinite(amount)) return false;
  double s = std::nearbyint(amount * 10000.0);  // the default rounding mode: ties to even
  // 2^63 is the first double outside int64.
  if (!(s >= -9223372036854775808.0 && s < 9223372036854775808.0)) return false;
  scaled = static_cast<int64_t>(s);
  return true;
}

int64_t FloatToCurrScaled(double amount) {
  int64_t scaled;
  if (!TryFloatToCurrScaled(amount, scaled)) Raise("'%s' is not a valid currency value", FloatToStr(amount));
  return scaled;
}

double RoundToCurrency(double amount) { return CurrScaledToFloat(FloatToCurrScaled(amount)); }

bool TryStrToCurr(std::string_view text, double& amount, const FormatSettings& settings) {
  DecimalText d;
  int64_t scaled;
  if (!ScanDecimal(text, settings.DecimalSeparator, d) || !DecimalToCurrScaled(d, scaled)) return false;
  amount = CurrScaledToFloat(scaled);
  return true;
}

double StrToCurr(std::string_view text, const FormatSettings& settings) {
  double v;
  if (!TryStrToCurr(text, v, settings)) Raise(kInvalidFloat, text);
  return v;
}

std::string CurrToStr(double amount, const FormatSettings& settings) {
  int64_t scaled = FloatToCurrScaled(amount);
  bool negative = scaled < 0;
  // Unsigned negation also covers the smallest int64, which has no positive counterpart.
  uint64_t mag = negative ? ~static_cast<uint64_t>(scaled) + 1 : static_cast<uint64_t>(scaled);
  std::string out = negative ? "-" : "";
  out += std::to_string(mag / 10000);
  uint64_t frac = mag % 10000;
  if (frac != 0) {
    std::string f = std::to_string(frac);
    // Restores the leading zeros lost by to_string: for 7,005 frac is 50, which becomes "0050" and
    // then "005". A nonzero frac guarantees that the trimming loop stops.
    f.insert(0, 4 - f.size(), '0');
    while (f.back() == '0') f.pop_back();
    out.push_back(settings.DecimalSeparator);
    out += f;
  }
  return out;
}

}  // namespace rtl
