// TCipher_Square: the published Square cipher (8 rounds, 16-byte block and key). The block and
// the key are 4 x 4 byte arrays taken row by row; GF(2^8) uses the polynomial 0x1F5. The work
// area holds the encryption round keys (the linear step applied to round keys 0 to 7, then
// round key 8) and the decryption round keys (round keys 8 down to 0).
#pragma once

#include "engine/foundation/KMRCipher.h"

class TCipher_Square : public TCipher {
 public:
  explicit TCipher_Square(std::string_view key = {});

  const char* ClassName() const override { return "TCipher_Square"; }
  void TestVector() const override;
  static constexpr TCipherSizes kSizes{16, 16, 288};

  void EncryptBlock(void* block) const override;
  void DecryptBlock(void* block) const override;

 protected:
  void SetupKey(const uint8_t* key, int32_t size) override;

 private:
  // Nine round keys of four row words each, per direction.
  using RoundKeys = uint32_t[9][4];
  RoundKeys& EncryptKeys() { return *reinterpret_cast<RoundKeys*>(WorkArea()); }
  const RoundKeys& EncryptKeys() const { return *reinterpret_cast<const RoundKeys*>(WorkArea()); }
  RoundKeys& DecryptKeys() { return *reinterpret_cast<RoundKeys*>(WorkArea() + 144); }
  const RoundKeys& DecryptKeys() const { return *reinterpret_cast<const RoundKeys*>(WorkArea() + 144); }
};
