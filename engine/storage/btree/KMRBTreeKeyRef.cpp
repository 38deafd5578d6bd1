/*
 * Supplies what key layouts share, column setup and reference ordering, and one complete layout
 * whose key is a bare int32 with no NULL marker, so that stored and full keys are the same four
 * bytes and one integer test orders both.
 */
#include "engine/storage/btree/KMRBTreeKeyRef.h"

#include <cstring>

#include "engine/foundation/KMRLittleEndian.h"

void TKMRBTreeKeyRef::SetColumnCount(int32_t n) { Columns.assign(static_cast<size_t>(n), TKMRKeyColumn{}); }

bool TKMRBTreeKeyRef::HasPrefixColumn() const {
  for (const TKMRKeyColumn& c : Columns) {
    if (c.IsPrefix()) return true;
  }
  return false;
}

int32_t TKMRBTreeKeyRef::CompareRefs(const uint8_t* ref1, const uint8_t* ref2, int32_t size) const {
  if (size == 6) {
    // The numbers are decoded because they are stored little-endian: byte by byte, page 256 (00 01
    // 00 00) would sort before page 1 (01 00 00 00).
    const int32_t p1 = kmr_le::Get<int32_t>(ref1), p2 = kmr_le::Get<int32_t>(ref2);
    if (p1 != p2) return p1 < p2 ? -1 : 1;
    const uint16_t s1 = kmr_le::Get<uint16_t>(ref1 + 4), s2 = kmr_le::Get<uint16_t>(ref2 + 4);
    return s1 < s2 ? -1 : (s1 > s2 ? 1 : 0);
  }
  const int r = std::memcmp(ref1, ref2, static_cast<size_t>(size));
  // memcmp promises only the sign of its result.
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

TKMRPageKeyRef::TKMRPageKeyRef() {
  SetColumnCount(1);
  TKMRKeyColumn& c = Columns[0];
  c.PartSize = 4;
  c.FullPartSize = 4;
  c.BaseType = bftInteger;
  KeySize = 4;
  FullKeySize = 4;
  RefSize = 2;
  CompareColumnCount = 1;
}

int32_t TKMRPageKeyRef::CompareKeys(const uint8_t* key1, const uint8_t* key2, bool, int32_t, const uint8_t*,
                                    const uint8_t*) {
  return CompareFullKeys(key1, key2);
}

int32_t TKMRPageKeyRef::CompareFullKeys(const uint8_t* key1, const uint8_t* key2) {
  const int32_t a = kmr_le::Get<int32_t>(key1), b = kmr_le::Get<int32_t>(key2);
  return a < b ? -1 : (a > b ? 1 : 0);
}
