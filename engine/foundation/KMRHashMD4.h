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


  // Chaining values as ten little-endian 32-bit words; the digest is their first bytes.
  alignas(4) uint8_t digest_[40];

 private:
  uint32_t count_;  // bytes added since StartDigest, modulo 2^32
  uint8_t block_[64];
};
