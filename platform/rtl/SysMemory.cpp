#include "platform/rtl/SysMemory.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace rtl {
namespace {

// How long a reading stands: a table open asks on every open, and reading /proc/meminfo costs
// more than many an open; a figure a quarter of a second old sizes a cache just as well.
constexpr int64_t kReadingLifeNs = 250'000'000;

int64_t ReadAvailablePhysicalMemory() {
  if (FILE* f = std::fopen("/proc/meminfo", "re")) {
    char line[256];
    long long kib = -1;
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "MemAvailable: %lld kB", &kib) == 1) break;
      kib = -1;
    }
    std::fclose(f);
    if (kib >= 0) return static_cast<int64_t>(kib) * 1024;
  }
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages < 0 || pageSize < 0) return 0;
  return static_cast<int64_t>(pages) * pageSize;
}

}  // namespace

int64_t AvailablePhysicalMemory() {
  static std::atomic<int64_t> reading{-1};
  static std::atomic<int64_t> readAtNs{0};
  const int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  const int64_t last = reading.load(std::memory_order_acquire);
  if (last >= 0 && now - readAtNs.load(std::memory_order_relaxed) < kReadingLifeNs) return last;
  const int64_t fresh = ReadAvailablePhysicalMemory();
  readAtNs.store(now, std::memory_order_relaxed);
  reading.store(fresh, std::memory_order_release);
  return fresh;
}

}  // namespace rtl
