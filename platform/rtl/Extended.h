// Extended: the x87 80-bit extended-precision float in its 10-byte stored form (64-bit mantissa
// with explicit integer bit, 15-bit exponent, sign), as the engine's EXTENDED values hold it. On
// this platform long double is that format, so loading and storing copy the ten bytes.
#pragma once

#include <cstring>
#include <limits>

namespace rtl {

static_assert(std::numeric_limits<long double>::digits == 64, "long double must be x87 extended");

inline constexpr int kExtendedSize = 10;

inline long double LoadExtended(const void* tenBytes) {
  long double v = 0;
  std::memcpy(&v, tenBytes, kExtendedSize);
  return v;
}

inline void StoreExtended(void* tenBytes, long double v) { std::memcpy(tenBytes, &v, kExtendedSize); }

}  // namespace rtl
