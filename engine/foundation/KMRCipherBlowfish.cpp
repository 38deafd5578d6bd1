/*
 * Runs a 16-round Feistel network whose subkeys and S-boxes both depend on the key. SetupKey fills
 * the State in the work area by running Encrypt over its own tables. EncryptBlock uses the same
 * Encrypt, while DecryptBlock walks the subkeys from the other end.
 */
#include "engine/foundation/KMRCipherBlowfish.h"

#include <cstring>

#include "engine/foundation/KMRByteOrder.h"
#include "engine/foundation/KMRCipherBlowfishTables.h"

TCipher_Blowfish::TCipher_Blowfish(std::string_view key) : TCipher(kSizes) {
  static_assert(sizeof(State) == 4168);
  CompleteCreate(key);
}

namespace {

template <typename State>
inline uint32_t F(const State& k, uint32_t x) {
  return ((k.s[0][x >> 24] + k.s[1][(x >> 16) & 0xFF]) ^ k.s[2][(x >> 8) & 0xFF]) + k.s[3][x & 0xFF];
}

template <typename State>
inline void Encrypt(const State& k, uint32_t& l, uint32_t& r) {
  for (int i = 0; i < 16; i += 2) {
    l ^= k.p[i];
    r ^= F(k, l);
    r ^= k.p[i + 1];
    l ^= F(k, r);
  }
  l ^= k.p[16];
  r ^= k.p[17];
  // The unrolled loop never swaps the halves; this swap gives the output order that both callers
  // store.
  const uint32_t t = l;
  l = r;
  r = t;
}

}  // namespace

void TCipher_Blowfish::SetupKey(const uint8_t* key, int32_t size) {
  State& k = Keys();
  std::memcpy(k.s, blowfish::kInitialS, sizeof k.s);
  std::memcpy(k.p, blowfish::kInitialP, sizeof k.p);
  if (size > 0) {
    int32_t j = 0;
    // Key bytes repeat cyclically: a 3-byte key a, b, c gives the words abca, bcab, cabc and so
    // on.
    for (auto& p : k.p) {
      uint32_t data = 0;
      for (int b = 0; b < 4; ++b) {
        data = data << 8 | key[j];
        if (++j == size) j = 0;
      }
      p ^= data;
    }
  }
  // l and r carry over from call to call and each replaced pair alters the following encryptions,
  // so the order, P before the S-boxes, is part of the result.
  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    Encrypt(k, l, r);
    k.p[i] = l;
    k.p[i + 1] = r;
  }
  for (auto& box : k.s) {
    for (int i = 0; i < 256; i += 2) {
      Encrypt(k, l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
}

void TCipher_Blowfish::EncryptBlock(void* block) const {
  auto* b = static_cast<uint8_t*>(block);
  uint32_t l = LoadBE32(b), r = LoadBE32(b + 4);
  Encrypt(Keys(), l, r);
  StoreBE32(b, l);
  StoreBE32(b + 4, r);
}

void TCipher_Blowfish::DecryptBlock(void* block) const {
  auto* b = static_cast<uint8_t*>(block);
  const State& k = Keys();
  uint32_t l = LoadBE32(b), r = LoadBE32(b + 4);
  // The loop leaves the halves unswapped, hence r is stored first below.
  for (int i = 17; i > 1; i -= 2) {
    l ^= k.p[i];
    r ^= F(k, l);
    r ^= k.p[i - 1];
    l ^= F(k, r);
  }
  l ^= k.p[1];
  r ^= k.p[0];
  StoreBE32(b, r);
  StoreBE32(b + 4, l);
}

void TCipher_Blowfish::TestVector() const { throw rtl::Exception("TCipher_Blowfish.TestVector not implemented 21"); }
