// TKMRAOTable: the leaf operator: one base table read through its table component, opened
// read-only (a missing table is an error, never created). Its columns are the table's fields,
// hidden until a select item or a condition names them; the conditions pushed down to it filter
// the rows it gives.
#pragma once

#include <memory>
#include <string>

#include "engine/sql/algebra/KMRAO.h"

class TKMRDatabase;

class TKMRAOTable : public TKMRAO {
 public:
  // Opens the table; database is the component made for another database file, or nil.
  TKMRAOTable(const std::string& tableName, std::unique_ptr<TKMRTable> table, std::unique_ptr<TKMRDatabase> database,
              const std::string& alias);
  ~TKMRAOTable() override;

  void First() override;
  void Next() override;
  bool Eof() override;
  void Materialize(bool asRoot, TKMRExprAO* outerOperator, TKMRCursor* outerCursor) override;
  bool LockTables() override;
  bool UnlockTables() override;

 private:
  void SkipFailingRows();
  std::unique_ptr<TKMRDatabase> database_;
};
