#include "engine/values/variant/KMRUniqueName.h"

#include <cstdint>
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
  // Written digit by digit into place: a formatted print of 16 bytes costs more than the rest
  // together.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char text[38];
  char* at = text;
  *at++ = '{';
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *at++ = '-';
    *at++ = kDigits[g[i] >> 4];
    *at++ = kDigits[g[i] & 0x0F];
  }
  *at++ = '}';
  std::string name;
  name.reserve(prefix.size() + sizeof text);
  name.append(prefix);
  name.append(text, sizeof text);
  return name;
}
