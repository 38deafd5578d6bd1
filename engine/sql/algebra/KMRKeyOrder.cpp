/*
 * Sorts row numbers by coded key columns in two ways that give the same order. PackedKeyOrder
 * measures the columns first and gives up if a row's keys and number need more than 64 bits;
 * otherwise one sort of words does it all. RadixKeyOrder has no such limit but sorts once per
 * column. Both return 32-bit row numbers, so rows must fit in that.
 */
#include "engine/sql/algebra/KMRKeyOrder.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace {

// value shifted left by bits, none past the word.
uint64_t ShiftLeft(uint64_t value, int bits) { return bits >= 64 ? 0 : value << bits; }

}  // namespace

bool PackedKeyOrder(const std::vector<TKMRSortKeyColumn>& columns, size_t rows, std::vector<uint32_t>& order) {
  // Each column's place in the word: its lowest code, its highest packed value and its width.
  struct Packing {
    uint64_t Low = 0;
    uint64_t Top = 0;
    uint64_t NullShift = 0;  // 1 when NULL takes the value 0 below the codes
    int Width = 0;
  };
  // The bits of the highest row number: 3 for 5 rows (0 to 4), none for a single row.
  const int rowBits = std::bit_width(rows == 0 ? size_t{0} : rows - 1);
  int bits = rowBits;
  std::vector<Packing> packing(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    const TKMRSortKeyColumn& column = columns[i];
    uint64_t low = ~uint64_t{0}, high = 0;
    bool anyNull = false, anyValue = false;
    for (size_t r = 0; r < rows; ++r) {
      if (column.Nulls != nullptr && column.Nulls[r] != 0) {
        anyNull = true;
        continue;
      }
      anyValue = true;
      low = std::min(low, column.Codes[r]);
      high = std::max(high, column.Codes[r]);
    }
    Packing& p = packing[i];
    // A column with only NULLs keeps Top at 0 and takes no bits, as does one whose codes are all
    // the same.
    if (anyValue) {
      p.Low = low;
      p.NullShift = anyNull ? 1 : 0;
      // With the full code range in use there is no value left for NULL, and Top would wrap to 0.
      if (anyNull && high - low == ~uint64_t{0}) return false;
      p.Top = high - low + p.NullShift;
    }
    p.Width = std::bit_width(p.Top);
    bits += p.Width;
    if (bits > 64) return false;
  }
  std::vector<uint64_t> packed(rows);
  for (size_t r = 0; r < rows; ++r) {
    uint64_t word = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
      const TKMRSortKeyColumn& column = columns[i];
      const Packing& p = packing[i];
      // Codes 10 and 12 with a NULL give Low 10, NullShift 1 and Top 3: NULL becomes 0, 10 becomes
      // 1, 12 becomes 3. Descending turns these into 3, 2 and 0.
      uint64_t v = column.Nulls != nullptr && column.Nulls[r] != 0 ? 0 : column.Codes[r] - p.Low + p.NullShift;
      if (column.Descending) v = p.Top - v;
      word = ShiftLeft(word, p.Width) | v;
    }
    // The row number lowest in the word settles ties in row order and is read back after the sort.
    packed[r] = ShiftLeft(word, rowBits) | r;
  }
  KeyRadixSort(packed, [](uint64_t v) { return v; });
  // No row bits is a case apart because a shift by 64 is undefined.
  const uint64_t rowMask = rowBits == 0 ? 0 : (~uint64_t{0} >> (64 - rowBits));
  order.resize(rows);
  for (size_t k = 0; k < rows; ++k) order[k] = static_cast<uint32_t>(packed[k] & rowMask);
  return true;
}

void RadixKeyOrder(const std::vector<TKMRSortKeyColumn>& columns, size_t rows, std::vector<uint32_t>& order) {
  order.resize(rows);
  for (size_t r = 0; r < rows; ++r) order[r] = static_cast<uint32_t>(r);
  std::vector<std::pair<uint64_t, uint32_t>> items;
  std::vector<uint32_t> nulls;
  // The first column is sorted last and so decides; stable sorts keep the order of the later
  // columns among its equals.
  for (size_t i = columns.size(); i-- > 0;) {
    const TKMRSortKeyColumn& column = columns[i];
    items.clear();
    nulls.clear();
    for (uint32_t r : order) {
      // NULL rows are set aside because their codes may be anything. The complement reverses the
      // order of codes but leaves equal ones equal, so ties stay in order when descending too.
      if (column.Nulls != nullptr && column.Nulls[r] != 0)
        nulls.push_back(r);
      else
        items.push_back({column.Descending ? ~column.Codes[r] : column.Codes[r], r});
    }
    KeyRadixSort(items, [](const std::pair<uint64_t, uint32_t>& item) { return item.first; });
    // NULL lowest: in front ascending, behind descending; each part keeps its order.
    auto at = order.begin();
    if (!column.Descending) at = std::copy(nulls.begin(), nulls.end(), at);
    for (const auto& item : items) *at++ = item.second;
    if (column.Descending) std::copy(nulls.begin(), nulls.end(), at);
  }
}
