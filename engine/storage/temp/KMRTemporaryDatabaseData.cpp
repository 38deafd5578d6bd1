#include "engine/storage/temp/KMRTemporaryDatabaseData.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"

TKMRTemporaryDatabaseData::TKMRTemporaryDatabaseData() { FileName = "TEMP"; }

TKMRTemporaryDatabaseData::~TKMRTemporaryDatabaseData() { FreeTables(); }

TKMRTemporaryDatabaseData::TableFactory& TKMRTemporaryDatabaseData::TemporaryTableFactory() {
  static TableFactory factory;
  return factory;
}

void TKMRTemporaryDatabaseData::ConnectSession(TKMRBaseSession& session) {
  session.SessionID = 0;
  TKMRDatabaseData::ConnectSession(session);
}

TKMRTableData* TKMRTemporaryDatabaseData::CreateTableData(TKMRCursor& cursor) {
  TKMRDatabaseLock guard(LockObject());
  if (!TemporaryTableFactory()) RaiseKMR(10151, "Table not found, table name = %s", {cursor.TableName});
  TKMRTableData* table = TemporaryTableFactory()(*this, cursor);
  table->TableName = cursor.TableName;
  return AddTableData(table);
}

int32_t TKMRTemporaryDatabaseData::GetNextObjectID() {
  TKMRDatabaseLock guard(LockObject());
  return ++objectIDCounter_;
}
