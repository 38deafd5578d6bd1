// The parts of a record buffer behind the field data, and the record id. A cursor's record buffer
// holds the NULL bitmap and the fields at the offsets of its field definitions (KMRFieldDefs.h),
// ending at the data end D; then the 6-byte TKMRRecordID of the record at D (int32 page number,
// uint16 slot, little-endian, unaligned) and one flag byte at D + 6. Key buffers are D + 6 bytes,
// record buffers D + 7; records compare over D + 7 bytes, and a dataset keeps its calculated
// fields from D + 7 on.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct TKMRRecordID {
  int32_t PageNo = 0;
  uint16_t SlotNo = 0;

  friend bool operator==(const TKMRRecordID&, const TKMRRecordID&) = default;
};
#pragma pack(pop)
static_assert(sizeof(TKMRRecordID) == 6, "a record id takes 6 bytes in every buffer");

inline constexpr int32_t kRecordIDSize = 6;
inline constexpr int32_t kRecordFlagSize = 1;
