#include "platform/rtl/SysMemory.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace rtl {

int64_t AvailablePhysicalMemory() {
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

}  // namespace rtl
