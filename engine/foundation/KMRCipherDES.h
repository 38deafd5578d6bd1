// TCipher_1DES: single DES (FIPS 46-3) with an 8-byte block and key; shorter keys are padded
// with zero bytes, the parity bits are ignored. The work area holds the encryption and the
// decryption schedule.
#pragma once

#include "engine/foundation/KMRCipher.h"

class TCipher_1DES : public TCipher {
 public:
  explicit TCipher_1DES(std::string_view key = {});

  const char* ClassName() const override { return "TCipher_1DES"; }
  void TestVector() const override;
  static constexpr TCipherSizes kSizes{8, 8, 256};

  void EncryptBlock(void* block) const override;
  void DecryptBlock(void* block) const override;

 protected:
  explicit TCipher_1DES(const TCipherSizes& sizes) : TCipher(sizes) {}
  void SetupKey(const uint8_t* key, int32_t size) override;
};
