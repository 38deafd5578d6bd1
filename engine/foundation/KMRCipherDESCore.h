// Single DES (FIPS 46-3) for the DES cipher classes: the key schedule of one 8-byte key (parity
// bits ignored) in both directions, and one 8-byte block through a schedule. A schedule is 16
// round keys of eight 6-bit values, 128 bytes, kept in the cipher's work area.
#pragma once

#include <cstdint>

namespace des {

struct Schedule {
  uint8_t k[16][8];
};
static_assert(sizeof(Schedule) == 128);

// Builds the encryption schedule and the decryption schedule (the same keys in reverse order).
void MakeSchedules(const uint8_t* key, Schedule& encrypt, Schedule& decrypt);

// Runs one 8-byte block (big-endian halves) through DES with the schedule, in place.
void Crypt(const Schedule& schedule, uint8_t* block);

}  // namespace des
