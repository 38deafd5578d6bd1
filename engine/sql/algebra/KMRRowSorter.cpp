#include "engine/sql/algebra/KMRRowSorter.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <string_view>

#include "engine/sql/algebra/KMRKeyOrder.h"
#include "engine/values/expressions/KMRExprNodeArithmetic.h"
#include "platform/rtl/Collation.h"

namespace {

// The width of a whole-number type whose values compare as signed (or, for CARDINAL, unsigned)
// integers of that width; 0 for any other type.
int32_t WholeNumberWidth(TKMRBaseFieldType type) {
  switch (type) {
    case bftSmallInt: return 2;
    case bftInteger:
    case bftDate:
    case bftTime:
    case bftCardinal: return 4;
    case bftLargeInt: return 8;
    default: return 0;
  }
}

// A code that orders as the value: the sign bit flipped for signed numbers.
uint64_t WholeNumberCode(const void* data, int32_t width, bool isUnsigned) {
  int64_t v = 0;
  if (width == 2) {
    int16_t x;
    std::memcpy(&x, data, sizeof x);
    v = x;
  } else if (width == 4 && isUnsigned) {
    uint32_t x;
    std::memcpy(&x, data, sizeof x);
    return x;
  } else if (width == 4) {
    int32_t x;
    std::memcpy(&x, data, sizeof x);
    v = x;
  } else {
    std::memcpy(&v, data, sizeof v);
  }
  return SignedKeyCode(v);
}

// The bytes that identify a non-NULL value among a column's values: an 8-bit text up to its
// terminator, any other value whole. Values with other bytes may still compare equal: their ranks
// then are equal.
std::string_view ValueBytes(const TKMRVariant& value) {
  const char* data = static_cast<const char*>(value.Data);
  size_t size = static_cast<size_t>(std::max(0, value.DataSize));
  if (value.DataType == bftString || value.DataType == bftChar) size = strnlen(data, size);
  return {data, size};
}

}  // namespace

struct TKMRRowSorter::Column {
  bool Descending = false;
  // The type of the column's values, set by its first non-NULL value; its whole-number width, 0
  // when the values are numbered instead.
  bool Typed = false;
  TKMRBaseFieldType Type = bftUnknown;
  int32_t Width = 0;
  std::vector<uint64_t> Codes;  // per row: the whole-number code, or the distinct value's number
  std::vector<uint8_t> Nulls;   // per row: 1 for NULL
  // Numbered columns: one copy of each distinct value, its identifying bytes (within the copy)
  // and their hash; an open-addressing table of value numbers + 1 (0: free) by hash.
  std::vector<std::unique_ptr<TKMRVariant>> Values;
  std::vector<std::string_view> Bytes;
  std::vector<uint64_t> Hashes;
  std::vector<uint32_t> Slots;
};

TKMRRowSorter::TKMRRowSorter(std::vector<bool> descending) {
  for (bool d : descending) {
    columns_.push_back(std::make_unique<Column>());
    columns_.back()->Descending = d;
  }
}

TKMRRowSorter::~TKMRRowSorter() = default;

void TKMRRowSorter::Number(Column& c) {
  // Each code back to its value, numbered as any other value.
  const bool isUnsigned = c.Type == bftCardinal;
  for (size_t r = 0; r < c.Codes.size(); ++r) {
    if (c.Nulls[r] != 0) continue;
    const uint64_t code = c.Codes[r];
    const int64_t v = isUnsigned ? static_cast<int64_t>(code) : static_cast<int64_t>(code ^ (uint64_t{1} << 63));
    uint8_t bytes[8];
    if (c.Width == 2) {
      const int16_t x = static_cast<int16_t>(v);
      std::memcpy(bytes, &x, sizeof x);
    } else if (c.Width == 4) {
      const int32_t x = static_cast<int32_t>(v);
      std::memcpy(bytes, &x, sizeof x);
    } else {
      std::memcpy(bytes, &v, sizeof v);
    }
    TKMRVariant value;
    value.SetData(bytes, c.Width, true, c.Type);
    c.Codes[r] = Id(c, value);
  }
  c.Width = 0;
}

uint32_t TKMRRowSorter::Id(Column& c, const TKMRVariant& value) {
  const std::string_view bytes = ValueBytes(value);
  const uint64_t hash = std::hash<std::string_view>()(bytes) * 0x9E3779B97F4A7C15ULL + static_cast<uint64_t>(value.DataType);
  if (2 * (c.Values.size() + 1) > c.Slots.size()) {
    // Kept at most half full: twice the size, every number placed again.
    c.Slots.assign(std::max<size_t>(64, 2 * c.Slots.size()), 0);
    const size_t mask = c.Slots.size() - 1;
    for (uint32_t id = 0; id < c.Values.size(); ++id) {
      size_t at = static_cast<size_t>(c.Hashes[id] >> 7) & mask;
      while (c.Slots[at] != 0) at = (at + 1) & mask;
      c.Slots[at] = id + 1;
    }
  }
  const size_t mask = c.Slots.size() - 1;
  size_t at = static_cast<size_t>(hash >> 7) & mask;
  for (; c.Slots[at] != 0; at = (at + 1) & mask) {
    const uint32_t id = c.Slots[at] - 1;
    if (c.Hashes[id] == hash && c.Values[id]->DataType == value.DataType && c.Bytes[id] == bytes) return id;
  }
  const uint32_t id = static_cast<uint32_t>(c.Values.size());
  c.Slots[at] = id + 1;
  c.Values.push_back(std::make_unique<TKMRVariant>());
  CopyVariant(*c.Values.back(), value);
  c.Bytes.push_back(ValueBytes(*c.Values.back()));
  c.Hashes.push_back(hash);
  return id;
}

