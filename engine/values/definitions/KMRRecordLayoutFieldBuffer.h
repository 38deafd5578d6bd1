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
#pragma once

#include <cstdint>

class TKMRFieldDefs;

bool RecordToFieldBuffer(int32_t fieldNo, const TKMRFieldDefs& fieldDefs, void* fieldBuffer, const void* recordBuffer);
void FieldBufferToRecord(int32_t fieldNo, const TKMRFieldDefs& fieldDefs, const void* fieldBuffer, void* recordBuffer);

// Whether two record buffers hold the same size bytes (true for size 0 or less). A nil first
// buffer raises 10122 "Nil pointer occured", a nil second one 10123.
bool RecordBuffersEqual(const void* a, const void* b, int32_t size);
