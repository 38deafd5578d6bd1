// TCipher_Rijndael: Rijndael with a 16-byte block (AES, FIPS-197), keys of up to 32 bytes padded
// with zero bytes to 16, 24 or 32 (10, 12 or 14 rounds). Keys of 16 and 24 bytes are expanded as
// FIPS-197 says. A 32-byte key is expanded by the system's own rule, which is part of the
// database file format: each new group of eight key words is computed in place as
//   t0 ^= SubWord(RotWord(t7)) ^ Rcon[j];  ti ^= t(i-1) for i = 1..7;
//   t4 ^= SubWord(t3);                      ti ^= t(i-1) for i = 5..7.
// The block operations use the processor's AES instructions where there are any, otherwise
// round tables; both give the same bytes.
#pragma once

#include "engine/foundation/KMRCipher.h"

class TCipher_Rijndael : public TCipher {
 public:
  explicit TCipher_Rijndael(std::string_view key = {});

  const char* ClassName() const override { return "TCipher_Rijndael"; }
  void TestVector() const override;
  static constexpr TCipherSizes kSizes{16, 32, 480};

  void EncryptBlock(void* block) const override;
  void DecryptBlock(void* block) const override;

  int Rounds() const { return rounds_; }

  // For tests only: the published FIPS-197 expansion for 32-byte keys instead of the system's
  // (applies from the next Init). Databases always use the system's expansion.
  void SelectStandardKeySchedule(bool standard) { standardSchedule_ = standard; }
  // For tests only: round tables even where AES instructions exist. Returns whether the
  // instructions are used from now on.
  bool SelectHardwareRounds(bool useHardware);

 protected:
  void SetupKey(const uint8_t* key, int32_t size) override;
  void EncodeBlocks(const uint8_t* source, uint8_t* dest, size_t blocks, uint8_t* feedback) override;
  void DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t blocks, uint8_t* feedback) override;
  void EncodeLanes(const uint8_t* const* sources, uint8_t* const* dests, size_t lanes, size_t blocks,
                   uint8_t* feedbacks) override;

 private:
  // Round keys of encryption (words 0..59) and of the equivalent inverse cipher (60..119).
  uint32_t* EncryptKeys() { return reinterpret_cast<uint32_t*>(WorkArea()); }
  const uint32_t* EncryptKeys() const { return reinterpret_cast<const uint32_t*>(WorkArea()); }
  const uint32_t* DecryptKeys() const { return EncryptKeys() + 60; }
  uint32_t* DecryptKeys() { return EncryptKeys() + 60; }

  int rounds_ = 10;
  bool standardSchedule_ = false;
  bool hardware_;
};
