/*
 * Keeps a statement's target table open between runs where a transaction allows it. A run opens
 * the table, may ask for its direct row changes, and ends with RunScope closing it or leaving it
 * to the transaction. The generation remembered from the first open lets a later run notice a
 * changed schema.
 */
#include "engine/sql/dml/KMRKeptTarget.h"

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/dml/KMRDirectRowChanges.h"
#include "engine/sql/dml/KMRTargetTable.h"
#include "engine/storage/catalog/KMRDatabaseData.h"
#include "engine/storage/local/KMRLocalCursor.h"

TKMRKeptTarget::TKMRKeptTarget() = default;

TKMRKeptTarget::~TKMRKeptTarget() = default;

void TKMRKeptTarget::Close() {
  // The direct changes go first: they refer to the table, and their destructor asks it for its
  // cursor.
  direct_.reset();
  table_.reset();
}

TKMRDirectRowChanges& TKMRKeptTarget::DirectChanges(const std::vector<db::TField*>& fields, size_t width) {
  if (!direct_ || direct_->Width() != width) {
    direct_.reset();
    direct_ = std::make_unique<TKMRDirectRowChanges>(
        *table_, std::vector<db::TField*>(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(width)));
  }
  return *direct_;
}

bool TKMRKeptTarget::IsOpen() const { return table_ && table_->Active(); }

void TKMRKeptTarget::Open(TKMRSQLQueryContext& query, const std::string& databaseFile, const std::string& tableName,
                          uint8_t inMemory) {
  if (IsOpen()) return;
  // A table closed with its transaction is made again, its direct row changes first.
  direct_.reset();
  table_ = MakeTargetTable(query, databaseFile, tableName, inMemory);
  table_->SuppressCreateIfMissing = true;
  table_->Open();
  ++opens_;
  if (firstGeneration_ == 0) firstGeneration_ = Generation();
}

bool TKMRKeptTarget::OpenUnchanged(TKMRSQLQueryContext& query, const std::string& databaseFile,
                                   const std::string& tableName, uint8_t inMemory) {
  Open(query, databaseFile, tableName, inMemory);
  // If the first open saw generation 7 and this one sees 8, the table is closed and the caller
  // must parse again; 0 counts as unknown.
  if (firstGeneration_ != 0 && Generation() == firstGeneration_) return true;
  Close();
  return false;
}

uint64_t TKMRKeptTarget::Generation() const {
  if (!IsOpen()) return 0;
  const auto* cursor = dynamic_cast<const TKMRLocalCursor*>(table_->Cursor());
  return cursor != nullptr && cursor->DatabaseData != nullptr ? cursor->DatabaseData->SchemaGeneration() : 0;
}

TKMRKeptTarget::RunScope::~RunScope() {
  TKMRTable* table = target_.table_.get();
  if (table == nullptr) return;
  // A database made for the statement alone (temporary) goes with its last dataset: the table
  // is not kept on it.
  const TKMRDatabase* database = table->Database();
  const bool inTransaction =
      table->Active() && database != nullptr && !database->Temporary() && database->InTransaction();
  // rowsChanged_ is a reference, so this reads the count as it stands at the run's end, also when
  // an exception ended it.
  if (inTransaction && rowsChanged_ > 0)
    table->ClosesWithTransaction = true;
  else
    target_.Close();
}
