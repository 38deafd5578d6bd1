// Negation, addition, multiplication and division of engine values: result types, wrap and trap,
// NULL handling and the division errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/Exception.h"
#include "tests/engine/values/variant/VariantTestUtil.h"

namespace {

// Keeps only the text of the raised error; the number can still be checked, since the engine's
// messages end with it.
std::string ErrorText(const std::function<void()>& fn) {
  std::string message;
  RaisedCode(fn, &message);
  return message;
}

}  // namespace

TEST(ValueArithmetic, IntegerSumsAndProductsWrap) {
  TKMRVariant a, one;
  a.SetAsInteger(std::numeric_limits<int32_t>::max());
  one.SetAsInteger(1);
  // 2147483647 + 1 wraps to the lowest value without an error, whereas negating that lowest value
  // below raises, because its opposite does not fit.
  a.Add(one);
  EXPECT_EQ(a.DataType, bftInteger);
  EXPECT_EQ(a.GetAsInteger(), std::numeric_limits<int32_t>::min());
  EXPECT_THROW(a.Negate(), rtl::EIntOverflow);
  EXPECT_EQ(a.GetAsInteger(), std::numeric_limits<int32_t>::min());  // unchanged

  TKMRVariant l, l2;
  l.SetAsLargeInt(std::numeric_limits<int64_t>::max());
  l2.SetAsLargeInt(2);
  // (2^63 - 1) * 2 is 2^64 - 2, which reads as -2 in 64 signed bits.
  l.Multiply(l2);
  EXPECT_EQ(l.GetAsLargeInt(), -2);

  TKMRVariant b, b2;
  b.SetAsByte(200);
  b2.SetAsByte(100);
  b.Add(b2);
  EXPECT_EQ(b.DataType, bftByte);
  // 200 + 100 = 300, and 300 - 256 = 44; the type stays BYTE and is not widened.
  EXPECT_EQ(b.GetAsByte(), 44);

  TKMRVariant c, c2;
  c.SetAsCardinal(0);
  c2.SetAsCardinal(1);
  EXPECT_THROW(c2.Negate(), rtl::EIntOverflow);  // non-zero CARDINAL
  EXPECT_EQ(c2.GetAsCardinal(), 1u);
  c.Negate();
  EXPECT_EQ(c.GetAsCardinal(), 0u);

  TKMRVariant s, s2;
  s.SetAsShortInt(100);
  s2.SetAsShortInt(100);
  s.Multiply(s2);
  EXPECT_EQ(s.GetAsShortInt(), 16);  // 10000 mod 256
}

TEST(ValueArithmetic, NegationTrapsOnlyWhereTheEngineDoes) {
  struct Case {
    TKMRBaseFieldType type;
    const char* value;
    const char* negated;  // nullptr: "Integer overflow"
  };
  // Only the 32 and 64 bit integers trap. Smaller ones are cut back to their width, so BYTE 5
  // becomes 256 - 5 = 251 and WORD 1 becomes 65535.
  const Case cases[] = {
      {bftInteger, "-2147483648", nullptr},
      {bftLargeInt, "-9223372036854775808", nullptr},
      {bftCardinal, "7", nullptr},
      {bftCardinal, "0", "0"},
      {bftInteger, "5", "-5"},
      {bftLargeInt, "-9223372036854775807", "9223372036854775807"},
      {bftShortInt, "-128", "-128"},  // computed as 32 bits and stored back
      {bftSmallInt, "-32768", "-32768"},
      {bftByte, "5", "251"},
      {bftWord, "1", "65535"},
      {bftFloat, "2.5", "-2,5"},
      {bftSingle, "0.5", "-0,5"},
      {bftCurrency, "1,5", "-1,5"},
      {bftDate, "2024-01-15", nullptr /* checked below */},
      {bftLogical, "true", "False"},
  };
  for (const auto& c : cases) {
    if (c.type == bftDate) continue;
    TKMRVariant v;
    SetTyped(v, c.type, c.value);
    if (c.negated == nullptr) {
      try {
        v.Negate();
        ADD_FAILURE() << c.value;
      } catch (const rtl::EIntOverflow& e) {
        EXPECT_EQ(e.Message(), "Integer overflow");
      }
    } else {
      v.Negate();
      // Text is written with a decimal comma, although the input is read with a point as well as
      // with a comma.
      EXPECT_EQ(v.GetAsString(), c.negated) << BaseTypeName(c.type) << " " << c.value;
    }
  }
  TKMRVariant d;
  d.SetAsDateDay(738900);
  d.Negate();
  // A date is negated as its plain day number. It is compared that way too, because the result
  // need not be a date that can be written out.
  EXPECT_EQ(d.GetAsDateDay(), -738900);

  TKMRVariant t;
  t.SetAsTimeMs(5);
  EXPECT_EQ(ErrorText([&] { t.Negate(); }),
            "Cannot invert value with not numeric type 'TIME' - Native error: 30123");
  TKMRVariant s;
  s.SetAsString("a");
  EXPECT_KMR_ERROR(30123, s.Negate());
  TKMRVariant n(bftString);
  n.Negate();  // NULL stays NULL
  EXPECT_TRUE(n.IsNull());
}

