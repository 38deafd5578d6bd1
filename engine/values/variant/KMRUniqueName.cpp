#include "engine/values/variant/KMRUniqueName.h"

#include <cstdint>
#include <cstdio>
#include <random>

std::string MakeUniqueName(std::string_view prefix) {
  // A version-4 GUID from the system's random source.
  thread_local std::random_device device;
  uint8_t g[16];
  for (int i = 0; i < 16; i += 4) {
    uint32_t r = device();
    for (int k = 0; k < 4; ++k) g[i + k] = static_cast<uint8_t>(r >> (8 * k));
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
