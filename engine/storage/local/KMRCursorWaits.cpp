/*
 * Holds the process-wide wait settings and the loop that retries an attempt, giving up the
 * caller's lock during each sleep.
 */
#include "engine/storage/local/KMRCursorWaits.h"

#include "engine/storage/catalog/KMRCatalogWaits.h"
#include "engine/storage/file/KMRRetry.h"

TKMRCursorWaits& CursorWaits() {
  static TKMRCursorWaits waits;
  return waits;
}

bool RetryLeavingLock(int32_t tries, int32_t sleepMs, const std::function<void()>& leave,
                      const std::function<void()>& enter, const std::function<bool()>& attempt) {
  const uint64_t start = StorageTicks();
  const uint64_t ceiling = static_cast<uint64_t>(tries > 0 ? tries : 0) * static_cast<uint64_t>(sleepMs > 0 ? sleepMs : 0);
  for (int32_t i = 0; i < tries; ++i) {
    if (attempt()) return true;
    if (i == tries - 1) break;
    leave();
    try {
      StorageSleep(sleepMs);
    } catch (...) {
      enter();
      throw;
    }
    enter();
    // With 3 tries of 40 ms the ceiling is 120 ms, so a first sleep that lasts 130 ms ends the
    // loop after one attempt.
    if (StorageTicks() - start >= ceiling) break;
  }
  return false;
}
