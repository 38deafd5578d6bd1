#include "engine/values/variant/KMRUniqueName.h"

#include <cstdint>
#include <cstdio>
#include <random>

std::string MakeUniqueName(std::string_view prefix) {
  // A version-4 GUID from a generator each thread seeds once from the system's random source: a
  // statement makes several names, and asking the system for each costs more than the statement's
  // other work on them.
  thread_local std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  uint8_t g[16];
  for (int i = 0; i < 16; i += 8) {
    const uint64_t r = generator();
    for (int k = 0; k < 8; ++k) g[i + k] = static_cast<uint8_t>(r >> (8 * k));
  }
  g[6] = static_cast<uint8_t>((g[6] & 0x0F) | 0x40);
  g[8] = static_cast<uint8_t>((g[8] & 0x3F) | 0x80);
  char text[39];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[0],
                g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  std::string name(prefix);
  name += text;
  return name;
}
