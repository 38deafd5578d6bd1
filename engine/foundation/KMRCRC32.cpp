#include "engine/foundation/KMRCRC32.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

// Eight tables for processing eight bytes per step ("slicing by 8"); table 0 is the standard
// byte table, table k advances a byte through k further zero bytes. Same result as the
// byte-at-a-time loop crc = T[(b ^ crc) & 0xFF] ^ (crc >> 8).
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeTables() {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr CrcTables kTables = MakeTables();

static_assert(std::endian::native == std::endian::little, "the word loop reads little-endian words");

}  // namespace

uint32_t CalcCRC32(uint32_t startValue, const void* buffer, uint32_t length) {
  uint32_t crc = startValue;
  auto p = static_cast<const uint8_t*>(buffer);
  while (length >= 8) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= crc;
    crc = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
          kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
          kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
    p += 8;
    length -= 8;
  }
  while (length-- > 0) crc = kTables[0][(*p++ ^ crc) & 0xFF] ^ (crc >> 8);
  return crc;
}
