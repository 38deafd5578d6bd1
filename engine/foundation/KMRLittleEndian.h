// Little-endian integers and floats at any byte address: every integer of the database file and of
// its stored values and blocks is little-endian, whatever the machine.
#pragma once

#include <bit>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <utility>

namespace kmr_le {

template <typename T>
inline T Get(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
    auto* b = reinterpret_cast<unsigned char*>(&v);
    for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
  }
  return v;
}

template <typename T>
inline void Put(void* p, T v) {
  if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
    auto* b = reinterpret_cast<unsigned char*>(&v);
    for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
  }
  std::memcpy(p, &v, sizeof v);
}

}  // namespace kmr_le
