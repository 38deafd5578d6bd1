/*
 * Divides a tenth of the free memory by the item size: 1,000,000 bytes and 4,096-byte items give
 * 24.
 */
#include "engine/storage/temp/KMRTemporaryMemoryBound.h"

#include <algorithm>
#include <cstdint>

#include "engine/foundation/KMRMemoryManager.h"

int32_t TemporaryItemsInMemory(int64_t itemSize) {
  const int64_t items = EngineMemoryManager().GetFreeMemory() / 10 / itemSize;
  return static_cast<int32_t>(std::clamp<int64_t>(items, 0, INT32_MAX));
}
