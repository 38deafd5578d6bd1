#include "app/evaluation/Redondear.h"

#include <cmath>

namespace evaluation {
namespace {

// 10 raised to an integer power, by repeated products as the run-time's integer power does.
long double PowerOfTen(int exponent) {
  long double result = 1.0L;
  for (int i = 0; i < (exponent < 0 ? -exponent : exponent); ++i) result *= 10.0L;
  return exponent < 0 ? 1.0L / result : result;
}

}  // namespace

double Redondear(int decimals, double x) {
  // nearbyintl follows the current rounding mode, which the program never changes from the
  // default: to nearest, ties to even (std::round would take halves away from zero).
  if (decimals == 2) return static_cast<double>(std::nearbyintl(static_cast<long double>(x) * 100) / 100);
  const long double p = PowerOfTen(decimals);
  return static_cast<double>(std::nearbyintl(p * static_cast<long double>(x)) / p);
}

}  // namespace evaluation
