/*
 * Grants and releases table and record locks for connection slots, on two levels: a list per slot
 * in memory, and bytes in each table's locks file that other processes see. A request is answered
 * from the slot's list where possible, and otherwise under the file lock byte with retries. InFile
 * in an entry tells whether the lock has its own hold in the file or is only covered by a stronger
 * one. The recursive mutex guards the lists. For a commit, LockModifiedTables takes the write
 * locks and ReleaseCommitLocks later drops them.
 */
#include "engine/storage/catalog/KMRDatabaseTableLockManager.h"

#include <algorithm>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/catalog/KMRCatalogWaits.h"
#include "engine/storage/file/KMRRetry.h"

namespace {

using Guard = std::unique_lock<std::recursive_mutex>;

// The locks file of a lock entry's table, open for one step of commit.
struct TLocksFileAt {
  // The id kept in a lock entry is enough to open its locks file, so commit needs no table object
  // here.
  TLocksFileAt(TKMRDiskPageManager* pm, int32_t id) : File(pm) { File.OpenFile(id); }
  TKMRTableLocksFile File;
};

}  // namespace

TKMRDatabaseTableLockManager::TKMRDatabaseTableLockManager(TKMRDiskPageManager* pageManager, int32_t slotCount)
    : PageManager(pageManager), Lists(static_cast<size_t>(std::max(slotCount, 0))), SlotCount(slotCount) {}

TKMRTableLockList* TKMRDatabaseTableLockManager::ListOf(int32_t slot) {
  if (slot == -2) return nullptr;
  // Valid slots run from 0 to SlotCount - 1: with 10 slots, 9 is accepted and 10 raises. The
  // nullptr for -2 is not checked by the callers, which test Bypassed before they come here.
  if (slot < 0 || slot >= SlotCount) {
    RaiseKMR(20200, "Cannot set table lock. Try to repair database or to increase number of allowed connections");
  }
  return &Lists[static_cast<size_t>(slot)];
}

bool TKMRDatabaseTableLockManager::HasLocks() const {
  for (const TKMRTableLockList& l : Lists) {
    if (!l.Empty()) return true;
  }
  return false;
}

// Lets other threads of the process use the manager during a pause. One unlock drops one level of
// the recursive mutex, so they get in only when the caller holds it once. It is taken again on an
// exception too, because the caller's guard will unlock it. Lists may have changed after the
// pause.
void TKMRDatabaseTableLockManager::SleepUnlocked(int32_t ms, bool holding) {
  if (holding) lock_.unlock();
  try {
    StorageSleep(ms);
  } catch (...) {
    if (holding) lock_.lock();
    throw;
  }
  if (holding) lock_.lock();
}

bool TKMRDatabaseTableLockManager::LockTable(int32_t slot, TKMRTableLockType type, TKMRTableLocksFile& file,
                                             int32_t tries, int32_t sleepBase, bool managerLocked,
                                             bool tolerateEditLocks) {
  if (Bypassed(slot)) return true;
  Guard guard(lock_, std::defer_lock);
  if (!managerLocked) guard.lock();
  TKMRTableLockList& list = *ListOf(slot);
  const int32_t id = file.GetTableLockID();
  if (list.HasLock(type, id)) {
    // The edit lock is not re-entrant: a second request from the same slot is refused at once,
    // while other types are recorded again without touching the file.
    if (type == tlEdit) return false;
    list.AddLock(type, id, true, tolerateEditLocks);
    return true;
  }
  // A stronger lock of the same slot already keeps others out, so only the list learns of this
  // one. If the stronger lock goes first, TakeCoveredLockBytes gets the byte that is missing here.
  if (list.HasCoveringLock(type, id)) {
    list.AddLock(type, id, false, true);
    return true;
  }
  // With 50 tries and base 100 the pauses add up to between 2.5 and 4.95 seconds. With tries of 0
  // or less the file is not asked and the answer is false.
  for (int32_t i = 0; i < tries; ++i) {
    if (file.LockFile()) {
      bool granted = false;
      try {
        // The check and the taking of the byte happen under one hold of the file lock, so no other
        // process can gain a conflicting lock between them. The raise passes through the catch
        // below, which frees the file lock.
        if (file.CanLock(slot, type, tolerateEditLocks)) {
          if (type != tlExclusive && !file.LockTableByte(slot, type)) RaiseKMR(20203, "Cannot set table lock");
          granted = true;
        }
      } catch (...) {
        file.UnlockFile();
        throw;
      }
      // A granted exclusive lock is the file lock byte itself.
      if (!(granted && type == tlExclusive)) file.UnlockFile();
      if (granted) {
        list.AddLock(type, id, true, tolerateEditLocks);
        return true;
      }
    }
    // With managerLocked the guard owns nothing, so the mutex stays held through the pause.
    SleepUnlocked(RandomHalfWait(sleepBase), guard.owns_lock());
  }
  return false;
}

