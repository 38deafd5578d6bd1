/*
 * Steps a 32-bit seed and scales it to the asked range.
 */
#include "engine/storage/file/KMRRandom.h"

#include <random>

TKMRRandom::TKMRRandom() : seed_(std::random_device{}()) {}

int32_t TKMRRandom::Next(int32_t range) {
  seed_ = seed_ * 134775813u + 1u;  // modulo 2^32
  if (range < 1) return 0;
  // Takes the product's high 32 bits: seed 0x80000000 with range 10 gives 5.
  return static_cast<int32_t>((static_cast<uint64_t>(seed_) * static_cast<uint32_t>(range)) >> 32);
}

TKMRRandom& EngineRandom() {
  static TKMRRandom random;
  return random;
}
