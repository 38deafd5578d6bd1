#include "engine/storage/table/KMRTableDefinitionsCache.h"

TKMRTableDefinitionsCache& TKMRTableDefinitionsCache::Instance() {
  static TKMRTableDefinitionsCache cache;
  return cache;
}

std::shared_ptr<TKMRFieldDefs> TKMRTableDefinitionsCache::Find(const void* database, int32_t tableID,
                                                               const std::vector<uint8_t>& bytes, int64_t& used) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find({database, tableID});
  if (it == entries_.end()) return nullptr;
  const Entry& entry = it->second;
  // The decoding depends on the bytes alone: the same bytes decode to the same definitions.
  if (entry.Bytes != bytes) return nullptr;
  used = entry.Used;
  return entry.Defs;
}

void TKMRTableDefinitionsCache::Keep(const void* database, int32_t tableID, const std::vector<uint8_t>& bytes,
                                     int64_t used, std::shared_ptr<TKMRFieldDefs> defs) {
  if (used < 0 || static_cast<size_t>(used) > bytes.size()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (entries_.size() >= kMaxEntries && entries_.find({database, tableID}) == entries_.end()) entries_.clear();
  Entry& entry = entries_[{database, tableID}];
  entry.Bytes = bytes;
  entry.Used = used;
  entry.Defs = std::move(defs);
}
