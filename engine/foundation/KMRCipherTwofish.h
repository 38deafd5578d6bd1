// TCipher_Twofish: Twofish with a 16-byte block (little-endian words), 16 rounds and keys padded
// with zero bytes to 16, 24 or 32 bytes. One departure from the published key schedule, part of
// the database file format: of each subkey pair, with A = h(2i * 0x01010101, Me) and
// B = ROL(h((2i+1) * 0x01010101, Mo), 8),
//   K(2i) = A + B                   (as published)
//   K(2i+1) = ROL(A + (B shr 1), 9)   (published: ROL(A + 2B, 9)).
// The round function is unchanged. The key-dependent S-boxes are computed with the MDS columns
// into the work area when the key is set.
#pragma once

#include "engine/foundation/KMRCipher.h"

class TCipher_Twofish : public TCipher {
 public:
  explicit TCipher_Twofish(std::string_view key = {});

  const char* ClassName() const override { return "TCipher_Twofish"; }
  void TestVector() const override;
  static constexpr TCipherSizes kSizes{16, 32, 4256};

  void EncryptBlock(void* block) const override;
  void DecryptBlock(void* block) const override;

  // For tests only: the published subkey rule instead of the system's (applies from the next
  // Init). Databases always use the system's rule.
  void SelectStandardKeySchedule(bool standard) { standardSchedule_ = standard; }

 protected:
  void SetupKey(const uint8_t* key, int32_t size) override;

 private:
  struct State {
    uint32_t k[40];       // whitening and round subkeys
    uint32_t s[4][256];   // key-dependent S-box of byte j times MDS column j
  };
  State& Keys() { return *reinterpret_cast<State*>(WorkArea()); }
  const State& Keys() const { return *reinterpret_cast<const State*>(WorkArea()); }

  bool standardSchedule_ = false;
};
