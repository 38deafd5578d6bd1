// The multi-user side of TKMRDiskTableData: its table and record lock calls, the exclusive hold
// of catalog changes, and the reads that run under a table read lock with fresh most-updated
// data.
#include "engine/foundation/KMRExcept.h"
#include "engine/storage/catalog/KMRCatalogWaits.h"
#include "engine/storage/catalog/KMRDiskDatabaseData.h"
#include "engine/storage/catalog/KMRTableLocksFile.h"
#include "engine/storage/table/KMRDiskTableData.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"

namespace {

// A record's lock is named by its page and slot numbers, the same pair that locates it in the
// table.
TKMRRecordLockID LockIDOf(const TKMRRecordID& recordID) { return {recordID.PageNo, recordID.SlotNo}; }

[[noreturn]] void RaiseTableLocked(int32_t code) { RaiseKMR(code, "Table is locked"); }

}  // namespace

// Cursors without a session share the id -2, so a lock taken for one is released under the same
// id.
int32_t TKMRDiskTableData::SessionIDOf(const TKMRCursor& cursor) {
  return cursor.Session ? cursor.Session->SessionID : -2;
}

// The lock methods ask this before they dereference the lock manager or the locks file, so both
// must stay in the test. When it answers false, locking and unlocking succeed without doing
// anything and no record counts as locked.
bool TKMRDiskTableData::IsMultiUser() const {
  return DiskDatabase->MultiUser && DiskDatabase->TableLockManager && LocksFile;
}

bool TKMRDiskTableData::LockTable(int32_t sessionID, TKMRTableLockType type, int32_t tries, int32_t sleepBase,
                                  bool tolerateEditLocks) {
  // Success here means that nobody has to be kept out, not that a lock exists.
  if (!IsMultiUser()) return true;
  if (!DiskDatabase->TableLockManager->LockTable(sessionID, type, *LocksFile, tries, sleepBase, false,
                                                 tolerateEditLocks))
    return false;
  TKMRDiskTablePagesCacheManager& cache = *DiskDatabase->DiskPageManager->PagesCacheManager;
  // The page cache hears of a read or write lock after the lock manager has granted it, so a
  // refused lock leaves no registration behind. Other lock types, such as tlExclusive, are not
  // registered, and UnlockTable mirrors this.
  if (type == tlRead) cache.RegisterReadLock(sessionID, TableID);
  if (type == tlWrite) cache.RegisterWriteLock(sessionID, TableID);
  return true;
}

bool TKMRDiskTableData::UnlockTable(int32_t sessionID, TKMRTableLockType type, bool ignoreMissing) {
  if (!IsMultiUser()) return true;
  // A refused unlock returns before the cache is told, so the cache goes on treating the session
  // as a holder of the lock.
  if (!DiskDatabase->TableLockManager->UnlockTable(sessionID, type, *LocksFile, ignoreMissing, false)) return false;
  TKMRDiskTablePagesCacheManager& cache = *DiskDatabase->DiskPageManager->PagesCacheManager;
  if (type == tlRead) cache.UnregisterReadLock(sessionID, TableID);
  if (type == tlWrite) cache.UnregisterWriteLock(sessionID, TableID);
  return true;
}

bool TKMRDiskTableData::LockRecord(int32_t sessionID, const TKMRRecordID& recordID, int32_t tries, int32_t sleepMs) {
  if (!IsMultiUser()) return true;
  return DiskDatabase->TableLockManager->LockRecord(sessionID, *LocksFile, LockIDOf(recordID), tries, sleepMs);
}

bool TKMRDiskTableData::UnlockRecord(int32_t sessionID, const TKMRRecordID& recordID) {
  if (!IsMultiUser()) return true;
  return DiskDatabase->TableLockManager->UnlockRecord(sessionID, *LocksFile, LockIDOf(recordID));
}

bool TKMRDiskTableData::IsRecordLocked(int32_t sessionID, const TKMRRecordID& recordID) {
  if (!IsMultiUser()) return false;
  return DiskDatabase->TableLockManager->IsRecordLocked(sessionID, *LocksFile, LockIDOf(recordID));
}

// Unlike LockTable, which answers false, this raises 20208 once the tries are used up, so a caller
// that gets past it may go on with its change and must end with UnlockExclusive.
void TKMRDiskTableData::LockExclusive(TKMRCursor& cursor) {
  if (!LockTable(SessionIDOf(cursor), tlExclusive, kLockUseOpenTries, kLockUseOpenSleep, true))
    RaiseKMR(20208, "Cannot access table '%s' in exclusive mode. Table is open by another user", {TableName});
}

