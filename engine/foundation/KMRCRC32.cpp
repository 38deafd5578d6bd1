#include "engine/foundation/KMRCRC32.h"

#include <zlib.h>

// zlib's crc32 is the same reflected CRC with the value inverted on the way in and out, and it
// is faster than a table loop of our own; the identity in the header undoes the inversions.
uint32_t CalcCRC32(uint32_t startValue, const void* buffer, uint32_t length) {
  if (length == 0) return startValue;  // zlib answers a null buffer with its initial value
  const uLong crc = crc32(static_cast<uLong>(~startValue), static_cast<const Bytef*>(buffer), length);
  return ~static_cast<uint32_t>(crc);
}
