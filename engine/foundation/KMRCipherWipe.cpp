#include "engine/foundation/KMRCipherWipe.h"

#include <cstring>

void CipherSecureFill(void* p, uint8_t value, size_t count) noexcept {
  if (p == nullptr || count == 0) return;
  std::memset(p, value, count);
  // The barrier tells the compiler that the memory is read afterwards, so the fill stays.
  __asm__ __volatile__("" : : "r"(p) : "memory");
}
