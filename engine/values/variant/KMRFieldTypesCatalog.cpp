/*
 * Converts between declared types, base types, platform field types and SQL names using one
 * constant table, so nothing here changes at run time. Questions keyed by a declared type go
 * through an index computed at compile time, while the others scan the rows from the top. Both
 * ways yield the lowest matching row, which makes row order part of the behaviour. Conversions
 * therefore need not round-trip: aftCardinal gives ft::ftLargeint, but ft::ftLargeint gives
 * aftLargeInt. A type without a row gives an unknown value or name, except in
 * FieldTypeToAdvancedType, which raises an error.
 */
#include "engine/values/variant/KMRFieldTypesCatalog.h"

#include <array>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/lexer/KMRLexerAsciiCase.h"

namespace {

namespace ft = KMRPlatformFieldType;

// The preferred row of a shared type must stand above the others: with AUTOINC above the INTEGER
// rows, BaseToAdvancedType(bftInteger) would answer aftAutoInc. The array size must equal the
// number of rows, since a larger one still compiles but adds rows with a null Name, which the
// comparison in AdvancedTypeByName would read.
constexpr std::array<TSQLFieldType, 62> kCatalog{{
    {"CHAR", aftChar, bftChar, ft::ftFixedChar},
    {"FIXEDCHAR", aftChar, bftChar, ft::ftFixedChar},
    {"STRING", aftString, bftString, ft::ftString},
    {"VARCHAR", aftString, bftString, ft::ftString},
    {"VARCHAR2", aftString, bftString, ft::ftString},
    {"WIDECHAR", aftWideChar, bftWideChar, ft::ftWideString},
    {"FIXEDWIDECHAR", aftWideChar, bftWideChar, ft::ftWideString},
    {"WIDESTRING", aftWideString, bftWideString, ft::ftWideString},
    {"WIDEVARCHAR", aftWideString, bftWideString, ft::ftWideString},
    {"SMALLINT", aftSmallInt, bftSmallInt, ft::ftSmallint},
    {"SIGNEDINT16", aftSmallInt, bftSmallInt, ft::ftSmallint},
    {"SHORTINT", aftShortInt, bftShortInt, ft::ftSmallint},
    {"SIGNEDINT8", aftShortInt, bftShortInt, ft::ftSmallint},
    {"INTEGER", aftInteger, bftInteger, ft::ftInteger},
    {"SIGNEDINT32", aftInteger, bftInteger, ft::ftInteger},
    {"LARGEINT", aftLargeInt, bftLargeInt, ft::ftLargeint},
    {"INT64", aftLargeInt, bftLargeInt, ft::ftLargeint},
    {"SIGNEDINT64", aftLargeInt, bftLargeInt, ft::ftLargeint},
    {"WORD", aftWord, bftWord, ft::ftWord},
    {"UNSIGNEDINT16", aftWord, bftWord, ft::ftWord},
    {"BYTE", aftByte, bftByte, ft::ftWord},
    {"UNSIGNEDINT8", aftByte, bftByte, ft::ftWord},
    {"CARDINAL", aftCardinal, bftCardinal, ft::ftLargeint},
    {"UNSIGNEDINT32", aftCardinal, bftCardinal, ft::ftLargeint},
    {"AUTOINC", aftAutoInc, bftInteger, ft::ftAutoInc},
    {"AUTOINCSHORTINT", aftAutoIncShortInt, bftShortInt, ft::ftAutoInc},
    {"AUTOINCSMALLINT", aftAutoIncSmallInt, bftSmallInt, ft::ftAutoInc},
    {"AUTOINCINTEGER", aftAutoIncInteger, bftInteger, ft::ftAutoInc},
    {"AUTOINCLARGEINT", aftAutoIncLargeInt, bftLargeInt, ft::ftLargeint},
    {"AUTOINCBYTE", aftAutoIncByte, bftByte, ft::ftAutoInc},
    {"AUTOINCWORD", aftAutoIncWord, bftWord, ft::ftAutoInc},
    {"AUTOINCCARDINAL", aftAutoIncCardinal, bftCardinal, ft::ftAutoInc},
    {"FLOAT", aftFloat, bftFloat, ft::ftFloat},
    {"FLOAT", aftFloat, bftFloat, ft::ftBCD},
    {"SINGLE", aftSingle, bftSingle, ft::ftFloat},
    {"DOUBLE", aftFloat, bftFloat, ft::ftFloat},
    {"EXTENDED", aftExtended, bftExtended, ft::ftFloat},
    {"LOGICAL", aftLogical, bftLogical, ft::ftBoolean},
    {"BOOLEAN", aftLogical, bftLogical, ft::ftBoolean},
    {"BOOL", aftLogical, bftLogical, ft::ftBoolean},
    {"BIT", aftLogical, bftLogical, ft::ftBoolean},
    {"CURRENCY", aftCurrency, bftCurrency, ft::ftCurrency},
    {"MONEY", aftCurrency, bftCurrency, ft::ftCurrency},
    {"DATE", aftDate, bftDate, ft::ftDate},
    {"TIME", aftTime, bftTime, ft::ftTime},
    {"DATETIME", aftDateTime, bftDateTime, ft::ftDateTime},
    {"TIMESTAMP", aftTimeStamp, bftDateTime, ft::ftTimeStamp},
    {"BYTES", aftBytes, bftBytes, ft::ftBytes},
    {"VARBYTES", aftVarBytes, bftVarBytes, ft::ftVarBytes},
    {"BLOB", aftBlob, bftBlob, ft::ftBlob},
    {"BLOB", aftBlob, bftBlob, ft::ftParadoxOle},
    {"BLOB", aftBlob, bftBlob, ft::ftTypedBinary},
    {"BLOB", aftBlob, bftBlob, ft::ftDBaseOle},
    {"BLOB", aftBlob, bftBlob, ft::ftOraBlob},
    {"BLOB", aftBlob, bftBlob, ft::ftOraClob},
    {"GRAPHIC", aftGraphic, bftBlob, ft::ftGraphic},
    {"MEMO", aftMemo, bftMemo, ft::ftMemo},
    {"CLOB", aftMemo, bftMemo, ft::ftMemo},
    {"FORMATTEDMEMO", aftFormattedMemo, bftMemo, ft::ftFmtMemo},
    {"WIDEMEMO", aftWideMemo, bftWideMemo, ft::ftBlob},
    {"WIDECLOB", aftWideMemo, bftWideMemo, ft::ftBlob},
    {"GUID", aftGuid, bftChar, ft::ftGuid},
}};

// The result points into the constant table, so it stays valid for the whole run; null means that
// no row satisfied pred.
template <typename Pred>
const TSQLFieldType* FindFirst(Pred pred) {
  for (const auto& row : kCatalog)
    if (pred(row)) return &row;
  return nullptr;
}

// The row each declared type number finds first (-1: none), so that the questions every field
// definition asks at every open take no scan.
constexpr std::array<int8_t, 256> kFirstRowOfAdvanced = [] {
  std::array<int8_t, 256> rows{};
  rows.fill(-1);
  // Walking from the last row down makes the lowest index the final write: aftFloat gets 35
  // (DOUBLE), then 33, then 32, the FLOAT row with ft::ftFloat. Testing before the decrement ends
  // the unsigned loop after row 0. An int8_t holds indexes up to 127, which bounds how far the
  // catalog can grow.
  for (size_t i = kCatalog.size(); i-- > 0;) rows[kCatalog[i].AdvancedType] = static_cast<int8_t>(i);
  return rows;
}();

const TSQLFieldType* FirstRowOfAdvanced(TKMRAdvancedFieldType type) {
  // The index is not range-checked, so type must lie in 0 .. 255.
  const int8_t row = kFirstRowOfAdvanced[type];
  return row < 0 ? nullptr : &kCatalog[static_cast<size_t>(row)];
}

const char kUnknown[] = "Unknown";

}  // namespace

