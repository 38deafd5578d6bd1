/*
 * Encrypts and decrypts 16-byte blocks in place with a 16-round Feistel network driven by tables.
 * The q permutations and MDS columns are built as constants, and SetupKey combines them with the
 * key into 40 subkeys and four key-dependent tables in the work area. EncryptBlock and
 * DecryptBlock only read that state, through G0 and G1, so a key must be set before either is
 * called. Both use the same subkeys and tables; decryption merely walks the rounds backwards.
 */
#include "engine/foundation/KMRCipherTwofish.h"

#include <array>
#include <bit>

#include "engine/foundation/KMRByteOrder.h"
#include "engine/foundation/KMRCipherWipe.h"

namespace {

// The q permutations, from their 4-bit tables.
constexpr uint8_t kQT[2][4][16] = {
    {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
     {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
     {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
     {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
    {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
     {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
     {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
     {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}}};

// Splits x into two nibbles and runs them through two mixing steps, each followed by a pair of
// 4-bit tables. The nibbles are swapped on output. Traced for which = 0 and x = 0: a2 = 8 and b2 =
// 14, then a3 = 6 and b3 = 15, then a4 = 9 and b4 = 10, so the entry is 0xA9.
constexpr std::array<uint8_t, 256> MakeQ(int which) {
  std::array<uint8_t, 256> q{};
  auto ror4 = [](int x) { return ((x >> 1) | (x << 3)) & 15; };
  for (int x = 0; x < 256; ++x) {
    int a = x >> 4, b = x & 15;
    int a1 = a ^ b, b1 = (a ^ ror4(b) ^ (8 * a)) & 15;
    int a2 = kQT[which][0][a1], b2 = kQT[which][1][b1];
    int a3 = a2 ^ b2, b3 = (a2 ^ ror4(b2) ^ (8 * a2)) & 15;
    int a4 = kQT[which][2][a3], b4 = kQT[which][3][b3];
    q[size_t(x)] = uint8_t(16 * b4 + a4);
  }
  return q;
}

constexpr auto kQ0 = MakeQ(0);
constexpr auto kQ1 = MakeQ(1);

// Shift-and-add multiplication without carries. Reducing x as soon as bit 8 appears keeps it
// within a byte: 0x80 times 2 with 0x169 gives 0x100 ^ 0x169 = 0x69. The polynomial is a parameter
// because the MDS and RS matrices use different fields.
constexpr uint8_t GfMul(uint8_t a, uint8_t b, unsigned poly) {
  unsigned r = 0, x = a;
  for (; b != 0; b >>= 1) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= poly;
  }
  return uint8_t(r);
}

constexpr unsigned kMdsPoly = 0x169;
constexpr unsigned kRsPoly = 0x14D;

constexpr uint8_t kMds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};
constexpr uint8_t kRs[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                               {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                               {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                               {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// MDS column j times y, as a little-endian word.
constexpr std::array<std::array<uint32_t, 256>, 4> MakeMdsTables() {
  std::array<std::array<uint32_t, 256>, 4> t{};
  // Row i of the column lands in byte i of the word, so entry [0][1] is 0xEFEF5B01.
  for (int j = 0; j < 4; ++j)
    for (int y = 0; y < 256; ++y)
      for (int i = 0; i < 4; ++i) t[size_t(j)][size_t(y)] |= uint32_t(GfMul(kMds[i][j], uint8_t(y), kMdsPoly)) << (8 * i);
  return t;
}

constexpr auto kMdsTables = MakeMdsTables();

inline uint32_t MdsColumn(int j, uint8_t y) { return kMdsTables[size_t(j)][y]; }

inline uint8_t Byte(uint32_t w, int j) { return uint8_t(w >> (8 * j)); }

// The q chain of byte position j before the MDS step, with the k key words l[0..k-1].
inline uint8_t QChain(int j, uint8_t y, const uint32_t* l, int k) {
  // Permutation used at each stage, from the last key word to the first, per byte position.
  static constexpr bool kUseQ1[4][4] = {
      // stage for l[3], l[2], l[1], l[0], then the final q
      {true, true, false, false}, {false, true, true, false}, {false, false, false, true}, {true, false, true, true}};
  static constexpr bool kFinal[4] = {true, false, true, false};
  auto q = [](bool one, uint8_t v) { return one ? kQ1[v] : kQ0[v]; };
  // Shorter keys enter the chain later: k = 4 starts at l[3], k = 3 at l[2] and k = 2 at l[1]. The
  // last two stages and the final q always run, so l needs at least two words.
  if (k == 4) y = q(kUseQ1[j][0], y) ^ Byte(l[3], j);
  if (k >= 3) y = q(kUseQ1[j][1], y) ^ Byte(l[2], j);
  y = q(kUseQ1[j][2], y) ^ Byte(l[1], j);
  y = q(kUseQ1[j][3], y) ^ Byte(l[0], j);
  return q(kFinal[j], y);
}

inline uint32_t H(uint32_t x, const uint32_t* l, int k) {
  uint32_t z = 0;
  for (int j = 0; j < 4; ++j) z ^= MdsColumn(j, QChain(j, Byte(x, j), l, k));
  return z;
}


}  // namespace

// The body runs after standardSchedule_ has received its default, and virtual calls made from it
// reach this class's overrides.
TCipher_Twofish::TCipher_Twofish(std::string_view key) : TCipher(kSizes) {
  // 40 subkeys of 4 bytes and 4 x 256 table words make 160 + 4096 = 4256 bytes, the work area size
  // in kSizes that Keys() casts to State.
  static_assert(sizeof(State) == 4256);
  CompleteCreate(key);
}

void TCipher_Twofish::SetupKey(const uint8_t* key, int32_t size) {
  // The size is rounded up to the next key length, so 20 bytes select 24 and k = 3. The loop below
  // reads all of the rounded length, so the buffer behind key must already hold the padding.
  const int bytes = size <= 16 ? 16 : size <= 24 ? 24 : 32;
  const int k = bytes / 8;
  uint32_t me[4] = {}, mo[4] = {}, s[4] = {};
  for (int i = 0; i < k; ++i) {
    me[i] = LoadLE32(key + 8 * i);
    mo[i] = LoadLE32(key + 8 * i + 4);
    // S(i) from key bytes 8i..8i+7 by the RS code; h takes them in reverse order.
    uint32_t w = 0;
    for (int r = 0; r < 4; ++r) {
      uint8_t v = 0;
      for (int c = 0; c < 8; ++c) v ^= GfMul(kRs[r][c], key[8 * i + c], kRsPoly);
      w |= uint32_t(v) << (8 * r);
    }
    s[k - 1 - i] = w;
  }

  State& st = Keys();
  for (int i = 0; i < 20; ++i) {
    // The multiplication copies the index into all four bytes: i = 3 gives 0x06060606 here and
    // 0x07070707 for the odd half.
    const uint32_t a = H(uint32_t(2 * i) * 0x01010101u, me, k);
    const uint32_t b = std::rotl(H(uint32_t(2 * i + 1) * 0x01010101u, mo, k), 8);
    st.k[2 * i] = a + b;
    // b is already rotated at this point. With a = 0 and b = 2 the published rule yields 0x800 and
    // the other one 0x200, so data encrypted under one rule cannot be read under the other.
    st.k[2 * i + 1] = standardSchedule_ ? std::rotl(a + 2 * b, 9) : std::rotl(a + (b >> 1), 9);
  }
  // The key length matters only here and in the subkeys: with the whole q chain folded into the
  // tables, a round costs the same for every key size.
  for (int j = 0; j < 4; ++j)
    for (int x = 0; x < 256; ++x) st.s[j][x] = MdsColumn(j, QChain(j, uint8_t(x), s, k));

  // These locals hold key words and values derived from them, which would otherwise stay on the
  // stack after the return.
  CipherSecureZero(me, sizeof me);
  CipherSecureZero(mo, sizeof mo);
  CipherSecureZero(s, sizeof s);
}

namespace {

// State is a private nested type that a free function cannot name, so it is deduced from the
// argument.
template <typename State>
inline uint32_t G0(const State& st, uint32_t x) {
  return st.s[0][Byte(x, 0)] ^ st.s[1][Byte(x, 1)] ^ st.s[2][Byte(x, 2)] ^ st.s[3][Byte(x, 3)];
}
// g(ROL(x, 8)) without the rotation.
template <typename State>
inline uint32_t G1(const State& st, uint32_t x) {
  // Rotating left by 8 brings byte 3 to position 0 and moves the others up by one, hence the
  // shifted byte numbers.
  return st.s[0][Byte(x, 3)] ^ st.s[1][Byte(x, 0)] ^ st.s[2][Byte(x, 1)] ^ st.s[3][Byte(x, 2)];
}

}  // namespace

void TCipher_Twofish::EncryptBlock(void* block) const {
  auto* p = static_cast<uint8_t*>(block);
  const State& st = Keys();
  uint32_t x0 = LoadLE32(p) ^ st.k[0], x1 = LoadLE32(p + 4) ^ st.k[1], x2 = LoadLE32(p + 8) ^ st.k[2],
           x3 = LoadLE32(p + 12) ^ st.k[3];
  // Each pass does two rounds with the halves exchanging roles, which saves the swap between
  // rounds. The subkeys run from k[8] to k[11] in the first pass up to k[36] to k[39] in the last.
  for (int r = 0; r < 16; r += 2) {
    uint32_t t0 = G0(st, x0), t1 = G1(st, x1);
    // The sums wrap modulo 2^32. x2 is rotated after the XOR but x3 before it, and decryption has
    // to mirror exactly that order.
    x2 = std::rotr(x2 ^ (t0 + t1 + st.k[2 * r + 8]), 1);
    x3 = std::rotl(x3, 1) ^ (t0 + 2 * t1 + st.k[2 * r + 9]);
    t0 = G0(st, x2);
    t1 = G1(st, x3);
    x0 = std::rotr(x0 ^ (t0 + t1 + st.k[2 * r + 10]), 1);
    x1 = std::rotl(x1, 1) ^ (t0 + 2 * t1 + st.k[2 * r + 11]);
  }
  // Storing x2 and x3 first undoes the swap that the last round would otherwise leave;
  // DecryptBlock loads the words in this same order.
  StoreLE32(p, x2 ^ st.k[4]);
  StoreLE32(p + 4, x3 ^ st.k[5]);
  StoreLE32(p + 8, x0 ^ st.k[6]);
  StoreLE32(p + 12, x1 ^ st.k[7]);
}

void TCipher_Twofish::DecryptBlock(void* block) const {
  auto* p = static_cast<uint8_t*>(block);
  const State& st = Keys();
  uint32_t x2 = LoadLE32(p) ^ st.k[4], x3 = LoadLE32(p + 4) ^ st.k[5], x0 = LoadLE32(p + 8) ^ st.k[6],
           x1 = LoadLE32(p + 12) ^ st.k[7];
  for (int r = 14; r >= 0; r -= 2) {
    // x2 and x3 are still what encryption fed into this round, so t0 and t1 come out identical and
    // the XOR cancels them. The second round of each encryption pass is therefore undone first.
    uint32_t t0 = G0(st, x2), t1 = G1(st, x3);
    x0 = std::rotl(x0, 1) ^ (t0 + t1 + st.k[2 * r + 10]);
    x1 = std::rotr(x1 ^ (t0 + 2 * t1 + st.k[2 * r + 11]), 1);
    t0 = G0(st, x0);
    t1 = G1(st, x1);
    x2 = std::rotl(x2, 1) ^ (t0 + t1 + st.k[2 * r + 8]);
    x3 = std::rotr(x3 ^ (t0 + 2 * t1 + st.k[2 * r + 9]), 1);
  }
  StoreLE32(p, x0 ^ st.k[0]);
  StoreLE32(p + 4, x1 ^ st.k[1]);
  StoreLE32(p + 8, x2 ^ st.k[2]);
  StoreLE32(p + 12, x3 ^ st.k[3]);
}

void TCipher_Twofish::TestVector() const { throw rtl::Exception("TCipher_Twofish.TestVector not implemented 26"); }
