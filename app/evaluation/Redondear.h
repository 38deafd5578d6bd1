// Redondear: the rounding of marks. x is rounded to `decimals` decimals (0, 1 or 2 in use) in
// extended precision, halves to the even neighbour: 52.5 -> 52, 57.5 -> 58, so a mark of 5.25 is
// 5.2 and 5.75 is 5.8. The one routine behind the class list's, the school report's and the
// averages' rounding.
#pragma once

namespace evaluation {

// decimals 2: round(x * 100) / 100; otherwise p = 10^decimals, round(p * x) / p. The products and
// the quotient are taken in long double (x87 extended); round is the nearest integer, ties to even.
double Redondear(int decimals, double x);

}  // namespace evaluation