std::span<const TSQLFieldType> SQLFieldTypes() { return kCatalog; }

TKMRBaseFieldType AdvancedToBaseType(TKMRAdvancedFieldType type) {
  const TSQLFieldType* row = FirstRowOfAdvanced(type);
  return row ? row->BaseType : bftUnknown;
}

// Types that share storage collapse to the first of them: bftChar gives aftChar although GUID is
// stored as bftChar too, and bftBlob gives aftBlob, not aftGraphic.
TKMRAdvancedFieldType BaseToAdvancedType(TKMRBaseFieldType type) {
  auto row = FindFirst([&](const TSQLFieldType& r) { return r.BaseType == type; });
  return row ? row->AdvancedType : aftUnknown;
}

TKMRAdvancedFieldType FieldTypeToAdvancedType(uint8_t fieldType) {
  auto row = FindFirst([&](const TSQLFieldType& r) { return r.FieldType == fieldType; });
  // The call must not return, because the next line dereferences row. std::to_string widens the
  // uint8_t to int, so the message shows a decimal number, not a character.
  if (!row) RaiseKMR(30289, "Unknown DataType: '%s'", {std::to_string(fieldType)});
  return row->AdvancedType;
}

uint8_t AdvancedToFieldType(TKMRAdvancedFieldType type) {
  const TSQLFieldType* row = FirstRowOfAdvanced(type);
  return row ? row->FieldType : KMRPlatformFieldType::ftUnknown;
}

std::string AdvancedTypeName(TKMRAdvancedFieldType type) {
  const TSQLFieldType* row = FirstRowOfAdvanced(type);
  return row ? row->Name : kUnknown;
}

std::string BaseTypeName(TKMRBaseFieldType type) {
  auto row = FindFirst([&](const TSQLFieldType& r) { return r.BaseType == type; });
  return row ? row->Name : kUnknown;
}

TKMRAdvancedFieldType AdvancedTypeByName(std::string_view name) {
  // ASCII letters only: the process locale must not decide (a Turkish one has no capital "I").
  const std::string upper = AsciiUpperCase(name);
  // The whole name must match, with no trimming. Aliases lose their spelling: "double" finds
  // aftFloat, which AdvancedTypeName then calls "FLOAT".
  auto row = FindFirst([&](const TSQLFieldType& r) { return upper == r.Name; });
  return row ? row->AdvancedType : aftUnknown;
}
