// The framework's field types, numbered as the engine's type catalog numbers them, and the native
// buffer of each: the bytes a field's value takes in a record buffer and in GetFieldData /
// SetFieldData. All integers little-endian.
//
//   type                     native form                                   DataSize
//   String, FixedChar        8-bit text, zero-terminated                   Size + 1
//   Guid                     "{........-....-....-....-............}" + 0  39
//   WideString               UTF-16 text, zero-terminated                  (Size + 1) * 2
//   Smallint / Word          int16 / uint16                                2
//   Integer, AutoInc         int32                                         4
//   Largeint                 int64                                         8
//   Boolean                  int16, 0 false, -1 true (non-zero reads true) 2
//   Float, Currency, BCD     double (a currency holds the amount itself)   8
//   Date                     int32 day number, 0001-01-01 = 1              4
//   Time                     int32 milliseconds since midnight             4
//   DateTime                 double ms, (value + 693594) * 86400000        8
//   TimeStamp                TSQLTimeStamp (16 bytes, below)               16
//   Bytes, VarBytes          the Size bytes and one zero byte              Size + 1
//   Blob, Memo, Graphic, FmtMemo and the other BLOB kinds: no native buffer (0): by stream.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Checked.h"

namespace db {

enum TFieldType : uint8_t {
  ftUnknown = 0, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
  ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
  ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
  ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant,
  ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd
};

// The platform's SQL time stamp record (16 bytes).
struct TSQLTimeStamp {
  int16_t Year = 0;
  uint16_t Month = 0;
  uint16_t Day = 0;
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;
  uint32_t Fractions = 0;  // milliseconds
};
static_assert(sizeof(TSQLTimeStamp) == 16);

inline constexpr int32_t kGuidSize = 38;

bool IsBlobFieldType(TFieldType type);
bool IsTextFieldType(TFieldType type);  // String, FixedChar, WideString, Guid, Memo, FmtMemo
// "Invalid field size" (EDatabaseError) for a negative declared size.
[[noreturn, gnu::cold]] void InvalidFieldSize(int32_t size);
// The native data size for a field of this type and declared size; 0 for the BLOB kinds and the
// types the framework does not hold. Raises EDatabaseError for a negative size. Inline: every
// field made and every text read asks it.
inline int32_t NativeDataSize(TFieldType t, int32_t size) {
  if (size < 0) InvalidFieldSize(size);
  switch (t) {
    case ftString: case ftFixedChar: return rtl::CheckedAdd(size, 1);
    case ftGuid: return kGuidSize + 1;
    case ftWideString: return rtl::CheckedMul(rtl::CheckedAdd(size, 1), 2);
    case ftSmallint: case ftWord: case ftBoolean: return 2;
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: return 4;
    case ftLargeint: case ftFloat: case ftCurrency: case ftBCD: case ftDateTime: return 8;
    case ftTimeStamp: return 16;
    case ftBytes: case ftVarBytes: return rtl::CheckedAdd(size, 1);
    default: return 0;
  }
}
// "String", "Integer", ... for messages.
std::string FieldTypeName(TFieldType type);

}  // namespace db
