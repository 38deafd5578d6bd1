#include "engine/foundation/KMRCipherSquare.h"

#include <array>

#include "engine/foundation/KMRByteOrder.h"
#include "engine/foundation/KMRCipherWipe.h"

namespace {

// Square = rounds 1..8 of (theta, gamma, pi, add key t) after adding key 0 to theta^-1(P):
//   theta: each row a(x) multiplied by c(x) = 2 + x + x^2 + 3x^3 modulo x^4 + 1
//   gamma: the S-box on every byte      pi: transposition      sigma: xor of the round key
// Rows are little-endian words (column 0 in the low byte).

constexpr uint8_t Mul(uint8_t a, uint8_t b) {
  unsigned r = 0, x = a;
  for (; b != 0; b >>= 1) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= 0x1F5;
  }
  return uint8_t(r);
}

constexpr uint8_t kC[4] = {0x02, 0x01, 0x01, 0x03};
constexpr uint8_t kD[4] = {0x0E, 0x09, 0x0D, 0x0B};  // d(x) = c(x)^-1 modulo x^4 + 1

constexpr bool IsInverse() {
  for (int j = 0; j < 4; ++j) {
    uint8_t v = 0;
    for (int k = 0; k < 4; ++k) v ^= Mul(kC[k], kD[(j - k + 4) % 4]);
    if (v != (j == 0 ? 1 : 0)) return false;
  }
  return true;
}
static_assert(IsInverse());

// The S-box: inversion in GF(2^8), then the affine map whose rows are kAffine, then 0xB1.
constexpr std::array<uint8_t, 256> MakeSBox() {
  constexpr uint8_t kAffine[8] = {0x01, 0x03, 0x05, 0x0F, 0x1F, 0x3D, 0x7B, 0xD6};
  std::array<uint8_t, 256> s{};
  for (int x = 0; x < 256; ++x) {
    uint8_t inv = 0;
    for (int y = 1; y < 256 && x != 0; ++y)
      if (Mul(uint8_t(x), uint8_t(y)) == 1) {
        inv = uint8_t(y);
        break;
      }
    uint8_t out = 0;
    for (int i = 0; i < 8; ++i) {
      const uint8_t bits = kAffine[i] & inv;
      const int parity = __builtin_parity(bits);
      out = uint8_t(out | parity << i);
    }
    s[size_t(x)] = uint8_t(out ^ 0xB1);
  }
  return s;
}

constexpr auto kSBox = MakeSBox();

constexpr std::array<uint8_t, 256> MakeInverse() {
  std::array<uint8_t, 256> inv{};
  for (int i = 0; i < 256; ++i) inv[kSBox[size_t(i)]] = uint8_t(i);
  return inv;
}

constexpr auto kInverseSBox = MakeInverse();

constexpr uint32_t Rotl(uint32_t x, int n) { return n == 0 ? x : (x << n) | (x >> (32 - n)); }

// Table k: the byte in column k of a row, through the box, times its column of the matrix.
constexpr std::array<std::array<uint32_t, 256>, 4> MakeTables(const uint8_t* coeff, const uint8_t* box) {
  std::array<std::array<uint32_t, 256>, 4> t{};
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = box == nullptr ? uint8_t(x) : box[x];
    uint32_t w = 0;
    for (int j = 0; j < 4; ++j) w |= uint32_t(Mul(coeff[j], s)) << (8 * j);
    for (int k = 0; k < 4; ++k) t[size_t(k)][size_t(x)] = Rotl(w, 8 * k);
  }
  return t;
}

constexpr auto kEncrypt = MakeTables(kC, kSBox.data());      // theta(gamma(.)) by column
constexpr auto kDecrypt = MakeTables(kD, kInverseSBox.data());  // theta^-1(gamma^-1(.))
constexpr auto kTheta = MakeTables(kC, nullptr);              // theta alone

inline uint32_t B(uint32_t w, int j) { return (w >> (8 * j)) & 0xFF; }

