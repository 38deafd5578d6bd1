#include "engine/foundation/KMRCompressedStreamBlockHeadersArray.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/KMRByteOrder.h"
#include "platform/rtl/Exception.h"

void TKMRCompressedStreamBlockHeader::Store(uint8_t* p) const noexcept {
  StoreLE32(p, static_cast<uint32_t>(CompSize));
  StoreLE32(p + 4, static_cast<uint32_t>(UncompSize));
  StoreLE32(p + 8, Crc32);
  const auto len = static_cast<uint64_t>(BlockLength);
  StoreLE32(p + 12, static_cast<uint32_t>(len));
  StoreLE32(p + 16, static_cast<uint32_t>(len >> 32));
}

TKMRCompressedStreamBlockHeader TKMRCompressedStreamBlockHeader::Load(const uint8_t* p) noexcept {
  TKMRCompressedStreamBlockHeader h;
  h.CompSize = static_cast<int32_t>(LoadLE32(p));
  h.UncompSize = static_cast<int32_t>(LoadLE32(p + 4));
  h.Crc32 = LoadLE32(p + 8);
  h.BlockLength = static_cast<int64_t>(uint64_t{LoadLE32(p + 12)} | uint64_t{LoadLE32(p + 16)} << 32);
  return h;
}

void TKMRCompressedStreamBlockHeadersArray::SetSize(int64_t newCount) {
  if (newCount < 0) throw rtl::Exception("Invalid block count");
  if (newCount == 0) {
    Count = 0;
    Capacity = 0;
    Headers.clear();
    Headers.shrink_to_fit();
    Positions.clear();
    Positions.shrink_to_fit();
    return;
  }
  if (newCount > Capacity) {
    GrowStep = std::min(GrowStep * 2, MaxStep);
    Capacity = Capacity + GrowStep > newCount ? Capacity + GrowStep : newCount;
    Headers.resize(static_cast<size_t>(Capacity));
    Positions.resize(static_cast<size_t>(Capacity));
  } else if (newCount < Count && Capacity - newCount > ShrinkStep) {
    ShrinkStep = std::min(ShrinkStep * 2, MaxStep);
    Capacity = newCount;
    Headers.resize(static_cast<size_t>(Capacity));
    Positions.resize(static_cast<size_t>(Capacity));
  }
  // Entries that come back into use start empty.
  for (int64_t i = Count; i < newCount; ++i) {
    Headers[static_cast<size_t>(i)] = {};
    Positions[static_cast<size_t>(i)] = 0;
  }
  Count = newCount;
}

void TKMRCompressedStreamBlockHeadersArray::Append(const TKMRCompressedStreamBlockHeader& header, int64_t position) {
  SetSize(Count + 1);
  Headers[static_cast<size_t>(Count - 1)] = header;
  Positions[static_cast<size_t>(Count - 1)] = position;
}

int32_t TKMRCompressedStreamBlockHeadersArray::FindBlock(int64_t offset) const noexcept {
  // Offsets grow with the index: the last entry at or before offset.
  const auto end = Positions.begin() + Count;
  const auto it = std::upper_bound(Positions.begin(), end, offset);
  if (it == Positions.begin()) return 0;
  return static_cast<int32_t>(it - Positions.begin() - 1);
}
