/*
 * Writes floating-point values as text in general, exponent, fixed, number and currency layouts,
 * with the separators and currency text of the settings. ExtendedToStrF does the work: ToDecimal
 * supplies rounded significant digits and a power of ten, FixedParts supplies the digits for a set
 * number of decimals, and the layouts are assembled from these. The other functions pass through
 * it with their own defaults, double values being widened first.
 */
#include "platform/rtl/FloatText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace rtl {
namespace {

// The value is the first digit, a point and the remaining digits, times ten to the exponent:
// 1234.5 is "12345" with exponent 3.
struct Decimal {
  bool negative = false;
  std::string digits;  // significant digits, no trailing zeros, empty for zero
  int exponent = 0;    // power of ten of the first digit
};

// The digits come from std::to_chars, which never follows the process locale (printf would write
// the locale's decimal point once the process has set one, as a Qt application does).
Decimal ToDecimal(long double v, int precision) {
  Decimal d;
  // Negative zero loses its sign here.
  d.negative = std::signbit(v) && v != 0;
  if (v == 0) return d;
  char buf[64];
  // Scientific form has one digit before the point, hence precision - 1 decimals. The buffer
  // relies on the caller limiting precision to 18; its last byte is kept for the terminator.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific, precision - 1);
  *end = '\0';
  const char* e = buf;
  while (*e && *e != 'e') {
    if (*e >= '0' && *e <= '9') d.digits.push_back(*e);
    ++e;
  }
  d.exponent = *e ? std::atoi(e + 1) : 0;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.exponent = 0;
  return d;
}

std::string ExponentText(int exponent, int minDigits, bool plusSign) {
  std::string s = exponent < 0 ? "-" : (plusSign ? "+" : "");
  std::string n = std::to_string(std::abs(exponent));
  if (static_cast<int>(n.size()) < minDigits) n.insert(0, minDigits - n.size(), '0');
  return s + n;
}

// Expects bare digits without a sign. A separator goes in wherever the digits left are a multiple
// of three, so "1234567" splits as 1, 234, 567; a zero sep turns grouping off.
std::string Grouped(const std::string& intPart, char sep) {
  std::string out;
  int n = static_cast<int>(intPart.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0 && sep) out.push_back(sep);
    out.push_back(intPart[i]);
  }
  return out;
}

// Fixed text with `decimals` decimals of |v|, split into integer and fraction parts.
void FixedParts(long double v, int decimals, std::string& intPart, std::string& frac) {
  // Room for the integer digits of any finite extended value (below 10^4933) and the decimals.
  std::string s(static_cast<size_t>(4940 + decimals), '\0');
  auto [end, ec] = std::to_chars(s.data(), s.data() + s.size(), std::fabs(v), std::chars_format::fixed, decimals);
  // If the conversion fails, both parts come out empty.
  s.resize(ec == std::errc() ? static_cast<size_t>(end - s.data()) : 0);
  auto dot = s.find('.');
  intPart = s.substr(0, dot);
  frac = dot == std::string::npos ? "" : s.substr(dot + 1);
}

}  // namespace

