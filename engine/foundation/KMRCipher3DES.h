// Triple DES classes. TCipher_3DES: encrypt-decrypt-encrypt over an 8-byte block with
// K1, K2, K3 = key bytes 0-7, 8-15, 16-23 (shorter keys padded with zero bytes):
// E(K3, D(K2, E(K1, P))). TCipher_3TDES: the engine's own triple DES over a 24-byte block, part
// of the database file format: the block is three DES blocks X0, X1, X2;
//   encrypt: E(K1) on each, swap bytes 4-7 with 8-11, D(K2) on each, swap again, E(K3) on each;
//   decrypt: D(K3) on each, the same swap, E(K2), the same swap, D(K1).
// Only that one pair is exchanged: bytes 16-23 never meet the other two blocks.
#pragma once

#include "engine/foundation/KMRCipherDES.h"

class TCipher_3DES : public TCipher_1DES {
 public:
  explicit TCipher_3DES(std::string_view key = {});

  const char* ClassName() const override { return "TCipher_3DES"; }
  void TestVector() const override;
  static constexpr TCipherSizes kSizes{8, 24, 768};

  void EncryptBlock(void* block) const override;
  void DecryptBlock(void* block) const override;

 protected:
  explicit TCipher_3DES(const TCipherSizes& sizes) : TCipher_1DES(sizes) {}
  void SetupKey(const uint8_t* key, int32_t size) override;

  // Schedules: 0, 1 = K1 encrypt/decrypt, 2, 3 = K2, 4, 5 = K3.
  void Run(int schedule, uint8_t* block8) const;
};

class TCipher_3TDES : public TCipher_3DES {
 public:
  explicit TCipher_3TDES(std::string_view key = {});

  const char* ClassName() const override { return "TCipher_3TDES"; }
  void TestVector() const override;
  static constexpr TCipherSizes kSizes{24, 24, 768};

  void EncryptBlock(void* block) const override;
  void DecryptBlock(void* block) const override;
};
