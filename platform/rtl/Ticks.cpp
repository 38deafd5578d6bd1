/*
 * Derives both tick counts from the steady clock and pauses threads through the standard library.
 */
#include "platform/rtl/Ticks.h"

#include <chrono>
#include <thread>

namespace rtl {

uint64_t GetTickCount64() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// Unsigned 32-bit subtraction of two counts stays right across one wrap.
uint32_t GetTickCount() { return static_cast<uint32_t>(GetTickCount64()); }

void Sleep(uint32_t milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace rtl