// Gives the locks that were covered by the one being removed their own bytes in the file.
// UnlockTable calls it before it releases that lock's byte, so the session's remaining locks are
// visible to other processes without a gap. False means that the file lock or some byte could not
// be had.
bool TKMRDatabaseTableLockManager::TakeCoveredLockBytes(TKMRTableLockList& list, int32_t slot,
                                                        TKMRTableLockType type, TKMRTableLocksFile& file,
                                                        bool holdsFileLock) {
  const int32_t id = file.GetTableLockID();
  // Without a lock left whose byte must be taken, the file lock byte is not needed either.
  if (std::none_of(list.Entries.begin(), list.Entries.end(), [&](const TKMRTableLockEntry& e) {
        return e.TableLockID == id && TKMRTableLockList::NeedsFileByte(e, type);
      }))
    return true;
  // In both cases this session already holds the file lock byte, so it is neither taken here nor
  // released at the end.
  const bool exclusive = type == tlExclusive || holdsFileLock;
  if (!exclusive) {
    bool locked = false;
    // With the default 4500 tries of 20 ms the pauses last up to 90 seconds.
    for (int32_t i = 0; i < StorageWaits().LockTries && !locked; ++i) {
      locked = file.LockFile();
      if (!locked) SleepUnlocked(StorageWaits().LockSleepMs, true);
    }
    if (!locked) return false;
  }
  bool ok = true;
  try {
    // A refused byte does not end the loop. Entries that got theirs stay marked InFile, which
    // matches the file even when the answer is false.
    for (TKMRTableLockEntry& e : list.Entries) {
      if (e.TableLockID != id || !TKMRTableLockList::NeedsFileByte(e, type)) continue;
      if (file.LockTableByte(slot, e.Type)) {
        e.InFile = true;
      } else {
        ok = false;
      }
    }
  } catch (...) {
    if (!exclusive) file.UnlockFile();
    throw;
  }
  if (!exclusive) file.UnlockFile();
  return ok;
}

bool TKMRDatabaseTableLockManager::UnlockTable(int32_t slot, TKMRTableLockType type, TKMRTableLocksFile& file,
                                               bool ignoreMissing, bool force) {
  if (Bypassed(slot)) return true;
  Guard guard(lock_);
  TKMRTableLockList& list = *ListOf(slot);
  const int32_t id = file.GetTableLockID();
  // Without ignoreMissing a missing lock is left for RemoveLock to deal with.
  if (!list.HasLock(type, id) && ignoreMissing) return true;
  // A session holding the table exclusively already holds the file lock byte: the byte of
  // another of its locks is released under it (the byte is not re-entrant).
  const TKMRTableLockEntry* exclusive = list.Find(tlExclusive, id);
  const bool holdsFileLock = type != tlExclusive && exclusive && exclusive->InFile;
  bool inFile = list.RemoveLock(type, id, force);
  // The file is touched only when the last lock of this type is gone and it had a byte there.
  if (list.HasLock(type, id) || !inFile) return true;
  bool answer = TakeCoveredLockBytes(list, slot, type, file, holdsFileLock);
  if (answer) {
    answer = false;
    for (int32_t i = 0; i < StorageWaits().LockTries && !answer; ++i) {
      if (type == tlExclusive) {
        // The exclusive lock is the file lock byte, so unlocking the file is the whole release.
        answer = file.UnlockFile();
      } else if (holdsFileLock) {
        if (!file.UnlockTableByte(slot, type)) RaiseKMR(20204, "Cannot unlock table");
        answer = true;
      } else if (file.LockFile()) {
        bool released = false;
        try {
          released = file.UnlockTableByte(slot, type);
        } catch (...) {
          file.UnlockFile();
          throw;
        }
        // The file lock is dropped before a failed release is reported, so the exception does not
        // leave the table blocked for others.
        file.UnlockFile();
        if (!released) RaiseKMR(20204, "Cannot unlock table");
        answer = true;
      }
      if (!answer) SleepUnlocked(StorageWaits().LockSleepMs, true);
    }
  }
  // The removed entry is put back with its old InFile, so the list again says what the file holds
  // and the caller can try the unlock later.
  if (!answer) list.AddLock(type, id, inFile, true);
  return answer;
}

