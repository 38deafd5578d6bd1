#include "engine/storage/btree/KMRRecordKeyRef.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <string_view>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/values/definitions/KMRIndexDef.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariantCompare.h"
#include "platform/rtl/Collation.h"

namespace {

bool IsTextOrBytes(TKMRBaseFieldType t) { return IsStringBaseType(t) || t == bftBytes || t == bftVarBytes; }

// The value ends (has its terminator) inside its first size bytes.
bool EndsInside(const uint8_t* data, int32_t size, TKMRBaseFieldType type) {
  if (IsWideBaseType(type)) {
    for (int32_t i = 0; i + 1 < size; i += 2) {
      if (data[i] == 0 && data[i + 1] == 0) return true;
    }
    return false;
  }
  return std::memchr(data, 0, static_cast<size_t>(size)) != nullptr;
}

template <typename T>
int32_t OrderOf(const uint8_t* a, const uint8_t* b) {
  T x, y;
  std::memcpy(&x, a, sizeof(T));
  std::memcpy(&y, b, sizeof(T));
  return x < y ? -1 : (y < x ? 1 : 0);
}

// The bytes of a whole-number type's value; 0 for every other type.
int32_t WholeNumberWidth(TKMRBaseFieldType type) {
  switch (type) {
    case bftShortInt:
    case bftByte: return 1;
    case bftSmallInt:
    case bftWord: return 2;
    case bftInteger:
    case bftDate:
    case bftTime:
    case bftCardinal: return 4;
    case bftLargeInt: return 8;
    default: return 0;
  }
}

bool IsText8(TKMRBaseFieldType type) { return type == bftChar || type == bftString || type == bftBytes; }

// The order of two parts (marker, then data) of a whole-number column of size data bytes, as
// CompareBuffersSign gives it (NULL first, two NULLs equal), without its type dispatch; false
// for every other column (and for one too narrow for its type, which the general comparison
// refuses).
bool CompareWholeNumbers(TKMRBaseFieldType type, int32_t size, const uint8_t* p1, const uint8_t* p2, int32_t& r) {
  const int32_t width = WholeNumberWidth(type);
  if (width == 0 || size < width) return false;
  const bool null1 = p1[0] == 1, null2 = p2[0] == 1;
  if (null1 || null2) {
    r = null1 == null2 ? 0 : (null1 ? -1 : 1);
    return true;
  }
  switch (type) {
    case bftShortInt: r = OrderOf<int8_t>(p1 + 1, p2 + 1); break;
    case bftByte: r = OrderOf<uint8_t>(p1 + 1, p2 + 1); break;
    case bftSmallInt: r = OrderOf<int16_t>(p1 + 1, p2 + 1); break;
    case bftWord: r = OrderOf<uint16_t>(p1 + 1, p2 + 1); break;
    case bftCardinal: r = OrderOf<uint32_t>(p1 + 1, p2 + 1); break;
    case bftLargeInt: r = OrderOf<int64_t>(p1 + 1, p2 + 1); break;
    default: r = OrderOf<int32_t>(p1 + 1, p2 + 1); break;
  }
  return true;
}

// The collation's order of two texts of at most one character each (0: the empty text), worked
// out once per pair and case mode: the collation is fixed (it never depends on the environment),
// so a pair's order never changes. Keys of one-character columns (codes, groups, flags) meet this
// at most comparisons of a search that does not tie on them.
class TKMROneCharacterOrders {
 public:
  static int32_t Of(uint8_t x, uint8_t y, bool caseInsensitive) {
    const int8_t known = known_[caseInsensitive ? 1 : 0][Slot(x, y)].load(std::memory_order_relaxed);
    return (known != 0 ? known : WorkOut(x, y, caseInsensitive)) - 2;
  }

