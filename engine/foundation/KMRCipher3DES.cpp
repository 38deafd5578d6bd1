/*
 * Chains three DES passes per 8-byte block, the middle one in the opposite direction to the outer
 * two. SetupKey writes six schedules into the work area, and the block functions of both classes
 * pick from them by index through Run. The 24-byte class inherits that key setup and adds a byte
 * exchange between passes.
 */
#include "engine/foundation/KMRCipher3DES.h"

#include <algorithm>

#include "engine/foundation/KMRCipherDESCore.h"

namespace {
constexpr int kE1 = 0, kD1 = 1, kE2 = 2, kD2 = 3, kE3 = 4, kD3 = 5;

// The exchange of the 24-byte block: the second half of X0 with the first half of X1.
void Exchange(uint8_t* b) { std::swap_ranges(b + 4, b + 8, b + 8); }
}  // namespace

TCipher_3DES::TCipher_3DES(std::string_view key) : TCipher_1DES(kSizes) { CompleteCreate(key); }

// The size goes unused because key has 24 readable bytes, zero past the given length. The order
// written here must match the indices kE1 to kD3.
void TCipher_3DES::SetupKey(const uint8_t* key, int32_t) {
  auto* s = reinterpret_cast<des::Schedule*>(WorkArea());
  for (int k = 0; k < 3; ++k) des::MakeSchedules(key + 8 * k, s[2 * k], s[2 * k + 1]);
}

void TCipher_3DES::Run(int schedule, uint8_t* block8) const {
  des::Crypt(reinterpret_cast<const des::Schedule*>(WorkArea())[schedule], block8);
}

void TCipher_3DES::EncryptBlock(void* block) const {
  auto* b = static_cast<uint8_t*>(block);
  Run(kE1, b);
  Run(kD2, b);
  Run(kE3, b);
}

void TCipher_3DES::DecryptBlock(void* block) const {
  auto* b = static_cast<uint8_t*>(block);
  Run(kD3, b);
  Run(kE2, b);
  Run(kD1, b);
}

TCipher_3TDES::TCipher_3TDES(std::string_view key) : TCipher_3DES(kSizes) { CompleteCreate(key); }

void TCipher_3TDES::EncryptBlock(void* block) const {
  auto* b = static_cast<uint8_t*>(block);
  for (int i = 0; i < 3; ++i) Run(kE1, b + 8 * i);
  Exchange(b);
  for (int i = 0; i < 3; ++i) Run(kD2, b + 8 * i);
  Exchange(b);
  for (int i = 0; i < 3; ++i) Run(kE3, b + 8 * i);
}

// Exchange undoes itself, so the passes run backwards with the same swap between them.
void TCipher_3TDES::DecryptBlock(void* block) const {
  auto* b = static_cast<uint8_t*>(block);
  for (int i = 0; i < 3; ++i) Run(kD3, b + 8 * i);
  Exchange(b);
  for (int i = 0; i < 3; ++i) Run(kE2, b + 8 * i);
  Exchange(b);
  for (int i = 0; i < 3; ++i) Run(kD1, b + 8 * i);
}

void TCipher_3DES::TestVector() const { throw rtl::Exception("TCipher_3DES.TestVector not implemented 24"); }

void TCipher_3TDES::TestVector() const { throw rtl::Exception("TCipher_3TDES.TestVector not implemented 25"); }
