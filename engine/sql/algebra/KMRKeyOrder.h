// KMRKeyOrder: the sort core the in-memory row sorters share (TKMRRowSorter for ORDER BY and
// GROUP BY, TKMRFlatKeys for joins and set operations). Each key column is given as one
// order-preserving 64-bit code per row (codes compare as unsigned numbers in the order of the
// values they stand for) with a NULL flag; rows are ordered key by key, NULL lowest and equal to
// NULL, a descending column reversed (NULL last), and rows equal on every key in row order.
//
// PackedKeyOrder shifts each column's codes to start at 0 (NULL below them), packs the columns and
// the row's number into one 64-bit word and orders the words with KeyRadixSort: a plain sort of
// numbers, no comparison per pair of rows. Where they do not fit, RadixKeyOrder sorts column by
// column.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

struct TKMRSortKeyColumn {
  const uint64_t* Codes = nullptr;  // per row; any value where the row is NULL
  const uint8_t* Nulls = nullptr;   // per row: nonzero for NULL; nil when no row is
  bool Descending = false;
};

// The order-preserving code of a signed whole number: its sign bit flipped.
inline uint64_t SignedKeyCode(int64_t value) { return static_cast<uint64_t>(value) ^ (uint64_t{1} << 63); }

// The rows 0 .. rows - 1 in the columns' order into order (resized to rows); false, with nothing
// done, when the columns' code ranges and the row numbers do not fit in 64 bits together.
bool PackedKeyOrder(const std::vector<TKMRSortKeyColumn>& columns, size_t rows, std::vector<uint32_t>& order);

// The same order for any codes: the columns one at a time from the last, each a stable radix sort
// of the order so far by its codes (NULL rows moved in front, or behind for a descending column).
void RadixKeyOrder(const std::vector<TKMRSortKeyColumn>& columns, size_t rows, std::vector<uint32_t>& order);

// The rank of each of count values among them (0 the lowest, values that compare equal alike): codes
// for values that have no order-preserving code of their own, such as texts under the collation.
// compare(a, b) < 0, 0 or > 0 compares values a and b; a merge sort takes d log d comparisons for
// d values and stays within its range whatever compare answers.
template <typename Compare>
std::vector<uint64_t> DenseRanks(size_t count, Compare compare) {
  std::vector<uint32_t> byValue(count);
  std::iota(byValue.begin(), byValue.end(), 0u);
  std::stable_sort(byValue.begin(), byValue.end(), [&compare](uint32_t a, uint32_t b) { return compare(a, b) < 0; });
  std::vector<uint64_t> rankOf(count);
  uint64_t rank = 0;
  for (size_t k = 0; k < count; ++k) {
    if (k > 0 && compare(byValue[k - 1], byValue[k]) != 0) ++rank;
    rankOf[byValue[k]] = rank;
  }
  return rankOf;
}

// A stable sort of items by a 64-bit key (key(item)), a byte at a time from the lowest. The counts
// of every byte are taken in one pass; a byte that all items share costs no further pass, and
// items already in order none at all.
template <typename T, typename Key>
void KeyRadixSort(std::vector<T>& items, Key key) {
  const size_t n = items.size();
  // Items often come in their order already (rows read along their key): then nothing moves.
  size_t sorted = 1;
  while (sorted < n && key(items[sorted - 1]) <= key(items[sorted])) ++sorted;
  if (sorted >= n) return;
  std::vector<size_t> counts(8 * 256, 0);
  for (const T& item : items) {
    const uint64_t k = key(item);
    for (int b = 0; b < 8; ++b) ++counts[static_cast<size_t>(b) * 256 + ((k >> (8 * b)) & 0xFF)];
  }
  std::vector<T> other;
  for (int b = 0; b < 8; ++b) {
    size_t* count = counts.data() + static_cast<size_t>(b) * 256;
    bool shared = false;
    for (int v = 0; v < 256 && !shared; ++v) shared = count[v] == n;
    if (shared) continue;
    if (other.empty()) other.resize(n);
    size_t at = 0;
    for (int v = 0; v < 256; ++v) {
      const size_t c = count[v];
      count[v] = at;
      at += c;
    }
    const int shift = 8 * b;
    for (const T& item : items) other[count[(key(item) >> shift) & 0xFF]++] = item;
    items.swap(other);
  }
}
