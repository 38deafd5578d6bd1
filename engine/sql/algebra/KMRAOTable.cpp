#include "engine/sql/algebra/KMRAOTable.h"

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/storage/catalog/KMRTableLockTypes.h"
#include "engine/values/cursor/KMRCursor.h"

TKMRAOTable::TKMRAOTable(const std::string& tableName, std::unique_ptr<TKMRTable> table,
                         std::unique_ptr<TKMRDatabase> database, const std::string& alias)
    : TKMRAO(nullptr, nullptr, alias, tableName), database_(std::move(database)) {
  IsBaseTable = 1;
  Materialized = 1;
  ResultTable = std::move(table);
  SessionName = ResultTable->SessionName();
  ResultTable->SuppressCreateIfMissing = true;
  ResultTable->SetReadOnly(true);
  ResultTable->Open();
  for (int32_t i = 0; i < ResultTable->AdvFieldDefs.Count(); ++i) {
    const TKMRAdvFieldDef& def = ResultTable->AdvFieldDefs[i];
    TKMRFieldLink column;
    column.Name = def.Name;
    column.FieldType = def.AdvancedType;
    column.Size = def.Size;
    column.BlobCompressionAlgorithm = def.BlobCompressionAlgorithm;
    column.BlobCompressionMode = def.BlobCompressionMode;
    column.BlobBlockSize = def.BlobBlockSize;
    column.Hidden = 1;
    column.SourceDataset = ResultTable.get();
    column.SourceColumn = i;
    Columns.push_back(std::move(column));
  }
}

TKMRAOTable::~TKMRAOTable() {
  if (TablesLocked != 0) {
    // A failure to release is not the destructor's caller's.
    try {
      UnlockTables();
    } catch (...) {
    }
  }
  // The table component goes before the database component it may use.
  ResultTable.reset();
  database_.reset();
}

void TKMRAOTable::Materialize(bool asRoot, TKMRExprAO* outerOperator, TKMRCursor* outerCursor) {
  MaterializeAsRoot = asRoot ? 1 : 0;
  if (Condition) Condition->BindToOperators(this, outerOperator, outerCursor);
}

void TKMRAOTable::SkipFailingRows() {
  while (Condition && !ResultTable->Eof() && !Condition->GetBoolean()) ResultTable->Next();
}

void TKMRAOTable::First() {
  ResultTable->First();
  SkipFailingRows();
}

void TKMRAOTable::Next() {
  ResultTable->Next();
  SkipFailingRows();
}

bool TKMRAOTable::Eof() { return ResultTable->Eof(); }

bool TKMRAOTable::LockTables() {
  if (TablesLocked != 0) return true;
  TKMRCursor* cursor = ResultTable->Cursor();
  if (cursor == nullptr || !cursor->LockTable(tlRead, 2, true, 20)) return false;
  TablesLocked = 1;
  return true;
}

bool TKMRAOTable::UnlockTables() {
  if (TablesLocked == 0) return true;
  TKMRCursor* cursor = ResultTable->Cursor();
  TablesLocked = 0;
  return cursor != nullptr && cursor->UnlockTable(tlRead, false);
}