bool TKMRDatabaseTableLockManager::LockRecord(int32_t slot, TKMRTableLocksFile& file, const TKMRRecordLockID& rid,
                                              int32_t tries, int32_t sleepMs) {
  if (Bypassed(slot)) return true;
  // The clock starts before the mutex is taken, so time spent waiting for other threads counts
  // against the limit.
  const uint64_t start = StorageTicks();
  Guard guard(lock_);
  TKMRTableLockList& list = *ListOf(slot);
  const int32_t id = file.GetTableLockID();
  // A slot holds at most one record lock per table; a second request fails without waiting, even
  // for the same record.
  if (list.HasLock(tlRecord, id)) return false;
  if (list.HasLock(tlExclusive, id) || list.HasLockWithFlag(tlPendingWrite, id, false)) {
    list.AddLock(tlRecord, id, false, true);
    return true;
  }
  // Tries and time both bound the wait: 15 tries of 100 ms give 1500 ms, and slow file calls can
  // use that up before the tries run out. Negative arguments count as 0.
  const uint64_t limit = static_cast<uint64_t>(std::max(tries, 0)) * static_cast<uint64_t>(std::max(sleepMs, 0));
  for (int32_t i = 0; i < tries; ++i) {
    if (file.LockFile()) {
      bool locked = false;
      try {
        if (!file.IsRecordLockedByOthers(slot, rid)) {
          if (!file.LockRecordByte(slot, rid)) RaiseKMR(20205, "Cannot lock record");
          locked = true;
        }
      } catch (...) {
        file.UnlockFile();
        throw;
      }
      file.UnlockFile();
      if (locked) {
        list.AddLock(tlRecord, id, true, true);
        return true;
      }
    }
    SleepUnlocked(sleepMs, true);
    // Tested after the pause, so a positive tries gets at least one attempt even when the limit is
    // 0.
    if (StorageTicks() - start >= limit) break;
  }
  return false;
}

// The record id is not needed: with one record lock per slot and table, the slot alone finds the
// byte.
bool TKMRDatabaseTableLockManager::UnlockRecord(int32_t slot, TKMRTableLocksFile& file, const TKMRRecordLockID&) {
  if (Bypassed(slot)) return true;
  Guard guard(lock_);
  TKMRTableLockList& list = *ListOf(slot);
  const int32_t id = file.GetTableLockID();
  if (!list.HasLock(tlRecord, id)) return false;
  const TKMRTableLockEntry* exclusive = list.Find(tlExclusive, id);
  const bool holdsFileLock = exclusive && exclusive->InFile;
  if (!list.RemoveLock(tlRecord, id, false)) return true;
  // Under the session's own exclusive lock the file lock byte is already held, and waiting for it
  // would be waiting for itself.
  if (holdsFileLock) {
    if (!file.UnlockRecordByte(slot)) RaiseKMR(20206, "Cannot unlock record");
    return true;
  }
  for (int32_t i = 0; i < StorageWaits().LockTries; ++i) {
    if (file.LockFile()) {
      bool released = false;
      try {
        released = file.UnlockRecordByte(slot);
      } catch (...) {
        file.UnlockFile();
        throw;
      }
      file.UnlockFile();
      if (!released) RaiseKMR(20206, "Cannot unlock record");
      return true;
    }
    SleepUnlocked(StorageWaits().LockSleepMs, true);
  }
  return false;
}

