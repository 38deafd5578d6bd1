// The NULL bitmap of a record buffer: field n is NULL when bit n is set (byte n / 8, bit n % 8,
// least significant first). Positions are not checked: n must be at least 0 and inside the map.
#pragma once

#include <cstdint>

inline bool IsNullBit(int32_t n, const void* buffer) {
  return (static_cast<const uint8_t*>(buffer)[n / 8] & (1u << (n % 8))) != 0;
}

inline void SetNullBit(bool value, int32_t n, void* buffer) {
  uint8_t& byte = static_cast<uint8_t*>(buffer)[n / 8];
  if (value) {
    byte = static_cast<uint8_t>(byte | (1u << (n % 8)));
  } else {
    byte = static_cast<uint8_t>(byte & ~(1u << (n % 8)));
  }
}
