/*
 * Hands out object ids and creates table objects for databases that live in the process, doing
 * both under the database lock.
 */
#include "engine/storage/memory/KMRProcessDatabaseData.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"

void TKMRProcessDatabaseData::ConnectSession(TKMRBaseSession& session) {
  session.SessionID = 0;
  TKMRDatabaseData::ConnectSession(session);
}

TKMRTableData* TKMRProcessDatabaseData::CreateTableData(TKMRCursor& cursor) {
  TKMRDatabaseLock guard(LockObject());
  if (!Factory()) RaiseKMR(10151, "Table not found, table name = %s", {cursor.TableName});
  TKMRTableData* table = Factory()(*this, cursor);
  table->TableName = cursor.TableName;
  return AddTableData(table);
}

int32_t TKMRProcessDatabaseData::GetNextObjectID() {
  TKMRDatabaseLock guard(LockObject());
  return ++objectIDCounter_;
}

// With the counter at 4, a count of 3 returns 5 and leaves the counter at 7: the caller owns 5, 6
// and 7, and GetNextObjectID gives 8 next.
int32_t TKMRProcessDatabaseData::TakeObjectIDs(int32_t count) {
  TKMRDatabaseLock guard(LockObject());
  const int32_t first = objectIDCounter_ + 1;
  objectIDCounter_ += count;
  return first;
}
