// The engine's two numberings of types. A column's declared type (TKMRAdvancedFieldType) is what
// SQL and the dataset components see; its storage type (TKMRBaseFieldType) says how a value is
// held in memory, in a record and in a TKMRVariant. Both are one byte; 0 means none. The numbers
// are part of the database file format and never change.
//
// Native forms of the storage types (all integers little-endian):
//   CHAR, STRING        8-bit text followed by one zero byte; the size counts the zero
//   WIDECHAR, WIDESTRING UTF-16 text followed by one zero character; the size counts it
//   SHORTINT..CARDINAL  signed 8/16/32/64-bit, unsigned 8/16/32-bit
//   SINGLE, FLOAT       IEEE binary32, binary64;  EXTENDED  x87 80-bit, 10 bytes
//   DATE                signed 32-bit day number, 0001-01-01 is day 1
//   TIME                signed 32-bit milliseconds since midnight
//   DATETIME            day number then milliseconds, 8 bytes
//   BLOB                the bytes, no terminator;  MEMO / WIDEMEMO text without terminator
//   LOGICAL             16-bit; 0 false, anything else true (the engine writes -1)
//   CURRENCY            binary64 holding the amount itself (not scaled)
//   BYTES, VARBYTES     bytes
#pragma once

#include <cstdint>

using TKMRBaseFieldType = uint8_t;
using TKMRAdvancedFieldType = uint8_t;

// Storage types.
inline constexpr TKMRBaseFieldType bftUnknown = 0;
inline constexpr TKMRBaseFieldType bftChar = 1;
inline constexpr TKMRBaseFieldType bftWideChar = 2;
inline constexpr TKMRBaseFieldType bftString = 3;
inline constexpr TKMRBaseFieldType bftWideString = 4;
inline constexpr TKMRBaseFieldType bftShortInt = 5;
inline constexpr TKMRBaseFieldType bftSmallInt = 6;
inline constexpr TKMRBaseFieldType bftInteger = 7;
inline constexpr TKMRBaseFieldType bftLargeInt = 8;
inline constexpr TKMRBaseFieldType bftByte = 9;
inline constexpr TKMRBaseFieldType bftWord = 10;
inline constexpr TKMRBaseFieldType bftCardinal = 11;
inline constexpr TKMRBaseFieldType bftSingle = 12;
inline constexpr TKMRBaseFieldType bftFloat = 13;
inline constexpr TKMRBaseFieldType bftExtended = 14;
inline constexpr TKMRBaseFieldType bftDate = 15;
inline constexpr TKMRBaseFieldType bftTime = 16;
inline constexpr TKMRBaseFieldType bftDateTime = 17;
inline constexpr TKMRBaseFieldType bftBlob = 18;
inline constexpr TKMRBaseFieldType bftMemo = 19;
inline constexpr TKMRBaseFieldType bftWideMemo = 20;
inline constexpr TKMRBaseFieldType bftLogical = 21;
inline constexpr TKMRBaseFieldType bftCurrency = 22;
inline constexpr TKMRBaseFieldType bftBytes = 23;
inline constexpr TKMRBaseFieldType bftVarBytes = 24;
inline constexpr TKMRBaseFieldType bftLast = bftVarBytes;