TEST(ValueArithmetic, ResultTypesOfMixedOperands) {
  TKMRVariant a, b;
  a.SetAsSmallInt(-5);
  b.SetAsWord(1);
  // Neither 16-bit type covers the other: WORD cannot hold -4 and SMALLINT cannot hold 65535. The
  // sum is therefore an INTEGER in both orders.
  a.Add(b);
  EXPECT_EQ(a.DataType, bftInteger);
  EXPECT_EQ(a.GetAsInteger(), -4);

  TKMRVariant c, d;
  c.SetAsWord(1);
  d.SetAsSmallInt(-5);
  c.Add(d);
  EXPECT_EQ(c.DataType, bftInteger);
  EXPECT_EQ(c.GetAsInteger(), -4);

  TKMRVariant e, f;
  e.SetAsSingle(1.5f);
  f.SetAsCurrency(2.25);
  // For SINGLE with CURRENCY the right operand decides the result type, so swapping the two below
  // gives SINGLE. 1.5, 2.25 and 3.75 are exact in binary, which allows the comparisons for
  // equality.
  e.Add(f);
  EXPECT_EQ(e.DataType, bftCurrency);
  EXPECT_EQ(e.GetAsCurrency(), 3.75);

  TKMRVariant g, h;
  g.SetAsCurrency(2.25);
  h.SetAsSingle(1.5f);
  g.Add(h);
  EXPECT_EQ(g.DataType, bftSingle);
  EXPECT_EQ(g.GetAsSingle(), 3.75f);

  // A text with a number: the text type, concatenated.
  TKMRVariant s, i;
  s.SetAsString("n=");
  i.SetAsInteger(7);
  s.Add(i);
  EXPECT_EQ(s.DataType, bftString);
  EXPECT_EQ(s.GetAsString(), "n=7");

  TKMRVariant w, s2;
  w.SetAsWideString(u"\u00f1");
  s2.SetAsString("a");
  w.Add(s2);
  EXPECT_EQ(w.DataType, bftWideString);
  EXPECT_EQ(w.GetAsWideString(), u"\u00f1a");

  // A number with a date: the date type.
  TKMRVariant day, n;
  day.SetAsDateDay(738900);
  n.SetAsInteger(10);
  // The number counts as days: 738900 + 10.
  day.Add(n);
  EXPECT_EQ(day.DataType, bftDate);
  EXPECT_EQ(day.GetAsDateDay(), 738910);

  TKMRVariant logical, num;
  logical.SetAsLogical(true);
  num.SetAsInteger(4);
  logical.Add(num);  // LOGICAL with a number: the number
  EXPECT_EQ(logical.DataType, bftInteger);
  EXPECT_EQ(logical.GetAsInteger(), 5);
}

TEST(ValueArithmetic, NullOperands) {
  TKMRVariant ab, null(bftInteger);
  ab.SetAsString("ab");
  // In a concatenation NULL acts as an empty text on either side. With numbers it takes over the
  // result, as the sums, products and quotients below show.
  ab.Add(null);
  EXPECT_EQ(ab.GetAsString(), "ab");

  TKMRVariant i(bftInteger), one;
  one.SetAsInteger(1);
  i.Add(one);
  EXPECT_TRUE(i.IsNull());

  TKMRVariant ns(bftString), x;
  x.SetAsString("x");
  ns.Add(x);
  EXPECT_EQ(ns.GetAsString(), "x");

  TKMRVariant two, nul(bftInteger);
  two.SetAsInteger(2);
  two.Add(nul);
  EXPECT_TRUE(two.IsNull());
  // The previous operation has left NULL in this value, so it has to be set again before the next
  // one.
  two.SetAsInteger(2);
  two.Multiply(nul);
  EXPECT_TRUE(two.IsNull());
  two.SetAsInteger(2);
  two.Divide(nul);
  EXPECT_TRUE(two.IsNull());
  TKMRVariant n2(bftFloat);
  n2.Multiply(one);
  EXPECT_TRUE(n2.IsNull());
}

TEST(ValueArithmetic, DatesTimesAndLogicals) {
  TKMRVariant a, b;
  a.SetAsStoredDateTime({10, 80000000});
  b.SetAsStoredDateTime({0, 10000000});
  // The times add up to 90000000 ms. A day has 86400000, so one day is carried into the date, 10 +
  // 0 + 1 = 11, and 3600000 remain.
  a.Add(b);
  EXPECT_EQ(a.GetAsStoredDateTime().Date, 11);
  EXPECT_EQ(a.GetAsStoredDateTime().Time, 3600000);

  TKMRVariant t, t2;
  t.SetAsTimeMs(80000000);
  t2.SetAsTimeMs(10000000);
  t.Add(t2);  // not reduced to a day
  EXPECT_EQ(t.GetAsTimeMs(), 90000000);

  TKMRVariant d, d2;
  d.SetAsDateDay(7);
  d2.SetAsDateDay(2);
  d.Divide(d2);
  // Day numbers divide as integers: 7 / 2 gives 3.
  EXPECT_EQ(d.GetAsDateDay(), 3);

  TKMRVariant f, tr;
  f.SetAsLogical(false);
  tr.SetAsLogical(true);
  f.Multiply(tr);  // the logical or
  EXPECT_TRUE(f.GetAsLogical());
  TKMRVariant f2, fa;
  f2.SetAsLogical(false);
  fa.SetAsLogical(false);
  // Division is the logical or here too, so a false divisor raises no division error.
  f2.Divide(fa);
  EXPECT_FALSE(f2.GetAsLogical());
}

