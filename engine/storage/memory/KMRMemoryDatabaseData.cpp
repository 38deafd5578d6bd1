/*
 * Serves the database named MEMORY: table objects come from a replaceable factory, and both their
 * creation and the object ID counter are guarded by the database object's lock.
 */
#include "engine/storage/memory/KMRMemoryDatabaseData.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"

TKMRMemoryDatabaseData::TKMRMemoryDatabaseData() { FileName = "MEMORY"; }

TKMRMemoryDatabaseData::~TKMRMemoryDatabaseData() { FreeTables(); }

TKMRMemoryDatabaseData::TableFactory& TKMRMemoryDatabaseData::MemoryTableFactory() {
  static TableFactory factory;
  return factory;
}

void TKMRMemoryDatabaseData::ConnectSession(TKMRBaseSession& session) {
  // Set before the base call, so that the base class connects the session under ID 0.
  session.SessionID = 0;
  TKMRDatabaseData::ConnectSession(session);
}

// Until a factory has been set, every request ends in 10151, even for a valid name.
TKMRTableData* TKMRMemoryDatabaseData::CreateTableData(TKMRCursor& cursor) {
  TKMRDatabaseLock guard(LockObject());
  if (!MemoryTableFactory()) RaiseKMR(10151, "Table not found, table name = %s", {cursor.TableName});
  TKMRTableData* table = MemoryTableFactory()(*this, cursor);
  table->TableName = cursor.TableName;
  return AddTableData(table);
}

int32_t TKMRMemoryDatabaseData::GetNextObjectID() {
  TKMRDatabaseLock guard(LockObject());
  return ++objectIDCounter_;
}
