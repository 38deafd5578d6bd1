/*
 * Serves decoded table metadata from one mutex-guarded map, where Find compares the full stored
 * bytes before answering and Keep adds or replaces an entry.
 */
#include "engine/storage/table/KMRTableDefinitionsCache.h"

TKMRTableDefinitionsCache& TKMRTableDefinitionsCache::Instance() {
  static TKMRTableDefinitionsCache cache;
  return cache;
}

std::shared_ptr<const TKMRTableDefinitionsCache::Entry> TKMRTableDefinitionsCache::Find(
    const void* database, int32_t tableID, uint8_t algorithm, int32_t originalSize,
    const std::vector<uint8_t>& stored) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find({database, tableID});
  if (it == entries_.end()) return nullptr;
  const Entry& entry = *it->second;
  // Decompressing and decoding depend on the stored bytes alone: the same bytes give the same
  // definitions.
  if (entry.Algorithm != algorithm || entry.OriginalSize != originalSize || entry.Stored != stored) return nullptr;
  // The caller shares ownership, so the entry outlives a later Keep that drops it from the map.
  return it->second;
}

void TKMRTableDefinitionsCache::Keep(const void* database, int32_t tableID, std::shared_ptr<const Entry> entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replacing a held key never clears: with 256 entries, only a 257th table empties the map first.
  if (entries_.size() >= kMaxEntries && entries_.find({database, tableID}) == entries_.end()) entries_.clear();
  entries_[{database, tableID}] = std::move(entry);
}
