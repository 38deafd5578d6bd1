/*
 * Counts read and write locks per session and table, and keeps a table's change counter for as
 * long as at least one of them is held. The manager's calls find the session's entry, then the
 * table's, create either when missing, and pass the request on. A session also has a stack of
 * tables, whose last key picks the info that counter queries answer from. The order to follow is
 * lock, set counter, query, unlock: a counter set before the first lock is wiped by that lock.
 */
#include "engine/storage/file/KMRPagesCacheManager.h"

#include <algorithm>

#include "engine/foundation/KMRExcept.h"

void TKMRDTPCTableInfo::Reset() {
  CounterKnown = false;
  ChangeCounter = -1;
}

void TKMRDTPCTableInfo::RegisterReadLock() {
  // Only the first lock of a period resets; a further lock, read or write, keeps the counter
  // already recorded.
  if (!IsLocked()) Reset();
  ++ReadLocks;
}

void TKMRDTPCTableInfo::RegisterWriteLock() {
  if (!IsLocked()) Reset();
  ++WriteLocks;
}

void TKMRDTPCTableInfo::UnregisterReadLock() {
  // A surplus release leaves the count at 0, so it cannot cancel out a write lock in IsLocked's
  // sum.
  if (ReadLocks > 0) --ReadLocks;
  if (!IsLocked()) Reset();
}

void TKMRDTPCTableInfo::UnregisterWriteLock() {
  if (WriteLocks > 0) --WriteLocks;
  if (!IsLocked()) Reset();
}

void TKMRDTPCTableInfo::SetChangeCounter(int32_t counter) {
  if (CounterKnown) return;
  CounterKnown = true;
  ChangeCounter = counter;
}

TKMRDTPCTableInfo* TKMRDTPCSessionInfo::GetTableInfo(int32_t key) {
  for (auto& t : Tables) {
    if (t->TableKey == key) return t.get();
  }
  // Each info is a separate heap object, so current_ stays valid when this vector grows.
  Tables.push_back(std::make_unique<TKMRDTPCTableInfo>());
  Tables.back()->TableKey = key;
  return Tables.back().get();
}

void TKMRDTPCSessionInfo::UpdateCurrent() {
  current_ = CurrentTables.empty() ? nullptr : GetTableInfo(CurrentTables.back());
}

void TKMRDTPCSessionInfo::PushTable(int32_t key) {
  CurrentTables.push_back(key);
  UpdateCurrent();
}

void TKMRDTPCSessionInfo::PopTable(int32_t key) {
  // The search starts at the bottom: popping 5 from 5, 7, 5 leaves 7, 5, and 5 is still the
  // current table.
  auto it = std::find(CurrentTables.begin(), CurrentTables.end(), key);
  if (it != CurrentTables.end()) CurrentTables.erase(it);
  UpdateCurrent();
}

bool TKMRDTPCSessionInfo::GetCurrentChangeCounter(int32_t& counter) {
  int32_t key = 0;
  return GetCurrentChangeCounter(key, counter);
}



TKMRDTPCSessionInfo* TKMRDiskTablePagesCacheManager::GetSessionInfo(int32_t sessionID) {
  if (sessionID < -2) RaiseKMR(20186, "Invalid Session ID");
  // Session -2 maps to entry 0; slot 3 maps to entry 5, so the table then needs 6 entries.
  size_t i = static_cast<size_t>(sessionID + 2);
  while (sessions_.size() <= i) sessions_.push_back(std::make_unique<TKMRDTPCSessionInfo>());
  return sessions_[i].get();
}

void TKMRDiskTablePagesCacheManager::RegisterReadLock(int32_t s, int32_t key) {
  GetSessionInfo(s)->GetTableInfo(key)->RegisterReadLock();
}
void TKMRDiskTablePagesCacheManager::UnregisterReadLock(int32_t s, int32_t key) {
  GetSessionInfo(s)->GetTableInfo(key)->UnregisterReadLock();
}
void TKMRDiskTablePagesCacheManager::RegisterWriteLock(int32_t s, int32_t key) {
  GetSessionInfo(s)->GetTableInfo(key)->RegisterWriteLock();
}
void TKMRDiskTablePagesCacheManager::UnregisterWriteLock(int32_t s, int32_t key) {
  GetSessionInfo(s)->GetTableInfo(key)->UnregisterWriteLock();
}
bool TKMRDiskTablePagesCacheManager::IsChangeCounterKnown(int32_t s, int32_t key) {
  return GetSessionInfo(s)->GetTableInfo(key)->IsChangeCounterKnown();
}
void TKMRDiskTablePagesCacheManager::SetChangeCounter(int32_t s, int32_t key, int32_t counter) {
  GetSessionInfo(s)->GetTableInfo(key)->SetChangeCounter(counter);
}
void TKMRDiskTablePagesCacheManager::PushTable(int32_t s, int32_t key) { GetSessionInfo(s)->PushTable(key); }
void TKMRDiskTablePagesCacheManager::PopTable(int32_t s, int32_t key) { GetSessionInfo(s)->PopTable(key); }
bool TKMRDiskTablePagesCacheManager::GetCurrentChangeCounter(int32_t s, int32_t& counter) {
  return GetSessionInfo(s)->GetCurrentChangeCounter(counter);
}