inline uint32_t Theta(uint32_t row) {
  return kTheta[0][B(row, 0)] ^ kTheta[1][B(row, 1)] ^ kTheta[2][B(row, 2)] ^ kTheta[3][B(row, 3)];
}


// One table round: row i of the result from column i of the input.
inline void TableRound(const std::array<std::array<uint32_t, 256>, 4>& t, uint32_t* s, const uint32_t* key) {
  uint32_t r[4];
  for (int i = 0; i < 4; ++i)
    r[i] = t[0][B(s[0], i)] ^ t[1][B(s[1], i)] ^ t[2][B(s[2], i)] ^ t[3][B(s[3], i)] ^ key[i];
  for (int i = 0; i < 4; ++i) s[i] = r[i];
}

// Box then transposition, no linear step.
inline void LastRound(const std::array<uint8_t, 256>& box, uint32_t* s, const uint32_t* key) {
  uint32_t r[4];
  for (int i = 0; i < 4; ++i)
    r[i] = (uint32_t(box[B(s[0], i)]) | uint32_t(box[B(s[1], i)]) << 8 | uint32_t(box[B(s[2], i)]) << 16 |
            uint32_t(box[B(s[3], i)]) << 24) ^
           key[i];
  for (int i = 0; i < 4; ++i) s[i] = r[i];
}

}  // namespace

TCipher_Square::TCipher_Square(std::string_view key) : TCipher(kSizes) { CompleteCreate(key); }

void TCipher_Square::SetupKey(const uint8_t* key, int32_t) {
  uint32_t k[9][4];
  for (int i = 0; i < 4; ++i) k[0][i] = LoadLE32(key + 4 * i);
  uint8_t constant = 1;
  for (int t = 1; t <= 8; ++t) {
    // (a0, a1, a2, a3) -> (a1, a2, a3, a0), column 0 in the low byte.
    const uint32_t rotated = (k[t - 1][3] >> 8) | (k[t - 1][3] << 24);
    k[t][0] = k[t - 1][0] ^ rotated ^ constant;
    for (int i = 1; i < 4; ++i) k[t][i] = k[t - 1][i] ^ k[t][i - 1];
    constant = Mul(constant, 2);
  }
  RoundKeys& ek = EncryptKeys();
  RoundKeys& dk = DecryptKeys();
  for (int t = 0; t <= 8; ++t) {
    for (int i = 0; i < 4; ++i) {
      ek[t][i] = t < 8 ? Theta(k[t][i]) : k[t][i];
      dk[t][i] = k[8 - t][i];
    }
  }
  CipherSecureZero(k, sizeof k);
}

void TCipher_Square::EncryptBlock(void* block) const {
  auto* p = static_cast<uint8_t*>(block);
  const RoundKeys& ek = EncryptKeys();
  uint32_t s[4];
  for (int i = 0; i < 4; ++i) s[i] = LoadLE32(p + 4 * i) ^ ek[0][i];  // theta(theta^-1(P) xor k0)
  for (int t = 1; t < 8; ++t) TableRound(kEncrypt, s, ek[t]);
  LastRound(kSBox, s, ek[8]);
  for (int i = 0; i < 4; ++i) StoreLE32(p + 4 * i, s[i]);
}

void TCipher_Square::DecryptBlock(void* block) const {
  auto* p = static_cast<uint8_t*>(block);
  const RoundKeys& dk = DecryptKeys();
  uint32_t s[4];
  for (int i = 0; i < 4; ++i) s[i] = LoadLE32(p + 4 * i) ^ dk[0][i];
  // x := theta^-1(gamma^-1(pi(x))) xor k(t) for t = 7 down to 0, then P = theta(x).
  for (int t = 1; t <= 8; ++t) TableRound(kDecrypt, s, dk[t]);
  for (int i = 0; i < 4; ++i) StoreLE32(p + 4 * i, Theta(s[i]));
}

void TCipher_Square::TestVector() const { throw rtl::Exception("TCipher_Square.TestVector not implemented 27"); }
