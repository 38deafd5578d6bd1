// TKMRAOTable: the leaf operator: one base table read through its table component, opened
// read-only (a missing table is an error, never created). Its columns are the table's fields,
// hidden until a select item or a condition names them; the conditions pushed down to it filter
// the rows it gives.
//
// When a read-only table operator is materialised, the conjuncts of its condition that read only
// this table's own fields and constants (no subquery, no outer reference, no system value, no
// value that changes from one evaluation to the next) become the filter of the table's cursor, so
// that the cursor's record search can read them through an index; the comparison nodes keep their
// NULL and case settings, so a row passes the filter exactly when it passed the condition. The
// other conjuncts stay the operator's condition and are tested on each row the cursor gives. Of
// the conjuncts the cursor could test, those its search cannot test on a stored record in place
// stay the operator's too when they read no indexed field and some others can be so tested: the
// cursor then walks its filter record by record instead of building a bitmap of the whole table.
// A join may have a read-only table give only the rows of some values of one column, each found
// by a key search (ReadRowsOfKeys).
//
// A live table operator is a statement's whole result: it is opened for writing, and when it is
// materialised its ordering becomes a temporary index of the table's cursor, its DISTINCT the
// cursor's distinct keys and its condition the cursor's filter, so that the table component's
// cursor itself shows the result and edits the table.
#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/algebra/KMRAO.h"

class TKMRIndexDistinctScan;
class TKMRKeyLookupScan;

class TKMRAOTable : public TKMRAO {
 public:
  // Opens the table (read-only unless live); database is the component made for another
  // database file the table uses (freed after it), or nil.
  TKMRAOTable(const std::string& tableName, std::unique_ptr<TKMROperandTable> table, std::shared_ptr<void> database,
              const std::string& alias, bool live = false);
  ~TKMRAOTable() override;

  void First() override;
  void Next() override;
  bool Eof() override;
  void Materialize(bool asRoot, TKMRExprAO* outerOperator, TKMRCursor* outerCursor) override;
  bool LockTables() override;
  bool UnlockTables() override;
  // Live only: the selected fields become the table's visible fields under their aliases; a
  // select list with "*" leaves every field visible. A qualifier that is neither the table's name
  // nor its alias raises 30327.
  void PrepareFields(std::vector<std::unique_ptr<TKMRSelectListItem>>& items, bool distinct,
                     TKMRExprAO* outerOperator, TKMRCursor* outerCursor) override;

  // DISTINCT can be the distinct keys of a temporary index of the table: none of its columns is a
  // BLOB and the ordering names only its columns (an ordering column in front of them would make
  // rows distinct that repeat the selected values). True without DISTINCT.
  bool DistinctKeysIndexable() const;
  // The condition reads a BLOB or memo field: the live cursor's filter cannot read one through
  // the selected fields, so such a request is served as a copy.
  bool ConditionReadsBlob() const;
  // Read-only only: the operator above needs of each run of rows alike in fieldNos (physical
  // field numbers) only one row. When materialised, the table is then read one row per run of
  // an index's leading keys where that is provably the same (TKMRIndexDistinctScan); its
  // condition stays the operator's own, tested on each row read.
  // The operator above orders its rows on orderedFieldNos (physical field numbers, ascending;
  // empty: on something else) and keeps one of each set of rows alike in them.
  void ReadOneRowPerKey(std::vector<int32_t> fieldNos, std::vector<int32_t> orderedFieldNos = {}) {
    // Kept ascending, each once, as the index plan takes them.
    std::sort(fieldNos.begin(), fieldNos.end());
    fieldNos.erase(std::unique(fieldNos.begin(), fieldNos.end()), fieldNos.end());
    oneRowPerKey_ = std::move(fieldNos);
    parentOrder_ = std::move(orderedFieldNos);
  }
  // Whether the rows are read one per run of an index's keys.
  bool ReadsOneRowPerKey() const { return distinctScan_ != nullptr; }
  // Read one per run of keys that the operator above orders on (ReadOneRowPerKey), the rows come
  // distinct and in that ordering already.
  bool GivesDistinctRowsInParentOrder() const override;

  // Read-only, materialised, not read one row per key: from the next First on, only the rows
  // whose column holds one of keys (non-NULL values of its base type, compared byte for byte) are
  // given, each found by a key search down a unique index of that column alone
  // (TKMRKeyLookupScan); the condition stays tested on each. False, and nothing changed, when no
  // such index serves.
  bool ReadRowsOfKeys(int32_t column, const std::deque<TKMRVariant>& keys);
  // Every row again, as before ReadRowsOfKeys.
  void ReadEveryRow();

  const uint8_t Live;

 private:
  void MaterializeLive(TKMRExprAO* outerOperator, TKMRCursor* outerCursor);
  void SkipFailingRows();
  // The next row read. A read-only table in table or index order steps its cursor straight into
  // the dataset's one record buffer (StepInPlace): the dataset's scrolling, buffer rotation and
  // events are what a row read by its operator does not need; its rows, order and end stay the
  // dataset's own.
  void StepRow();
  bool StepInPlace();
  // Moves the conjuncts the cursor can test from Condition into cursorFilter_ (once) and makes
  // that the cursor's filter; a Condition left with no conjunct is dropped.
  void HandConditionToCursor();
  // Once the rows are read one per run of the leading text the condition requires, the
  // conjuncts requiring it hold for every row read: they are dropped from the condition.
  void DropConjunctsTheScanHolds();
  std::shared_ptr<void> database_;
  std::vector<int32_t> oneRowPerKey_;
  std::vector<int32_t> parentOrder_;
  std::unique_ptr<TKMRIndexDistinctScan> distinctScan_;
  std::unique_ptr<TKMRKeyLookupScan> keyScan_;  // ReadRowsOfKeys; serving while keyRows_
  bool keyRows_ = false;
  // The cursor's filter (the cursor only borrows it); freed after the table component.
  std::unique_ptr<TKMRExpression> cursorFilter_;
};
