// Available physical memory, as the engine sizes its caches from it.
#pragma once

#include <cstdint>

namespace rtl {

// Bytes of physical memory available to new allocations: "MemAvailable" of /proc/meminfo; when
// that line is missing, free pages times the page size. Never negative.
int64_t AvailablePhysicalMemory();

}  // namespace rtl
