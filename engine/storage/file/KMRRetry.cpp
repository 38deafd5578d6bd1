/*
 * Repeats a test until it succeeds or its tries run out, with every pause going through one
 * replaceable hook.
 */
#include "engine/storage/file/KMRRetry.h"

#include <chrono>
#include <thread>

namespace {

std::function<void(int32_t)>& SleepHook() {
  static std::function<void(int32_t)> hook;
  return hook;
}

}  // namespace

TKMRStorageWaits& StorageWaits() {
  static TKMRStorageWaits waits;
  return waits;
}

void StorageSleep(int32_t ms) {
  // The hook receives every value, zero and negative included; only the real sleep skips those.
  if (SleepHook()) {
    SleepHook()(ms);
    return;
  }
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::function<void(int32_t)> SetStorageSleepHook(std::function<void(int32_t)> hook) {
  std::function<void(int32_t)> previous = std::move(SleepHook());
  SleepHook() = std::move(hook);
  return previous;
}

bool RetryUntilTrue(int32_t tries, int32_t sleepMs, const std::function<bool()>& test) {
  // With tries of 0 or less the test is never called and the answer is false.
  for (int32_t i = 0; i < tries; ++i) {
    if (test()) return true;
    StorageSleep(sleepMs);
  }
  return false;
}

bool RetryLock(const std::function<bool()>& test) {
  return RetryUntilTrue(StorageWaits().LockTries, StorageWaits().LockSleepMs, test);
}
