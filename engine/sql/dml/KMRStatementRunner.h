// RunRowStatement: the lock-and-statement frame every row-changing statement (INSERT, UPDATE,
// DELETE) runs its rows in, so that one statement's row changes are kept together or not at all.
//
// Outside a transaction: the table data lock (when asked), then the type 4 table lock (1125 tries;
// between tries the table data lock is let go so that others can work meanwhile), one try of the
// type 3 table lock, then one cursor statement around the rows: committed when they all succeed,
// rolled back on any error, which passes on. Inside a transaction the rows simply join it and no
// table lock is taken. Every lock taken is released in reverse order on every path. Waits go
// through the storage engine's sleep (StorageSleep), which tests may replace.
#pragma once

#include <cstdint>
#include <functional>

class TKMRCursor;

struct TKMRRowStatementOptions {
  bool InTransaction = false;
  bool LockTableData = false;  // UPDATE and DELETE also hold the table data lock
  int32_t LockedCode = 20223;  // "Table is locked" when the type 4 lock cannot be had
  int32_t LockTries = 1125;
  int32_t LockSleepMs = 80;  // each failed try waits between half of this and all of it
};

void RunRowStatement(TKMRCursor& cursor, const TKMRRowStatementOptions& options, const std::function<void()>& rows);
