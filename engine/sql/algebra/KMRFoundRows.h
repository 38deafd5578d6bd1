// TKMRFoundRows: rows of a base table that a scan found ahead of showing them (by an index walk
// or by key searches), kept in the order found and shown one at a time on the table as the
// table's own read would show them. When the table has no BLOB or memo field, each row's record
// data is kept as read and shown again without a read; otherwise a row is read again by its id
// (under the statement's read lock, so it is the row found).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/values/cursor/KMRCursor.h"

class TKMROperandTable;

class TKMRFoundRows {
 public:
  explicit TKMRFoundRows(TKMROperandTable& table) : table_(table) {}

  // Forgets the rows found; the next ones keep their records if the table has no BLOB or memo
  // field. room: the rows expected, reserved ahead.
  void Clear(size_t room = 0);
  // Adds the row of id whose record (the table's record buffer layout: its data part is kept)
  // is record.
  void Add(const TKMRRecordID& id, const uint8_t* record);
  size_t Size() const { return rows_.size(); }
  // Shows row i on the table (i < Size()).
  void Show(size_t i);

 private:
  TKMROperandTable& table_;
  std::vector<TKMRRecordID> rows_;
  bool keepsRecords_ = false;
  std::vector<uint8_t> records_;  // the data part of each row's record, in rows_' order
};
