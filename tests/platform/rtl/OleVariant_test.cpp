/*
 * Checks a variant that carries a kind along with its value: factories set the kind, the As
 * methods convert on reading, and equality looks at both. Conversions that lose range raise
 * EVariantOverflowError, and those with no meaning raise EVariantTypeCastError naming the source
 * and target kinds. Text conversions follow the program's settings or those passed in. Arrays hold
 * either variants, as used for keys of several fields, or plain bytes.
 */
#include "platform/rtl/OleVariant.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/DateTime.h"

namespace {

using namespace rtl;

TEST(OleVariant, KindsOfTheFactories) {
  struct Case {
    OleVariant v;
    // An array's type code is the varArray flag combined with the code of its elements, and its
    // name is built the same way, "Array Byte".
    VarTypeCode vt;
    const char* name;
  } cases[] = {
      {OleVariant(), varEmpty, "Empty"},
      {OleVariant::Null(), varNull, "Null"},
      {OleVariant::FromSmallInt(1), varSmallint, "Smallint"},
      {OleVariant::FromInteger(1), varInteger, "Integer"},
      {OleVariant::FromSingle(1), varSingle, "Single"},
      {OleVariant::FromDouble(1), varDouble, "Double"},
      {OleVariant::FromCurrency(1), varCurrency, "Currency"},
      {OleVariant::FromDate(1), varDate, "Date"},
      {OleVariant::FromOleStr(u"x"), varOleStr, "OleStr"},
      {OleVariant::FromBoolean(true), varBoolean, "Boolean"},
      {OleVariant::FromShortInt(1), varShortInt, "ShortInt"},
      {OleVariant::FromByte(1), varByte, "Byte"},
      {OleVariant::FromWord(1), varWord, "Word"},
      {OleVariant::FromLongWord(1), varLongWord, "LongWord"},
      {OleVariant::FromInt64(1), varInt64, "Int64"},
      {OleVariant::FromUInt64(1), varUInt64, "UInt64"},
      {OleVariant::FromString("x"), varString, "String"},
      {OleVariant::ArrayOf({}), varArray | varVariant, "Array Variant"},
      {OleVariant::ByteArray("ab", 2), varArray | varByte, "Array Byte"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.v.VarType(), c.vt) << c.name;
    EXPECT_EQ(VarTypeAsText(c.v.VarType()), c.name);
  }
}

TEST(OleVariant, NumericConversions) {
  // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4; the currency cases below
  // follow the same rule.
  EXPECT_EQ(OleVariant::FromDouble(2.5).AsInteger(), 2);  // ties to even
  EXPECT_EQ(OleVariant::FromDouble(3.5).AsInteger(), 4);
  EXPECT_EQ(OleVariant::FromDouble(-2.5).AsInt64(), -2);
  // True is -1 as a number, all bits set, not 1.
  EXPECT_EQ(OleVariant::FromBoolean(true).AsInteger(), -1);
  EXPECT_EQ(OleVariant::FromBoolean(false).AsInteger(), 0);
  EXPECT_EQ(OleVariant().AsInteger(), 0);
  EXPECT_EQ(OleVariant::FromLongWord(4000000000u).AsInt64(), 4000000000LL);
  // A double holds 53 bits exactly, so this value survives only if the conversion stays in
  // integers.
  EXPECT_EQ(OleVariant::FromUInt64(UINT64_MAX).AsUInt64(), UINT64_MAX);
  EXPECT_EQ(OleVariant::FromCurrency(2.5).AsInteger(), 2);
  EXPECT_EQ(OleVariant::FromCurrency(3.5).AsInteger(), 4);
  EXPECT_EQ(OleVariant::FromCurrency(1.23456).AsCurrency(), 1.2346);
  // The scaled form is the count of ten-thousandths: 1.5 * 10000 = 15000.
  EXPECT_EQ(OleVariant::FromCurrency(1.5).AsCurrencyScaled(), 15000);
  EXPECT_EQ(OleVariant::FromInteger(7).AsDouble(), 7.0);
  EXPECT_EQ(OleVariant::FromSingle(0.5f).AsDouble(), 0.5);
  EXPECT_EQ(OleVariant::FromInteger(-1).AsSmallInt(), -1);
  // Out of range values raise instead of wrapping: 300 cut to a byte would be 44.
  EXPECT_THROW(OleVariant::FromInteger(300).AsByte(), EVariantOverflowError);
  EXPECT_THROW(OleVariant::FromInteger(-1).AsLongWord(), EVariantOverflowError);
  EXPECT_THROW(OleVariant::FromDouble(1e20).AsInteger(), EVariantOverflowError);
  // NaN has no integer value and is reported as an overflow too.
  EXPECT_THROW(OleVariant::FromDouble(std::nan("")).AsInt64(), EVariantOverflowError);
  EXPECT_THROW(OleVariant::FromUInt64(UINT64_MAX).AsInt64(), EVariantOverflowError);
  // The largest float is about 3.4e38.
  EXPECT_THROW(OleVariant::FromDouble(1e300).AsSingle(), EVariantOverflowError);
  EXPECT_THROW(OleVariant::FromDouble(1e300).AsCurrency(), EVariantOverflowError);
}

TEST(OleVariant, TextConversionsUseTheSettings) {
  EXPECT_EQ(OleVariant::FromDouble(3.5).AsString(), "3,5");
  // A single is widened to double before it is written, so the digits beyond its own precision
  // show.
  EXPECT_EQ(OleVariant::FromSingle(0.1f).AsString(), "0,100000001490116");
  EXPECT_EQ(OleVariant::FromCurrency(1234.5).AsString(), "1234,5");
  EXPECT_EQ(OleVariant::FromBoolean(true).AsString(), "True");
  EXPECT_EQ(OleVariant::FromInteger(-12).AsString(), "-12");
  EXPECT_EQ(OleVariant::FromLongWord(4000000000u).AsString(), "4000000000");
  // At midnight the time is left out; with a time part, as in the next case, it follows the date.
  EXPECT_EQ(OleVariant::FromDate(EncodeDate(2024, 1, 15)).AsString(), "15/01/2024");
  EXPECT_EQ(OleVariant::FromDate(EncodeDateTime(2024, 1, 15, 7, 5, 0, 0)).AsString(), "15/01/2024 7:05:00");
  // U+0100 has no place in the single-byte text and becomes '?', while U+00F1 maps to the byte F1.
  EXPECT_EQ(OleVariant::FromOleStr(u"Mu\u00F1oz \u0100").AsString(), "Mu\xF1oz ?");
  EXPECT_EQ(OleVariant::FromString("Mu\xF1oz").AsOleStr(), u"Mu\u00F1oz");
  EXPECT_EQ(OleVariant::FromDouble(3.5).AsOleStr(), u"3,5");
  EXPECT_EQ(OleVariant::FromString("3,5").AsDouble(), 3.5);
  EXPECT_EQ(OleVariant::FromString("12").AsInteger(), 12);
  // Text goes by the integer rules first seen in this form: $ marks hexadecimal, so $10 is 16.
  EXPECT_EQ(OleVariant::FromOleStr(u"$10").AsInteger(), 16);
  // Text with a fraction is accepted for an integer when it uses the configured separator; "3.5"
  // is refused in the next test for that reason.
  EXPECT_EQ(OleVariant::FromString("2,5").AsInteger(), 2);
  EXPECT_EQ(OleVariant::FromString("1,23456").AsCurrency(), 1.2346);
  EXPECT_EQ(OleVariant::FromString("15/01/2024 7:05").AsDate(), EncodeDateTime(2024, 1, 15, 7, 5, 0, 0));
  EXPECT_TRUE(OleVariant::FromString("true").AsBoolean());
  EXPECT_FALSE(OleVariant::FromOleStr(u"False").AsBoolean());
  // Besides the words, numeric text is accepted, and a nonzero number is true.
  EXPECT_TRUE(OleVariant::FromString("2").AsBoolean());
  FormatSettings dot = ProgramFormatSettings();
  // Changes a local copy, so the program's own settings keep their comma.
  dot.DecimalSeparator = '.';
  EXPECT_EQ(OleVariant::FromString("3.5").AsDouble(dot), 3.5);
  EXPECT_EQ(OleVariant::FromDouble(3.5).AsString(dot), "3.5");
}

TEST(OleVariant, ImpossibleConversionsRaise) {
  struct Case {
    OleVariant v;
    const char* message;
  } cases[] = {
      {OleVariant::Null(), "Could not convert variant of type (Null) into type (Integer)"},
      {OleVariant::FromString("abc"), "Could not convert variant of type (String) into type (Integer)"},
      {OleVariant::FromOleStr(u"3.5"), "Could not convert variant of type (OleStr) into type (Integer)"},
      {OleVariant::ArrayOf({OleVariant::FromInteger(1)}),
       "Could not convert variant of type (Array Variant) into type (Integer)"},
  };
  for (const Case& c : cases) {
    try {
      // The result is dropped on purpose: the exception and its exact message are what is
      // compared.
      c.v.AsInteger();
      ADD_FAILURE() << c.message;
    } catch (const EVariantTypeCastError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  EXPECT_THROW(OleVariant::Null().AsString(), EVariantTypeCastError);
  EXPECT_THROW(OleVariant::FromString("x").AsDate(), EVariantTypeCastError);
  EXPECT_THROW(OleVariant::FromString("x").AsBoolean(), EVariantTypeCastError);
  // VarToStr and VarToWideStr are the lenient way to read Null: they give empty text where
  // AsString raises.
  EXPECT_EQ(VarToStr(OleVariant::Null()), "");
  EXPECT_EQ(VarToWideStr(OleVariant::Null()), u"");
  EXPECT_EQ(VarToStr(OleVariant()), "");
}

TEST(OleVariant, ArraysForMultiFieldKeys) {
  OleVariant keys = OleVariant::ArrayOf({OleVariant::FromString("200001"), OleVariant::FromInteger(3),
                                         OleVariant::Null()});
  ASSERT_TRUE(keys.IsArray());
  EXPECT_EQ(keys.ArrayElementType(), varVariant);
  EXPECT_EQ(keys.ArrayLowBound(), 0);
  // The high bound is inclusive: three elements run from 0 to 2, and index 3 raises.
  EXPECT_EQ(keys.ArrayHighBound(), 2);
  EXPECT_EQ(keys.ArrayLength(), 3u);
  EXPECT_EQ(keys[0].AsString(), "200001");
  EXPECT_EQ(keys[1].AsInteger(), 3);
  EXPECT_TRUE(keys[2].IsNull());
  EXPECT_THROW(keys[3], EVariantError);
  EXPECT_THROW(OleVariant::FromInteger(1).ArrayHighBound(), EVariantError);
  // Length answers 0 for a value that is no array, while asking for its bound raises.
  EXPECT_EQ(OleVariant::FromInteger(1).ArrayLength(), 0u);

  // The leading 0 shows that the length given decides the size, not a terminator, and 255 that
  // bytes stay unsigned.
  const uint8_t bytes[] = {0, 1, 255};
  OleVariant b = OleVariant::ByteArray(bytes, 3);
  EXPECT_EQ(b.AsBytes(), (std::vector<uint8_t>{0, 1, 255}));
  EXPECT_EQ(b.ArrayElementType(), varByte);
}

// No conversion takes place in a comparison: the integer 1 differs from the small integer 1, the
// two string kinds differ for the same letter, and Null differs from Empty.
TEST(OleVariant, EqualityIsKindAndContent) {
  EXPECT_EQ(OleVariant::FromInteger(1), OleVariant::FromInteger(1));
  EXPECT_NE(OleVariant::FromInteger(1), OleVariant::FromSmallInt(1));
  EXPECT_NE(OleVariant::FromInteger(1), OleVariant::FromInteger(2));
  EXPECT_EQ(OleVariant::Null(), OleVariant::Null());
  EXPECT_NE(OleVariant::Null(), OleVariant());
  EXPECT_EQ(OleVariant::FromString("a"), OleVariant::FromString("a"));
  EXPECT_NE(OleVariant::FromString("a"), OleVariant::FromOleStr(u"a"));
  EXPECT_EQ(OleVariant::ByteArray("ab", 2), OleVariant::ByteArray("ab", 2));
  EXPECT_NE(OleVariant::ByteArray("ab", 2), OleVariant::ByteArray("ac", 2));
  EXPECT_EQ(OleVariant::FromDouble(0.5), OleVariant::FromDouble(0.5));
}

}  // namespace
