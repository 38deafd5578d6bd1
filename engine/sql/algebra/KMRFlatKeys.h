// TKMRFlatKeys: the keys of buffered rows as plain numbers and texts, for the operators that sort
// and pair rows (join, set operations): when every key column holds integers of one type or 8-bit
// texts of one type, rows sort and compare on those directly, without a value per comparison:
// they sort as codes through the sort core TKMRRowSorter uses too (KMRKeyOrder).
//
// The order and comparisons it gives are those of TKMRVariant::Compare on the values (case
// sensitive, whole values): numbers as numbers, texts by the collation up to their terminator,
// NULL lowest, and with raw codes the NULL cases told apart. The texts stay in the buffered rows:
// the keys are valid while those are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/sql/algebra/KMRBufferedRows.h"
#include "platform/rtl/Collation.h"

class TKMRFlatKeys {
 public:
  // The values at positions keys of every row of rows; false (and nothing kept) when a key column
  // holds anything but NULL and integers of one type or 8-bit texts of one type.
  bool Load(const TKMRBufferedRows& rows, const std::vector<size_t>& keys);
  // Whether other's keys are of the same types, key by key, so that the two compare directly (a
  // key column with only NULLs goes with any).
  bool PairsWith(const TKMRFlatKeys& other) const;
  // Whether keys are equal exactly when their numbers and bytes are: numbers, and texts of printable
  // ASCII characters only, which the collation tells apart. Then rows can be found by Hash.
  bool Hashable() const { return hashable_; }
  // A hash of row's keys (Hashable keys): rows with equal keys hash alike, NULL keys too.
  uint64_t Hash(size_t row) const;
  // Whether row a here and row b of other have equal keys, none NULL (Hashable keys).
  bool SameKeys(size_t a, const TKMRFlatKeys& other, size_t b) const {
    for (size_t k = 0; k < keys_; ++k) {
      const size_t x = a * keys_ + k, y = b * other.keys_ + k;
      if (nulls_[x] != 0 || other.nulls_[y] != 0) return false;
      if (kinds_[k] == Kind::Text ? texts_[x] != other.texts_[y] : numbers_[x] != other.numbers_[y]) return false;
    }
    return true;
  }
  // Whether row a here and row b of other have equal keys, NULL equal to NULL (Hashable keys).
  bool SameValues(size_t a, const TKMRFlatKeys& other, size_t b) const {
    for (size_t k = 0; k < keys_; ++k) {
      const size_t x = a * keys_ + k, y = b * other.keys_ + k;
      if (nulls_[x] != other.nulls_[y]) return false;
      if (nulls_[x] != 0) continue;
      if (kinds_[k] == Kind::Text ? texts_[x] != other.texts_[y] : numbers_[x] != other.numbers_[y]) return false;
    }
    return true;
  }
  // Whether there is one key, of numbers (or only NULLs), and row's number when it is not NULL.
  bool OneNumberKey() const { return keys_ == 1 && kinds_[0] != Kind::Text; }
  int64_t Number(size_t row) const { return numbers_[row]; }
  // Whether row has a NULL key.
  bool HasNull(size_t row) const {
    for (size_t k = 0; k < keys_; ++k)
      if (nulls_[row * keys_ + k] != 0) return true;
    return false;
  }
  // The rows ascending on their keys, key by key, NULL first; rows with equal keys in their order.
  std::vector<int64_t> SortedOrder() const;
  // Row a here against row b of other, key by key: the first key that differs decides (rawCodes:
  // crFirstNull, crSecondNull and crBothNull for NULL keys, a pair of NULLs deciding too; else NULL
  // equals NULL and is lower than any value).
  TKMRCompareResult Compare(size_t a, const TKMRFlatKeys& other, size_t b, bool rawCodes) const {
    for (size_t k = 0; k < keys_; ++k) {
      const size_t x = a * keys_ + k, y = b * other.keys_ + k;
      const bool xNull = nulls_[x] != 0, yNull = other.nulls_[y] != 0;
      if (xNull || yNull) {
        if (rawCodes) return xNull && yNull ? crBothNull : xNull ? crFirstNull : crSecondNull;
        if (xNull && yNull) continue;
        return xNull ? crLess : crGreater;
      }
      if (kinds_[k] == Kind::Text) {
        const int r = rtl::CollateCompare(texts_[x], other.texts_[y]);
        if (r != 0) return r < 0 ? crLess : crGreater;
      } else if (numbers_[x] != other.numbers_[y]) {
        return numbers_[x] < other.numbers_[y] ? crLess : crGreater;
      }
    }
    return crEqual;
  }

 private:
  enum class Kind : uint8_t { Null, Number, Text };  // Null: only NULLs seen
  // Text key k's codes (codes[row], any value for NULL): its texts' bytes when all are of at most
  // 8 digits, else their ranks under the collation.
  void TextCodes(size_t k, std::vector<uint64_t>& codes) const;
  size_t keys_ = 0;
  size_t count_ = 0;
  bool hashable_ = false;
  std::vector<Kind> kinds_;
  std::vector<TKMRBaseFieldType> types_;
  // Row by row, key by key: the number (0 where NULL or a text), the text, the NULL flag.
  std::vector<int64_t> numbers_;
  std::vector<std::string_view> texts_;
  std::vector<uint8_t> nulls_;
};
