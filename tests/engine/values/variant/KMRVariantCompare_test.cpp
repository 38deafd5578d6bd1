// Comparison of engine values: NULL order, common types, partial and case options, the Spanish
// collation of names, and texts without terminator read within their size.
#include "engine/values/variant/KMRVariantCompare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariant.h"
#include "tests/engine/values/variant/VariantTestUtil.h"

namespace {

TKMRCompareResult Cmp(const TKMRVariant& a, const TKMRVariant& b, bool raw = false, bool ci = false,
                      bool partial = false) {
  return a.Compare(b, raw, ci, partial);
}

struct Value {
  TKMRBaseFieldType type;
  std::string text;  // set through the conversion rules; "<null>" for NULL
};

void Make(TKMRVariant& v, const Value& x) {
  v.Clear(x.type);
  if (x.text != "<null>") v.SetAsString(x.text);
}

}  // namespace

TEST(ValueCompare, NullsSortFirstAndEqualEachOther) {
  TKMRVariant n1(bftInteger), n2(bftString), one;
  one.SetAsInteger(1);
  EXPECT_EQ(Cmp(n1, n2), crEqual);
  EXPECT_EQ(Cmp(n1, n2, true), crBothNull);
  EXPECT_EQ(Cmp(n1, one), crLess);
  EXPECT_EQ(Cmp(n1, one, true), crFirstNull);
  EXPECT_EQ(Cmp(one, n1), crGreater);
  EXPECT_EQ(Cmp(one, n1, true), crSecondNull);
  // NULL compares before anything, even a type it could not be compared with.
  TKMRVariant blob;
  blob.SetData("x", 1, true, bftBlob);
  EXPECT_EQ(Cmp(n1, blob), crLess);
}

TEST(ValueCompare, ByCommonType) {
  struct Case {
    Value a, b;
    TKMRCompareResult expected;
  };
  const Case cases[] = {
      {{bftInteger, "10"}, {bftString, "9"}, crLess},           // compared as texts
      {{bftString, "9"}, {bftInteger, "10"}, crGreater},
      {{bftDate, "2024-01-15"}, {bftString, "2024-01-15"}, crEqual},  // the text read as a date
      {{bftString, "15/01/2024"}, {bftDate, "2024-01-16"}, crLess},
      {{bftByte, "200"}, {bftByte, "100"}, crGreater},          // unsigned
      {{bftShortInt, "-1"}, {bftShortInt, "1"}, crLess},
      {{bftCardinal, "-1"}, {bftCardinal, "1"}, crGreater},     // 4294967295
      {{bftLargeInt, "-9000000000"}, {bftInteger, "-5"}, crLess},
      {{bftFloat, "2.5"}, {bftInteger, "2"}, crGreater},
      {{bftSingle, "0.5"}, {bftExtended, "0.5"}, crEqual},
      {{bftCurrency, "1,5"}, {bftInteger, "2"}, crLess},
      {{bftFloat, "3.5"}, {bftString, "3,5"}, crEqual},         // the float as text
      {{bftLogical, "false"}, {bftLogical, "true"}, crLess},
      {{bftTime, "10:00:00"}, {bftTime, "09:59:59"}, crGreater},
      {{bftDateTime, "2024-01-15 10:00:00"}, {bftDateTime, "2024-01-15 09:00:00"}, crGreater},
      {{bftDateTime, "2024-01-14 23:00:00"}, {bftDateTime, "2024-01-15 01:00:00"}, crLess},
      {{bftDate, "2024-01-15"}, {bftTime, "10:00:00"}, crGreater},  // as DATETIME
      {{bftWideString, "abc"}, {bftString, "abd"}, crLess},
      {{bftInteger, "7"}, {bftLogical, "1"}, crGreater},        // LOGICAL read as 1
  };
  for (const auto& c : cases) {
    TKMRVariant a, b;
    Make(a, c.a);
    Make(b, c.b);
    EXPECT_EQ(Cmp(a, b), c.expected) << BaseTypeName(c.a.type) << " " << c.a.text << " vs "
                                     << BaseTypeName(c.b.type) << " " << c.b.text;
  }
  TKMRVariant t1, t2;
  t1.SetData("\x05\x00", 2, true, bftLogical);
  t2.SetAsLogical(true);
  EXPECT_EQ(Cmp(t1, t2), crEqual);  // any two true values
}

