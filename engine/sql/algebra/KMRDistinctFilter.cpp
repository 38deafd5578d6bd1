#include "engine/sql/algebra/KMRDistinctFilter.h"

#include <cstring>
#include <functional>

#include "engine/values/expressions/KMRExprNodeArithmetic.h"

TKMRDistinctFilter::TKMRDistinctFilter(int32_t columnCount) {
  for (int32_t i = 0; i < columnCount; ++i) previous_.push_back(std::make_unique<TKMRVariant>());
}

bool TKMRDistinctFilter::RepeatsPrevious(const std::vector<const TKMRVariant*>& row) {
  bool equal = havePrevious_;
  for (size_t i = 0; i < previous_.size() && i < row.size(); ++i) {
    if (equal && row[i]->Compare(*previous_[i], false, false, false) != crEqual) equal = false;
    CopyVariant(*previous_[i], *row[i]);
  }
  havePrevious_ = true;
  return equal;
}

std::pair<size_t, bool> TKMRDistinctKeys::Add(std::string_view key) {
  if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
  const uint64_t hash = std::hash<std::string_view>{}(key);
  const size_t mask = slots_.size() - 1;
  for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.Id == 0) {
      slot.Hash = hash;
      slot.Id = ++count_;
      bytes_.append(key);
      starts_.push_back(bytes_.size());
      return {slot.Id - 1, true};
    }
    if (slot.Hash != hash) continue;
    const size_t start = starts_[slot.Id - 1];
    if (starts_[slot.Id] - start == key.size() && std::memcmp(bytes_.data() + start, key.data(), key.size()) == 0)
      return {slot.Id - 1, false};
  }
}

void TKMRDistinctKeys::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.Id == 0) continue;
    size_t at = static_cast<size_t>(slot.Hash) & mask;
    while (slots_[at].Id != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}
