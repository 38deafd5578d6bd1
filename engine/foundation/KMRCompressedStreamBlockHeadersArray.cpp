/*
 * Converts block headers to and from their stored bytes and manages the two parallel vectors that
 * index the blocks. Append goes through SetSize, which keeps both vectors at Capacity entries
 * while Count tells how many are in use. FindBlock searches that used part by bisection, so
 * positions must be appended in ascending order.
 */
#include "engine/foundation/KMRCompressedStreamBlockHeadersArray.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/KMRLittleEndian.h"
#include "platform/rtl/Exception.h"

void TKMRCompressedStreamBlockHeader::Store(uint8_t* p) const noexcept {
  kmr_le::Put<int32_t>(p, CompSize);
  kmr_le::Put<int32_t>(p + 4, UncompSize);
  kmr_le::Put<uint32_t>(p + 8, Crc32);
  kmr_le::Put<int64_t>(p + 12, BlockLength);
}

TKMRCompressedStreamBlockHeader TKMRCompressedStreamBlockHeader::Load(const uint8_t* p) noexcept {
  TKMRCompressedStreamBlockHeader h;
  h.CompSize = kmr_le::Get<int32_t>(p);
  h.UncompSize = kmr_le::Get<int32_t>(p + 4);
  h.Crc32 = kmr_le::Get<uint32_t>(p + 8);
  h.BlockLength = kmr_le::Get<int64_t>(p + 12);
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
    // The step doubles before use: from 10 it becomes 20, so the first append gives capacity 20
    // and the 21st gives 20 + 40 = 60. A newCount beyond that is taken exactly.
    GrowStep = std::min(GrowStep * 2, MaxStep);
    Capacity = Capacity + GrowStep > newCount ? Capacity + GrowStep : newCount;
    Headers.resize(static_cast<size_t>(Capacity));
    Positions.resize(static_cast<size_t>(Capacity));
  } else if (newCount < Count && Capacity - newCount > ShrinkStep) {
    // Doubling after each trim makes the next one rarer: capacity 60 cut to 30 exceeds the step of
    // 10, and the next trim then needs more than 20 spare entries.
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
  // Slots past Count may hold stale offsets, so the search ends there. With positions 0, 120 and
  // 300, offset 150 finds 300 and steps back to index 1.
  const auto it = std::upper_bound(Positions.begin(), end, offset);
  if (it == Positions.begin()) return 0;
  return static_cast<int32_t>(it - Positions.begin() - 1);
}
