// Copies of one field between an engine record buffer and a dataset field buffer. The dataset
// sees four types in another form than the record holds them: SHORTINT as a 16-bit integer,
// CARDINAL as a 64-bit integer (high half 0), SINGLE and EXTENDED as a 64-bit double; every other
// type travels as the field's MemorySize bytes unchanged. Reading does not copy BLOB fields (their
// data goes through BLOB streams); writing copies their in-memory reference like any other field.
//
// RecordToFieldBuffer: false when the field's NULL bit is set (the field buffer is left as it
// was); with a nil field buffer it only answers whether the field has a value. Errors:
// 10000 "Invalid field number - FieldNo = %d, FieldCount = %d", 10003 "Nil pointer occured" (nil
// record buffer), 10002 "Error getting field data - FieldNo = %d, MemoryOffset = %d,
// MemoryDataSize = %d" for a failure while copying.
// FieldBufferToRecord: a nil field buffer, or an empty text (first character 0) for the text
// types, sets the NULL bit and leaves the field's bytes; otherwise the bit is cleared and the
// value stored (SHORTINT keeps the low byte, CARDINAL the low 32 bits, SINGLE is rounded to
// nearest). Errors: 10004 "Invalid field number - FieldNo = %d, FieldCount = %d", 10003 for a nil
// record buffer.
//
// RecordToFieldBuffer is inline: a dataset reads every field of every row it shows through it, and
// the common case (a value copied as it is) needs no call. The four converted types and the
// errors go through the out-of-line helpers below.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"

namespace record_field_buffer {
// Raises 10000 for a field number outside 0 .. count - 1.
[[noreturn]] void RaiseFieldNumber(int32_t fieldNo, int32_t count);
// Raises 10003 for a nil record buffer.
[[noreturn]] void RaiseNilRecord();
// Whether a field of this type reaches the field buffer in another form than its record bytes.
constexpr bool IsConvertedType(TKMRAdvancedFieldType t) {
  return t == aftShortInt || t == aftCardinal || t == aftSingle || t == aftExtended;
}
// Copies a value of a converted type (IsConvertedType) from src into the field buffer.
void ReadConverted(int32_t fieldNo, const TKMRFieldDef& f, void* fieldBuffer, const uint8_t* src);
}  // namespace record_field_buffer

inline bool RecordToFieldBuffer(int32_t fieldNo, const TKMRFieldDefs& fieldDefs, void* fieldBuffer,
                                const void* recordBuffer) {
  const int32_t count = fieldDefs.GetCount();
  // The NULL bit of a field that is not there cannot be read; the number is checked first.
  if (fieldNo < 0 || fieldNo >= count) record_field_buffer::RaiseFieldNumber(fieldNo, count);
  if (recordBuffer == nullptr) record_field_buffer::RaiseNilRecord();
  if (IsNullBit(fieldNo, recordBuffer)) return false;
  if (fieldBuffer == nullptr) return true;
  const TKMRFieldDef& f = *fieldDefs.GetItem(fieldNo);
  if (IsBlobAdvancedType(f.AdvancedType)) return true;
  const uint8_t* src = static_cast<const uint8_t*>(recordBuffer) + f.MemoryOffset;
  if (record_field_buffer::IsConvertedType(f.AdvancedType)) {
    record_field_buffer::ReadConverted(fieldNo, f, fieldBuffer, src);
    return true;
  }
  // The sizes of the numbers, dates and times copied without a call.
  switch (f.MemorySize) {
    case 2: std::memcpy(fieldBuffer, src, 2); break;
    case 4: std::memcpy(fieldBuffer, src, 4); break;
    case 8: std::memcpy(fieldBuffer, src, 8); break;
    default: std::memcpy(fieldBuffer, src, static_cast<size_t>(f.MemorySize)); break;
  }
  return true;
}

void FieldBufferToRecord(int32_t fieldNo, const TKMRFieldDefs& fieldDefs, const void* fieldBuffer, void* recordBuffer);

// Whether two record buffers hold the same size bytes (true for size 0 or less). A nil first
// buffer raises 10122 "Nil pointer occured", a nil second one 10123.
bool RecordBuffersEqual(const void* a, const void* b, int32_t size);
