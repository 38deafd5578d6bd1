// KMRDecimalRounding: rounds a binary float to a number of decimal places in one of ten modes,
// tolerating the representation error of the binary form: a value that is a decimal tie except
// for that error (2.675 held as 2.67499999999999982...) is treated as that tie. The SQL function
// ROUND uses it. All arithmetic is in 80-bit extended precision.
//
// A negative Digits rounds to tens, hundreds and so on. NaN, infinities and mode None come back
// unchanged; a mode above 9 rounds to nearest, ties to even, without tolerance. A scaled value
// outside the signed 64-bit range raises the integer-overflow error.
#pragma once

#include <cstdint>

enum class TKMRDecimalRoundingMode : uint8_t {
  None = 0,
  HalfEven = 1,  // to nearest, ties to even (bankers')
  HalfPos = 2,   // to nearest, ties toward positive
  HalfNeg = 3,   // to nearest, ties toward negative
  HalfDown = 4,  // to nearest, ties toward zero
  HalfUp = 5,    // to nearest, ties away from zero
  RndNeg = 6,    // toward negative (floor)
  RndPos = 7,    // toward positive (ceiling)
  RndDown = 8,   // toward zero (truncation)
  RndUp = 9,     // away from zero
};

struct TKMRDecimalRoundingModeInfo {
  const char* Name;
  const char* Description;
};

// Names and descriptions by mode value, 0 to 9.
extern const TKMRDecimalRoundingModeInfo KMRDecimalRoundingModes[10];

// The default relative tolerance: the binary64 value with the bits 3CC3C0000001E5ED.
extern const double KMRDefaultMaxRelErr;

long double RoundToDecimalsWithTolerance(long double value, int32_t digits, double maxRelErr,
                                         TKMRDecimalRoundingMode mode);

long double RoundToDecimals(int32_t digits, TKMRDecimalRoundingMode mode, double value);
