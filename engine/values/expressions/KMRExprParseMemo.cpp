/*
 * Stores what parse rules found under a combined rule and position key, and recycles the stores
 * within a thread. Entries start in the inline array, move to the vector when the ninth arrives,
 * and are also indexed by hash from the thirty-second on; lookups pick the matching search from
 * the current size. A store is cleared before it becomes a spare, so taking one needs no cleaning.
 */
#include "engine/values/expressions/KMRExprParseMemo.h"

#include <utility>

#include "engine/foundation/KMRThreadSpares.h"

namespace {

// The spare memories of the thread, each empty. A parse nests in another only through a
// subquery's clauses, so a few are enough.
using SpareMemos = TKMRThreadSpares<std::unique_ptr<TKMRExprParseMemo>, 8>;

}  // namespace

std::unique_ptr<TKMRExprParseMemo> TKMRExprParseMemo::Take() {
  std::optional<std::unique_ptr<TKMRExprParseMemo>> spare = SpareMemos::Take();
  return spare ? std::move(*spare) : std::make_unique<TKMRExprParseMemo>();
}

void TKMRExprParseMemo::GiveBack(std::unique_ptr<TKMRExprParseMemo> memo) {
  if (!memo) return;
  memo->Clear();
  SpareMemos::Give(memo);
}

TKMRExprParseMemo::Entry* TKMRExprParseMemo::Find(int64_t key) {
  if (Size() >= kIndexedFrom) {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &entries_[found->second];
  }
  Entry* entries = Data();
  for (size_t i = Size(); i-- > 0;)
    if (entries[i].Key == key) return &entries[i];
  return nullptr;
}

// The rule sits above bit 32 of the key: rule 2 at position 5 has key 0x200000005 and sets bit 2,
// value 4, in the result.
uint32_t TKMRExprParseMemo::RulesAt(int32_t position) const {
  const auto low = static_cast<uint32_t>(position);
  uint32_t rules = 0;
  if (Size() >= kIndexedFrom) {
    for (int rule = 0; rule < kRules; ++rule)
      if (index_.count((static_cast<int64_t>(rule) << 32) | low) != 0) rules |= 1u << rule;
    return rules;
  }
  const Entry* entries = Data();
  for (size_t i = 0; i < Size(); ++i) {
    const auto rule = static_cast<uint64_t>(entries[i].Key) >> 32;
    if (static_cast<uint32_t>(entries[i].Key) == low && rule < kRules) rules |= 1u << rule;
  }
  return rules;
}

TKMRExprParseMemo::Entry& TKMRExprParseMemo::Add(int64_t key) {
  if (Entry* entry = Find(key)) return *entry;
  return AddNew(key);
}

// The key must really be new: with a duplicate, the backward scan would find the newer entry but
// the index would keep the older.
TKMRExprParseMemo::Entry& TKMRExprParseMemo::AddNew(int64_t key) {
  if (!spilled_ && inlineCount_ < kInline) {
    Entry& entry = inline_[inlineCount_++];
    entry = Entry();
    entry.Key = key;
    return entry;
  }
  if (!spilled_) {
    // The inline entries move to the vector, in their order.
    entries_.reserve(2 * kInline);
    for (size_t i = 0; i < inlineCount_; ++i) entries_.push_back(std::move(inline_[i]));
    inlineCount_ = 0;
    spilled_ = true;
  }
  Entry& entry = entries_.emplace_back();
  entry.Key = key;
  // The index is filled in the same call that reaches the threshold, since the next Find already
  // relies on it. It holds positions, not pointers, because the vector may move its entries as it
  // grows.
  if (entries_.size() == kIndexedFrom) {
    for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].Key, i);
  } else if (entries_.size() > kIndexedFrom) {
    index_.emplace(key, entries_.size() - 1);
  }
  return entry;
}

void TKMRExprParseMemo::Clear() {
  // Assigning an empty entry frees the node tree it owned; resetting the count alone would keep
  // that tree alive in the spare.
  for (size_t i = 0; i < inlineCount_; ++i) inline_[i] = Entry();
  inlineCount_ = 0;
  // Most parses never spill: the vector and the index are then empty already.
  if (!spilled_) return;
  spilled_ = false;
  entries_.clear();
  if (!index_.empty()) index_.clear();
}
