/*
 * Checks the catalog of SQL field types and the conversions built on it between base, declared and
 * platform types and their names. Several rows can share a type, so the order of the rows decides
 * which answer a lookup gives. Unknown numbers and names mostly answer 0 or "Unknown", whereas an
 * unmapped platform type raises an error. The type predicates are checked by listing the numbers
 * they accept.
 */
#include "engine/values/variant/KMRFieldTypesCatalog.h"

#include <gtest/gtest.h>

#include "engine/foundation/KMRExcept.h"
#include "tests/platform/rtl/support/ProcessLocale.h"

namespace ft = KMRPlatformFieldType;

TEST(FieldTypeCatalog, HasSixtyTwoRowsInOrder) {
  auto rows = SQLFieldTypes();
  ASSERT_EQ(rows.size(), 62u);
  EXPECT_STREQ(rows[0].Name, "CHAR");
  EXPECT_STREQ(rows[33].Name, "FLOAT");
  // This FLOAT row is BCD, yet AdvancedToFieldType(aftFloat) must answer ftFloat, so moving rows
  // can change lookups.
  EXPECT_EQ(rows[33].FieldType, ft::ftBCD);
  EXPECT_STREQ(rows[61].Name, "GUID");
}

// The conversions are not inverses: aftAutoInc gives bftInteger, which gives back aftInteger, and
// aftGuid comes back as aftChar. Numbers without a row, such as 0 and 37, give 0.
TEST(FieldTypeCatalog, LookupsTakeTheFirstRow) {
  EXPECT_EQ(BaseToAdvancedType(bftBlob), aftBlob);  // not GRAPHIC
  EXPECT_EQ(BaseToAdvancedType(bftInteger), aftInteger);
  EXPECT_EQ(BaseToAdvancedType(bftFloat), aftFloat);
  EXPECT_EQ(BaseToAdvancedType(bftDateTime), aftDateTime);
  EXPECT_EQ(BaseToAdvancedType(bftChar), aftChar);
  EXPECT_EQ(BaseToAdvancedType(bftBytes), aftBytes);
  EXPECT_EQ(BaseToAdvancedType(0), 0);
  EXPECT_EQ(AdvancedToBaseType(aftTimeStamp), bftDateTime);
  EXPECT_EQ(AdvancedToBaseType(aftGuid), bftChar);
  EXPECT_EQ(AdvancedToBaseType(aftAutoInc), bftInteger);
  EXPECT_EQ(AdvancedToBaseType(aftWideMemo), bftWideMemo);
  EXPECT_EQ(AdvancedToBaseType(37), 0);
  EXPECT_EQ(AdvancedToFieldType(aftCardinal), ft::ftLargeint);
  EXPECT_EQ(AdvancedToFieldType(aftByte), ft::ftWord);
  EXPECT_EQ(AdvancedToFieldType(aftWideMemo), ft::ftBlob);
  EXPECT_EQ(AdvancedToFieldType(aftAutoIncCardinal), ft::ftAutoInc);
  EXPECT_EQ(AdvancedToFieldType(aftFloat), ft::ftFloat);
  EXPECT_EQ(AdvancedToFieldType(0), ft::ftUnknown);
  // Every declared type number, in the catalog or not, answers as its first row says.
  for (int n = 0; n < 256; ++n) {
    const auto type = static_cast<TKMRAdvancedFieldType>(n);
    // The expected answer is found by a plain scan of the rows, independently of how the lookups
    // work; a null pointer means that no row has this type.
    const TSQLFieldType* first = nullptr;
    for (const TSQLFieldType& row : SQLFieldTypes())
      if (!first && row.AdvancedType == type) first = &row;
    EXPECT_EQ(AdvancedToBaseType(type), first ? first->BaseType : bftUnknown) << n;
    EXPECT_EQ(AdvancedToFieldType(type), first ? first->FieldType : ft::ftUnknown) << n;
    EXPECT_EQ(AdvancedTypeName(type), first ? first->Name : "Unknown") << n;
  }
}

// Several platform types share one declared type, as ftFloat and ftBCD do. A round trip may also
// widen: aftByte becomes ftWord, which comes back as aftWord.
TEST(FieldTypeCatalog, PlatformTypeToDeclaredType) {
  const struct {
    uint8_t platform;
    TKMRAdvancedFieldType declared;
  } cases[] = {
      {ft::ftSmallint, aftSmallInt}, {ft::ftWord, aftWord},        {ft::ftWideString, aftWideChar},
      {ft::ftFloat, aftFloat},       {ft::ftBCD, aftFloat},        {ft::ftAutoInc, aftAutoInc},
      {ft::ftLargeint, aftLargeInt}, {ft::ftBlob, aftBlob},        {ft::ftFixedChar, aftChar},
      {ft::ftString, aftString},     {ft::ftTimeStamp, aftTimeStamp}, {ft::ftGuid, aftGuid},
      {ft::ftOraClob, aftBlob},      {ft::ftFmtMemo, aftFormattedMemo},
  };
  for (const auto& c : cases) EXPECT_EQ(FieldTypeToAdvancedType(c.platform), c.declared) << int(c.platform);
}

