// TKMRAOTable: the leaf operator: one base table read through its table component, opened
// read-only (a missing table is an error, never created). Its columns are the table's fields,
// hidden until a select item or a condition names them; the conditions pushed down to it filter
// the rows it gives.
//
// A live table operator is a statement's whole result: it is opened for writing, and when it is
// materialised its ordering becomes a temporary index of the table's cursor, its DISTINCT the
// cursor's distinct keys and its condition the cursor's filter, so that the table component's
// cursor itself shows the result and edits the table.
#pragma once

#include <memory>
#include <string>

#include "engine/sql/algebra/KMRAO.h"

class TKMRDatabase;

class TKMRAOTable : public TKMRAO {
 public:
  // Opens the table (read-only unless live); database is the component made for another
  // database file, or nil.
  TKMRAOTable(const std::string& tableName, std::unique_ptr<TKMRTable> table, std::unique_ptr<TKMRDatabase> database,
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

  const uint8_t Live;

 private:
  void MaterializeLive(TKMRExprAO* outerOperator, TKMRCursor* outerCursor);
  void SkipFailingRows();
  std::unique_ptr<TKMRDatabase> database_;
};
