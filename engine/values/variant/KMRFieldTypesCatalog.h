// The SQL type catalog: one constant table that ties the declared types, the storage types, the
// SQL type names and the data-access framework's field types together, and the small questions
// about a type that every engine layer asks. Lookups answer as the first matching row in order
// does, so a type that occurs in several rows takes the values of its first row. Name lookups
// never fail: "Unknown" stands for a number the catalog lacks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/values/variant/KMRFieldTypes.h"

struct TSQLFieldType {
  const char* Name;
  TKMRAdvancedFieldType AdvancedType;
  TKMRBaseFieldType BaseType;
  uint8_t FieldType;  // KMRPlatformFieldType numbering
};

// The 62 rows of the catalog, in their fixed order.
std::span<const TSQLFieldType> SQLFieldTypes();

TKMRBaseFieldType AdvancedToBaseType(TKMRAdvancedFieldType type);
TKMRAdvancedFieldType BaseToAdvancedType(TKMRBaseFieldType type);
// Raises EKMRException 30289 "Unknown DataType: '%s'" for a platform type no row has.
TKMRAdvancedFieldType FieldTypeToAdvancedType(uint8_t fieldType);
uint8_t AdvancedToFieldType(TKMRAdvancedFieldType type);
std::string AdvancedTypeName(TKMRAdvancedFieldType type);
std::string BaseTypeName(TKMRBaseFieldType type);
// The declared type of an SQL type name (compared upper-cased); 0 when the catalog lacks it.
TKMRAdvancedFieldType AdvancedTypeByName(std::string_view name);

// Type predicates.
constexpr bool IsStringBaseType(TKMRBaseFieldType t) { return t >= bftChar && t <= bftWideString; }
constexpr bool IsWideBaseType(TKMRBaseFieldType t) { return t == bftWideChar || t == bftWideString; }
constexpr bool IsBlobBaseType(TKMRBaseFieldType t) { return t >= bftBlob && t <= bftWideMemo; }
constexpr bool IsNumericBaseType(TKMRBaseFieldType t) {
  return (t >= bftShortInt && t <= bftExtended) || t == bftCurrency;
}
constexpr bool IsDateTimeBaseType(TKMRBaseFieldType t) { return t >= bftDate && t <= bftDateTime; }
constexpr bool IsStringAdvancedType(TKMRAdvancedFieldType t) {
  return (t >= aftChar && t <= aftWideString) || t == aftGuid;
}
constexpr bool IsWideAdvancedType(TKMRAdvancedFieldType t) { return t == aftWideChar || t == aftWideString; }
constexpr bool IsBytesAdvancedType(TKMRAdvancedFieldType t) { return t == aftBytes || t == aftVarBytes; }
constexpr bool IsStringOrBytesAdvancedType(TKMRAdvancedFieldType t) {
  return (t >= aftChar && t <= aftWideString) || t == aftBytes || t == aftVarBytes;
}
constexpr bool IsBlobAdvancedType(TKMRAdvancedFieldType t) { return t >= aftBlob && t <= aftWideMemo; }
constexpr bool IsAutoincAdvancedType(TKMRAdvancedFieldType t) {
  return t >= aftAutoInc && t <= aftAutoIncCardinal;
}
// The declared types CAST accepts.
constexpr bool IsCastableAdvancedType(TKMRAdvancedFieldType t) {
  return (t >= aftChar && t <= aftTimeStamp) || (t >= aftMemo && t <= aftWideMemo);
}