std::string ExtendedToStrF(long double value, FloatFormat format, int precision, int digits,
                           const FormatSettings& settings) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (precision < 1) precision = 1;
  if (precision > 18) precision = 18;
  if (digits < 0) digits = 0;
  const char dec = settings.DecimalSeparator;

  // The general form drops trailing zeros and the plus sign, and takes digits as the least
  // exponent width; the other pads the mantissa to precision. 1500 with precision 4 and digits 0
  // gives "1.5E3" or "1.500E+3", with a point as separator.
  auto scientific = [&](const Decimal& d, bool general) {
    std::string s = d.negative ? "-" : "";
    std::string mant = d.digits.empty() ? "0" : d.digits;
    if (!general && static_cast<int>(mant.size()) < precision) mant.append(precision - mant.size(), '0');
    s.push_back(mant[0]);
    if (mant.size() > 1) {
      s.push_back(dec);
      s.append(mant, 1, std::string::npos);
    }
    s += "E" + ExponentText(d.exponent, general ? digits : std::max(digits, 0), !general);
    return s;
  };

  switch (format) {
    case FloatFormat::General: {
      Decimal d = ToDecimal(value, precision);
      if (d.digits.empty()) return "0";
      // With precision 15, 1E15 has exponent 15 and goes to scientific form. On the small side
      // 0.00001 (exponent -5) is still written out, and anything smaller is not.
      if (d.exponent >= precision || d.exponent < -5) return scientific(d, true);
      std::string s = d.negative ? "-" : "";
      if (d.exponent < 0) {
        s += "0";
        s.push_back(dec);
        // 0.00012 has digits "12" and exponent -4, so three zeros follow the separator.
        s.append(-d.exponent - 1, '0');
        s += d.digits;
      } else {
        std::string intPart = d.digits.substr(0, std::min<size_t>(d.digits.size(), d.exponent + 1));
        // Puts back zeros that ToDecimal stripped: 1200 arrives as "12" with exponent 3 and needs
        // four integer digits.
        if (static_cast<int>(intPart.size()) < d.exponent + 1) intPart.append(d.exponent + 1 - intPart.size(), '0');
        s += intPart;
        if (static_cast<int>(d.digits.size()) > d.exponent + 1) {
          s.push_back(dec);
          s += d.digits.substr(d.exponent + 1);
        }
      }
      return s;
    }
    case FloatFormat::Exponent: {
      Decimal d = ToDecimal(value, precision);
      return scientific(d, false);
    }
    case FloatFormat::Fixed:
    case FloatFormat::Number:
    case FloatFormat::Currency: {
      Decimal d = ToDecimal(value, precision);
      // Precision only chooses the layout here: the digits of the fixed form come from the
      // unrounded value through FixedParts. Currency never switches to scientific form.
      if (format != FloatFormat::Currency && !d.digits.empty() && d.exponent >= precision)
        return scientific(d, true);
      int decimals = format == FloatFormat::Currency ? digits : digits;
      std::string intPart, frac;
      FixedParts(value, decimals, intPart, frac);
      // The sign is judged after rounding, so -0.001 with two decimals gives zero without a minus.
      bool negative = std::signbit(value) && (intPart.find_first_not_of('0') != std::string::npos ||
                                              frac.find_first_not_of('0') != std::string::npos);
      if (format != FloatFormat::Fixed) intPart = Grouped(intPart, settings.ThousandSeparator);
      std::string num = intPart;
      if (!frac.empty()) {
        num.push_back(dec);
        num += frac;
      }
      if (format != FloatFormat::Currency) return negative ? "-" + num : num;
      const std::string& cur = settings.CurrencyString;
      if (!negative) {
        switch (settings.CurrencyFormat) {
          case 0: return cur + num;
          case 1: return num + cur;
          case 2: return cur + " " + num;
          default: return num + " " + cur;
        }
      }
      // num carries no sign, so each pattern must show the negative itself, by a minus or by
      // brackets. Values outside 0 to 14 take the last pattern.
      switch (settings.NegCurrFormat) {
        case 0: return "(" + cur + num + ")";
        case 1: return "-" + cur + num;
        case 2: return cur + "-" + num;
        case 3: return cur + num + "-";
        case 4: return "(" + num + cur + ")";
        case 5: return "-" + num + cur;
        case 6: return num + "-" + cur;
        case 7: return num + cur + "-";
        case 8: return "-" + num + " " + cur;
        case 9: return "-" + cur + " " + num;
        case 10: return num + " " + cur + "-";
        case 11: return cur + " " + num + "-";
        case 12: return cur + " -" + num;
        case 13: return num + "- " + cur;
        case 14: return "(" + cur + " " + num + ")";
        default: return "(" + num + " " + cur + ")";
      }
    }
  }
  return {};
}

std::string FloatToStrF(double value, FloatFormat format, int precision, int digits,
                        const FormatSettings& settings) {
  // Widening is exact, so precision above 15 can show the double's binary error: 0.1 with 18
  // digits ends in 6.
  return ExtendedToStrF(value, format, precision, digits, settings);
}

std::string ExtendedToStr(long double value, const FormatSettings& settings) {
  return ExtendedToStrF(value, FloatFormat::General, 15, 0, settings);
}

std::string FloatToStr(double value, const FormatSettings& settings) {
  // Fifteen significant digits hide the usual rounding noise of a double: 0.1 + 0.2 prints as 0.3.
  return FloatToStrF(value, FloatFormat::General, 15, 0, settings);
}

}  // namespace rtl
