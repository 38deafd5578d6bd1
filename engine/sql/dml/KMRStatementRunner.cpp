#include "engine/sql/dml/KMRStatementRunner.h"

#include <random>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/catalog/KMRTableLockTypes.h"
#include "engine/storage/file/KMRRetry.h"
#include "engine/values/cursor/KMRCursor.h"

namespace {

// The table data lock for the lifetime of the scope; Suspend lets it go for a wait.
class TableDataLock {
 public:
  TableDataLock(TKMRCursor& cursor, bool active) : cursor_(cursor), held_(active) {
    if (held_) cursor_.LockTableData();
  }
  ~TableDataLock() {
    if (held_) cursor_.UnlockTableData();
  }
  TableDataLock(const TableDataLock&) = delete;
  TableDataLock& operator=(const TableDataLock&) = delete;
  void SleepUnlocked(int32_t pauseMs) {
    const bool was = held_;
    if (was) {
      cursor_.UnlockTableData();
      held_ = false;
    }
    StorageSleep(pauseMs);
    if (was) {
      cursor_.LockTableData();
      held_ = true;
    }
  }

 private:
  TKMRCursor& cursor_;
  bool held_;
};

// A table lock taken, released when the scope ends.
class TableLock {
 public:
  TableLock(TKMRCursor& cursor, uint8_t type) : cursor_(cursor), type_(type) {}
  // A lock the session's stronger lock already covered was granted without an entry of its own:
  // releasing it finds none, which is no error here.
  ~TableLock() {
    if (held_) cursor_.UnlockTable(type_, true);
  }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
  bool TryOnce() { return held_ = cursor_.LockTable(type_, 1, false, 0); }

 private:
  TKMRCursor& cursor_;
  uint8_t type_;
  bool held_ = false;
};

}  // namespace

void RunRowStatement(TKMRCursor& cursor, const TKMRRowStatementOptions& options, const std::function<void()>& rows) {
  TableDataLock tableData(cursor, options.LockTableData);
  if (options.InTransaction) {
    rows();
    return;
  }
  TableLock statementLock(cursor, tlWrite);
  std::minstd_rand pauses(static_cast<uint32_t>(std::random_device{}()));
  const int32_t half = options.LockSleepMs / 2;
  for (int32_t attempt = 1; !statementLock.TryOnce(); ++attempt) {
    if (attempt >= options.LockTries) RaiseKMR(options.LockedCode, "Table is locked");
    const int32_t wait = half + static_cast<int32_t>(pauses() % static_cast<uint32_t>(half > 0 ? half : 1));
    tableData.SleepUnlocked(wait);
  }
  TableLock writeLock(cursor, tlPendingWrite);
  writeLock.TryOnce();
  cursor.BeginStatement();
  try {
    rows();
  } catch (...) {
    cursor.RollbackStatement();
    throw;
  }
  cursor.CommitStatement();
}
