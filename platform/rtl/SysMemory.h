// Available physical memory, as the engine sizes its caches from it.
#pragma once

#include <cstdint>

namespace rtl {

// Bytes of physical memory available to new allocations: "MemAvailable" of /proc/meminfo; when
// that line is missing, free pages times the page size. Never negative. A reading stands for a
// quarter of a second: callers asking on every table open do not read the file each time.
int64_t AvailablePhysicalMemory();

}  // namespace rtl
