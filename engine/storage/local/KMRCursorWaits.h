// The waits of the local cursor's record changes. Post and Delete try the table's change lock
// once at a time and, between attempts, leave the database object's lock and sleep a fixed time,
// so that the process's other cursors go on meanwhile (RetryLeavingLock). Edit and the reads wait
// inside the table-lock manager (tries and random half waits of the catalog waits).
//
// Every loop is bounded twice: by its count of attempts and by a ceiling of tries x sleep
// milliseconds on the storage clock (StorageTicks), measured from its first attempt, so a sleep
// that lasts longer than asked never stretches the whole wait. Counts and sleeps are process-wide
// settings (tests make them milliseconds), sleeps go through StorageSleep and the clock through
// SetStorageClock, so each ceiling can be proved with a fake clock.
#pragma once

#include <cstdint>
#include <functional>

struct TKMRCursorWaits {
  int32_t PostTries = 2250;  // single attempts of Post's change lock
  int32_t PostSleepMs = 40;
  int32_t DeleteTries = 900;  // single attempts of Delete's change lock
  int32_t DeleteSleepMs = 100;
  int32_t EditTries = 900;  // Edit's table lock, waits of SleepBase div 2 to SleepBase - 1 ms
  int32_t EditSleepBase = 100;
  int32_t RecordTries = 15;  // the record lock of Edit and Delete
  int32_t RecordSleepMs = 100;
  int32_t ReadTries = 2250;  // the read lock of a BLOB stream being opened
  int32_t ReadSleepBase = 40;
};

// The settings in force (defaults until changed).
TKMRCursorWaits& CursorWaits();

// Calls attempt up to tries times; the first true answer ends with true. After each refusal but
// the last: leave(), StorageSleep(sleepMs), enter(). Also ends with false, without a further
// attempt, once tries x sleepMs milliseconds have passed on the storage clock since the first
// attempt. enter() runs again when the sleep raises, so the caller's lock is held on every exit.
bool RetryLeavingLock(int32_t tries, int32_t sleepMs, const std::function<void()>& leave,
                      const std::function<void()>& enter, const std::function<bool()>& attempt);
