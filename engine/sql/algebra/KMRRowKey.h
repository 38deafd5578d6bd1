// TKMRRowKey: the key bytes of some columns of an operator's current row, by which DISTINCT and
// hash grouping find equal rows: per column '\0' for NULL, else '\1', the value's type (one byte),
// its size (four bytes) and its bytes, so that equal keys are values of equal bytes (and a key
// splits back into its values, LendPart).
//
// A column that reads a plain dataset field unchanged (DatasetFieldOf) is read in place from the
// dataset's record buffer, with no value in between; any other column, and a column whose dataset
// has no current record, is read through the operator's GetFieldValue. Both give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sql/algebra/KMRBoundField.h"

class TKMRAO;
class TKMROperandTable;
class TKMRVariant;

// The key part of one value (see above).
void AppendKeyPart(std::string& key, const TKMRVariant& value);

class TKMRRowKey {
 public:
  // The columns of op, in key order. op's links must stay as they are while keys are read.
  TKMRRowKey(TKMRAO& op, std::vector<int32_t> columns);

  // key becomes the key of op's current row.
  void Read(std::string& key);
  // Whether every column is read in place.
  bool InPlace() const { return inPlace_; }
  // Read in place, each column's type (the type of its NULL); bftUnknown otherwise.
  TKMRBaseFieldType TypeOf(size_t column) const;
  size_t Count() const { return columns_.size(); }
  // value borrows the value of the part of key at at (NULL of nullType for a NULL part); gives
  // the next part's place.
  static size_t LendPart(const std::string& key, size_t at, TKMRBaseFieldType nullType, TKMRVariant& value);

 private:
  struct Column {
    int32_t N = -1;                 // the operator's column
    TKMROperandTable* Source = nullptr;    // nil: read through the operator
    int32_t FieldNo = -1;
    TKMRBoundField Bound;
  };
  TKMRAO& op_;
  std::vector<Column> columns_;
  bool inPlace_ = true;
};
