// The storage engine's waits between processes: a lock is tried again and again with a sleep
// after every refusal (RetryUntilTrue), and a lost file handle is reopened a few times with a
// pause between attempts. The counts and pauses are process-wide settings so that tests can make
// a lock timeout last milliseconds; the defaults are the engine's own (4500 tries 20 ms apart,
// about 90 seconds; 3 reopen attempts 1 second apart). Every pause goes through StorageSleep,
// which a test may observe.
#pragma once

#include <cstdint>
#include <functional>

struct TKMRStorageWaits {
  int32_t LockTries = 4500;
  int32_t LockSleepMs = 20;
  int32_t ReopenAttempts = 3;
  int32_t ReopenSleepMs = 1000;
};

// The settings in force (defaults until changed).
TKMRStorageWaits& StorageWaits();

// Sleeps ms milliseconds (through the hook when one is set).
void StorageSleep(int32_t ms);
// Replaces the sleep by a function of the milliseconds (nullptr: sleep again); answers the
// previous hook.
std::function<void(int32_t)> SetStorageSleepHook(std::function<void(int32_t)> hook);

// Calls test up to tries times; the first true answer ends with true. After each false answer,
// also after the last one, sleeps sleepMs. After tries false answers: false.
bool RetryUntilTrue(int32_t tries, int32_t sleepMs, const std::function<bool()>& test);

// RetryUntilTrue with the lock settings in force.
bool RetryLock(const std::function<bool()>& test);
