// TKMRDiskTablePagesCacheManager: per-session, per-table bookkeeping that tells the disk page
// manager whether a page it has cached may be trusted in multi-user mode. A session trusts a
// cached page only while it holds a table lock on its current table and the table's change
// counter, read fresh at the start of that lock period, equals the counter under which the
// session last read or validated the page (the page's stamp for that session).
// Sessions are indexed by SessionID + 2, so the system session -2 has entry 0.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TKMRDTPCTableInfo {
 public:
  int32_t TableKey = 0;
  int32_t ReadLocks = 0;
  int32_t WriteLocks = 0;
  bool CounterKnown = false;
  int32_t ChangeCounter = -1;

  void Reset();
  void RegisterReadLock();
  void RegisterWriteLock();
  void UnregisterReadLock();
  void UnregisterWriteLock();
  bool IsChangeCounterKnown() const { return CounterKnown; }
  // Records the counter once per lock period (the first value stays).
  void SetChangeCounter(int32_t counter);
  bool IsLocked() const { return ReadLocks + WriteLocks > 0; }
};

class TKMRDTPCSessionInfo {
 public:
  std::vector<std::unique_ptr<TKMRDTPCTableInfo>> Tables;  // in creation order
  std::vector<int32_t> CurrentTables;                      // the last one is the current table

  // The table info of the key, appended when missing.
  TKMRDTPCTableInfo* GetTableInfo(int32_t key);
  void PushTable(int32_t key);
  // Removes the first occurrence of the key.
  void PopTable(int32_t key);
  // False with an empty stack; else (IsLocked and counter known) of the current table, whose
  // counter is returned either way.
  bool GetCurrentChangeCounter(int32_t& counter);
  // The same, also naming the current table (its key; 0 with an empty stack). Inline: asked on
  // every multi-user cache hit.
  bool GetCurrentChangeCounter(int32_t& tableKey, int32_t& counter) {
    tableKey = 0;
    if (!current_) return false;
    tableKey = current_->TableKey;
    counter = current_->ChangeCounter;
    return current_->IsLocked() && current_->CounterKnown;
  }

 private:
  TKMRDTPCTableInfo* current_ = nullptr;  // info of the stack's last key, kept by Push and Pop
  void UpdateCurrent();
};

class TKMRDiskTablePagesCacheManager {
 public:
  // The session's info; the table grows to SessionID + 3 entries when needed.
  TKMRDTPCSessionInfo* GetSessionInfo(int32_t sessionID);

  void RegisterReadLock(int32_t sessionID, int32_t key);
  void UnregisterReadLock(int32_t sessionID, int32_t key);
  void RegisterWriteLock(int32_t sessionID, int32_t key);
  void UnregisterWriteLock(int32_t sessionID, int32_t key);
  bool IsChangeCounterKnown(int32_t sessionID, int32_t key);
  void SetChangeCounter(int32_t sessionID, int32_t key, int32_t counter);
  void PushTable(int32_t sessionID, int32_t key);
  void PopTable(int32_t sessionID, int32_t key);
  bool GetCurrentChangeCounter(int32_t sessionID, int32_t& counter);
  bool GetCurrentChangeCounter(int32_t sessionID, int32_t& tableKey, int32_t& counter) {
    const size_t i = static_cast<size_t>(static_cast<int64_t>(sessionID) + 2);
    TKMRDTPCSessionInfo* info = i < sessions_.size() ? sessions_[i].get() : GetSessionInfo(sessionID);
    return info->GetCurrentChangeCounter(tableKey, counter);
  }

 private:
  std::vector<std::unique_ptr<TKMRDTPCSessionInfo>> sessions_;
};
