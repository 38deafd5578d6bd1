// Tick count and sleep: a millisecond clock that only moves forward (unrelated to the wall clock)
// and a pause of the calling thread.
#pragma once

#include <cstdint>

namespace rtl {

// Milliseconds since an arbitrary fixed point (system start); GetTickCount wraps at 2^32 like the
// platform's 32-bit tick count, GetTickCount64 does not.
uint32_t GetTickCount();
uint64_t GetTickCount64();

// Suspends the calling thread for at least the given milliseconds (0 yields the processor).
void Sleep(uint32_t milliseconds);

}  // namespace rtl
