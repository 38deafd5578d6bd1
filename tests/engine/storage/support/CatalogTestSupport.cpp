/*
 * Builds password records, swaps the storage sleep hook for a counting one, and adds table entries
 * to a catalog inside its lock.
 */
#include "tests/engine/storage/support/CatalogTestSupport.h"

#include "engine/storage/catalog/KMRTableLocksFile.h"
#include "engine/storage/file/KMRRetry.h"

namespace storagetest {

TKMRPassword MakePassword(const std::string& text) {
  TKMRPassword p;
  p.Password = text;
  return p;
}

InstantSleeps::InstantSleeps() {
  // The hook captures the shared counters rather than this object, so a copy of it stays valid
  // after the object is gone.
  auto count = count_;
  auto millis = millis_;
  previous_ = SetStorageSleepHook([count, millis](int32_t ms) {
    ++*count;
    *millis += ms;
  });
}

InstantSleeps::~InstantSleeps() { SetStorageSleepHook(previous_); }

int32_t AddStandInTable(TKMRDiskDatabaseData& db, const std::string& name) {
  int32_t id = db.GetNextObjectID();
  db.LockTables();
  try {
    TKMRTableLocksFile locks(db.DiskPageManager.get());
    int32_t start = locks.CreateFile(db.MaxConnections);
    db.AddTableEntry(id, name, -1, -1, start);
    db.DiskPageManager->Commit(-2);
  } catch (...) {
    // Undone before the unlock, while the catalog lock still covers the half-made entry.
    db.DiskPageManager->Rollback(-2);
    db.UnlockTables();
    throw;
  }
  db.UnlockTables();
  return id;
}

}  // namespace storagetest
