// TKMRResultRowWriter: appends the rows an operator materialises to its result table. A temporary
// result table without BLOB or memo fields is written straight through its engine cursor: one
// record buffer, initialised per row without defaults, its fields set by number and posted, with
// no dataset state, field objects or buffer copies in between. Any other table (an INTO table, a
// table with a BLOB field, whose value goes through the dataset's BLOB stream) is written through
// the dataset. Either way the rows and values stored are the same; a failed post raises the
// dataset's engine error.
//
// After rows were written straight through the cursor the dataset has not seen them: its reader
// must position it again (First) before reading.
#pragma once

#include <cstdint>

class TKMRCursor;
class TKMRTable;
class TKMRVariant;

class TKMRResultRowWriter {
 public:
  explicit TKMRResultRowWriter(TKMRTable& table);
  ~TKMRResultRowWriter();
  TKMRResultRowWriter(const TKMRResultRowWriter&) = delete;
  TKMRResultRowWriter& operator=(const TKMRResultRowWriter&) = delete;

  // A new row, all fields NULL.
  void Begin();
  // Field (a visible field number of the table) of the row begun.
  void Set(int32_t field, const TKMRVariant& value);
  // Stores the row begun.
  void Post();

 private:
  TKMRTable& table_;
  TKMRCursor* cursor_ = nullptr;  // set when writing straight through the cursor
  void* buffer_ = nullptr;        // the cursor's record buffer for the row, owned
};
