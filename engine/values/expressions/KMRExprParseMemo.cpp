#include "engine/values/expressions/KMRExprParseMemo.h"

TKMRExprParseMemo::Entry* TKMRExprParseMemo::Find(int64_t key) {
  if (entries_.size() >= kIndexedFrom) {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &entries_[found->second];
  }
  for (size_t i = entries_.size(); i-- > 0;)
    if (entries_[i].Key == key) return &entries_[i];
  return nullptr;
}

TKMRExprParseMemo::Entry& TKMRExprParseMemo::Add(int64_t key) {
  if (Entry* entry = Find(key)) return *entry;
  if (entries_.empty()) entries_.reserve(8);
  Entry& entry = entries_.emplace_back();
  entry.Key = key;
  if (entries_.size() == kIndexedFrom) {
    for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].Key, i);
  } else if (entries_.size() > kIndexedFrom) {
    index_.emplace(key, entries_.size() - 1);
  }
  return entry;
}

void TKMRExprParseMemo::Clear() {
  entries_.clear();
  index_.clear();
}
