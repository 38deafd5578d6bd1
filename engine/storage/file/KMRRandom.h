// The storage engine's pseudo-random numbers (check block bytes, fresh page modification
// counters, read-only object ids): a 32-bit linear congruential generator, the same sequence for
// the same seed on every platform. Seeded from the system at start; a test may seed it to get
// reproducible files.
#pragma once

#include <cstdint>

class TKMRRandom {
 public:
  TKMRRandom();
  explicit TKMRRandom(uint32_t seed) : seed_(seed) {}
  void Seed(uint32_t seed) { seed_ = seed; }
  // A number in 0..range-1 (0 when range is below 1).
  int32_t Next(int32_t range);

 private:
  uint32_t seed_;
};

// The process-wide generator used by the storage engine.
TKMRRandom& EngineRandom();
