// TKMRDDLAlterTable: ALTER TABLE table ADD (columns and index elements) | MODIFY (columns) |
// DROP COLUMN names | DROP (names) | RENAME [COLUMN] old TO new | RENAME TO new. ADD, MODIFY
// and DROP restructure the table (kept fields keep their data; a failed restructure leaves the
// table as it was and raises 30347); every error of the execution is raised as 30265 "Error
// altering table: '...'". After DROP only "(" or COLUMN may come before the names: any other
// word there (DROP CONSTRAINT c, DROP INDEX c) is refused rather than taken for a column.
#pragma once

#include <string>
#include <vector>

#include "engine/sql/ddl/KMRDDLTableManipulation.h"

class TKMRDDLAlterTable : public TKMRDDLTableManipulation {
 public:
  enum Action : uint8_t { Add = 0, Drop = 1, Modify = 2, RenameColumn = 3, RenameTo = 4 };

  using TKMRDDLTableManipulation::TKMRDDLTableManipulation;
  void Parse() override;
  void Execute(TKMRSQLQueryContext& query, bool open, bool requestLive, uint8_t& readOnly, TKMRExprAO* outerOperator,
               TKMRCursor* outerCursor) override;

  uint8_t ActionKind = Add;
  std::vector<std::string> DropNames, OldNames, NewNames;
  std::string NewTableName;

 private:
  void ParseDrop();
  void ParseRename();
  void ApplyColumns(TKMRTable& table) const;
};

// TKMRDDLRenameTable: RENAME [TABLE] old TO new, run as ALTER TABLE old RENAME TO new.
class TKMRDDLRenameTable : public TKMRDDLAlterTable {
 public:
  using TKMRDDLAlterTable::TKMRDDLAlterTable;
  void Parse() override;
};
