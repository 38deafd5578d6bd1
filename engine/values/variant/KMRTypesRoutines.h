// KMRTypesRoutines: the bytes a value of each storage type occupies in a record buffer, and the
// copy of a typed value into a new engine buffer.
//
// GetDataTypeSize (by storage type; DeclaredSize is the field's size in characters or bytes):
//   CHAR, STRING                     DeclaredSize + 1
//   WIDECHAR, WIDESTRING             (DeclaredSize + 1) * 2
//   SHORTINT, BYTE                   1
//   SMALLINT, WORD, LOGICAL          2
//   INTEGER, CARDINAL, SINGLE, DATE, TIME   4
//   LARGEINT, FLOAT, DATETIME, CURRENCY     8
//   EXTENDED, BLOB, MEMO, WIDEMEMO   10 (for the BLOB types the in-memory reference)
//   BYTES, VARBYTES                  DeclaredSize + 1
// Any other type raises EKMRException 30050 "Unknown DataType: '%s'" with the type's catalog name;
// a size that does not fit int32 raises the integer-overflow error.
#pragma once

#include <cstdint>

#include "engine/values/variant/KMRFieldTypes.h"

int32_t GetDataTypeSize(TKMRBaseFieldType baseType, int32_t declaredSize);

// Bytes of the native form of a fixed-size storage type (the numeric, date, time and LOGICAL
// types, as in the table above); 0 for texts, memos, BLOBs, byte strings and unknown types,
// whose size is the value's own or none. Never raises.
int32_t FixedDataTypeSize(TKMRBaseFieldType baseType);

// Copies a typed value into a new block of EngineMemoryManager(); the caller owns NewData.
//   CHAR, STRING          Source is a zero-terminated 8-bit text; Size = length + 1
//   WIDECHAR, WIDESTRING  Source is a zero-terminated UTF-16 text; Size = (length + 1) * 2
//   BYTES, VARBYTES       with sourceSize >= 0 the whole value of sourceSize bytes (Size =
//                         sourceSize, nil and Size 0 for an empty value); without it one byte
//   any other type        Size = GetDataTypeSize(type, 0) bytes of the value at Source
// A type without a size (an unknown one) leaves NewData nil and Size unchanged, without an error:
// the caller tests NewData. A failure of the memory manager passes on.
void CopyDataToNewMemory(TKMRBaseFieldType baseType, const void* source, void*& newData, int32_t& size,
                         int32_t sourceSize = -1);
