#include "engine/sql/algebra/KMRFlatKeys.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>

#include "engine/sql/algebra/KMRKeyOrder.h"

namespace {

// The code of a text of at most 8 digits: its bytes from the highest, padded with zeros. Texts of
// digits alone compare by the collation as their bytes do, a text before those it begins.
bool DigitsCode(std::string_view text, uint64_t& code) {
  if (text.size() > 8) return false;
  code = 0;
  for (size_t i = 0; i < 8; ++i) {
    const char c = i < text.size() ? text[i] : '\0';
    if (i < text.size() && (c < '0' || c > '9')) return false;
    code = code << 8 | static_cast<uint8_t>(c);
  }
  return true;
}

}  // namespace

bool TKMRFlatKeys::Load(const TKMRBufferedRows& rows, const std::vector<size_t>& keys) {
  hashable_ = false;
  keys_ = keys.size();
  count_ = rows.Count();
  kinds_.assign(keys_, Kind::Null);
  types_.assign(keys_, bftUnknown);
  // One key takes its column's vectors whole; the others are laid row by row, numbers and texts
  // each made only once a key of theirs is met.
  numbers_.clear();
  texts_.clear();
  nulls_.assign(keys_ == 1 ? 0 : keys_ * count_, 0);
  std::vector<int64_t> numbers;
  std::vector<std::string_view> texts;
  std::vector<uint8_t> nulls;
  for (size_t k = 0; k < keys_; ++k) {
    TKMRBaseFieldType type = bftUnknown;
    if (rows.IntegerColumn(keys[k], numbers, nulls, type)) {
      kinds_[k] = type == bftUnknown ? Kind::Null : Kind::Number;
      if (keys_ == 1) {
        numbers_.swap(numbers);
      } else {
        if (numbers_.empty()) numbers_.assign(keys_ * count_, 0);
        for (size_t row = 0; row < count_; ++row) numbers_[row * keys_ + k] = numbers[row];
      }
    } else if (rows.TextColumn(keys[k], texts, nulls, type)) {
      kinds_[k] = Kind::Text;
      if (keys_ == 1) {
        texts_.swap(texts);
      } else {
        if (texts_.empty()) texts_.assign(keys_ * count_, std::string_view());
        for (size_t row = 0; row < count_; ++row) texts_[row * keys_ + k] = texts[row];
      }
    } else {
      kinds_.clear();
      numbers_.clear();
      texts_.clear();
      nulls_.clear();
      return false;
    }
    types_[k] = type;
    if (keys_ == 1)
      nulls_.swap(nulls);
    else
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

void TKMRFlatKeys::TextCodes(size_t k, std::vector<uint64_t>& codes) const {
  bool digits = true;
  for (size_t row = 0; row < count_ && digits; ++row)
    if (nulls_[row * keys_ + k] == 0) digits = DigitsCode(texts_[row * keys_ + k], codes[row]);
  if (digits) return;
  // Each distinct text's rank among the column's texts by the collation.
  std::unordered_map<std::string_view, uint32_t> ids;
  std::vector<std::string_view> distinct;
  for (size_t row = 0; row < count_; ++row) {
    if (nulls_[row * keys_ + k] != 0) continue;
    const auto [it, added] = ids.try_emplace(texts_[row * keys_ + k], static_cast<uint32_t>(distinct.size()));
    if (added) distinct.push_back(it->first);
    codes[row] = it->second;
  }
  const std::vector<uint64_t> rankOf =
      DenseRanks(distinct.size(), [&distinct](uint32_t a, uint32_t b) { return rtl::CollateCompare(distinct[a], distinct[b]); });
  for (size_t row = 0; row < count_; ++row)
    if (nulls_[row * keys_ + k] == 0) codes[row] = rankOf[codes[row]];
}

std::vector<int64_t> TKMRFlatKeys::SortedOrder() const {
  // Every key as codes that order as its values (KMRKeyOrder): numbers by themselves, texts of at
  // most 8 digits by their bytes, other texts by their rank under the collation.
  std::vector<std::vector<uint64_t>> codes(keys_, std::vector<uint64_t>(count_));
  std::vector<std::vector<uint8_t>> nulls(keys_, std::vector<uint8_t>(count_));
  std::vector<TKMRSortKeyColumn> columns(keys_);
  for (size_t k = 0; k < keys_; ++k) {
    bool anyNull = false;
    for (size_t row = 0; row < count_; ++row) {
      const size_t at = row * keys_ + k;
      anyNull = (nulls[k][row] = nulls_[at]) != 0 || anyNull;
      if (kinds_[k] != Kind::Text) codes[k][row] = SignedKeyCode(numbers_[at]);
    }
    if (kinds_[k] == Kind::Text) TextCodes(k, codes[k]);
    columns[k] = {codes[k].data(), anyNull ? nulls[k].data() : nullptr, false};
  }
  // Rows already in order, as a table read in the order of its keys often is, keep it.
  bool inOrder = std::all_of(columns.begin(), columns.end(), [](const TKMRSortKeyColumn& c) { return c.Nulls == nullptr; });
  for (size_t row = 1; row < count_ && inOrder; ++row)
    for (size_t k = 0; k < keys_; ++k) {
      const uint64_t before = codes[k][row - 1], at = codes[k][row];
      if (before != at) {
        inOrder = before < at;
        break;
      }
    }
  if (inOrder) {
    std::vector<int64_t> identity(count_);
    for (size_t row = 0; row < count_; ++row) identity[row] = static_cast<int64_t>(row);
    return identity;
  }
  std::vector<uint32_t> order;
  if (!PackedKeyOrder(columns, count_, order)) RadixKeyOrder(columns, count_, order);
  return std::vector<int64_t>(order.begin(), order.end());
}
