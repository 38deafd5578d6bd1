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
    if (!slot.Used) {
      slot.Used = true;
      slot.Hash = hash;
      slot.Offset = bytes_.size();
      slot.Length = static_cast<uint32_t>(key.size());
      slot.Id = count_++;
      bytes_.append(key);
      return {slot.Id, true};
    }
    if (slot.Hash == hash && slot.Length == key.size() &&
        std::memcmp(bytes_.data() + slot.Offset, key.data(), key.size()) == 0)
      return {slot.Id, false};
  }
}

void TKMRDistinctKeys::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (!slot.Used) continue;
    size_t at = static_cast<size_t>(slot.Hash) & mask;
    while (slots_[at].Used) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}