TEST(ValueArithmetic, Division) {
  TKMRVariant a, b;
  a.SetAsInteger(7);
  b.SetAsInteger(2);
  a.Divide(b);
  EXPECT_EQ(a.GetAsInteger(), 3);
  a.SetAsInteger(-7);
  a.Divide(b);
  EXPECT_EQ(a.GetAsInteger(), -3);  // toward zero

  TKMRVariant zero;
  zero.SetAsInteger(0);
  // Errors met while dividing are reported under one engine code, 30128, with the cause kept in
  // the text.
  EXPECT_EQ(ErrorText([&] { a.Divide(zero); }), "Division error: Division by zero - Native error: 30128");

  TKMRVariant min, minusOne;
  min.SetAsInteger(std::numeric_limits<int32_t>::min());
  minusOne.SetAsInteger(-1);
  // The quotient would be 2147483648, one more than INTEGER can hold.
  EXPECT_EQ(ErrorText([&] { min.Divide(minusOne); }), "Division error: Integer overflow - Native error: 30128");
  TKMRVariant lmin, lminus;
  lmin.SetAsLargeInt(std::numeric_limits<int64_t>::min());
  lminus.SetAsLargeInt(-1);
  EXPECT_KMR_ERROR(30128, lmin.Divide(lminus));

  TKMRVariant s, sm;
  s.SetAsShortInt(-128);
  sm.SetAsShortInt(-1);
  s.Divide(sm);  // 128 stored back as -128
  // SHORTINT does not trap like the wider types above: 128 fits the computation and is only cut
  // when stored.
  EXPECT_EQ(s.GetAsShortInt(), -128);

  TKMRVariant c, c2;
  c.SetAsCardinal(4000000000u);
  c2.SetAsCardinal(3);
  c.Divide(c2);  // unsigned
  // Read as signed, the same bits would be -294967296 and the quotient -98322432.
  EXPECT_EQ(c.GetAsCardinal(), 1333333333u);

  TKMRVariant f, fz;
  f.SetAsFloat(1.0);
  fz.SetAsFloat(0.0);
  EXPECT_EQ(ErrorText([&] { f.Divide(fz); }),
            "Division error: Floating point division by zero - Native error: 30128");
  TKMRVariant z;
  z.SetAsFloat(0.0);
  // Zero by zero is told apart from a non-zero value by zero: the cause in the text changes, the
  // code does not.
  EXPECT_EQ(ErrorText([&] { z.Divide(fz); }),
            "Division error: Invalid floating point operation - Native error: 30128");
  TKMRVariant big, tiny;
  big.SetAsFloat(1e300);
  tiny.SetAsFloat(1e-300);
  // The quotient, 1e600, is far beyond the range of a double, about 1.8e308, and raises instead of
  // giving infinity.
  EXPECT_KMR_ERROR(30128, big.Divide(tiny));
  TKMRVariant half, two;
  half.SetAsFloat(1.0);
  two.SetAsFloat(4.0);
  half.Divide(two);
  EXPECT_EQ(half.GetAsFloat(), 0.25);

  // Errors of the engine itself (here: no common type) pass unchanged.
  TKMRVariant date, logical;
  date.SetAsDateDay(5);
  logical.SetAsLogical(true);
  EXPECT_KMR_ERROR(30052, date.Divide(logical));
}

TEST(ValueArithmetic, TypesWithoutArithmetic) {
  TKMRVariant a, b;
  a.SetAsString("a");
  b.SetAsString("b");
  // Two texts can be added, which joins them, but not multiplied or divided; each of these
  // operators has its own code.
  EXPECT_EQ(ErrorText([&] { a.Multiply(b); }), "Not numeric argument in numeric operator '*' - Native error: 30126");
  EXPECT_EQ(ErrorText([&] { a.Divide(b); }), "Not numeric argument in numeric operator '/' - Native error: 30127");
  TKMRVariant blob, i;
  blob.SetData("xy", 2, true, bftBlob);
  i.SetAsInteger(1);
  EXPECT_EQ(ErrorText([&] { blob.Add(i); }), "Cannot cast from 'BLOB' to 'Unknown' - Native error: 30052");
  TKMRVariant cur, date;
  cur.SetAsCurrency(1);
  date.SetAsDateDay(1);
  // A date accepts an INTEGER, as tested above, but has no common type with CURRENCY.
  EXPECT_KMR_ERROR(30052, cur.Add(date));
}
