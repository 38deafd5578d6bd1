// The sort of a bulk load's entries (KMRBTreeBulkLoad.h).
//
// A key's order is decided column by column, each column on its own value, as long as no tie on
// a prefix needs the records: so each column's distinct values are sorted once with the key
// comparison itself (a key that holds the value in that column and NULL in every other one: equal
// NULLs never decide) and numbered, equal values alike; the entries are then sorted by their
// numbers and reference. The order is the one the key comparison gives, descending and
// case-folded columns included, while a text comparison runs about d log d times for d distinct
// values instead of n log n times for n entries. From the first prefix column with a value that
// does not end inside its prefix on, the key comparison orders the entries the ranks left equal.
#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "engine/storage/btree/KMRBTreeBulkLoad.h"
#include "engine/storage/btree/KMRBTreeKeyRef.h"
#include "engine/storage/btree/KMRRecordKeyRef.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"

namespace {

// Whether two values of the column with this stored part never need their records to settle a
// tie: NULL, or a text that ends inside its stored prefix (every value of a column that is no
// prefix).
bool Settled(const TKMRKeyColumn& c, const uint8_t* part) {
  if (!c.IsPrefix() || part[0] == 1) return true;
  const uint8_t* data = part + 1;
  const int32_t size = c.DataSize();
  if (IsWideBaseType(c.BaseType)) {
    for (int32_t i = 0; i + 1 < size; i += 2)
      if (data[i] == 0 && data[i + 1] == 0) return true;
    return false;
  }
  return std::memchr(data, 0, static_cast<size_t>(size)) != nullptr;
}

// Numbers the distinct values of column `column` of the entries in the order of the key
// comparison (equal values alike) into ranks[e * stride + column]; false when a value is not
// Settled.
bool RankColumn(TKMRBTreeKeyRef& keyRef, int32_t sessionID, const TKMRBTreeBulkEntries& entries, size_t column,
                size_t stride, std::vector<uint32_t>& ranks) {
  const TKMRKeyColumn& c = keyRef.Columns[column];
  const size_t keySize = static_cast<size_t>(keyRef.KeySize);
  const size_t partSize = static_cast<size_t>(c.PartSize);
  const size_t n = entries.size();
  // The distinct values: one key each, NULL in every other column.
  std::unordered_map<std::string_view, uint32_t> ids;
  ids.reserve(n);
  std::vector<uint8_t> keys;
  std::vector<uint32_t> valueOf(n);
  for (size_t e = 0; e < n; ++e) {
    const std::string_view part(reinterpret_cast<const char*>(entries[e] + c.KeyOffset), partSize);
    const auto [it, added] = ids.try_emplace(part, static_cast<uint32_t>(ids.size()));
    if (added) {
      if (!Settled(c, entries[e] + c.KeyOffset)) return false;
      const size_t at = keys.size();
      keys.resize(at + keySize, 0);
      for (const TKMRKeyColumn& other : keyRef.Columns) keys[at + static_cast<size_t>(other.KeyOffset)] = 1;
      std::memcpy(keys.data() + at + static_cast<size_t>(c.KeyOffset), part.data(), partSize);
    }
    valueOf[e] = it->second;
  }
  const size_t distinct = ids.size();
  auto key = [&](uint32_t v) { return keys.data() + static_cast<size_t>(v) * keySize; };
  auto compare = [&](uint32_t a, uint32_t b) {
    return keyRef.CompareKeys(key(a), key(b), false, sessionID, nullptr, nullptr);
  };
  std::vector<uint32_t> order(distinct);
  std::iota(order.begin(), order.end(), 0u);
  // A merge sort: it stays within its range whatever the comparison answers.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return compare(a, b) < 0; });
  std::vector<uint32_t> rankOf(distinct);
  uint32_t rank = 0;
  for (size_t k = 0; k < distinct; ++k) {
    if (k > 0 && compare(order[k - 1], order[k]) != 0) ++rank;
    rankOf[order[k]] = rank;
  }
  for (size_t e = 0; e < n; ++e) ranks[e * stride + column] = rankOf[valueOf[e]];
  return true;
}

// Sorts through the ranks of the leading columns whose values are all Settled; entries equal on
// all of those (when a later column has a value that is not) are ordered by the key comparison
// itself. False, with nothing done, for keys that are not those of a record index.
bool SortByColumnRanks(TKMRBTreeKeyRef& keyRef, int32_t sessionID, TKMRBTreeBulkEntries& entries) {
  if (dynamic_cast<TKMRRecordKeyRef*>(&keyRef) == nullptr || keyRef.GetColumnCount() == 0) return false;
  const size_t keySize = static_cast<size_t>(keyRef.KeySize);
  const int32_t refSize = keyRef.RefSize;
  const size_t columns = static_cast<size_t>(std::max(0, std::min(keyRef.CompareColumnCount, keyRef.GetColumnCount())));
  const size_t n = entries.size();
  std::vector<uint32_t> ranks(n * columns);
  // Across entries that differ in a ranked column the ranks decide, as the key comparison does:
  // every column before decides alike on both and settles its ties.
  size_t ranked = 0;
  while (ranked < columns && RankColumn(keyRef, sessionID, entries, ranked, columns, ranks)) ++ranked;
  // The references' order as numbers (entries usually come in it already: a table walk).
  std::vector<uint32_t> refRank(n);
  std::iota(refRank.begin(), refRank.end(), 0u);
  bool ascending = true;
  for (size_t e = 1; e < n && ascending; ++e)
    ascending = keyRef.CompareRefs(entries[e - 1] + keySize, entries[e] + keySize, refSize) < 0;
  if (!ascending) {
    std::vector<uint32_t> byRef(n);
    std::iota(byRef.begin(), byRef.end(), 0u);
    std::stable_sort(byRef.begin(), byRef.end(), [&](uint32_t a, uint32_t b) {
      return keyRef.CompareRefs(entries[a] + keySize, entries[b] + keySize, refSize) < 0;
    });
    for (size_t k = 0; k < n; ++k) refRank[byRef[k]] = static_cast<uint32_t>(k);
  }
  std::vector<uint32_t> order(n);
  // Ranks and reference rank packed into one number when they fit: a plain sort of numbers.
  int bits = std::bit_width(n);
  std::vector<int> widths(ranked);
  for (size_t column = 0; column < ranked; ++column) {
    uint32_t top = 0;
    for (size_t e = 0; e < n; ++e) top = std::max(top, ranks[e * columns + column]);
    widths[column] = std::bit_width(top);
    bits += widths[column];
  }
  if (ranked == columns && bits <= 64) {
    std::vector<std::pair<uint64_t, uint32_t>> packed(n);
    for (size_t e = 0; e < n; ++e) {
      uint64_t v = 0;
      for (size_t column = 0; column < ranked; ++column)
        v = (widths[column] == 0 ? v : (v << widths[column])) | ranks[e * columns + column];
      v = (v << std::bit_width(n)) | refRank[e];
      packed[e] = {v, static_cast<uint32_t>(e)};
    }
    std::sort(packed.begin(), packed.end());
    for (size_t k = 0; k < n; ++k) order[k] = packed[k].second;
  } else {
    std::iota(order.begin(), order.end(), 0u);
    // A merge sort: it stays within its range whatever the comparison answers.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      const uint32_t* ra = ranks.data() + static_cast<size_t>(a) * columns;
      const uint32_t* rb = ranks.data() + static_cast<size_t>(b) * columns;
      for (size_t column = 0; column < ranked; ++column)
        if (ra[column] != rb[column]) return ra[column] < rb[column];
      if (ranked < columns) {
        const uint8_t* ea = entries[a];
        const uint8_t* eb = entries[b];
        const int32_t c = keyRef.CompareKeys(ea, eb, true, sessionID, ea + keySize, eb + keySize);
        if (c != 0) return c < 0;
      }
      return refRank[a] < refRank[b];
    });
  }
  TKMRBTreeBulkEntries sorted(n);
  for (size_t k = 0; k < n; ++k) sorted[k] = entries[order[k]];
  entries = std::move(sorted);
  return true;
}

}  // namespace