TEST(ValueCompare, PartialAndCaseOptions) {
  TKMRVariant abcdef, abc, ab, upper;
  abcdef.SetAsString("abcdef");
  abc.SetAsString("abc");
  ab.SetAsString("ab");
  upper.SetAsString("ABC");
  EXPECT_EQ(Cmp(abcdef, abc, false, false, true), crEqual);
  EXPECT_EQ(Cmp(abcdef, abc), crGreater);
  EXPECT_EQ(Cmp(ab, abc, false, false, true), crLess);  // shorter than the limit: its own end
  EXPECT_NE(Cmp(abc, upper), crEqual);
  EXPECT_EQ(Cmp(abc, upper, false, true), crEqual);
  EXPECT_EQ(Cmp(abcdef, upper, false, true, true), crEqual);

  TKMRVariant w1, w2;
  w1.SetAsWideString(u"\u00d1and\u00fa");
  w2.SetAsWideString(u"\u00f1and");
  EXPECT_EQ(Cmp(w1, w2, false, true, true), crEqual);
  EXPECT_EQ(Cmp(w1, w2, false, false, true), crGreater);  // upper case after lower case
}

TEST(ValueCompare, SpanishCollationOfNames) {
  // Each pair in order, as an index on a name column sorts them.
  const char* const ordered[][2] = {
      {"Mu\xF1oz", "Muoz"},              // n < ñ < o
      {"Munoz", "Mu\xF1oz"},
      {"Nu\xF1" "ez", "N\xFA\xF1" "ez"},   // an accent after the plain letter
      {"Perez", "P\xE9rez"},
      {"P\xE9rez", "Pereza"},            // the accent only breaks ties
      {"garc\xED" "a", "Garc\xED" "a"},        // lower case first
      {"Garc\xED" "a L\xF3pez", "Garc\xED" "a-L\xF3pez"},  // punctuation counts
      {"\xC1lvarez", "Berm\xFA" "dez"},
      {"zapata", "\xD1" "u\xF1" "ez"},   // never sorted by byte value
  };
  for (const auto& p : ordered) {
    TKMRVariant a, b;
    a.SetAsString(p[0]);
    b.SetAsString(p[1]);
    EXPECT_EQ(Cmp(a, b), p[0] == std::string("zapata") ? crGreater : crLess) << p[0] << " / " << p[1];
  }
  TKMRVariant a, b;
  a.SetAsString("de la Fuente");
  b.SetAsString("De La Fuente");
  EXPECT_EQ(Cmp(a, b, false, true), crEqual);
  a.SetAsString("P\xE9rez");
  b.SetAsString("PEREZ");
  EXPECT_NE(Cmp(a, b, false, true), crEqual);  // ignoring case keeps accents
}

TEST(ValueCompare, MemosWithoutTerminatorAreReadWithinTheirSize) {
  // Exactly sized heap buffers, so that the sanitizer sees any read past them.
  auto memo1 = std::make_unique<char[]>(3);
  auto memo2 = std::make_unique<char[]>(3);
  std::memcpy(memo1.get(), "abc", 3);
  std::memcpy(memo2.get(), "abd", 3);
  TKMRVariant m1, m2, s;
  m1.SetData(memo1.get(), 3, false, bftMemo);
  m2.SetData(memo2.get(), 3, false, bftMemo);
  s.SetAsString("abc");
  EXPECT_EQ(Cmp(m1, m2), crLess);
  EXPECT_EQ(Cmp(m1, s), crEqual);
  EXPECT_EQ(Cmp(s, m2), crLess);
  EXPECT_EQ(Cmp(m1, m1, false, false, true), crEqual);

  auto wide = std::make_unique<char16_t[]>(2);
  wide[0] = u'a';
  wide[1] = u'b';
  TKMRVariant wm, ws;
  wm.SetData(wide.get(), 4, false, bftWideMemo);
  ws.SetAsWideString(u"ab");
  EXPECT_EQ(Cmp(wm, ws), crEqual);
  EXPECT_EQ(Cmp(wm, wm), crEqual);
  EXPECT_EQ(Cmp(wm, m1), crLess);  // "ab" < "abc" as wide texts
}

