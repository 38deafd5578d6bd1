// TKMRRowSorter: the order of rows held in memory by their key values, exactly the order an index
// of a result table on those key columns gives them: each column by the engine's value comparison
// (TKMRVariant::Compare, case-sensitive, NULL lowest), a descending column reversed (NULL last),
// and rows equal on every key column in the order they were added.
//
// Whole numbers (SMALLINT, INTEGER, LARGEINT, CARDINAL, DATE and TIME of their stored widths) are
// kept as order-preserving codes; every other value is numbered among the column's distinct
// values, which are sorted once by the comparison itself (d log d comparisons for d distinct
// values, instead of n log n for n rows). A whole-number column given a value of another type or
// width is numbered from then on, its earlier values included. The codes and ranks are ordered by
// the sort core the join and set operators' keys share (KMRKeyOrder). Rows added already in the
// order are given back as they came, each compared only with the one before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/values/variant/KMRVariant.h"

class TKMRRowSorter {
 public:
  // One entry per key column: whether it is descending.
  explicit TKMRRowSorter(std::vector<bool> descending);
  ~TKMRRowSorter();
  TKMRRowSorter(const TKMRRowSorter&) = delete;
  TKMRRowSorter& operator=(const TKMRRowSorter&) = delete;

  // The next row's value of each key column (one per column, in column order; values are copied
  // where kept).
  void Add(const std::vector<const TKMRVariant*>& keys);
  size_t Rows() const { return rows_; }
  // The rows' numbers (0 = the first added) in the order.
  std::vector<uint32_t> Order();

 private:
  struct Column;
  // Turns a whole-number column into a numbered one.
  static void Number(Column& c);
  // The number of value among the column's distinct values (a new one when new).
  static uint32_t Id(Column& c, const TKMRVariant& value);
  // Order by every column's code and the row's number packed in one word (KMRKeyOrder); false,
  // with nothing done, when they do not fit.
  bool PackedOrder(std::vector<uint32_t>& order) const;
  // Whether the last row added sorts before the one added before it.
  bool LastBeforePrevious() const;
  std::vector<std::unique_ptr<Column>> columns_;
  size_t rows_ = 0;
  // Every row added sorts at or after the one before it (rows read from an index often come so):
  // the order is then the order they were added in, with no ranking or sort.
  bool ordered_ = true;
};
