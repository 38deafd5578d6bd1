// THash_MD4: MD4 (RFC 1320), and the state and padding shared with the RIPEMD hashes that derive
// from it. The length field is the byte count times 8 computed in 32 bits followed by four zero
// bytes, which is the standard field for messages below 2^29 bytes (keys are short texts).
#pragma once

#include <cstdint>

#include "engine/foundation/KMRHash.h"

class THash_MD4 : public THash {
 public:
  THash_MD4();
  ~THash_MD4() override;

  static THashClass Class();
  THashClass ClassType() const override { return Class(); }

  void StartDigest() override;
  void AddData(const void* data, int32_t count) override;
  void FinishDigest() override;
  uint8_t* GetDigest() override { return digest_; }
  int32_t GetDigestSize() const override { return 16; }

 protected:
  // Folds one 64-byte block into the chaining values held in digest_ (little-endian words).
  virtual void TransformBlock(const uint8_t* block);
  // Writes the initial chaining values into digest_.
  virtual void InitialValues();

  static uint32_t LoadWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  static void StoreWord(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
  }
  static uint32_t Rol(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

  // Chaining values as ten little-endian 32-bit words; the digest is their first bytes.
  alignas(4) uint8_t digest_[40];

 private:
  uint32_t count_;  // bytes added since StartDigest, modulo 2^32
  uint8_t block_[64];
};
