// TKMRTableDataLock: holds a cursor's table data locked (LockTableData, the database object's
// lock) for its own lifetime, so that every exit of a cursor operation leaves the lock.
#pragma once

#include "engine/values/cursor/KMRCursor.h"

class TKMRTableDataLock {
 public:
  explicit TKMRTableDataLock(TKMRCursor& cursor) : cursor_(cursor) { cursor_.LockTableData(); }
  ~TKMRTableDataLock() { cursor_.UnlockTableData(); }
  TKMRTableDataLock(const TKMRTableDataLock&) = delete;
  TKMRTableDataLock& operator=(const TKMRTableDataLock&) = delete;

 private:
  TKMRCursor& cursor_;
};
