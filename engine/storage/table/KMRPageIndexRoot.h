// The root page number of a disk table's page-number tree in its metadata stream: one int32,
// little-endian.
#pragma once

#include <cstdint>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/btree/KMRBTreePageIndex.h"
#include "platform/rtl/Stream.h"

inline void LoadPageIndexRoot(TKMRBTreePageIndex& index, rtl::TStream& stream) {
  uint8_t bytes[4];
  stream.ReadBuffer(bytes, 4);
  index.SetRootPageNo(kmr_le::Get<int32_t>(bytes));
}

inline void SavePageIndexRoot(const TKMRBTreePageIndex& index, rtl::TStream& stream) {
  uint8_t bytes[4];
  kmr_le::Put<int32_t>(bytes, index.RootPageNo());
  stream.WriteBuffer(bytes, 4);
}
