/*
 * Recycles the table objects of the temporary database through a small stack of spares.
 * DeleteTable empties a table and pushes it, CreateTableData pops the last one and lists it under
 * its new name, and PreferSpareFor moves a matching spare to the top beforehand. These three hold
 * the database lock while they use the stack.
 */
#include "engine/storage/temp/KMRTemporaryDatabaseData.h"

#include <utility>

#include "engine/storage/table/KMRIndexManager.h"
#include "engine/storage/temp/KMRTemporaryTableData.h"
#include "engine/values/cursor/KMRCursor.h"

TKMRTemporaryDatabaseData::TKMRTemporaryDatabaseData() : TKMRProcessDatabaseData("TEMP") {}

TKMRTemporaryDatabaseData::~TKMRTemporaryDatabaseData() {
  // The spares are not listed: they go before the listed tables.
  spares_.clear();
}

TKMRTableData* TKMRTemporaryDatabaseData::CreateTableData(TKMRCursor& cursor) {
  TKMRDatabaseLock guard(LockObject());
  if (spares_.empty()) return TKMRProcessDatabaseData::CreateTableData(cursor);
  TKMRTemporaryTableData* table = spares_.back().release();
  spares_.pop_back();
  table->MemoryOnly = cursor.MemoryOnly != 0;
  if (table->Pages->MemoryOnly() != table->MemoryOnly) {
    // An index manager kept on the old pages goes before them.
    table->IndexManager.reset();
    table->Pages = std::make_unique<TKMRTemporaryPageManager>(table->MemoryOnly);
    // PageManager is a raw pointer to the object Pages owns, so it must follow the replacement or
    // it would point at the destroyed one.
    table->PageManager = table->Pages.get();
  }
  table->TableName = cursor.TableName;
  return AddTableData(table);
}

void TKMRTemporaryDatabaseData::DeleteTable(TKMRTemporaryTableData& table) {
  TKMRDatabaseLock guard(LockObject());
  table.CheckDeletable(false);
  // Ownership is taken only after the check, so a refused table stays listed and alive.
  std::unique_ptr<TKMRTemporaryTableData> owned(&table);
  RemoveTableData(&table);
  if (spares_.size() >= kMaxSpareTables) return;
  owned->Recycle();
  spares_.push_back(std::move(owned));
}

void TKMRTemporaryDatabaseData::PreferSpareFor(const TKMRFieldDefs& fieldDefs) {
  TKMRDatabaseLock guard(LockObject());
  // Searching from the back picks the matching spare nearest the top; without a match the order
  // stays.
  for (size_t i = spares_.size(); i-- > 0;)
    if (spares_[i]->KeepsFieldsFor(fieldDefs)) {
      std::swap(spares_[i], spares_.back());
      return;
    }
}
