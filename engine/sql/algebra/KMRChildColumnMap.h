// TKMRChildColumnMap: which column of an operator reads each column of one of its inputs, so that a
// name search that found columns on the input tells the operator's columns reading them without a
// walk of every column of the operator (a join of wide tables has hundreds, and a select list asks
// once per item).
//
// An operator's column reads an input's column from the moment it is appended (AddChildColumn) and
// never comes to read another one while the input is there: the map takes in the columns appended
// since it last looked (Update) and stays right for those it holds. It knows only a column read by
// exactly one of the operator's columns; ColumnOf answers kUnknown for any other (the caller then
// walks the columns itself).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sql/algebra/KMRFieldLink.h"

class TKMRAO;

class TKMRChildColumnMap {
 public:
  static constexpr int32_t kNone = -1;     // no column of the operator reads it
  static constexpr int32_t kUnknown = -2;  // several do, or it is not a column of the input

  // Takes in columns[seen..] (the operator's columns appended since the last call) for input.
  void Update(const std::vector<TKMRFieldLink>& columns, const TKMRAO* input) {
    if (columns.size() < seen_) {
      // Never seen: an operator's columns only grow. Started again, to stay right if they did not.
      seen_ = 0;
      of_.clear();
    }
    for (; seen_ < columns.size(); ++seen_) {
      const TKMRFieldLink& column = columns[seen_];
      if (column.SourceOperator != input || column.SourceColumn < 0) continue;
      const auto k = static_cast<size_t>(column.SourceColumn);
      if (k >= of_.size()) of_.resize(k + 1, kNone);
      of_[k] = of_[k] == kNone ? static_cast<int32_t>(seen_) : kUnknown;
    }
  }
  // The operator's column reading column k of the input (kNone, kUnknown).
  int32_t ColumnOf(int32_t k) const {
    if (k < 0) return kUnknown;
    return static_cast<size_t>(k) < of_.size() ? of_[static_cast<size_t>(k)] : kNone;
  }

 private:
  size_t seen_ = 0;           // the operator's columns taken in
  std::vector<int32_t> of_;  // per input column: the operator's column reading it
};
