#include "engine/sql/algebra/KMRIntegerKeys.h"

#include <algorithm>
#include <array>
#include <utility>

bool TKMRIntegerKeys::Load(const TKMRBufferedRows& rows, const std::vector<size_t>& keys) {
  keys_ = keys.size();
  count_ = rows.Count();
  values_.assign(keys_ * count_, 0);
  nulls_.assign(keys_ * count_, 0);
  std::vector<int64_t> column;
  std::vector<uint8_t> nulls;
  for (size_t k = 0; k < keys_; ++k) {
    if (!rows.IntegerColumn(keys[k], column, nulls)) {
      values_.clear();
      nulls_.clear();
      return false;
    }
    for (size_t row = 0; row < count_; ++row) {
      values_[row * keys_ + k] = column[row];
      nulls_[row * keys_ + k] = nulls[row];
    }
  }
  return true;
}

namespace {

// The rows of values and nulls (keys per row) in the stable ascending order of their keys, for a
// fixed number of keys: each row becomes (not NULL, number) per key, then its position, and the
// entries are sorted as a whole, which is the keys' order with NULL lowest and equal to NULL.
template <size_t Keys>
std::vector<int64_t> SortFlat(const std::vector<int64_t>& values, const std::vector<uint8_t>& nulls, size_t count) {
  std::vector<std::array<int64_t, 2 * Keys + 1>> entries(count);
  for (size_t row = 0; row < count; ++row) {
    for (size_t k = 0; k < Keys; ++k) {
      const bool null = nulls[row * Keys + k] != 0;
      entries[row][2 * k] = null ? 0 : 1;
      entries[row][2 * k + 1] = null ? 0 : values[row * Keys + k];
    }
    entries[row][2 * Keys] = static_cast<int64_t>(row);
  }
  std::sort(entries.begin(), entries.end());
  std::vector<int64_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = entries[i][2 * Keys];
  return order;
}

}  // namespace

std::vector<int64_t> TKMRIntegerKeys::SortedOrder() const {
  if (keys_ == 1) return SortFlat<1>(values_, nulls_, count_);
  if (keys_ == 2) return SortFlat<2>(values_, nulls_, count_);
  if (keys_ == 3) return SortFlat<3>(values_, nulls_, count_);
  std::vector<int64_t> order(count_);
  for (size_t row = 0; row < count_; ++row) order[row] = static_cast<int64_t>(row);
  std::sort(order.begin(), order.end(), [this](int64_t a, int64_t b) {
    const TKMRCompareResult c = Compare(static_cast<size_t>(a), *this, static_cast<size_t>(b), false);
    return c != crEqual ? c == crLess : a < b;
  });
  return order;
}
