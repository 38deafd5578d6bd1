// TKMRBTreeKeyRef: the key layout of one B-tree and its comparison. Every entry of a tree holds a
// stored key of KeySize bytes followed by a reference of RefSize bytes on a leaf (a record id or
// a page-number tree's 16-bit value) or a 4-byte child page number on a node.
//
// A stored key is one part per column: a NULL marker byte (1 NULL, 0 value), then the value's
// bytes. A prefix column keeps only MaxLength bytes of its value and 2 zero bytes after them
// (TailSize 2). The full key has every column whole; it exists only in memory.
//
// CompareKeys orders stored keys, CompareFullKeys full keys; both compare the first
// CompareColumnCount columns. CompareRefs orders references: 6-byte record ids by page (signed)
// then slot (unsigned), other sizes byte by byte. Comparisons never write their arguments and
// never read past a part.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/KMRMemoryBlock.h"
#include "engine/values/variant/KMRFieldTypes.h"

// A scratch buffer for one key or reference: on the stack up to 256 bytes, else allocated.
class TKMRKeyBuffer {
 public:
  explicit TKMRKeyBuffer(int32_t size) {
    if (size > static_cast<int32_t>(sizeof(local_))) heap_.resize(static_cast<size_t>(size));
  }
  uint8_t* Data() { return heap_.empty() ? local_ : heap_.data(); }

 private:
  uint8_t local_[256];
  std::vector<uint8_t> heap_;
};

struct TKMRKeyColumn {
  int32_t KeyOffset = 0;
  int32_t FullKeyOffset = 0;
  int32_t RecordOffset = 0;
  int32_t FieldNo = 0;
  int32_t PartSize = 0;
  int32_t FullPartSize = 0;
  int32_t TailSize = 0;  // 2 for a prefix column
  TKMRBaseFieldType BaseType = bftUnknown;
  bool Descending = false;
  bool CaseInsensitive = false;
  // Two parts of the very same bytes compare equal (set by the layout that knows the column's
  // comparison; false: compare them).
  bool SameBytesEqual = false;
  // A whole number wide enough for its type: compared as a number at once.
  bool WholeNumber = false;

  bool IsPrefix() const { return TailSize != 0; }
  // Bytes of value data the stored part holds (the prefix length of a prefix column).
  int32_t DataSize() const { return PartSize - TailSize - 1; }
};

class TKMRBTreeKeyRef {
 public:
  virtual ~TKMRBTreeKeyRef() = default;

  int32_t KeySize = 0;
  int32_t FullKeySize = 0;
  uint16_t RefSize = 0;
  int32_t CompareColumnCount = 0;
  std::vector<TKMRKeyColumn> Columns;

  virtual void SetColumnCount(int32_t n);
  int32_t GetColumnCount() const { return static_cast<int32_t>(Columns.size()); }
  bool HasPrefixColumn() const;

  // -1, 0 or 1. resolve allows reading records to settle a tie on a prefix; key1RecordID nil
  // means key1 was built from the layout's last record buffer.
  virtual int32_t CompareKeys(const uint8_t* key1, const uint8_t* key2, bool resolve, int32_t sessionID,
                              const uint8_t* key1RecordID, const uint8_t* key2RecordID) = 0;
  virtual int32_t CompareFullKeys(const uint8_t* key1, const uint8_t* key2) = 0;
  int32_t CompareRefs(const uint8_t* ref1, const uint8_t* ref2, int32_t size) const;

  // Zero-filled buffers of KeySize / FullKeySize bytes.
  TKMRMemoryBlock AllocKey() const { return TKMRMemoryBlock(KeySize > 0 ? KeySize : 1, true); }
  TKMRMemoryBlock AllocFullKey() const { return TKMRMemoryBlock(FullKeySize > 0 ? FullKeySize : 1, true); }
};

// The layout of a page-number tree: one signed int32 key, ascending; 2-byte references.
class TKMRPageKeyRef : public TKMRBTreeKeyRef {
 public:
  TKMRPageKeyRef();
  int32_t CompareKeys(const uint8_t* key1, const uint8_t* key2, bool resolve, int32_t sessionID,
                      const uint8_t* key1RecordID, const uint8_t* key2RecordID) override;
  int32_t CompareFullKeys(const uint8_t* key1, const uint8_t* key2) override;
};
