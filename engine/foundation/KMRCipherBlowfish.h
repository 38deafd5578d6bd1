// TCipher_Blowfish: Blowfish with an 8-byte block (big-endian halves), 16 rounds and keys of 1
// to 56 bytes used with their given length. An empty key leaves the initial P-array as it is,
// which is what any key of zero bytes gives, so it never divides by its length.
#pragma once

#include "engine/foundation/KMRCipher.h"

class TCipher_Blowfish : public TCipher {
 public:
  explicit TCipher_Blowfish(std::string_view key = {});

  const char* ClassName() const override { return "TCipher_Blowfish"; }
  void TestVector() const override;
  static constexpr TCipherSizes kSizes{8, 56, 4168};

  void EncryptBlock(void* block) const override;
  void DecryptBlock(void* block) const override;

 protected:
  void SetupKey(const uint8_t* key, int32_t size) override;

 private:
  // Work area: the four S-boxes (4 x 256 words), then the P-array (18 words).
  struct State {
    uint32_t s[4][256];
    uint32_t p[18];
  };
  State& Keys() { return *reinterpret_cast<State*>(WorkArea()); }
  const State& Keys() const { return *reinterpret_cast<const State*>(WorkArea()); }
};
