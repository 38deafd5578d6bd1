// TKMRIntegerKeys: the keys of buffered rows as plain numbers, for the operators that sort and
// pair rows (join, set operations) when every key is an integer: then they sort and compare on
// the numbers, as the values themselves compare, without a value per comparison.
//
// Load takes the keys when each key column holds, apart from NULL, integers of one type; the
// order and comparisons it gives are those of TKMRVariant::Compare on the values, case and all:
// NULL lowest, and with raw codes the NULL cases told apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sql/algebra/KMRBufferedRows.h"

class TKMRIntegerKeys {
 public:
  // The values at positions keys of every row of rows; false (and nothing kept) when a key column
  // holds anything but NULL and integers of one type.
  bool Load(const TKMRBufferedRows& rows, const std::vector<size_t>& keys);
  // The rows ascending on their keys, key by key, NULL first; rows with equal keys in their order.
  std::vector<int64_t> SortedOrder() const;
  // Row a here against row b of other, key by key: the first key that differs decides (rawCodes:
  // crFirstNull, crSecondNull and crBothNull for NULL keys, a pair of NULLs deciding too; else NULL
  // equals NULL and is lower than any number).
  TKMRCompareResult Compare(size_t a, const TKMRIntegerKeys& other, size_t b, bool rawCodes) const {
    for (size_t k = 0; k < keys_; ++k) {
      const size_t x = a * keys_ + k, y = b * other.keys_ + k;
      const bool xNull = nulls_[x] != 0, yNull = other.nulls_[y] != 0;
      if (xNull || yNull) {
        if (rawCodes) return xNull && yNull ? crBothNull : xNull ? crFirstNull : crSecondNull;
        if (xNull && yNull) continue;
        return xNull ? crLess : crGreater;
      }
      if (values_[x] != other.values_[y]) return values_[x] < other.values_[y] ? crLess : crGreater;
    }
    return crEqual;
  }

 private:
  size_t keys_ = 0;
  size_t count_ = 0;
  std::vector<int64_t> values_;  // row by row, key by key; 0 where NULL
  std::vector<uint8_t> nulls_;
};