void KMRBTreeSortEntries(TKMRBTreeKeyRef& keyRef, int32_t sessionID, TKMRBTreeBulkEntries& entries) {
  if (SortByColumnRanks(keyRef, sessionID, entries)) return;
  const size_t keySize = static_cast<size_t>(keyRef.KeySize);
  const int32_t refSize = keyRef.RefSize;
  // A merge sort: it stays within its range whatever the comparison answers.
  std::stable_sort(entries.begin(), entries.end(), [&](const uint8_t* a, const uint8_t* b) {
    const int32_t c = keyRef.CompareKeys(a, b, true, sessionID, a + keySize, b + keySize);
    return c != 0 ? c < 0 : keyRef.CompareRefs(a + keySize, b + keySize, refSize) < 0;
  });
}

bool KMRBTreeArrangeEntries(TKMRBTreeKeyRef& keyRef, int32_t sessionID, TKMRBTreeBulkEntries& entries,
                            const std::vector<int32_t>& order) {
  const size_t n = entries.size();
  if (order.size() != n) return false;
  const size_t keySize = static_cast<size_t>(keyRef.KeySize);
  const int32_t refSize = keyRef.RefSize;
  std::vector<bool> taken(n, false);
  TKMRBTreeBulkEntries arranged;
  arranged.reserve(n);
  for (const int32_t at : order) {
    if (at < 0 || static_cast<size_t>(at) >= n || taken[static_cast<size_t>(at)]) return false;
    taken[static_cast<size_t>(at)] = true;
    const uint8_t* b = entries[static_cast<size_t>(at)];
    if (!arranged.empty()) {
      const uint8_t* a = arranged.back();
      const int32_t c = keyRef.CompareKeys(a, b, true, sessionID, a + keySize, b + keySize);
      if (c > 0 || (c == 0 && keyRef.CompareRefs(a + keySize, b + keySize, refSize) >= 0)) return false;
    }
    arranged.push_back(b);
  }
  entries.swap(arranged);
  return true;
}
