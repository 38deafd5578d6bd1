/*
 * Pins decimal rounding to exact results for each mode, digit count and sign. A table covers the
 * ordinary cases; the tests after it cover values that pass through unchanged, mode numbers
 * outside the named ones, scaled values too large for 64 bits, and the constants and mode names.
 */
#include "engine/values/variant/KMRDecimalRounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/rtl/Exception.h"

namespace {

using M = TKMRDecimalRoundingMode;

// Negative digits round to the left of the decimal point: -2 rounds to hundreds, so 1250 is a tie
// between 1200 and 1300.
struct Case {
  int32_t digits;
  M mode;
  double value;
  double want;
};

TEST(DecimalRounding, Table) {
  // The ties separate the modes. For -2.5, HalfUp goes away from zero to -3, HalfDown toward zero
  // to -2, HalfPos up to -2 and HalfNeg down to -3.
  const Case cases[] = {
      {2, M::HalfEven, 2.675, 2.68},  // a tie after the tolerance; 268 is even
      {2, M::HalfEven, 2.665, 2.66},
      {0, M::HalfEven, 0.5, 0},
      {0, M::HalfEven, 1.5, 2},
      {0, M::HalfEven, 2.5, 2},
      {0, M::HalfEven, -2.5, -2},
      {0, M::HalfEven, 2.6, 3},
      {0, M::HalfUp, -2.5, -3},
      {0, M::HalfUp, 2.5, 3},
      {0, M::HalfUp, 2.4, 2},
      {0, M::HalfDown, -2.5, -2},
      {0, M::HalfDown, 2.5, 2},
      {0, M::HalfDown, 2.6, 3},
      {0, M::HalfPos, -2.5, -2},
      {0, M::HalfPos, 2.5, 3},
      {0, M::HalfNeg, 2.5, 2},
      {0, M::HalfNeg, -2.5, -3},
      {2, M::RndDown, 2.999, 2.99},
      {2, M::RndDown, -2.999, -2.99},
      {2, M::RndNeg, -1.001, -1.01},
      {2, M::RndNeg, 1.009, 1.0},
      {2, M::RndPos, 1.001, 1.01},
      {2, M::RndPos, -1.009, -1.0},
      {0, M::RndUp, -1.2, -2},
      {0, M::RndUp, 1.2, 2},
      {2, M::RndUp, 1.1, 1.1},       // already on two decimals: unchanged
      {2, M::RndDown, 1.15, 1.15},   // 1.15 is held a little below; the tolerance keeps it
      {1, M::RndNeg, 0.3, 0.3},
      {-2, M::HalfEven, 1250, 1200},
      {-2, M::HalfUp, 1250, 1300},
      {-1, M::RndDown, 1259, 1250},
      {1, M::HalfEven, 6.65, 6.6},
      {1, M::HalfEven, 6.75, 6.8},
      {3, M::HalfUp, 1.0005, 1.001},
  };
  for (const Case& c : cases) {
    // The result is a long double, so it is narrowed before the exact comparison; a wider value
    // near 2.68 need not equal the double 2.68.
    EXPECT_EQ(static_cast<double>(RoundToDecimals(c.digits, c.mode, c.value)), c.want)
        << "digits " << c.digits << " mode " << int(c.mode) << " value " << c.value;
  }
}

TEST(DecimalRounding, NoneAndNonFiniteValuesAreUnchanged) {
  EXPECT_EQ(RoundToDecimals(2, M::None, 2.675), static_cast<long double>(2.675));
  // None does no scaling, so even 1e300 comes back without the overflow expected of the other
  // modes.
  EXPECT_EQ(RoundToDecimals(0, M::None, 1e300), static_cast<long double>(1e300));
  for (M mode : {M::HalfEven, M::HalfUp, M::RndDown, M::RndUp, M::RndNeg}) {
    // NaN is not equal to itself, hence isnan.
    EXPECT_TRUE(std::isnan(RoundToDecimals(2, mode, std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(RoundToDecimals(2, mode, std::numeric_limits<double>::infinity()),
              std::numeric_limits<long double>::infinity());
    EXPECT_EQ(RoundToDecimals(2, mode, -std::numeric_limits<double>::infinity()),
              -std::numeric_limits<long double>::infinity());
  }
}

TEST(DecimalRounding, ModesAboveNineRoundToNearestEven) {
  // Two ties are needed: 2.5 going to 2 and 3.5 going to 4 rule out both plain half-down and plain
  // half-up.
  EXPECT_EQ(RoundToDecimalsWithTolerance(2.5L, 0, KMRDefaultMaxRelErr, static_cast<M>(10)), 2.0L);
  EXPECT_EQ(RoundToDecimalsWithTolerance(3.5L, 0, KMRDefaultMaxRelErr, static_cast<M>(200)), 4.0L);
}

TEST(DecimalRounding, ScaledValuesBeyondInt64Raise) {
  EXPECT_THROW(RoundToDecimals(2, M::HalfEven, 1e300), rtl::EIntOverflow);
  // Here the value itself is beyond the 64-bit minimum, about -9.22e18, without any scaling.
  EXPECT_THROW(RoundToDecimals(0, M::HalfUp, -1e19), rtl::EIntOverflow);
  EXPECT_DOUBLE_EQ(static_cast<double>(RoundToDecimals(-300, M::HalfEven, 1e300)), 1e300);  // scaled down: fine
  // Tens beyond the extended range: every mode gives 0, never NaN.
  for (M mode : {M::HalfEven, M::HalfUp, M::RndPos, M::RndUp})
    EXPECT_EQ(RoundToDecimals(-5000, mode, 1250), 0.0L) << int(mode);
}

TEST(DecimalRounding, ConstantsOfTheUnit) {
  uint64_t bits;
  // Comparing the bits catches a change in the last places, which EXPECT_DOUBLE_EQ below would
  // tolerate.
  std::memcpy(&bits, &KMRDefaultMaxRelErr, 8);
  EXPECT_EQ(bits, 0x3CC3C0000001E5EDull);
  EXPECT_DOUBLE_EQ(KMRDefaultMaxRelErr, 5.481726184209375e-16);
  EXPECT_STREQ(KMRDecimalRoundingModes[0].Name, "None");
  EXPECT_STREQ(KMRDecimalRoundingModes[1].Description, "Round to nearest or to even whole number (a.k.a Bankers) ");
  EXPECT_STREQ(KMRDecimalRoundingModes[7].Description, "Round toward positive. (a.k.a. Ceil ) ");
  EXPECT_STREQ(KMRDecimalRoundingModes[9].Name, "RndUp");
}

}  // namespace