 private:
  static size_t Slot(uint8_t x, uint8_t y) { return static_cast<size_t>(x) * 256 + y; }
  [[gnu::noinline]] static int8_t WorkOut(uint8_t x, uint8_t y, bool caseInsensitive) {
    const char a[2] = {static_cast<char>(x), 0}, b[2] = {static_cast<char>(y), 0};
    const int sign = rtl::CollateCompareTerminated(a, b, sizeof a, caseInsensitive);
    const auto order = static_cast<int8_t>(sign < 0 ? 1 : (sign > 0 ? 3 : 2));
    known_[caseInsensitive ? 1 : 0][Slot(x, y)].store(order, std::memory_order_relaxed);
    return order;
  }
  // 0 not worked out yet, else the order + 2.
  static inline std::array<std::array<std::atomic<int8_t>, 256 * 256>, 2> known_{};
};

// The order of two parts of an 8-bit text (or bytes) column of size data bytes, as
// CompareBuffersSign gives it (NULL first, two NULLs equal, the collation of the texts up to their
// terminators, at most limit characters when limit >= 0), without its type dispatch; false for
// every other column.
bool CompareTexts8(TKMRBaseFieldType type, int32_t size, int32_t limit, bool caseInsensitive, const uint8_t* p1,
                   const uint8_t* p2, int32_t& r) {
  if (!IsText8(type)) return false;
  const bool null1 = p1[0] == 1, null2 = p2[0] == 1;
  if (null1 || null2) {
    r = null1 == null2 ? 0 : (null1 ? -1 : 1);
    return true;
  }
  const size_t bound = limit >= 0 && limit < size ? static_cast<size_t>(limit) : static_cast<size_t>(size);
  // The same bytes up to both ends compare equal under any collation: no collation work (keys
  // tie on their leading columns at most comparisons of a search).
  const uint8_t* a = p1 + 1;
  const uint8_t* b = p2 + 1;
  size_t p = 0;
  while (p < bound && a[p] == b[p] && a[p] != 0) ++p;
  if (p == bound || a[p] == b[p]) {
    r = 0;
    return true;
  }
  // Both texts at most one character long (they differ in their first byte).
  if (p == 0 && (bound == 1 || (a[1] == 0 && b[1] == 0))) {
    r = TKMROneCharacterOrders::Of(a[0], b[0], caseInsensitive);
    return true;
  }
  const int sign = rtl::CollateCompareTerminated(reinterpret_cast<const char*>(p1 + 1),
                                                 reinterpret_cast<const char*>(p2 + 1), bound, caseInsensitive);
  r = sign < 0 ? -1 : (sign > 0 ? 1 : 0);
  return true;
}

// One column of two keys: the fast paths of whole numbers and 8-bit texts, else the general
// comparison.
int32_t CompareParts(const TKMRKeyColumn& c, int32_t size, int32_t limit, const uint8_t* p1, const uint8_t* p2) {
  int32_t r;
  if (CompareWholeNumbers(c.BaseType, size, p1, p2, r) ||
      CompareTexts8(c.BaseType, size, limit, c.CaseInsensitive, p1, p2, r)) {
    return r;
  }
  return CompareBuffersSign(p1 + 1, p2 + 1, c.BaseType, c.BaseType, p1[0] == 1, p2[0] == 1, limit, c.CaseInsensitive,
                            kLocaleUserDefault, size, size);
}

// The shown text of a prefix part's data (size bytes) and whether the value may go on beyond it
// (no terminator inside).
std::string_view ShownText8(const uint8_t* data, int32_t size, bool& cut) {
  const char* s = reinterpret_cast<const char*>(data);
  const size_t n = strnlen(s, static_cast<size_t>(size));
  cut = n == static_cast<size_t>(size);
  return {s, n};
}

std::u16string ShownWideText(const uint8_t* data, int32_t size, bool& cut) {
  std::u16string text;
  const int32_t chars = size / 2;
  for (int32_t i = 0; i < chars; ++i) {
    char16_t ch;
    std::memcpy(&ch, data + 2 * i, 2);
    if (ch == 0) {
      cut = false;
      return text;
    }
    text.push_back(ch);
  }
  cut = true;
  return text;
}

// One prefix column of two stored keys: the order only where the stored prefixes settle it for
// whatever follows them, else 0 (a tie the whole values decide). A prefix that weighs the same as
// the other at the primary level, or whose primary weights all begin the other's, does not:
// beyond it the whole texts may differ at the primary level, which outweighs an accent or a case
// difference inside the prefixes. A partial comparison that stops inside the prefixes compares
// only them.
int32_t ComparePrefixParts(const TKMRKeyColumn& c, int32_t limit, const uint8_t* p1, const uint8_t* p2) {
  const int32_t size = c.DataSize();
  const int32_t unit = IsWideBaseType(c.BaseType) ? 2 : 1;
  const bool partialInside = limit >= 0 && static_cast<int64_t>(limit) * unit <= size;
  if (p1[0] == 1 || p2[0] == 1 || partialInside || !(IsText8(c.BaseType) || unit == 2))
    return CompareParts(c, size, limit, p1, p2);
  bool cut1 = false, cut2 = false;
  int r;
  if (unit == 2) {
    const std::u16string a = ShownWideText(p1 + 1, size, cut1), b = ShownWideText(p2 + 1, size, cut2);
    r = rtl::CollateCompareCut(a, cut1, b, cut2, c.CaseInsensitive);
  } else {
    const std::string_view a = ShownText8(p1 + 1, size, cut1), b = ShownText8(p2 + 1, size, cut2);
    r = rtl::CollateCompareCut(a, cut1, b, cut2, c.CaseInsensitive);
  }
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// The first offset below end where the two byte runs differ (end when they do not), a word at a
// time (keys are short: a word or two most often).
size_t FirstDifference(const uint8_t* a, const uint8_t* b, size_t end) {
  if constexpr (std::endian::native == std::endian::little) {
    auto at = [&](size_t p, auto word) -> size_t {
      decltype(word) x, y;
      std::memcpy(&x, a + p, sizeof x);
      std::memcpy(&y, b + p, sizeof y);
      const auto d = static_cast<decltype(word)>(x ^ y);
      return d == 0 ? end : p + static_cast<size_t>(std::countr_zero(d)) / 8;
    };
    if (end >= 8) {
      for (size_t p = 0; p + 8 <= end; p += 8) {
        const size_t d = at(p, uint64_t{});
        if (d != end) return d;
      }
      // The last word overlaps the one before: its bytes up to the overlap are known equal.
      return end % 8 == 0 ? end : at(end - 8, uint64_t{});
    }
    if (end >= 4) {
      const size_t d = at(0, uint32_t{});
      return d != end ? d : at(end - 4, uint32_t{});
    }
  }
  size_t p = 0;
  while (p < end && a[p] == b[p]) ++p;
  return p;
}

}  // namespace

void TKMRRecordKeyRef::SetColumnCount(int32_t n) {
  TKMRBTreeKeyRef::SetColumnCount(n);
  PartialLengths.assign(static_cast<size_t>(n), -1);
}

void TKMRRecordKeyRef::Prepare(const TKMRIndexDef& indexDef, TKMRTableData* tableData) {
  TableData = tableData;
  if (!tableData || !tableData->FieldManager) RaiseKMR(20044, "Pointer is nil");
  const TKMRFieldDefs* defs = tableData->FieldManager->FieldDefs.get();
  if (!defs) RaiseKMR(20045, "Pointer is nil");
  SetColumnCount(indexDef.GetColumnCount());
  CompareColumnCount = indexDef.GetColumnCount();
  KeySize = 0;
  FullKeySize = 0;
  for (int32_t i = 0; i < indexDef.GetColumnCount(); ++i) {
    const TKMRIndexColumn& ic = *indexDef.GetColumn(i);
    const int32_t fieldNo = defs->IndexOfName(ic.FieldName);
    if (fieldNo < 0) RaiseKMR(20043, "Cannot find index field '%s'", {ic.FieldName});
    const TKMRFieldDef& f = *defs->GetItem(fieldNo);
    if (IsBlobBaseType(f.BaseType)) {
      RaiseKMR(20295,
               "Cannot index BLOB field '%s'. Direct indexing of BLOB fields is not supported yet, please use "
               "CAST(blob_field, string) function to convert BLOB field to a string expression before indexing.",
               {ic.FieldName});
    }
    TKMRKeyColumn& c = Columns[static_cast<size_t>(i)];
    c.KeyOffset = KeySize;
    c.FullKeyOffset = FullKeySize;
    c.RecordOffset = f.MemoryOffset;
    c.FieldNo = fieldNo;
    const bool prefix = ic.MaxIndexedSize < f.MemorySize;
    if (prefix && !IsTextOrBytes(f.BaseType)) {
      RaiseKMR(kIndexPrefixNotTextCode, "Cannot index field '%s' by a prefix of %d bytes", {ic.FieldName,
               ic.MaxIndexedSize});
    }
    c.TailSize = prefix ? 2 : 0;
    c.PartSize = prefix ? ic.MaxIndexedSize + 3 : f.MemorySize + 1;
    c.FullPartSize = f.MemorySize + 1;
    c.BaseType = f.BaseType;
    c.Descending = ic.Descending != 0;
    c.CaseInsensitive = ic.CaseInsensitive != 0;
    // The fast paths: whole numbers, and parts of the same bytes that compare equal (the general
    // comparison and a prefix tie are left to decide theirs).
    const int32_t width = WholeNumberWidth(c.BaseType);
    c.WholeNumber = width > 0 && c.DataSize() >= width;
    c.SameBytesEqual = !prefix && (c.WholeNumber || IsText8(c.BaseType));
    KeySize += c.PartSize;
    FullKeySize += c.FullPartSize;
  }
}

void TKMRRecordKeyRef::BuildKey(const uint8_t* recordBuffer, uint8_t* key, size_t columns) {
  for (size_t i = 0; i < columns && i < Columns.size(); ++i) {
    const TKMRKeyColumn& c = Columns[i];
    uint8_t* part = key + c.KeyOffset;
    std::memset(part, 0, static_cast<size_t>(c.PartSize));
    if (IsNullBit(c.FieldNo, recordBuffer)) {
      part[0] = 1;
    } else {
      std::memcpy(part + 1, recordBuffer + c.RecordOffset, static_cast<size_t>(c.DataSize()));
    }
  }
  LastRecordBuffer = recordBuffer;
}

void TKMRRecordKeyRef::BuildFullKey(const uint8_t* recordBuffer, uint8_t* fullKey) const {
  for (const TKMRKeyColumn& c : Columns) {
    uint8_t* part = fullKey + c.FullKeyOffset;
    std::memset(part, 0, static_cast<size_t>(c.FullPartSize));
    if (IsNullBit(c.FieldNo, recordBuffer)) {
      part[0] = 1;
    } else {
      std::memcpy(part + 1, recordBuffer + c.RecordOffset, static_cast<size_t>(c.FullPartSize - 1));
    }
  }
}

void TKMRRecordKeyRef::BuildFullKeyFromRecordID(const uint8_t* recordID, uint8_t* fullKey, int32_t sessionID) const {
  if (!TableData || !TableData->RecordManager || !TableData->FieldManager) RaiseKMR(20170, "Cannot retrieve record for index");
  recordScratch_.assign(static_cast<size_t>(TableData->FieldManager->FieldDefs->GetMemoryRecordSize()) + 1, 0);
  TKMRGetRecordInfo info;
  info.GetRecordMode = grmCurrent;
  std::memcpy(&info.RecordID, recordID, sizeof(TKMRRecordID));
  info.RecordBuffer = recordScratch_.data();
  TableData->RecordManager->GetRecord(sessionID, info);
  if (info.Result != grOK) RaiseKMR(20170, "Cannot retrieve record for index");
  BuildFullKey(recordScratch_.data(), fullKey);
}

void TKMRRecordKeyRef::SetPartialLengths(const uint8_t* recordBuffer, bool partial) {
  PartialLengths.assign(Columns.size(), -1);
  if (!partial) return;
  for (size_t i = 0; i < Columns.size(); ++i) {
    const TKMRKeyColumn& c = Columns[i];
    if (!IsStringBaseType(c.BaseType) || IsNullBit(c.FieldNo, recordBuffer)) continue;
    const uint8_t* p = recordBuffer + c.RecordOffset;
    const int32_t size = c.FullPartSize - 1;
    int32_t n = 0;
    if (IsWideBaseType(c.BaseType)) {
      while (2 * n + 1 < size && (p[2 * n] != 0 || p[2 * n + 1] != 0)) ++n;
    } else {
      while (n < size && p[n] != 0) ++n;
    }
    PartialLengths[i] = n;
  }
}

bool TKMRRecordKeyRef::PrefixTieSettled(size_t i, const uint8_t* part1, const uint8_t* part2) const {
  const TKMRKeyColumn& c = Columns[i];
  const bool null1 = part1[0] == 1, null2 = part2[0] == 1;
  if (null1 || null2) return true;
  const int32_t limit = PartialLength(i);
  const int32_t unit = IsWideBaseType(c.BaseType) ? 2 : 1;
  if (limit >= 0 && static_cast<int64_t>(limit) * unit <= c.DataSize()) return true;
  return EndsInside(part1 + 1, c.DataSize(), c.BaseType) && EndsInside(part2 + 1, c.DataSize(), c.BaseType);
}

int32_t TKMRRecordKeyRef::CompareKeys(const uint8_t* key1, const uint8_t* key2, bool resolve, int32_t sessionID,
                                      const uint8_t* key1RecordID, const uint8_t* key2RecordID) {
  // A search compares one key with many, and most probes tie on the leading columns: the columns
  // whose parts hold the same bytes in both keys compare equal without their comparison, and the
  // others go to a call of their own.
  const size_t count = static_cast<size_t>(std::min<int32_t>(CompareColumnCount, GetColumnCount()));
  if (count == 0) return 0;
  const TKMRKeyColumn* columns = Columns.data();
  const TKMRKeyColumn& last = columns[count - 1];
  const size_t same = FirstDifference(key1, key2, static_cast<size_t>(last.KeyOffset + last.PartSize));
  size_t i = 0;
  while (i < count && columns[i].SameBytesEqual &&
         static_cast<size_t>(columns[i].KeyOffset + columns[i].PartSize) <= same)
    ++i;
  if (i == count) return 0;
  // A whole number or a whole 8-bit text differs at once (the first difference lies in it most
  // often).
  const TKMRKeyColumn& c = columns[i];
  int32_t r = 0;
  const uint8_t* p1 = key1 + c.KeyOffset;
  const uint8_t* p2 = key2 + c.KeyOffset;
  if (c.WholeNumber ? CompareWholeNumbers(c.BaseType, c.DataSize(), p1, p2, r)
                    : c.SameBytesEqual &&
                          CompareTexts8(c.BaseType, c.DataSize(), PartialLength(i), c.CaseInsensitive, p1, p2, r)) {
    if (r != 0) return c.Descending ? -r : r;
    if (++i == count) return 0;
  }
  return CompareKeysFrom(i, count, key1, key2, resolve, sessionID, key1RecordID, key2RecordID);
}

int32_t TKMRRecordKeyRef::CompareKeysFrom(size_t i, size_t count, const uint8_t* key1, const uint8_t* key2,
                                          bool resolve, int32_t sessionID, const uint8_t* key1RecordID,
                                          const uint8_t* key2RecordID) const {
  for (; i < count; ++i) {
    const TKMRKeyColumn& c = Columns[i];
    const uint8_t* p1 = key1 + c.KeyOffset;
    const uint8_t* p2 = key2 + c.KeyOffset;
    const int32_t r = c.IsPrefix() ? ComparePrefixParts(c, PartialLength(i), p1, p2)
                                   : CompareParts(c, c.DataSize(), PartialLength(i), p1, p2);
    if (r != 0) return c.Descending ? -r : r;
    if (c.IsPrefix() && !PrefixTieSettled(i, p1, p2)) {
      if (!resolve) return 0;
      const bool key1Known = key1RecordID != nullptr || LastRecordBuffer != nullptr;
      if (key2RecordID == nullptr || !key1Known) continue;
      return CompareRecordsOf(key1RecordID, key2RecordID, sessionID);
    }
  }
  return 0;
}

int32_t TKMRRecordKeyRef::CompareRecordsOf(const uint8_t* key1RecordID, const uint8_t* key2RecordID,
                                           int32_t sessionID) const {
  fullKey1_.resize(static_cast<size_t>(FullKeySize));
  fullKey2_.resize(static_cast<size_t>(FullKeySize));
  if (key1RecordID)
    BuildFullKeyFromRecordID(key1RecordID, fullKey1_.data(), sessionID);
  else
    BuildFullKey(LastRecordBuffer, fullKey1_.data());
  BuildFullKeyFromRecordID(key2RecordID, fullKey2_.data(), sessionID);
  return CompareFullKeysOf(fullKey1_.data(), fullKey2_.data());
}

int32_t TKMRRecordKeyRef::CompareFullKeys(const uint8_t* key1, const uint8_t* key2) {
  return CompareFullKeysOf(key1, key2);
}

int32_t TKMRRecordKeyRef::CompareFullKeysOf(const uint8_t* key1, const uint8_t* key2) const {
  const size_t count = static_cast<size_t>(std::min<int32_t>(CompareColumnCount, GetColumnCount()));
  for (size_t i = 0; i < count; ++i) {
    const TKMRKeyColumn& c = Columns[i];
    const uint8_t* p1 = key1 + c.FullKeyOffset;
    const uint8_t* p2 = key2 + c.FullKeyOffset;
    const int32_t r = CompareParts(c, c.FullPartSize - 1, PartialLength(i), p1, p2);
    if (r != 0) return c.Descending ? -r : r;
  }
  return 0;
}
