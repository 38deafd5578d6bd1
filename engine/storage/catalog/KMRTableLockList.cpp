/*
 * Tracks which table locks one session holds, as one counted entry per pair of type and id.
 * Nothing here touches the locks file: the flag RemoveLock returns tells the caller whether the
 * removed entry had a byte there.
 */
#include "engine/storage/catalog/KMRTableLockList.h"

#include "engine/foundation/KMRExcept.h"

TKMRTableLockEntry* TKMRTableLockList::Find(TKMRTableLockType type, int32_t id) {
  for (TKMRTableLockEntry& e : Entries) {
    if (e.Type == type && e.TableLockID == id) return &e;
  }
  return nullptr;
}

void TKMRTableLockList::AddLock(TKMRTableLockType type, int32_t id, bool inFile, bool tolerate) {
  if (TKMRTableLockEntry* e = Find(type, id)) {
    // A repeated lock only counts up; the inFile and tolerate flags of the first call stay.
    ++e->Count;
    return;
  }
  Entries.push_back({type, id, 1, inFile, tolerate});
}

bool TKMRTableLockList::RemoveLock(TKMRTableLockType type, int32_t id, bool force) {
  for (size_t i = 0; i < Entries.size(); ++i) {
    TKMRTableLockEntry& e = Entries[i];
    if (e.Type != type || e.TableLockID != id) continue;
    --e.Count;
    if (e.Count > 0 && !force) return false;
    // Read before the erase, which makes the reference e invalid.
    bool inFile = e.InFile;
    Entries.erase(Entries.begin() + static_cast<std::ptrdiff_t>(i));
    return inFile;
  }
  RaiseKMR(20202, "Cannot remove table lock. Lock not found");
}

bool TKMRTableLockList::HasLockWithFlag(TKMRTableLockType type, int32_t id, bool tolerate) {
  TKMRTableLockEntry* e = Find(type, id);
  return e && e->TolerateEditLocks == tolerate;
}

bool TKMRTableLockList::HasCoveringLock(TKMRTableLockType type, int32_t id) const {
  for (const TKMRTableLockEntry& e : Entries) {
    if (e.TableLockID == id && e.Type != type && LockTypeCovers(e.Type, type)) return true;
  }
  return false;
}

// When tlWrite is released, a tlRead entry without a byte answers true, while a tlPendingWrite
// entry answers false because tlWrite does not cover it.
bool TKMRTableLockList::NeedsFileByte(const TKMRTableLockEntry& entry, TKMRTableLockType released) {
  return LockTypeCovers(released, entry.Type) && !entry.InFile;
}
