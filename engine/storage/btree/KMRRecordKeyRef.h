// TKMRRecordKeyRef: the key layout of a record index, built from an index definition and the
// table's field definitions, and the comparison of its keys.
//
// Column order, each column by the engine's value comparison (NULL first, case folded when the
// column says so, descending columns reversed), record ids last (the tree's tie-break). A prefix
// column compares its stored prefix, and decides there only what holds for the whole values
// whatever follows the prefixes: a text cut by the prefix ties with another whose prefix weighs
// the same at the collation's primary level (accents, case and ignorable characters aside) or
// begins with its primary weights. A tie is settled at once when both values are NULL, both texts
// end inside the prefix, or a partial comparison stops inside it. Otherwise the whole values
// decide: with resolve the records are read and their full keys compared (from the first column),
// without resolve the keys count as equal.
//
// Errors: 20044 / 20045 "Pointer is nil" (table without field manager / definitions), 20043
// "Cannot find index field '%s'", 20295 (index on a BLOB field), 20170 "Cannot retrieve record
// for index", kIndexPrefixNotText (a maximum key length cutting a column that is not text).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/btree/KMRBTreeKeyRef.h"

class TKMRIndexDef;
class TKMRTableData;

class TKMRRecordKeyRef : public TKMRBTreeKeyRef {
 public:
  const uint8_t* LastRecordBuffer = nullptr;  // not owned
  TKMRTableData* TableData = nullptr;         // not owned
  std::vector<int32_t> PartialLengths;        // -1: the whole value; else characters compared

  void SetColumnCount(int32_t n) override;
  void Prepare(const TKMRIndexDef& indexDef, TKMRTableData* tableData);

  // The stored key of a memory record buffer; NULL parts and tails are zero-filled.
  void BuildKey(const uint8_t* recordBuffer, uint8_t* key) { BuildKey(recordBuffer, key, Columns.size()); }
  // The parts of the first columns key columns only (a search that compares no more): the bytes of
  // the others are left as they were.
  void BuildKey(const uint8_t* recordBuffer, uint8_t* key, size_t columns);
  void BuildFullKey(const uint8_t* recordBuffer, uint8_t* fullKey) const;
  void BuildFullKeyFromRecordID(const uint8_t* recordID, uint8_t* fullKey, int32_t sessionID) const;
  void SetPartialLengths(const uint8_t* recordBuffer, bool partial);

  int32_t CompareKeys(const uint8_t* key1, const uint8_t* key2, bool resolve, int32_t sessionID,
                      const uint8_t* key1RecordID, const uint8_t* key2RecordID) override;
  int32_t CompareFullKeys(const uint8_t* key1, const uint8_t* key2) override;

 private:
  int32_t PartialLength(size_t column) const {
    return column < PartialLengths.size() ? PartialLengths[column] : -1;
  }
  // A tie on prefix column i is final (no record needs reading).
  bool PrefixTieSettled(size_t i, const uint8_t* part1, const uint8_t* part2) const;
  // CompareKeys from column i on (of count), each column by its comparison.
  [[gnu::noinline]] int32_t CompareKeysFrom(size_t i, size_t count, const uint8_t* key1, const uint8_t* key2,
                                            bool resolve, int32_t sessionID, const uint8_t* key1RecordID,
                                            const uint8_t* key2RecordID) const;
  // A prefix tie settled by the whole keys of the records (key1RecordID nil: the last record
  // buffer's); kept out of CompareKeys, whose loop every probe of a search runs.
  [[gnu::noinline]] int32_t CompareRecordsOf(const uint8_t* key1RecordID, const uint8_t* key2RecordID,
                                             int32_t sessionID) const;
  int32_t CompareFullKeysOf(const uint8_t* key1, const uint8_t* key2) const;
  // Scratch of the comparisons that read records (one operation at a time uses the layout).
  mutable std::vector<uint8_t> recordScratch_, fullKey1_, fullKey2_;
};
