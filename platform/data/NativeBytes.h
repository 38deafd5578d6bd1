// Reading and writing a value of a native buffer at any address (buffers are byte arrays, so a
// value need not be aligned). Little-endian like the machine.
#pragma once

#include <cstdint>
#include <cstring>

namespace db {

template <typename T>
T LoadNative(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

template <typename T>
void StoreNative(uint8_t* p, const T& v) {
  std::memcpy(p, &v, sizeof(T));
}

}  // namespace db
