/*
 * Keeps values in a map from handle to value, with a flag that tells drafts from stored ones. Add
 * makes a draft, Store clears the flag for good, and from then on ReleaseReplaced or Clear is what
 * frees the value.
 */
#include "engine/storage/memory/KMRMemoryBlobStore.h"

#include <algorithm>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"

uint32_t TKMRMemoryBlobStore::Add(int32_t blockCount, int64_t uncompressedSize, const uint8_t* stored, int64_t storedSize) {
  // Stops before the counter would wrap to 0, which means no value.
  if (lastHandle_ == UINT32_MAX) RaiseKMR(kMemoryBlobHandleCode, "No BLOB handle is left in this table");
  TKMRMemoryBlobValue value;
  value.BlockCount = blockCount;
  value.UncompressedSize = uncompressedSize;
  if (storedSize > 0) value.Stored.assign(stored, stored + storedSize);
  uint32_t handle = lastHandle_ + 1;
  values_.emplace(handle, std::move(value));
  // Moves on only after the insertion, so a failed one uses up no handle.
  lastHandle_ = handle;
  return handle;
}

const TKMRMemoryBlobValue& TKMRMemoryBlobStore::Get(uint32_t handle, int32_t nilCode) const {
  auto it = handle == 0 ? values_.end() : values_.find(handle);
  if (it == values_.end()) RaiseKMR(nilCode, "Nil pointer occured");
  return it->second;
}

void TKMRMemoryBlobStore::ReleaseReplaced(const std::vector<uint32_t>& going, const std::vector<uint32_t>& staying) {
  for (uint32_t handle : going) {
    // With going {3, 4} and staying {3, 9} only 4 is freed. A handle listed twice is harmless, as
    // the second erase finds nothing.
    if (handle == 0 || std::find(staying.begin(), staying.end(), handle) != staying.end()) continue;
    values_.erase(handle);
  }
}

bool TKMRMemoryBlobStore::IsDraft(uint32_t handle) const {
  auto it = handle == 0 ? values_.end() : values_.find(handle);
  return it != values_.end() && it->second.IsDraft;
}

void TKMRMemoryBlobStore::ReleaseDraft(uint32_t handle) {
  if (IsDraft(handle)) values_.erase(handle);
}

void TKMRMemoryBlobStore::Store(const std::vector<uint32_t>& handles) {
  for (uint32_t handle : handles) {
    auto it = handle == 0 ? values_.end() : values_.find(handle);
    if (it != values_.end()) it->second.IsDraft = false;
  }
}
