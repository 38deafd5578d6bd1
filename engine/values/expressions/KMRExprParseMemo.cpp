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

uint32_t TKMRExprParseMemo::RulesAt(int32_t position) const {
  const auto low = static_cast<uint32_t>(position);
  uint32_t rules = 0;
  if (entries_.size() >= kIndexedFrom) {
    for (int rule = 0; rule < kRules; ++rule)
      if (index_.count((static_cast<int64_t>(rule) << 32) | low) != 0) rules |= 1u << rule;
    return rules;
  }
  for (const Entry& entry : entries_) {
    const auto rule = static_cast<uint64_t>(entry.Key) >> 32;
    if (static_cast<uint32_t>(entry.Key) == low && rule < kRules) rules |= 1u << rule;
  }
  return rules;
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