// Declared types.
inline constexpr TKMRAdvancedFieldType aftUnknown = 0;
inline constexpr TKMRAdvancedFieldType aftChar = 1;
inline constexpr TKMRAdvancedFieldType aftString = 2;
inline constexpr TKMRAdvancedFieldType aftWideChar = 3;
inline constexpr TKMRAdvancedFieldType aftWideString = 4;
inline constexpr TKMRAdvancedFieldType aftShortInt = 5;
inline constexpr TKMRAdvancedFieldType aftSmallInt = 6;
inline constexpr TKMRAdvancedFieldType aftInteger = 7;
inline constexpr TKMRAdvancedFieldType aftLargeInt = 8;
inline constexpr TKMRAdvancedFieldType aftByte = 9;
inline constexpr TKMRAdvancedFieldType aftWord = 10;
inline constexpr TKMRAdvancedFieldType aftCardinal = 11;
inline constexpr TKMRAdvancedFieldType aftAutoInc = 12;
inline constexpr TKMRAdvancedFieldType aftAutoIncShortInt = 13;
inline constexpr TKMRAdvancedFieldType aftAutoIncSmallInt = 14;
inline constexpr TKMRAdvancedFieldType aftAutoIncInteger = 15;
inline constexpr TKMRAdvancedFieldType aftAutoIncLargeInt = 16;
inline constexpr TKMRAdvancedFieldType aftAutoIncByte = 17;
inline constexpr TKMRAdvancedFieldType aftAutoIncWord = 18;
inline constexpr TKMRAdvancedFieldType aftAutoIncCardinal = 19;
inline constexpr TKMRAdvancedFieldType aftSingle = 20;
inline constexpr TKMRAdvancedFieldType aftFloat = 21;
inline constexpr TKMRAdvancedFieldType aftExtended = 22;
inline constexpr TKMRAdvancedFieldType aftLogical = 23;
inline constexpr TKMRAdvancedFieldType aftCurrency = 24;
inline constexpr TKMRAdvancedFieldType aftDate = 25;
inline constexpr TKMRAdvancedFieldType aftTime = 26;
inline constexpr TKMRAdvancedFieldType aftDateTime = 27;
inline constexpr TKMRAdvancedFieldType aftTimeStamp = 28;
inline constexpr TKMRAdvancedFieldType aftBytes = 29;
inline constexpr TKMRAdvancedFieldType aftVarBytes = 30;
inline constexpr TKMRAdvancedFieldType aftBlob = 31;
inline constexpr TKMRAdvancedFieldType aftGraphic = 32;
inline constexpr TKMRAdvancedFieldType aftMemo = 33;
inline constexpr TKMRAdvancedFieldType aftFormattedMemo = 34;
inline constexpr TKMRAdvancedFieldType aftWideMemo = 35;
inline constexpr TKMRAdvancedFieldType aftGuid = 36;
inline constexpr TKMRAdvancedFieldType aftLast = aftGuid;

// The data-access framework's field-type numbering, as the type catalog maps it. Kept here as
// plain numbers so that the engine's lower layers need not know the framework.
namespace KMRPlatformFieldType {
inline constexpr uint8_t ftUnknown = 0;
inline constexpr uint8_t ftString = 1;
inline constexpr uint8_t ftSmallint = 2;
inline constexpr uint8_t ftInteger = 3;
inline constexpr uint8_t ftWord = 4;
inline constexpr uint8_t ftBoolean = 5;
inline constexpr uint8_t ftFloat = 6;
inline constexpr uint8_t ftCurrency = 7;
inline constexpr uint8_t ftBCD = 8;
inline constexpr uint8_t ftDate = 9;
inline constexpr uint8_t ftTime = 10;
inline constexpr uint8_t ftDateTime = 11;
inline constexpr uint8_t ftBytes = 12;
inline constexpr uint8_t ftVarBytes = 13;
inline constexpr uint8_t ftAutoInc = 14;
inline constexpr uint8_t ftBlob = 15;
inline constexpr uint8_t ftMemo = 16;
inline constexpr uint8_t ftGraphic = 17;
inline constexpr uint8_t ftFmtMemo = 18;
inline constexpr uint8_t ftParadoxOle = 19;
inline constexpr uint8_t ftDBaseOle = 20;
inline constexpr uint8_t ftTypedBinary = 21;
inline constexpr uint8_t ftCursor = 22;
inline constexpr uint8_t ftFixedChar = 23;
inline constexpr uint8_t ftWideString = 24;
inline constexpr uint8_t ftLargeint = 25;
inline constexpr uint8_t ftADT = 26;
inline constexpr uint8_t ftArray = 27;
inline constexpr uint8_t ftReference = 28;
inline constexpr uint8_t ftDataSet = 29;
inline constexpr uint8_t ftOraBlob = 30;
inline constexpr uint8_t ftOraClob = 31;
inline constexpr uint8_t ftVariant = 32;
inline constexpr uint8_t ftInterface = 33;
inline constexpr uint8_t ftIDispatch = 34;
inline constexpr uint8_t ftGuid = 35;
inline constexpr uint8_t ftTimeStamp = 36;
inline constexpr uint8_t ftFMTBcd = 37;
}  // namespace KMRPlatformFieldType
