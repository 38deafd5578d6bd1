// TKMRStreamedSelect: the rows of an INSERT's SELECT read one at a time straight from the source
// table's cursor (its condition handed to the cursor as a SELECT's run hands it), while the rows
// are inserted, instead of being copied into a result first.
//
// Taken only where that gives the rows the copied result gives, in its order (Suits): a SELECT
// of plain fields or "*" of one table of the query's database that is not the target, without
// computed or repeated items, grouping, DISTINCT, ORDER BY, TOP or INTO, whose condition holds no
// subquery and no system value: nothing the SELECT reads then changes while the target takes its
// rows. The source table keeps its read lock from the start to the end of the object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TKMRAO;
class TKMRSQLQueryContext;
class TKMRSQLSelect;
class TKMRVariant;

class TKMRStreamedSelect {
 public:
  // Whether select's rows may be streamed into table targetTable of the query's database.
  static bool Suits(const TKMRSQLSelect& select, const std::string& targetTable);

  // Builds select's operators and takes the source table's read lock, with the errors a run of
  // the SELECT gives. Usable tells whether the tree came out as one that streams and reads no
  // BLOB or memo column (whose values are read through fields); when it does not, nothing is
  // held and the caller runs the SELECT the ordinary way.
  TKMRStreamedSelect(TKMRSQLSelect& select, TKMRSQLQueryContext& query);
  ~TKMRStreamedSelect();
  TKMRStreamedSelect(const TKMRStreamedSelect&) = delete;
  TKMRStreamedSelect& operator=(const TKMRStreamedSelect&) = delete;

  bool Usable() const { return root_ != nullptr; }
  // The number of values a row gives.
  size_t Width() const { return columns_.size(); }

  // The rows that pass the condition, in the source's order.
  void First();
  void Next();
  bool Eof();
  // The current row's values, one per column (values holds Width() of them).
  void Read(std::vector<TKMRVariant>& values);
  // Releases the read lock (20227 when it cannot be released).
  void Finish();

 private:
  std::unique_ptr<TKMRAO> root_;
  std::vector<int32_t> columns_;  // the root's column of each value
  // Where each value is read: the operator below the root and its column when the root's column
  // passes that one on unchanged, else the root and its column.
  struct Source {
    TKMRAO* Operator;
    int32_t Column;
  };
  std::vector<Source> sources_;
};