TEST(FieldTypeCatalog, UnmappedPlatformTypesRaise30289) {
  for (uint8_t t : {ft::ftUnknown, ft::ftCursor, ft::ftADT, ft::ftArray, ft::ftReference, ft::ftDataSet,
                    ft::ftVariant, ft::ftInterface, ft::ftIDispatch, ft::ftFMTBcd}) {
    // The exception is caught by hand because both its number and its text are checked. A type
    // accepted without an error is reported, and the loop goes on.
    try {
      FieldTypeToAdvancedType(t);
      ADD_FAILURE() << int(t);
    } catch (const EKMRException& e) {
      EXPECT_EQ(e.NativeError(), 30289);
      // to_string promotes the byte to int, so the message holds decimal digits, not a character.
      EXPECT_EQ(e.Message(), "Unknown DataType: '" + std::to_string(t) + "' - Native error: 30289");
    }
  }
}

TEST(FieldTypeCatalog, Names) {
  EXPECT_EQ(BaseTypeName(bftString), "STRING");
  EXPECT_EQ(BaseTypeName(bftFloat), "FLOAT");
  EXPECT_EQ(BaseTypeName(bftBlob), "BLOB");
  EXPECT_EQ(BaseTypeName(bftDateTime), "DATETIME");
  EXPECT_EQ(BaseTypeName(bftMemo), "MEMO");
  EXPECT_EQ(BaseTypeName(bftInteger), "INTEGER");
  EXPECT_EQ(BaseTypeName(0), "Unknown");
  EXPECT_EQ(BaseTypeName(25), "Unknown");
  EXPECT_EQ(AdvancedTypeName(aftAutoInc), "AUTOINC");
  EXPECT_EQ(AdvancedTypeName(aftTimeStamp), "TIMESTAMP");
  EXPECT_EQ(AdvancedTypeName(37), "Unknown");
  EXPECT_EQ(AdvancedTypeName(0), "Unknown");
  // Names are found in either case and through synonyms such as VARCHAR and CLOB; an unknown name
  // gives 0.
  EXPECT_EQ(AdvancedTypeByName("varchar"), aftString);
  EXPECT_EQ(AdvancedTypeByName("Double"), aftFloat);
  EXPECT_EQ(AdvancedTypeByName("CLOB"), aftMemo);
  EXPECT_EQ(AdvancedTypeByName("NUMBER"), 0);
  EXPECT_EQ(AdvancedTypeByName("\xE9" "tat"), 0);
}

// Only ASCII letters are upper-cased, whatever the process locale: a Turkish one has no capital
// of "i", and "integer" must still name INTEGER.
TEST(FieldTypeCatalog, NamesIgnoreTheProcessLocale) {
  testsupport::ScopedProcessLocale locale("tr_TR", "UTF-8");
  // Without the locale the test would prove nothing, so it is skipped, not passed.
  if (!locale.Active()) GTEST_SKIP() << "no Turkish locale could be built";
  EXPECT_EQ(AdvancedTypeByName("integer"), aftInteger);
  EXPECT_EQ(AdvancedTypeByName("widememo"), aftWideMemo);
}

TEST(FieldTypeCatalog, Predicates) {
  // Lists each number from 0 to hi that the predicate accepts, so one comparison catches both a
  // missing and an extra type. Numbers above hi are not tried.
  auto set = [](auto pred, int hi) {
    std::string s;
    for (int t = 0; t <= hi; ++t)
      if (pred(static_cast<uint8_t>(t))) s += std::to_string(t) + ",";
    return s;
  };
  EXPECT_EQ(set(IsStringBaseType, 30), "1,2,3,4,");
  EXPECT_EQ(set(IsWideBaseType, 30), "2,4,");
  EXPECT_EQ(set(IsBlobBaseType, 30), "18,19,20,");
  EXPECT_EQ(set(IsNumericBaseType, 30), "5,6,7,8,9,10,11,12,13,14,22,");
  EXPECT_EQ(set(IsDateTimeBaseType, 30), "15,16,17,");
  EXPECT_EQ(set(IsStringAdvancedType, 40), "1,2,3,4,36,");
  EXPECT_EQ(set(IsWideAdvancedType, 40), "3,4,");
  EXPECT_EQ(set(IsBytesAdvancedType, 40), "29,30,");
  // Type 36 is absent here although IsStringAdvancedType accepts it, so this predicate is not
  // simply the union of the string and bytes ones.
  EXPECT_EQ(set(IsStringOrBytesAdvancedType, 40), "1,2,3,4,29,30,");
  EXPECT_EQ(set(IsBlobAdvancedType, 40), "31,32,33,34,35,");
  EXPECT_EQ(set(IsAutoincAdvancedType, 40), "12,13,14,15,16,17,18,19,");
  // The gaps matter: 29 to 32 and 36 are not castable.
  EXPECT_EQ(set(IsCastableAdvancedType, 40),
            "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,33,34,35,");
}
