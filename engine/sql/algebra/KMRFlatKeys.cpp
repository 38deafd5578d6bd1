#include "engine/sql/algebra/KMRFlatKeys.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "engine/sql/algebra/KMRKeyOrder.h"

namespace {

// The rows of numbers and nulls (keys per row) in the stable ascending order of their keys, for a
// fixed number of keys that are all numbers: each row becomes (not NULL, number) per key, then its
// position, and the entries are sorted as a whole, which is the keys' order with NULL lowest and
// equal to NULL.
template <size_t Keys>
std::vector<int64_t> SortNumbers(const std::vector<int64_t>& numbers, const std::vector<uint8_t>& nulls, size_t count) {
  std::vector<std::array<int64_t, 2 * Keys + 1>> entries(count);
  for (size_t row = 0; row < count; ++row) {
    for (size_t k = 0; k < Keys; ++k) {
      const bool null = nulls[row * Keys + k] != 0;
      entries[row][2 * k] = null ? 0 : 1;
      entries[row][2 * k + 1] = null ? 0 : numbers[row * Keys + k];
    }
    entries[row][2 * Keys] = static_cast<int64_t>(row);
  }
  std::sort(entries.begin(), entries.end());
  std::vector<int64_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = entries[i][2 * Keys];
  return order;
}

}  // namespace

bool TKMRFlatKeys::Load(const TKMRBufferedRows& rows, const std::vector<size_t>& keys) {
  hashable_ = false;
  keys_ = keys.size();
  count_ = rows.Count();
  kinds_.assign(keys_, Kind::Null);
  types_.assign(keys_, bftUnknown);
  numbers_.assign(keys_ * count_, 0);
  texts_.assign(keys_ * count_, std::string_view());
  nulls_.assign(keys_ * count_, 0);
  std::vector<int64_t> numbers;
  std::vector<std::string_view> texts;
  std::vector<uint8_t> nulls;
  for (size_t k = 0; k < keys_; ++k) {
    TKMRBaseFieldType type = bftUnknown;
    if (rows.IntegerColumn(keys[k], numbers, nulls, type)) {
      kinds_[k] = type == bftUnknown ? Kind::Null : Kind::Number;
      for (size_t row = 0; row < count_; ++row) numbers_[row * keys_ + k] = numbers[row];
    } else if (rows.TextColumn(keys[k], texts, nulls, type)) {
      kinds_[k] = Kind::Text;
      for (size_t row = 0; row < count_; ++row) texts_[row * keys_ + k] = texts[row];
    } else {
      kinds_.clear();
      numbers_.clear();
      texts_.clear();
      nulls_.clear();
      return false;
    }
    types_[k] = type;
    for (size_t row = 0; row < count_; ++row) nulls_[row * keys_ + k] = nulls[row];
  }
  hashable_ = std::all_of(texts_.begin(), texts_.end(), [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  });
  return true;
}

uint64_t TKMRFlatKeys::Hash(size_t row) const {
  uint64_t hash = 0x9E3779B97F4A7C15ULL;
  for (size_t k = 0; k < keys_; ++k) {
    const size_t at = row * keys_ + k;
    uint64_t h = nulls_[at] != 0 ? 0 : kinds_[k] == Kind::Text ? std::hash<std::string_view>()(texts_[at])
                                                                : static_cast<uint64_t>(numbers_[at]);
    h *= 0xFF51AFD7ED558CCDULL;
    hash = (hash ^ (h ^ (h >> 29))) * 0xC4CEB9FE1A85EC53ULL;
  }
  return hash ^ (hash >> 32);
}

bool TKMRFlatKeys::PairsWith(const TKMRFlatKeys& other) const {
  if (keys_ != other.keys_) return false;
  for (size_t k = 0; k < keys_; ++k) {
    if (kinds_[k] == Kind::Null || other.kinds_[k] == Kind::Null) continue;
    if (kinds_[k] != other.kinds_[k] || types_[k] != other.types_[k]) return false;
  }
  return true;
}

std::vector<int64_t> TKMRFlatKeys::SortedOrder() const {
  if (std::all_of(kinds_.begin(), kinds_.end(), [](Kind kind) { return kind != Kind::Text; })) {
    // Numbers packed with the row's number in one word where they fit (KMRKeyOrder).
    std::vector<std::vector<uint64_t>> codes(keys_, std::vector<uint64_t>(count_));
    std::vector<std::vector<uint8_t>> nulls(keys_, std::vector<uint8_t>(count_));
    std::vector<TKMRKeyColumn> columns(keys_);
    for (size_t k = 0; k < keys_; ++k) {
      bool anyNull = false;
      for (size_t row = 0; row < count_; ++row) {
        codes[k][row] = SignedKeyCode(numbers_[row * keys_ + k]);
        anyNull = (nulls[k][row] = nulls_[row * keys_ + k]) != 0 || anyNull;
      }
      columns[k] = {codes[k].data(), anyNull ? nulls[k].data() : nullptr, false};
    }
    std::vector<uint32_t> packed;
    if (PackedKeyOrder(columns, count_, packed)) return std::vector<int64_t>(packed.begin(), packed.end());
    if (keys_ == 1) return SortNumbers<1>(numbers_, nulls_, count_);
    if (keys_ == 2) return SortNumbers<2>(numbers_, nulls_, count_);
    if (keys_ == 3) return SortNumbers<3>(numbers_, nulls_, count_);
  }
  std::vector<int64_t> order(count_);
  for (size_t row = 0; row < count_; ++row) order[row] = static_cast<int64_t>(row);
  std::sort(order.begin(), order.end(), [this](int64_t a, int64_t b) {
    const TKMRCompareResult c = Compare(static_cast<size_t>(a), *this, static_cast<size_t>(b), false);
    return c != crEqual ? c == crLess : a < b;
  });
  return order;
}