void TKMRRowSorter::Add(const std::vector<const TKMRVariant*>& keys) {
  for (size_t i = 0; i < columns_.size(); ++i) {
    Column& c = *columns_[i];
    const TKMRVariant& value = *keys[i];
    if (value.IsNull()) {
      c.Codes.push_back(0);
      c.Nulls.push_back(1);
      continue;
    }
    if (!c.Typed) {
      c.Typed = true;
      c.Type = value.DataType;
      const int32_t width = WholeNumberWidth(value.DataType);
      c.Width = width == value.DataSize ? width : 0;
    }
    c.Nulls.push_back(0);
    if (c.Width != 0 && (value.DataType != c.Type || value.DataSize != c.Width)) Number(c);
    if (c.Width != 0) {
      c.Codes.push_back(WholeNumberCode(value.Data, c.Width, c.Type == bftCardinal));
      continue;
    }
    c.Codes.push_back(Id(c, value));
  }
  ++rows_;
  if (ordered_ && rows_ > 1 && LastBeforePrevious()) ordered_ = false;
}

bool TKMRRowSorter::LastBeforePrevious() const {
  const size_t last = rows_ - 1, previous = rows_ - 2;
  for (const auto& column : columns_) {
    const Column& c = *column;
    const bool nullLast = c.Nulls[last] != 0, nullPrevious = c.Nulls[previous] != 0;
    int order;  // of the last row against the previous one, ascending
    if (nullLast || nullPrevious) {
      order = nullLast == nullPrevious ? 0 : (nullLast ? -1 : 1);
    } else if (c.Width != 0) {
      order = c.Codes[last] < c.Codes[previous] ? -1 : (c.Codes[last] > c.Codes[previous] ? 1 : 0);
    } else if (c.Codes[last] == c.Codes[previous]) {
      order = 0;
    } else {
      // As the ranks of Order compare the two values.
      const TKMRVariant& a = *c.Values[c.Codes[last]];
      const TKMRVariant& b = *c.Values[c.Codes[previous]];
      if ((a.DataType == bftString || a.DataType == bftChar) && a.DataType == b.DataType) {
        order = rtl::CollateCompare(c.Bytes[c.Codes[last]], c.Bytes[c.Codes[previous]]);
      } else {
        const TKMRCompareResult r = a.Compare(b, false, false, false);
        order = r == crLess ? -1 : (r == crEqual ? 0 : 1);
      }
    }
    if (order != 0) return c.Descending ? order > 0 : order < 0;
  }
  return false;
}

bool TKMRRowSorter::PackedOrder(std::vector<uint32_t>& order) const {
  std::vector<TKMRSortKeyColumn> keys;
  for (const auto& column : columns_) {
    const Column& c = *column;
    const bool anyNull = std::find(c.Nulls.begin(), c.Nulls.end(), 1) != c.Nulls.end();
    keys.push_back({c.Codes.data(), anyNull ? c.Nulls.data() : nullptr, c.Descending});
  }
  return PackedKeyOrder(keys, rows_, order);
}

std::vector<uint32_t> TKMRRowSorter::Order() {
  std::vector<uint32_t> order(rows_);
  if (ordered_) {
    std::iota(order.begin(), order.end(), 0u);
    return order;
  }
  // Numbered columns: each distinct value's number becomes its rank among the column's values,
  // equal values alike.
  for (auto& column : columns_) {
    Column& c = *column;
    if (c.Width != 0 || c.Values.empty()) continue;
    // 8-bit texts all of one type compare by the collation up to their terminator (as the value
    // comparison does): on their bytes directly.
    const TKMRBaseFieldType type = c.Values[0]->DataType;
    const bool texts = (type == bftString || type == bftChar) &&
                       std::all_of(c.Values.begin(), c.Values.end(), [type](const auto& v) { return v->DataType == type; });
    const std::vector<uint64_t> rankOf = DenseRanks(c.Values.size(), [&c, texts](uint32_t a, uint32_t b) {
      if (texts) return rtl::CollateCompare(c.Bytes[a], c.Bytes[b]);
      const TKMRCompareResult r = c.Values[a]->Compare(*c.Values[b], false, false, false);
      return r == crLess ? -1 : r == crEqual ? 0 : 1;
    });
    for (size_t r = 0; r < rows_; ++r)
      if (c.Nulls[r] == 0) c.Codes[r] = rankOf[c.Codes[r]];
    c.Values.clear();
    c.Bytes.clear();
    c.Hashes.clear();
    c.Slots.clear();
  }
  // Whole numbers by their codes and the other columns by their ranks, packed in one word; where
  // they do not fit, column by column.
  if (PackedOrder(order)) return order;
  std::vector<TKMRSortKeyColumn> keys;
  for (const auto& column : columns_) keys.push_back({column->Codes.data(), column->Nulls.data(), column->Descending});
  RadixKeyOrder(keys, rows_, order);
  return order;
}
