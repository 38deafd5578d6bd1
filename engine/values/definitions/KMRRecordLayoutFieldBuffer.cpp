/*
 * Moves single field values between a record buffer and a dataset's field buffer, and compares
 * whole record buffers. The reading helpers serve the inline RecordToFieldBuffer, while
 * FieldBufferToRecord does the reverse, so the type conversions of the two must stay mirror
 * images. Values are located by MemoryOffset, which means the field offsets must have been
 * calculated beforehand.
 */
#include "engine/values/definitions/KMRRecordLayoutFieldBuffer.h"

#include <cstring>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "platform/rtl/Extended.h"

namespace {

// Goes through memcpy because record fields are packed without alignment, and a direct typed
// access could be misaligned.
template <typename T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

template <typename T>
void Store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof(T));
}

}  // namespace

namespace record_field_buffer {

void RaiseFieldNumber(int32_t fieldNo, int32_t count) {
  RaiseKMR(10000, "Invalid field number - FieldNo = %d, FieldCount = %d", {fieldNo, count});
}

void RaiseNilRecord() { RaiseKMR(10003, "Nil pointer occured"); }

// Expects the field number, the NULL bit and both buffers to have been checked, as
// RecordToFieldBuffer does.
void ReadConverted(int32_t fieldNo, const TKMRFieldDef& f, void* fieldBuffer, const uint8_t* src) {
  try {
    auto* dst = static_cast<uint8_t*>(fieldBuffer);
    switch (f.AdvancedType) {
      case aftShortInt: Store<int16_t>(dst, Load<int8_t>(src)); break;
      // Loaded as unsigned, so 4294967295 keeps its value instead of turning into -1.
      case aftCardinal: Store<int64_t>(dst, Load<uint32_t>(src)); break;
      case aftSingle: Store<double>(dst, Load<float>(src)); break;
      case aftExtended: Store<double>(dst, static_cast<double>(rtl::LoadExtended(src))); break;
      default: std::memcpy(dst, src, static_cast<size_t>(f.MemorySize)); break;
    }
  } catch (const std::exception&) {
    RaiseKMR(10002, "Error getting field data - FieldNo = %d, MemoryOffset = %d, MemoryDataSize = %d",
             {fieldNo, f.MemoryOffset, f.MemorySize});
  }
}

}  // namespace record_field_buffer

void FieldBufferToRecord(int32_t fieldNo, const TKMRFieldDefs& fieldDefs, const void* fieldBuffer, void* recordBuffer) {
  const int32_t count = fieldDefs.GetCount();
  if (fieldNo < 0 || fieldNo >= count)
    RaiseKMR(10004, "Invalid field number - FieldNo = %d, FieldCount = %d", {fieldNo, count});
  if (recordBuffer == nullptr) RaiseKMR(10003, "Nil pointer occured");
  const TKMRFieldDef& f = *fieldDefs.GetItem(fieldNo);
  const auto* src = static_cast<const uint8_t*>(fieldBuffer);
  bool isNull = src == nullptr;
  if (!isNull && IsStringAdvancedType(f.AdvancedType)) {
    // Wide text needs the whole 16-bit unit tested: the character 0x0100 has a low byte of 0 and
    // would otherwise pass for an empty text.
    isNull = IsWideAdvancedType(f.AdvancedType) ? Load<uint16_t>(src) == 0 : src[0] == 0;
  }
  if (isNull) {
    // The old value bytes stay behind the bit, so RecordBuffersEqual can find two records
    // different although the field is NULL in both.
    SetNullBit(true, fieldNo, recordBuffer);
    return;
  }
  SetNullBit(false, fieldNo, recordBuffer);
  uint8_t* dst = static_cast<uint8_t*>(recordBuffer) + f.MemoryOffset;
  switch (f.AdvancedType) {
    // Narrowing does not check the range: 300 (0x012C) is stored as 44 (0x2C).
    case aftShortInt: Store<int8_t>(dst, static_cast<int8_t>(Load<int16_t>(src))); break;
    case aftCardinal: Store<uint32_t>(dst, static_cast<uint32_t>(Load<int64_t>(src))); break;
    case aftSingle: Store<float>(dst, static_cast<float>(Load<double>(src))); break;
    case aftExtended: rtl::StoreExtended(dst, static_cast<long double>(Load<double>(src))); break;
    // Reads the full MemorySize even for a short text, so the field buffer must be at least that
    // large.
    default: std::memcpy(dst, src, static_cast<size_t>(f.MemorySize)); break;
  }
}

bool RecordBuffersEqual(const void* a, const void* b, int32_t size) {
  if (a == nullptr) RaiseKMR(10122, "Nil pointer occured");
  if (b == nullptr) RaiseKMR(10123, "Nil pointer occured");
  // The nil checks come first and therefore raise even for size 0.
  return size <= 0 || std::memcmp(a, b, static_cast<size_t>(size)) == 0;
}
