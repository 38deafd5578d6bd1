// The published Rijndael tables (S-box, inverse S-box and the four round tables of each
// direction), built by the compiler from the field GF(2^8) with the polynomial 0x11B. Words hold
// the four bytes of a column little-endian: row 0 in the low byte.
#pragma once

#include <array>
#include <cstdint>

namespace rijndael {

constexpr uint8_t Mul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b != 0) {
    if (b & 1) r ^= a;
    a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    b >>= 1;
  }
  return r;
}

constexpr std::array<uint8_t, 256> MakeSBox() {
  std::array<uint8_t, 256> exp{}, log{};
  uint8_t x = 1;
  for (int i = 0; i < 255; ++i) {  // 3 generates the multiplicative group
    exp[size_t(i)] = x;
    log[x] = uint8_t(i);
    x = Mul(x, 3);
  }
  std::array<uint8_t, 256> s{};
  for (int i = 0; i < 256; ++i) {
    uint8_t inv = i == 0 ? 0 : exp[size_t((255 - log[size_t(i)]) % 255)];
    uint8_t b = inv;
    uint8_t r = 0x63;
    for (int k = 0; k < 5; ++k) {
      r ^= b;
      b = uint8_t((b << 1) | (b >> 7));
    }
    s[size_t(i)] = r;
  }
  return s;
}

inline constexpr std::array<uint8_t, 256> kSBox = MakeSBox();

constexpr std::array<uint8_t, 256> MakeInverseSBox() {
  std::array<uint8_t, 256> inv{};
  for (int i = 0; i < 256; ++i) inv[kSBox[size_t(i)]] = uint8_t(i);
  return inv;
}

inline constexpr std::array<uint8_t, 256> kInverseSBox = MakeInverseSBox();

constexpr uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Round table r of encryption: S-box then the column of MixColumns for row r.
constexpr std::array<std::array<uint32_t, 256>, 4> MakeEncryptTables() {
  std::array<std::array<uint32_t, 256>, 4> t{};
  for (int i = 0; i < 256; ++i) {
    const uint8_t s = kSBox[size_t(i)];
    const uint32_t w = uint32_t(Mul(s, 2)) | uint32_t(s) << 8 | uint32_t(s) << 16 | uint32_t(Mul(s, 3)) << 24;
    for (int r = 0; r < 4; ++r) t[size_t(r)][size_t(i)] = r == 0 ? w : Rotl(w, 8 * r);
  }
  return t;
}

// Round table r of decryption: inverse S-box then the column of InvMixColumns for row r.
constexpr std::array<std::array<uint32_t, 256>, 4> MakeDecryptTables() {
  std::array<std::array<uint32_t, 256>, 4> t{};
  for (int i = 0; i < 256; ++i) {
    const uint8_t s = kInverseSBox[size_t(i)];
    const uint32_t w = uint32_t(Mul(s, 0x0E)) | uint32_t(Mul(s, 0x09)) << 8 | uint32_t(Mul(s, 0x0D)) << 16 |
                       uint32_t(Mul(s, 0x0B)) << 24;
    for (int r = 0; r < 4; ++r) t[size_t(r)][size_t(i)] = r == 0 ? w : Rotl(w, 8 * r);
  }
  return t;
}

inline constexpr auto kEncryptTables = MakeEncryptTables();
inline constexpr auto kDecryptTables = MakeDecryptTables();

}  // namespace rijndael
