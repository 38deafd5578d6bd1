/*
 * Hands each caller the same lock-wait settings, built on first use.
 */
#include "engine/sql/components/KMRTableLockWaits.h"

TKMRTableLockWaits& TKMRTableLockWaits::Current() {
  static TKMRTableLockWaits waits;
  return waits;
}
