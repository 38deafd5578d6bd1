// TKMRDatabaseTableLockManager: table and record locks between the sessions of a multi-user
// database, in this process and in others. Each slot's locks are listed in memory (nested takes
// count up; a lock implied by a stronger lock of the same session is granted without a byte);
// between sessions the bytes of each table's locks file decide, under that file's lock byte.
// Every retry loop sleeps through StorageSleep with EngineRandom's spread and leaves the manager
// lock while it sleeps; the caller's database lock stays held. The record lock's time limit is
// measured on StorageTicks.
//
// A session holding a table exclusively holds its file lock byte; its other locks on that table
// are released under that byte rather than waiting for it (it is not re-entrant).
//
// Nothing here runs for a file open exclusively (every call answers true), and the system session
// -2 has no lock list: its calls answer true.
//
// The lists must be empty when the manager goes: the database object asks HasLocks and reports
// 20201 after it has closed the file; the destructor never throws.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/storage/catalog/KMRTableLockList.h"
#include "engine/storage/catalog/KMRTableLocksFile.h"

class TKMRDatabaseTableLockManager {
 public:
  TKMRDatabaseTableLockManager(TKMRDiskPageManager* pageManager, int32_t slotCount);

  TKMRDiskPageManager* PageManager;
  std::vector<TKMRTableLockList> Lists;
  int32_t SlotCount;

  bool LockTable(int32_t slot, TKMRTableLockType type, TKMRTableLocksFile& file, int32_t tries, int32_t sleepBase,
                 bool managerLocked, bool tolerateEditLocks);
  bool UnlockTable(int32_t slot, TKMRTableLockType type, TKMRTableLocksFile& file, bool ignoreMissing, bool force);
  bool LockRecord(int32_t slot, TKMRTableLocksFile& file, const TKMRRecordLockID& id, int32_t tries, int32_t sleepMs);
  bool UnlockRecord(int32_t slot, TKMRTableLocksFile& file, const TKMRRecordLockID& id);
  bool IsRecordLocked(int32_t slot, TKMRTableLocksFile& file, const TKMRRecordLockID& id);
  bool LockModifiedTables(int32_t slot);
  bool ReleaseCommitLocks(int32_t slot);

  // The slot's list; nullptr for the system session (20200 beyond the slot count).
  TKMRTableLockList* ListOf(int32_t slot);
  // A slot still holds locks (its owner reports 20201 "Some table locks still exist").
  bool HasLocks() const;

 private:
  bool Bypassed(int32_t slot) const { return PageManager->Exclusive || slot == -2; }
  // holdsFileLock: the slot holds the table exclusively (the file lock byte is already its own).
  bool TakeCoveredLockBytes(TKMRTableLockList& list, int32_t slot, TKMRTableLockType type, TKMRTableLocksFile& file,
                            bool holdsFileLock);
  // Sleeps with the manager lock left when this call holds it.
  void SleepUnlocked(int32_t ms, bool holding);
  std::recursive_mutex lock_;
};
