#include "engine/sql/algebra/KMRAOTable.h"

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"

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