bool TKMRDatabaseTableLockManager::IsRecordLocked(int32_t slot, TKMRTableLocksFile& file,
                                                  const TKMRRecordLockID& rid) {
  if (Bypassed(slot)) return false;
  Guard guard(lock_);
  // Asked without the file lock, so the answer can be out of date at once. LockRecord repeats the
  // question under that lock before it takes the byte.
  return file.IsRecordLockedByOthers(slot, rid);
}

// Takes a write lock on each table with a pending write that has no covering lock yet. It is all
// or nothing: one refusal releases the slot's write locks and answers false, while the pending
// writes stay for another attempt.
bool TKMRDatabaseTableLockManager::LockModifiedTables(int32_t slot) {
  if (Bypassed(slot)) return true;
  Guard guard(lock_);
  TKMRTableLockList& list = *ListOf(slot);
  // The ids are copied first because LockTable adds to the entries being walked.
  std::vector<int32_t> pending;
  for (const TKMRTableLockEntry& e : list.Entries) {
    if (e.Type == tlPendingWrite) pending.push_back(e.TableLockID);
  }
  bool refused = false;
  for (int32_t id : pending) {
    if (list.HasCoveringLock(tlWrite, id)) continue;
    TLocksFileAt f(PageManager, id);
    // 900 tries at base 100 pause for 45 to 89.1 seconds per table before the commit is refused.
    if (!LockTable(slot, tlWrite, f.File, kLockUseCommitTries, kLockUseCommitSleep, true, true)) {
      refused = true;
      break;
    }
  }
  if (!refused) return true;
  std::vector<int32_t> writes;
  for (const TKMRTableLockEntry& e : list.Entries) {
    if (e.Type == tlWrite) writes.push_back(e.TableLockID);
  }
  // This covers every write lock of the slot, including one it held before this call.
  for (int32_t id : writes) {
    TLocksFileAt f(PageManager, id);
    UnlockTable(slot, tlWrite, f.File, false, false);
  }
  for (const TKMRTableLockEntry& e : list.Entries) {
    if (e.Type == tlWrite) RaiseKMR(20234, "Some table locks still exist");
  }
  return false;
}

bool TKMRDatabaseTableLockManager::ReleaseCommitLocks(int32_t slot) {
  if (Bypassed(slot)) return true;
  Guard guard(lock_);
  TKMRTableLockList& list = *ListOf(slot);
  std::vector<int32_t> records;
  for (const TKMRTableLockEntry& e : list.Entries) {
    if (e.Type == tlRecord) records.push_back(e.TableLockID);
  }
  for (int32_t id : records) {
    // A table with a record lock needs its edit lock before the write locks go. If it cannot be
    // had, the answer is false and the pending and write locks are all still in place.
    if (list.HasLock(tlEdit, id)) continue;
    TLocksFileAt f(PageManager, id);
    if (!LockTable(slot, tlEdit, f.File, kLockUseEditTries, kLockUseEditSleep, true, true)) return false;
  }
  // Copies again, since UnlockTable removes entries from the list.
  std::vector<TKMRTableLockEntry> commitLocks;
  for (const TKMRTableLockEntry& e : list.Entries) {
    if (e.Type == tlPendingWrite || e.Type == tlWrite) commitLocks.push_back(e);
  }
  for (const TKMRTableLockEntry& e : commitLocks) {
    // An earlier pass may already have removed this lock, and then there is nothing left to
    // unlock.
    if (!list.HasLock(e.Type, e.TableLockID)) continue;
    TLocksFileAt f(PageManager, e.TableLockID);
    UnlockTable(slot, e.Type, f.File, false, true);
  }
  return true;
}
