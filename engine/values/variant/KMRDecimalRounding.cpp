/*
 * Rounds by scaling the value with a power of ten, rounding to a 64-bit integer and scaling back.
 * Each mode is expressed through the same round-to-nearest step by shifting its input by the
 * tolerance, by a half, or by both. The modes defined by distance from zero work on the magnitude
 * and get their sign back at the end.
 */
#include "engine/values/variant/KMRDecimalRounding.h"

#include <bit>
#include <cmath>
#include <limits>

#include "platform/rtl/Checked.h"

const TKMRDecimalRoundingModeInfo KMRDecimalRoundingModes[10] = {
    {"None", "No rounding."},
    {"HalfEven", "Round to nearest or to even whole number (a.k.a Bankers) "},
    {"HalfPos", "Round to nearest or toward positive"},
    {"HalfNeg", "Round to nearest or toward negative"},
    {"HalfDown", "Round to nearest or toward zero"},
    {"HalfUp", "Round to nearest or away from zero"},
    {"RndNeg", "Round toward negative. (a.k.a. Floor) "},
    {"RndPos", "Round toward positive. (a.k.a. Ceil ) "},
    {"RndDown", "Round toward zero. (a.k.a. Trunc) "},
    {"RndUp", "Round away from zero."},
};

const double KMRDefaultMaxRelErr = std::bit_cast<double>(uint64_t{0x3CC3C0000001E5EDull});

namespace {

// Nearest 64-bit integer, ties to even; raises outside the int64 range.
long double RoundInt(long double x) {
  // 2^63 as an extended value; every long double in [-2^63, 2^63) converts exactly.
  constexpr long double kLimit = 9223372036854775808.0L;
  long double r = std::nearbyintl(x);  // the default rounding mode: to nearest, ties to even
  // Written as a negated range test so that NaN, which fails every comparison, raises too.
  if (!(r >= -kLimit && r < kLimit)) rtl::RaiseIntOverflow();
  return static_cast<long double>(static_cast<int64_t>(r));
}

}  // namespace

long double RoundToDecimalsWithTolerance(long double value, int32_t digits, double maxRelErr,
                                         TKMRDecimalRoundingMode mode) {
  if (mode == TKMRDecimalRoundingMode::None || !std::isfinite(value)) return value;
  long double p = 1;
  // 10^|digits|; far beyond 4932 the power is infinite (or the quotient zero) anyway.
  int64_t n = digits < 0 ? -static_cast<int64_t>(digits) : digits;
  for (int64_t k = 0; k < n && k < 5000; ++k) p *= 10;
  long double s, e;
  // The tolerance is relative to the value and taken as a magnitude, so the shifts below keep
  // their direction for negative values.
  long double tolerance = std::fabs(static_cast<long double>(maxRelErr) * value);
  if (digits >= 0) {
    s = value * p;
    e = tolerance * p;
  } else {
    s = value / p;
    e = tolerance / p;
  }
  long double i;
  switch (mode) {
    case TKMRDecimalRoundingMode::HalfEven:
      // A near tie is first pushed down and, if that gives an odd number, pushed up instead. For
      // 2.675 at two digits, 267.5 goes to 267, which is odd, then to 268, so the result is 2.68;
      // 2.665 stops at the even 266.
      i = RoundInt(s - e);
      if (std::fmod(i, 2.0L) != 0) i = RoundInt(s + e);
      break;
    case TKMRDecimalRoundingMode::HalfPos: i = RoundInt(s + e); break;
    case TKMRDecimalRoundingMode::HalfNeg: i = RoundInt(s - e); break;
    case TKMRDecimalRoundingMode::HalfDown: i = RoundInt(std::fabs(s) - e); break;
    case TKMRDecimalRoundingMode::HalfUp: i = RoundInt(std::fabs(s) + e); break;
    // Subtracting a half makes round-to-nearest act as floor: 2.7 becomes 2.2 and gives 2. The
    // tolerance keeps whole numbers in place: 3 becomes just over 2.5 and gives 3, where an exact
    // 2.5 would go to the even 2.
    case TKMRDecimalRoundingMode::RndNeg: i = RoundInt(s + (e - 0.5L)); break;
    case TKMRDecimalRoundingMode::RndPos: i = RoundInt(s - (e - 0.5L)); break;
    case TKMRDecimalRoundingMode::RndDown: i = RoundInt(std::fabs(s) + (e - 0.5L)); break;
    case TKMRDecimalRoundingMode::RndUp: i = RoundInt(std::fabs(s) - (e - 0.5L)); break;
    default: i = RoundInt(s); break;
  }
  // A power beyond the extended range is infinite; everything then rounds to 0 (not 0 times it).
  long double result = digits >= 0 ? i / p : (i == 0 ? 0.0L : i * p);
  // These four modes rounded the absolute value, so -2.5 in HalfDown reached 2 and becomes -2
  // here.
  switch (mode) {
    case TKMRDecimalRoundingMode::HalfDown:
    case TKMRDecimalRoundingMode::HalfUp:
    case TKMRDecimalRoundingMode::RndDown:
    case TKMRDecimalRoundingMode::RndUp:
      if (value < 0) result = -result;
      break;
    default: break;
  }
  return result;
}

long double RoundToDecimals(int32_t digits, TKMRDecimalRoundingMode mode, double value) {
  return RoundToDecimalsWithTolerance(value, digits, KMRDefaultMaxRelErr, mode);
}