void TKMRDiskTableData::UnlockExclusive(TKMRCursor& cursor) { UnlockTable(SessionIDOf(cursor), tlExclusive, false); }

// ---- Reads.

bool TKMRDiskTableData::BeginRead(int32_t sessionID, bool pushTable) {
  // False means the lock was refused and there is nothing to undo. After true the caller owes one
  // EndRead with the same pushTable, or the lock and the pushed table stay behind.
  if (!LockTable(sessionID, tlRead, kLockUseReadTries, kLockUseReadSleep, true)) return false;
  TKMRDiskTablePagesCacheManager& cache = *DiskDatabase->DiskPageManager->PagesCacheManager;
  try {
    // Loaded after the lock is granted, because data fetched earlier could be outdated by a writer
    // that finished while this session was waiting.
    LoadMostUpdated(sessionID);
    if (pushTable) {
      cache.PushTable(sessionID, TableID);
      bool rebuilt = false;
      // The rebuilt flag is required by the call but not used here. With pushTable false, neither
      // the push nor this rebuild takes place.
      IndexManager->RebuildStaleTemporaryIndexes(sessionID, rebuilt);
    }
  } catch (...) {
    AbandonRead(sessionID, pushTable);
    throw;
  }
  return true;
}

void TKMRDiskTableData::EndRead(int32_t sessionID, bool pushTable) {
  // Undoes BeginRead in reverse order: the table leaves the cache's stack while the read lock is
  // still held.
  if (pushTable) DiskDatabase->DiskPageManager->PagesCacheManager->PopTable(sessionID, TableID);
  UnlockTable(sessionID, tlRead, false);
}

// Runs inside BeginRead's catch block, where an escaping exception would replace the one being
// handled. It therefore swallows its own errors, and it passes true for ignoreMissing where
// EndRead passes false.
void TKMRDiskTableData::AbandonRead(int32_t sessionID, bool pushTable) noexcept {
  try {
    if (pushTable) DiskDatabase->DiskPageManager->PagesCacheManager->PopTable(sessionID, TableID);
    UnlockTable(sessionID, tlRead, true);
  } catch (...) {
    // The error that ended the read is the one the caller sees; a lock the release could not
    // give back is reported when the database closes (20201).
  }
}

// A locked table is reported as the result grError here, while the other reads below raise an
// exception with a code of their own. The qualified call runs the base class's navigation rather
// than this override again.
uint8_t TKMRDiskTableData::GetRecord(TKMRCursor& cursor, uint8_t mode) {
  return MultiUserRead(
      cursor, true, [&] { return TKMRTableData::GetRecord(cursor, mode); }, [] { return uint8_t{grError}; });
}

// The fallback lambda spells out its bool result because its body only raises. Without it the type
// would be deduced as void and would not match the read lambda.
bool TKMRDiskTableData::LocateRecord(TKMRCursor& cursor, TKMRExpression* condition) {
  return MultiUserRead(
      cursor, true, [&] { return TKMRTableData::LocateRecord(cursor, condition); },
      []() -> bool { RaiseTableLocked(20214); });
}

bool TKMRDiskTableData::GotoKey(TKMRCursor& cursor, uint8_t searchOperator) {
  return MultiUserRead(
      cursor, true, [&] { return TKMRTableData::GotoKey(cursor, searchOperator); },
      []() -> bool { RaiseTableLocked(20215); });
}

// Shares code 20215 with GotoKey, so the code alone does not tell which of the two searches met
// the lock.
bool TKMRDiskTableData::SeekFrom(TKMRCursor& cursor, uint8_t searchOperator, TKMRIndexRunSeek& seek) {
  return MultiUserRead(
      cursor, true, [&] { return TKMRTableData::SeekFrom(cursor, searchOperator, seek); },
      []() -> bool { RaiseTableLocked(20215); });
}

void TKMRDiskTableData::SetRecNo(TKMRCursor& cursor, int64_t recNo) {
  MultiUserRead(
      cursor, true, [&] { TKMRTableData::SetRecNo(cursor, recNo); }, [] { RaiseTableLocked(20216); });
}

int64_t TKMRDiskTableData::GetRecNo(TKMRCursor& cursor) {
  return MultiUserRead(
      cursor, true, [&] { return TKMRTableData::GetRecNo(cursor); }, []() -> int64_t { RaiseTableLocked(20217); });
}

// The count comes straight from the record manager's RecordCount and no record is visited, which
// is why this read passes false where the others pass true.
int64_t TKMRDiskTableData::GetTableRecordCount(TKMRCursor& cursor) {
  return MultiUserRead(
      cursor, false, [&] { return RecordManager->RecordCount; }, []() -> int64_t { RaiseTableLocked(20218); });
}
