/*
 * Keeps the wait settings and the replaceable clock in function-local statics, which are built on
 * first use.
 */
#include "engine/storage/catalog/KMRCatalogWaits.h"

#include "engine/storage/file/KMRRandom.h"
#include "platform/rtl/Ticks.h"

namespace {

std::function<uint64_t()>& Clock() {
  static std::function<uint64_t()> clock;
  return clock;
}

}  // namespace

TKMRCatalogWaits& CatalogWaits() {
  static TKMRCatalogWaits waits;
  return waits;
}

uint64_t StorageTicks() { return Clock() ? Clock()() : rtl::GetTickCount64(); }

std::function<uint64_t()> SetStorageClock(std::function<uint64_t()> clock) {
  std::function<uint64_t()> previous = std::move(Clock());
  Clock() = std::move(clock);
  return previous;
}

int32_t RandomHalfWait(int32_t base) {
  int32_t half = base / 2;
  // An odd base rounds down: 41 gives 20 to 39 ms. The test keeps Next from being asked for a
  // range of 0.
  return half > 0 ? half + EngineRandom().Next(half) : 0;
}
