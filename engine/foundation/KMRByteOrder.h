// KMRByteOrder: 32-bit words read from and written to byte buffers in a fixed byte order, as the
// ciphers and hashes lay out their blocks, keys and digests whatever the machine's own order.
// The pointers need no alignment.
#pragma once

#include <cstdint>

#include "engine/foundation/KMRLittleEndian.h"

inline uint32_t LoadLE32(const uint8_t* p) { return kmr_le::Get<uint32_t>(p); }

inline void StoreLE32(uint8_t* p, uint32_t v) { kmr_le::Put<uint32_t>(p, v); }

inline uint32_t LoadBE32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void StoreBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
