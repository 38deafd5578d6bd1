// The waits of the catalog and of the table and record locks, kept in one place so that tests can
// run the engine's own retry counts in milliseconds: every pause goes through StorageSleep (a
// test replaces it), the random part of a pause through EngineRandom (a test seeds it), and the
// time limit of a record lock is measured on StorageTicks (a test replaces the clock).
//
// Retry counts of the engine (tries x pause): sessions file lock and the lock manager's own
// releases 4500 x 20 ms (StorageWaits()), catalog lock 200 x 20 ms, and the counts the callers of
// the table locks pass (kLockUse* below).
#pragma once

#include <cstdint>
#include <functional>

struct TKMRCatalogWaits {
  int32_t TablesLockTries = 200;
  int32_t TablesLockSleepMs = 20;
};

// The catalog waits in force (defaults until changed).
TKMRCatalogWaits& CatalogWaits();

// Milliseconds on the storage engine's clock (the system's tick count unless a test replaced it).
uint64_t StorageTicks();
// Replaces the clock (nullptr: the system's again); answers the previous one.
std::function<uint64_t()> SetStorageClock(std::function<uint64_t()> clock);

// The pause of a table-lock retry: base div 2 plus a random 0 .. base div 2 - 1 milliseconds
// (base 100: 50 to 99 ms; base 40: 20 to 39 ms; base 0 or 1: no wait).
int32_t RandomHalfWait(int32_t base);

// Tries and sleep bases of the table-lock uses (sleep bases are full: a wait is base div 2 plus
// a random part below base div 2; the record lock's pause is fixed).
inline constexpr int32_t kLockUseOpenTries = 50, kLockUseOpenSleep = 100;
inline constexpr int32_t kLockUseReadTries = 2250, kLockUseReadSleep = 40;
inline constexpr int32_t kLockUseEditTries = 900, kLockUseEditSleep = 100;
inline constexpr int32_t kLockUseCommitTries = 900, kLockUseCommitSleep = 100;
inline constexpr int32_t kLockUseRecordTries = 15, kLockUseRecordSleep = 100;