TEST(ValueCompare, Errors) {
  TKMRVariant blob, i, blob2, date, logical;
  blob.SetData("x", 1, true, bftBlob);
  blob2.SetData("y", 1, true, bftBlob);
  i.SetAsInteger(1);
  date.SetAsDateDay(5);
  logical.SetAsLogical(true);
  std::string message;
  EXPECT_EQ(RaisedCode([&] { Cmp(blob, i); }, &message), 30044);
  EXPECT_EQ(message, "Cannot compare Incompatible DataTypes: 'BLOB' and 'INTEGER' - Native error: 30044");
  EXPECT_EQ(RaisedCode([&] { Cmp(blob, blob2); }, &message), 30047);
  EXPECT_EQ(message, "Unknown DataType: 'BLOB' - Native error: 30047");
  EXPECT_KMR_ERROR(30044, Cmp(date, logical));
  TKMRVariant text;
  text.SetAsString("not a date");
  EXPECT_KMR_ERROR(30051, Cmp(date, text));
  // A raw buffer missing although not NULL.
  int32_t x = 1;
  EXPECT_KMR_ERROR(30140, CompareBuffers(nullptr, &x, bftInteger, bftInteger, false, false, -1, false));
}

TEST(ValueCompare, BuffersAndSign) {
  int32_t a = 5, b = 7;
  EXPECT_EQ(CompareBuffers(&a, &b, bftInteger, bftInteger, false, false, -1, false), crLess);
  EXPECT_EQ(CompareBuffersSign(&a, &b, bftInteger, bftInteger, false, false, -1, false), -1);
  EXPECT_EQ(CompareBuffersSign(&b, &a, bftInteger, bftInteger, false, false, -1, false), 1);
  EXPECT_EQ(CompareBuffersSign(&a, &a, bftInteger, bftInteger, false, false, -1, false), 0);
  EXPECT_EQ(CompareBuffersSign(nullptr, &a, bftInteger, bftInteger, true, false, -1, false), -1);
  EXPECT_EQ(CompareBuffersSign(&a, nullptr, bftInteger, bftInteger, false, true, -1, false), 1);
  EXPECT_EQ(CompareBuffersSign(nullptr, nullptr, bftInteger, bftInteger, true, true, -1, false), 0);
  // B-tree keys: texts without sizes, read up to their terminators; BYTES compare as 8-bit texts.
  EXPECT_EQ(CompareBuffersSign("abc", "abd", bftString, bftString, false, false, -1, false), -1);
  EXPECT_EQ(CompareBuffersSign("abc", "ABC", bftString, bftString, false, false, -1, true), 0);
  EXPECT_EQ(CompareBuffersSign("ab\0x", "ab\0y", bftBytes, bftBytes, false, false, -1, false), 0);
  EXPECT_EQ(CompareBuffersSign("abcd", "abce", bftChar, bftChar, false, false, 3, false), 0);
  // A known size shorter than the type is refused instead of read past.
  EXPECT_KMR_ERROR(20056, CompareBuffers(&a, &b, bftLargeInt, bftLargeInt, false, false, -1, false,
                                         kLocaleUserDefault, 4, 4));
}

TEST(ValueCompare, FieldsBorrowedFromARecordBufferAreUnaligned) {
  // A record buffer holds its fields one after the other, at any offset.
  alignas(8) uint8_t record[32] = {};
  const int32_t i1 = -5, i2 = 3;
  const int64_t l1 = 1LL << 40;
  std::memcpy(record + 1, &i1, 4);
  std::memcpy(record + 5, &i2, 4);
  std::memcpy(record + 9, &l1, 8);
  std::memcpy(record + 17, "abc", 4);
  TKMRVariant a, b, l, other, text, text2;
  a.SetData(record + 1, 4, false, bftInteger);
  b.SetData(record + 5, 4, false, bftInteger);
  l.SetData(record + 9, 8, false, bftLargeInt);
  other.SetAsLargeInt(1);
  text.SetData(record + 17, 4, false, bftString);
  text2.SetAsString("abd");
  EXPECT_EQ(Cmp(a, b), crLess);
  EXPECT_EQ(Cmp(b, a), crGreater);
  EXPECT_EQ(Cmp(l, other), crGreater);
  EXPECT_EQ(Cmp(text, text2), crLess);
  // A buffer shorter than its type is refused, not read past.
  int16_t two = 1;
  TKMRVariant shortValue;
  shortValue.SetData(&two, 2, false, bftInteger);
  EXPECT_KMR_ERROR(20056, Cmp(shortValue, a));
}
